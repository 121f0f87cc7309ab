// The streams of a file as mird-inspect finds them, for the page: the
// container chosen by detection and walked (stream_walk.h), every stream
// decoded and checked against what its wrapper says; and one of them
// analysed in full for the page (page_analysis.h) as the walk passes it.
#ifndef MIRD_WEB_FILE_WALK_H
#define MIRD_WEB_FILE_WALK_H

#include "page_analysis.h"
#include "streams/stream_walk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mird_web {

// `chosen` for the first stream that can be decoded.
inline constexpr std::uint64_t FIRST_DECODABLE = ~std::uint64_t{0};

// A file walked. Invariants: streams[i].index == i; when analysed,
// chosen < streams.size().
struct file_walk {
    mird_containers::container_kind kind;
    // Each with its record (records.h), the chosen one's from its analysis.
    std::vector<mird_streams::listed_stream> streams;
    std::vector<mird_containers::wrapper_problem> problems; // in the order found
    // Its result is no_memory when an allocation failed: the walk stopped
    // there, and the streams after are not listed.
    mird_containers::walk_summary summary;
    bool analysed;        // the stream asked for was found, went through both passes
                          // of the analysis, and has its record in `streams`
    std::uint64_t chosen; // its index
    stream_shape shape;   // its analysis, when analysed
    stream_detail detail;
    // The error record (records.h) of shape.failure when shape.failed, or "".
    std::string failure_record;
};

// Walks the `size` bytes at `file`, analysing stream `chosen` (or the first
// that can be decoded) within `limits`. Every stream's record is of the
// whole stream, checked against its wrapper: the chosen one's from its
// analysis, unless that stopped at a limit; the others', and that one's
// then, from a decode of their own in constant memory (stream_check.h).
// Detection decodes that way too, so that the container chosen is the one
// mird-inspect chooses.
file_walk walk_file_streams(const unsigned char* file, std::uint64_t size, std::uint64_t chosen,
                            const page_limits& limits);

} // namespace mird_web

#endif
