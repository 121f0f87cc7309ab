// The trailer after a gzip member's or a zlib stream's DEFLATE data (RFC 1952
// §2.3, RFC 1950 §2.2), read and compared with the decode the same way for
// gzip, zlib and PNG's image data (trailer.h).
#include "trailer.h"

#include "gzip_format.h"
#include "zlib_format.h"

namespace mird_containers {

bool read_trailer(walk_context& walk, const stream_info& info, const stream_decode& decode,
                  trailer_layout layout, const trailer_place& place, stream_verdict& verdict,
                  std::uint64_t* end) {
    verdict.trailer_offset = place.file_offset;
    byte_reader r = reader_at(place.bytes, place.size, place.at);
    const std::uint64_t size =
        layout == trailer_layout::gzip ? gzip_format::TRAILER_SIZE : zlib_format::TRAILER_SIZE;
    if (!has(r, size)) {
        // A gzip trailer cut inside ISIZE still has its CRC-32, which holds
        // whatever became of the size.
        if (layout == trailer_layout::gzip && has(r, 4)) {
            verdict.checksum = compare_checksum(walk, read_le32(r), decode);
        }
        report(walk, problem_code::truncated_trailer, place.file_offset, info.index);
        return false;
    }
    verdict.trailer_complete = true;
    if (layout == trailer_layout::gzip) {
        const std::uint32_t crc = read_le32(r);
        const std::uint32_t isize = read_le32(r);
        verdict.checksum = compare_checksum(walk, crc, decode);
        verdict.size = compare_values(walk, isize, decode.produced & 0xFFFFFFFF);
    } else {
        const std::uint32_t adler = read_be32(r);
        verdict.checksum = compare_checksum(walk, adler, decode);
    }
    *end = r.at;
    return true;
}

} // namespace mird_containers
