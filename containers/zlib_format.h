// The fields of a zlib stream (RFC 1950 §2.2): CMF's method and window, FLG's
// check and dictionary bit, the header's sizes and the Adler-32 trailer's.
// The stream reader (zlib.cpp), PNG's image data and the scan take them
// from here. Internal to the container readers.
#ifndef MIRD_CONTAINERS_ZLIB_FORMAT_H
#define MIRD_CONTAINERS_ZLIB_FORMAT_H

#include <cstdint>

namespace mird_containers::zlib_format {

// CMF and FLG, then DICTID(4), big-endian, when FLG.FDICT is set.
inline constexpr std::uint64_t HEADER_SIZE = 2;
inline constexpr std::uint64_t DICTID_SIZE = 4;

// CMF: CM in the low 4 bits, CINFO in the high 4.
inline constexpr unsigned CM_MASK = 0x0F;
inline constexpr unsigned CINFO_SHIFT = 4;
inline constexpr unsigned CM_DEFLATE = 8;
inline constexpr unsigned MAX_CINFO = 7;        // a 32 KiB window, DEFLATE's largest
inline constexpr unsigned WINDOW_BASE_BITS = 8; // the window is 2^(CINFO + 8) bytes

// FLG: FCHECK makes CMF * 256 + FLG a multiple of 31; FDICT is bit 5 and
// FLEVEL bits 6-7.
inline constexpr unsigned FCHECK_DIVISOR = 31;
inline constexpr unsigned FDICT = 1u << 5;
inline constexpr unsigned FLEVEL_SHIFT = 6;

// The Adler-32 of the decoded bytes after the DEFLATE data, most
// significant byte first.
inline constexpr std::uint64_t TRAILER_SIZE = 4;

} // namespace mird_containers::zlib_format

#endif
