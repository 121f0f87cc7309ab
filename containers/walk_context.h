// What every container walk shares: the caller's functions, the counts of
// the summary, and the steps each walk takes for a stream (report a
// problem, call the decode, hand over the verdict). Internal to the
// container readers.
#ifndef MIRD_CONTAINERS_WALK_CONTEXT_H
#define MIRD_CONTAINERS_WALK_CONTEXT_H

#include "byte_reader.h"
#include "containers/walk.h"

#include <new>
#include <vector>

namespace mird_containers {

// One walk in progress.
struct walk_context {
    const unsigned char* file;
    std::uint64_t size;
    const walk_callbacks& callbacks;
    walk_summary summary; // counts so far; `result` is set at the end
    bool stopped;         // a callback asked to stop: the walk returns at its next step
};

inline walk_context start_walk(const unsigned char* file, std::uint64_t size,
                               const walk_callbacks& callbacks) {
    return {file, size, callbacks, walk_summary{}, false};
}

// Reports one problem at `offset` (clamped to the file: a problem past the
// end is about the end).
void report(walk_context& walk, problem_code code, std::uint64_t offset, std::uint64_t stream);

// A recorded number and what the bytes say instead, for report_values.
struct found_and_claimed {
    std::uint64_t found;   // what the walk found in the file
    std::uint64_t claimed; // what the record says; differs from `found`
};

// Reports one problem as report() does, with the two numbers it is about
// (null: none).
void report_values(walk_context& walk, problem_code code, std::uint64_t offset,
                   std::uint64_t stream, const found_and_claimed* values);

// Reports one problem with what it carries (values, chunk) as it is, its
// offset clamped as in report().
void report_problem(walk_context& walk, const found_problem& found, std::uint64_t stream);

// Reports the problems a header reader found, their offsets counted from
// `base`.
void report_found(walk_context& walk, const std::vector<found_problem>& found, std::uint64_t stream,
                  std::uint64_t base);

// After the container's end at `from`: nothing, trailing zeros (a notice) or
// trailing bytes (a fault).
void report_trailing(walk_context& walk, std::uint64_t from);

// A stream_info with every field zero but these.
stream_info new_stream(container_kind kind, std::uint64_t index, std::uint64_t header_offset);

// Gives `info` the last 32 KiB (at most) of `dictionary` as its history.
void use_dictionary(stream_info& info, const preset_dictionary& dictionary);

// Calls the caller's decode for `info` (which must be decodable) and counts
// the outcome. Returns false when there was no decode to call, or when it
// asked to stop (walk.stopped is then set).
bool call_decode(walk_context& walk, const stream_info& info, stream_decode& decode);

// A verdict for a stream not decoded or whose decode failed: every check
// that the wrapper has is unchecked, `expected` filled by the caller later.
stream_verdict undecided_verdict(std::uint64_t end_offset);

// The outcome of comparing `expected` with `actual`, counted as a mismatch
// when they differ.
value_check compare_values(walk_context& walk, std::uint64_t expected, std::uint64_t actual);

// The trailer's checksum against the decode's: compared when the decode
// computed one, unchecked when it only measured.
value_check compare_checksum(walk_context& walk, std::uint32_t expected,
                             const stream_decode& decode);

// Counts the stream and hands it to the caller's stream_done. Returns false
// when it asked to stop.
bool finish_stream(walk_context& walk, const stream_info& info, const stream_decode* decode,
                   const stream_verdict& verdict);

// The summary, its result set from the counts.
walk_summary end_walk(walk_context& walk);

// Runs `steps(walk)` and ends the walk; an allocation that fails on the way
// ends it with no_memory, so that no exception leaves the library.
template <typename Steps>
walk_summary run_walk(const unsigned char* file, std::uint64_t size,
                      const walk_callbacks& callbacks, Steps steps) {
    walk_context walk = start_walk(file, size, callbacks);
    try {
        steps(walk);
    } catch (const std::bad_alloc&) {
        walk_summary summary = end_walk(walk);
        summary.result = walk_result::no_memory;
        return summary;
    }
    return end_walk(walk);
}

} // namespace mird_containers

#endif
