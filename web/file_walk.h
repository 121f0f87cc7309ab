// The streams of a file as mird-inspect finds them: the container chosen by
// mird_containers' detection and walked, every stream decoded and checked
// against what its wrapper says; and one of them analysed in full for the
// page (page_analysis.h) as the walk passes it.
#ifndef MIRD_WEB_FILE_WALK_H
#define MIRD_WEB_FILE_WALK_H

#include "containers/walk.h"
#include "page_analysis.h"

#include <cstdint>
#include <string>
#include <vector>

// One stream of the file, after its checks.
struct walked_stream {
    std::uint64_t index;                  // 0 for the file's first stream
    mird_containers::container_kind kind; // its container
    bool has_name;                        // a zip entry, or a gzip member with FNAME
    std::string name;                     // that name; any bytes
    std::uint64_t offset;                 // file offset of its first DEFLATE byte
    std::uint64_t header_offset;          // file offset of its wrapper's first byte
    std::uint64_t data_size;              // DEFLATE bytes the wrapper allows it
    bool decodable;                       // false for zip entries stored, encrypted or of
                                          // another method: listed, not decoded
    // The decode, when decodable:
    int result;                           // the mird result code
    std::uint64_t consumed;               // bytes the stream used, when result == MIRD_OK
    std::uint64_t produced;               // bytes decoded up to the end or the failure
    mird_containers::check_kind checksum; // the checksum its wrapper carries
    mird_containers::check_status check;  // that checksum against the decoded bytes
};

// `chosen` for the first stream that can be decoded.
inline constexpr std::uint64_t FIRST_DECODABLE = ~std::uint64_t{0};

// A file walked. Invariant: streams[i].index == i.
struct file_walk {
    mird_containers::container_kind kind;
    std::vector<walked_stream> streams;
    std::vector<mird_containers::wrapper_problem> problems; // in the order found
    mird_containers::walk_summary summary;
    bool analysed;        // the stream asked for was found and decoded
    std::uint64_t chosen; // its index
    stream_shape shape;   // its analysis
    stream_detail detail;
};

// Walks the `size` bytes at `file`, analysing stream `chosen` (or the first
// that can be decoded) with at most `capacity` bytes of detail. The other
// streams are measured, and inflated for their checksum when they decode to
// at most `capacity` bytes.
file_walk walk_file_streams(const unsigned char* file, std::uint64_t size, std::uint64_t chosen,
                            std::uint64_t capacity);

#endif
