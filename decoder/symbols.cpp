// The symbol loop of Huffman-coded blocks (RFC 1951 §3.2.5): literals, and
// length/distance pairs copied from the output already produced; and the
// token trace it writes, one line per run of literals and one per match.
#include "code_table.h"

#include <charconv>
#include <cstring>
#include <unistd.h>

#include <cerrno>

namespace {

// Base lengths of the length symbols 257..285, and their extra bits.
const std::int16_t length_base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
const std::int8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Base distances of the distance symbols 0..29, and their extra bits.
const std::int32_t distance_base[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const std::int8_t distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr int MAX_MATCH_LENGTH = 258; // 227 + 31 extra, or symbol 285
constexpr int MAX_DISTANCE = 32768;   // 24577 + 8191 extra
static_assert(227 + 31 == MAX_MATCH_LENGTH);
static_assert(24577 + (1 << 13) - 1 == MAX_DISTANCE);
static_assert(13 <= MAX_READ_BITS, "the longest extra-bits field is a distance's 13");

// ---- The trace text ----
//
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

int put_decimal(char* out, int value) {
    char digits[8] = {};
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i) {
        out[i] = digits[n - 1 - i];
    }
    return n;
}

void make_match_texts(match_texts& texts) {
    for (int length = 3; length <= MAX_MATCH_LENGTH; ++length) {
        char* out = texts.length[length].text;
        out[0] = '(';
        out[1] = 'M';
        out[2] = ',';
        out[3] = ' ';
        int size = 4 + put_decimal(out + 4, length);
        out[size++] = ',';
        out[size++] = ' ';
        out[15] = static_cast<char>(size);
    }
    for (int distance = 1; distance <= MAX_DISTANCE; ++distance) {
        char* out = texts.distance[distance].text;
        int size = put_decimal(out, distance);
        out[size++] = ')';
        out[size++] = '\n';
        out[7] = static_cast<char>(size);
    }
}

// Some 260 KiB, in static storage rather than on the heap or the stack;
// filled by the first call, once.
const match_texts& match_text() {
    static match_texts texts;
    static const bool made = (make_match_texts(texts), true);
    (void)made;
    return texts;
}

// Room a single trace line may need: "(L, " + 20 digits + ")\n", or two slots.
constexpr std::size_t MAX_LINE = 32;
static_assert(sizeof(text_slot16) + sizeof(text_slot8) <= MAX_LINE);
static_assert(TRACE_BUFFER_SIZE >= MAX_LINE);

// Makes room for one more line, flushing when the buffer is nearly full.
inline char* line_start(trace_writer& writer) {
    if (TRACE_BUFFER_SIZE - writer.used < MAX_LINE) {
        trace_flush(writer);
    }
    return writer.text + writer.used;
}

void trace_literal_run(trace_writer& writer, std::uint64_t count) {
    char* const start = line_start(writer);
    char* out = start;
    std::memcpy(out, "(L, ", 4);
    out += 4;
    out = std::to_chars(out, start + MAX_LINE, count).ptr;
    *out++ = ')';
    *out++ = '\n';
    writer.used += static_cast<std::size_t>(out - start);
}

inline void trace_match(trace_writer& writer, const match_texts& texts, int length, int distance) {
    assert(length >= 3 && length <= MAX_MATCH_LENGTH);
    assert(distance >= 1 && distance <= MAX_DISTANCE);
    char* const start = line_start(writer);
    const text_slot16& length_text = texts.length[length];
    const text_slot8& distance_text = texts.distance[distance];
    std::memcpy(start, length_text.text, sizeof length_text.text);
    char* const rest = start + length_text.text[15];
    std::memcpy(rest, distance_text.text, sizeof distance_text.text);
    writer.used += static_cast<std::size_t>(length_text.text[15] + distance_text.text[7]);
}

// ---- The symbol loop ----
//
// One instance per mode: Store (an output buffer is given) and Trace (a
// trace writer is given), so neither test sits in the loop. The bit reader,
// the counts and the table pointers live in locals for the loop, where the
// compiler can keep them in registers (stores through the output and trace
// pointers could otherwise alias them); they are stored back into the state
// on every return. Leaving through input_exhausted drops them, which is
// right: `mird` then writes nothing back.
template <bool Store, bool Trace>
int symbol_loop(decode_state& state, const code_table& litlen_table, const code_table& dist_table) {
    bit_cursor cursor = load_cursor(state);
    const code_table litlen = litlen_table;
    const code_table dist = dist_table;
    unsigned char* const output = state.output;
    const std::uint64_t capacity = state.output_capacity;
    std::uint64_t produced = state.output_count;
    // The literals of the run pending are those produced since run_start:
    // counting them apart would cost an addition per literal. A run never
    // outlives its block, and one pending at a failure is dropped.
    std::uint64_t run_start = produced;
    trace_writer* const trace = state.trace;
    const match_texts* const texts = Trace ? &match_text() : nullptr;

    int result = MIRD_OK;
    for (;;) {
        const int symbol = decode_symbol(cursor, litlen);
        // One unsigned comparison picks out literals; a negative symbol
        // (no code matched) falls to the checks below.
        if (static_cast<unsigned>(symbol) < 256) {
            if (Store) {
                if (produced == capacity) {
                    result = MIRD_NO_ROOM;
                    break;
                }
                output[produced] = static_cast<unsigned char>(symbol);
            }
            ++produced;
            continue;
        }
        if (symbol == 256) {
            break;
        }
        if (symbol < 0) {
            result = symbol;
            break;
        }

        const int length_symbol = symbol - 257;
        if (length_symbol >= 29) {
            // 286 and 287: only the fixed code has them, and they mean nothing.
            result = MIRD_BAD_SYMBOL;
            break;
        }
        const int length = length_base[length_symbol] +
                           static_cast<int>(read_bits(cursor, length_extra[length_symbol]));
        const int dist_symbol = decode_symbol(cursor, dist);
        if (dist_symbol < 0) {
            result = dist_symbol;
            break;
        }
        assert(dist_symbol < MAX_DIST_CODES);
        const int distance = distance_base[dist_symbol] +
                             static_cast<int>(read_bits(cursor, distance_extra[dist_symbol]));

        // The match is traced before it is checked, so a match that fails
        // still shows as the last line.
        if (Trace) {
            if (produced != run_start) {
                trace_literal_run(*trace, produced - run_start);
            }
            trace_match(*trace, *texts, length, distance);
        }

        // No window: any distance up to the bytes produced so far in this
        // call, from whatever blocks, is valid.
        const auto distance_bytes = static_cast<std::uint64_t>(distance);
        if (distance_bytes > produced) {
            result = MIRD_DISTANCE_TOO_FAR;
            break;
        }
        const auto length_bytes = static_cast<std::uint64_t>(length);
        if (Store) {
            if (length_bytes > capacity - produced) {
                result = MIRD_NO_ROOM;
                break;
            }
            // Byte by byte and forwards: with distance < length the copy
            // reads bytes it has just written, repeating the last
            // `distance` bytes.
            unsigned char* to = output + produced;
            const unsigned char* from = to - distance_bytes;
            for (std::uint64_t i = 0; i < length_bytes; ++i) {
                to[i] = from[i];
            }
        }
        produced += length_bytes;
        run_start = produced;
    }

    // A run is never carried across blocks; one left pending by a failure
    // is dropped.
    if (Trace && result == MIRD_OK && produced != run_start) {
        trace_literal_run(*trace, produced - run_start);
    }
    store_cursor(state, cursor);
    state.output_count = produced;
    return result;
}

} // namespace

