// The token trace's two kinds of line, "(L, n)\n" for a run of n literals and
// "(M, length, distance)\n" for a match, put into a mird_trace_writer's
// buffer. Inline, for the symbol loop; the writer itself and the text the
// match lines are made from are in trace_writer.cpp. Internal to the decoder.
#ifndef MIRD_TRACE_WRITER_H
#define MIRD_TRACE_WRITER_H

#include "format/deflate_constants.h"
#include "mird.h"

#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace mird_decoder {

// The decoder reads the format's names unqualified.
using namespace mird_format;

// A match line "(M, 258, 32768)\n" is put together from two pieces of text
// made once per process, on first use: "(M, 258, " for its length and
// "32768)\n" for its distance. Each piece sits in a fixed-size slot whose
// last byte holds the piece's size, so a line costs two fixed-size copies
// and two additions.
struct text_slot16 {
    char text[16]; // text[15] is the size of the text
};
struct text_slot8 {
    char text[8]; // text[7] is the size of the text
};

struct match_texts {
    text_slot16 length[MAX_MATCH_LENGTH + 1]; // "(M, n, " for n = 3..258
    text_slot8 distance[MAX_DISTANCE + 1];    // "n)\n" for n = 1..32768
};

// Some 260 KiB in static storage, filled by the first call, once (and
// safely if two threads make that call at once).
const match_texts& match_text();

// Room a single trace line may need: "(L, " + 20 digits + ")\n", or two slots.
inline constexpr std::size_t MAX_TRACE_LINE = 32;
static_assert(sizeof(text_slot16) + sizeof(text_slot8) <= MAX_TRACE_LINE);
static_assert(MIRD_TRACE_MIN_BUFFER >= MAX_TRACE_LINE);

// Whether `writer` has a buffer of at least MIRD_TRACE_MIN_BUFFER bytes. One
// that has not, given by mird_trace_init or filled in by hand, takes no text:
// it is marked failed with EINVAL (unless it failed before), so that its
// next flush says so.
bool trace_writer_ready(mird_trace_writer& writer);

// Makes room for one more line, flushing when the buffer is nearly full.
inline char* line_start(mird_trace_writer& writer) {
    if (writer.capacity - writer.used < MAX_TRACE_LINE) {
        mird_trace_flush(&writer);
    }
    return writer.text + writer.used;
}

inline void trace_literal_run(mird_trace_writer& writer, std::uint64_t count) {
    char* const start = line_start(writer);
    char* out = start;
    std::memcpy(out, "(L, ", 4);
    out += 4;
    out = std::to_chars(out, start + MAX_TRACE_LINE, count).ptr;
    *out++ = ')';
    *out++ = '\n';
    writer.used += static_cast<std::size_t>(out - start);
}

inline void trace_match(mird_trace_writer& writer, const match_texts& texts, int length,
                        int distance) {
    assert(length >= MIN_MATCH_LENGTH && length <= MAX_MATCH_LENGTH);
    assert(distance >= 1 && distance <= MAX_DISTANCE);
    char* const start = line_start(writer);
    const text_slot16& length_text = texts.length[length];
    const text_slot8& distance_text = texts.distance[distance];
    std::memcpy(start, length_text.text, sizeof length_text.text);
    char* const rest = start + length_text.text[15];
    std::memcpy(rest, distance_text.text, sizeof distance_text.text);
    writer.used += static_cast<std::size_t>(length_text.text[15] + distance_text.text[7]);
}

} // namespace mird_decoder

#endif
