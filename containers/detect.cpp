// Container detection: signatures first, then the candidates that a file's
// bytes leave open, walked in order until one reads cleanly (detect.h has the
// rule as the manual states it).
//
// Why a signature settles it. A raw stream begins with a block header:
// BFINAL in bit 0 of the first byte, BTYPE in bits 1-2 (RFC 1951 §3.2.3).
//   1F (gzip):  BTYPE = 3, reserved: no decoder accepts it.
//   89 (PNG):   BFINAL 1, BTYPE 0, a stored block; LEN is the next two bytes
//               50 4E (0x4E50), NLEN the two after, 47 0D (0x0D47), which is
//               not ~0x4E50 = 0xB1AF: the stored length check fails.
//   50 (zip):   BFINAL 0, BTYPE 0, a stored block; LEN = 4B 03 or 4B 05, and
//               NLEN's low byte 04 or 06 is not ~0x4B = 0xB4: fails the same way.
// And a zlib stream's first byte has compression method 8 in its low four
// bits, which 1F, 89 and 50 do not have.
//
// Why zlib against raw is a real doubt. CM 8 is the low nibble 1000: BFINAL 0
// and BTYPE 0, a stored block that is not final, and its header's padding
// bits (bits 3-7, which decoders ignore) hold CINFO and the 1 of bit 3. Its
// LEN is FLG and the next byte. So
//   78 01 01 FE FE [257 bytes] 03 00
// is a raw stream (a stored block of 0x0101 bytes, NLEN 0xFEFE, then an
// empty final fixed block) and also starts like zlib: CMF 78 (CM 8, CINFO 7),
// FLG 01, and 0x7801 = 30721 = 31 x 991. One random FLG in 31 passes FCHECK.
// The zlib reading then fails (the "DEFLATE data" from the third byte is a
// stored block's length and data), and the raw reading wins.
//
// The same holds, more rarely, for a zip end record at the end of the file:
// a raw stream whose last block is stored can end with any bytes, such as a
// stored copy of a zip archive. The archive's offsets then count from inside
// the stream, the zip walk reports them shifted (a fault), and raw wins.
// Any file may end with a zip archive appended to it, so the end record makes
// zip a candidate after a signature too: a PNG or a gzip file with an archive
// after it, its offsets adjusted, reads cleanly as zip and not as itself
// (the archive is bytes after its end).
#include "containers/detect.h"

#include "byte_reader.h"
#include "gzip_format.h"
#include "sieve.h"
#include "zip_format.h"

#include <cstring>

namespace mird_containers {

namespace {

bool starts_with(const unsigned char* file, std::uint64_t size, const unsigned char* prefix,
                 std::uint64_t length) {
    return size >= length && std::memcmp(file, prefix, static_cast<std::size_t>(length)) == 0;
}

constexpr unsigned char GZIP_MAGIC[] = {gzip_format::ID1, gzip_format::ID2};

bool starts_with_signature(const unsigned char* file, std::uint64_t size, std::uint32_t signature) {
    return size >= 4 && load_le32(file) == signature;
}

// The candidates in order; returns how many (at most 3).
int candidates(const unsigned char* file, std::uint64_t size, container_kind* list) {
    int count = 0;
    bool signature = true;
    if (starts_with(file, size, GZIP_MAGIC, sizeof GZIP_MAGIC)) {
        list[count++] = container_kind::gzip;
    } else if (starts_with(file, size, png_signature, sizeof png_signature)) {
        list[count++] = container_kind::png;
    } else if (starts_with_signature(file, size, zip_format::LOCAL_SIGNATURE) ||
               starts_with_signature(file, size, zip_format::END_SIGNATURE)) {
        list[count++] = container_kind::zip;
    } else {
        signature = false;
        if (size >= 2 && is_zlib_header(file[0], file[1])) {
            list[count++] = container_kind::zlib;
        }
    }
    if ((count == 0 || list[0] != container_kind::zip) && ends_with_zip_end_record(file, size)) {
        list[count++] = container_kind::zip;
    }
    // A signature rules raw out (see above); so does a first block that
    // cannot begin a stream mird decodes (the sieve follows mird's rules as
    // far as it reads), as a zlib header almost always is read as raw, so
    // that a zlib file is not walked twice. Raw stays when nothing else is
    // left.
    if (!signature && (count == 0 || may_start_stream(file, size, 0))) {
        list[count++] = container_kind::raw;
    }
    return count;
}

} // namespace

container_kind detect_container(const unsigned char* file, std::uint64_t size) {
    container_kind list[3];
    candidates(file, size, list);
    return list[0];
}

container_kind choose_container(const unsigned char* file, std::uint64_t size,
                                decode_function decode, void* context) {
    container_kind list[3];
    const int count = candidates(file, size, list);
    if (count == 1) {
        return list[0];
    }
    walk_callbacks callbacks{};
    callbacks.context = context;
    callbacks.decode = decode;
    for (int i = 0; i < count; ++i) {
        if (walk_file(file, size, list[i], callbacks).result == walk_result::clean) {
            return list[i];
        }
    }
    return list[0];
}

} // namespace mird_containers
