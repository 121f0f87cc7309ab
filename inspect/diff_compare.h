// The comparison behind --diff: one stream of each of two files decoded at
// once, each decode on a thread of its own handing its tokens and the bytes
// they decode to over a bounded queue, and the two parses walked side by
// side by decoded offset (report.h's diff_result): where the bytes first
// differ, where the parses first part, how many tokens agree, and every
// place where they meet again. Memory does not grow with the streams: each
// side holds at most a few batches of tokens and their bytes (the DIFF_*
// sizes below). No output and no files: diff_mode.cpp loads the files and
// reports, and the fuzz target calls this on bytes in memory.
#ifndef MIRD_INSPECT_DIFF_COMPARE_H
#define MIRD_INSPECT_DIFF_COMPARE_H

#include "report.h"
#include "streams/stream_select.h"

#include <mird_containers.h>

#include <cstdint>
#include <string>

namespace mird_inspect {

// One token of a parse: a literal, a match, or a stored block's bytes.
// Batches hold many, so the fields are packed: the kind last, where the
// padding is.
struct parse_token {
    std::uint64_t out;      // decoded bytes before it
    std::uint64_t bit;      // where its code starts in the DEFLATE data
    unsigned value;         // literal byte, match length, or stored length (LEN)
    std::uint16_t distance; // matches: 1 to 32768; 0 otherwise
    char kind;              // 'L', 'M' or 'S'
};
static_assert(sizeof(parse_token) == 24, "the batch sizes below count 24 bytes per token");

// Tokens per batch, batches a queue holds, and the most bytes a batch holds
// besides: a full batch is handed over, and a side whose queue is full waits.
// With the ring each side rebuilds its bytes in, these bound the memory of a
// comparison (mird-inspect(1) states it).
constexpr std::size_t DIFF_BATCH_TOKENS = 4096;
constexpr std::size_t DIFF_QUEUE_BATCHES = 2;
constexpr std::size_t DIFF_BATCH_BYTES = std::size_t{256} << 10;

// One side of a comparison: the `size` bytes at `file`, read as `kind`,
// and the stream of it to compare: the first decodable one that
// `selection` chooses (null: the first decodable one).
struct diff_side {
    const unsigned char* file;
    std::uint64_t size;
    mird_containers::container_kind kind;
    const mird_streams::stream_selection* selection;
};

// What became of a comparison besides its result.
enum class diff_status {
    compared,
    no_stream_a, // the first file has no stream to compare
    no_stream_b,
    none_chosen_a, // the first side's selection chooses no stream of its file
    none_chosen_b,
    no_memory,
};

// Called for each place the parses meet again, in stream order, once the
// agreement that starts there has ended.
using meeting_function = void (*)(void* context, const diff_meeting& meeting);

// Compares the chosen streams of `a` and `b` into `out`, whose file names are
// left null for the caller. Throws nothing: memory that runs out on either
// side or in the comparison gives no_memory.
diff_status compare_streams(const diff_side& a, const diff_side& b, diff_result& out,
                            meeting_function meeting, void* context);

// A token in words, as the parting and meeting lines give it: "literal 41",
// "match 5 at distance 3", "stored block of 10 bytes".
std::string token_words(char kind, unsigned value, unsigned distance);

} // namespace mird_inspect

#endif
