// The trailer that follows a decoded stream's DEFLATE data in gzip (RFC 1952
// §2.3: CRC32, ISIZE) and zlib (RFC 1950 §2.2: ADLER32, which PNG's image
// data also ends with): read it, compare it with the decode, report it cut
// short. Internal to the container readers.
#ifndef MIRD_CONTAINERS_TRAILER_H
#define MIRD_CONTAINERS_TRAILER_H

#include "walk_context.h"

#include <cstdint>

namespace mird_containers {

enum class trailer_layout {
    gzip, // CRC32(4), ISIZE(4), little-endian
    zlib, // ADLER32(4), big-endian
};

// Where a trailer lies: at offset `at` of the `size` bytes at `bytes` (the
// file, or a PNG's joined image data), which is `file_offset` in the file.
// Invariant: at <= size.
struct trailer_place {
    const unsigned char* bytes;
    std::uint64_t size;
    std::uint64_t at;
    std::uint64_t file_offset;
};

// Reads the trailer of `layout` at `place` after the stream `info` decoded
// as `decode` (MIRD_OK). Sets the verdict's trailer_offset to its file
// offset; when it is whole, sets trailer_complete, compares its checksum
// with the decode's and gzip's ISIZE with the bytes produced modulo 2^32
// (mismatches are counted), and returns the offset in `place.bytes` just
// past it. When it is cut short, reports truncated_trailer at its file
// offset and returns false; the caller finishes the stream either way.
bool read_trailer(walk_context& walk, const stream_info& info, const stream_decode& decode,
                  trailer_layout layout, const trailer_place& place, stream_verdict& verdict,
                  std::uint64_t* end);

} // namespace mird_containers

#endif