int decode_block_symbols(decode_state& state, const code_table& litlen_table,
                         const code_table& dist_table) {
    if (state.output != nullptr) {
        if (state.trace != nullptr) {
            return symbol_loop<true, true>(state, litlen_table, dist_table);
        }
        return symbol_loop<true, false>(state, litlen_table, dist_table);
    }
    if (state.trace != nullptr) {
        return symbol_loop<false, true>(state, litlen_table, dist_table);
    }
    return symbol_loop<false, false>(state, litlen_table, dist_table);
}

// ---- The trace writer ----

void trace_init(trace_writer& writer, int fd) {
    writer.fd = fd;
    writer.error = 0;
    writer.used = 0;
}

void trace_write(trace_writer& writer, const char* text, std::size_t size) {
    while (size > 0) {
        if (writer.used == TRACE_BUFFER_SIZE) {
            trace_flush(writer);
        }
        std::size_t part = TRACE_BUFFER_SIZE - writer.used;
        if (part > size) {
            part = size;
        }
        std::memcpy(writer.text + writer.used, text, part);
        writer.used += part;
        text += part;
        size -= part;
    }
}

bool trace_flush(trace_writer& writer) {
    const char* text = writer.text;
    std::size_t left = writer.used;
    writer.used = 0;
    while (left > 0 && writer.error == 0) {
        const ssize_t written = ::write(writer.fd, text, left);
        if (written < 0) {
            if (errno != EINTR) {
                writer.error = errno;
            }
            continue;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
    return writer.error == 0;
}
