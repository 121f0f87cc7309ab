// The fields of a gzip member (RFC 1952 §2.3): the magic, the method, the
// flag bits of FLG, the sizes of the fixed header and of the trailer. The
// member reader (gzip.cpp), detection and the scan take them from here.
// Internal to the container readers.
#ifndef MIRD_CONTAINERS_GZIP_FORMAT_H
#define MIRD_CONTAINERS_GZIP_FORMAT_H

#include <cstdint>

namespace mird_containers::gzip_format {

// ID1 ID2 CM FLG MTIME(4) XFL OS: the header every member starts with.
inline constexpr unsigned ID1 = 0x1F;
inline constexpr unsigned ID2 = 0x8B;
inline constexpr unsigned CM_DEFLATE = 8; // the only method there is
inline constexpr std::uint64_t CM_OFFSET = 2;
inline constexpr std::uint64_t FLG_OFFSET = 3;
inline constexpr std::uint64_t FIXED_HEADER = 10;

// The bits of FLG.
inline constexpr unsigned FTEXT = 1u << 0;
inline constexpr unsigned FHCRC = 1u << 1;
inline constexpr unsigned FEXTRA = 1u << 2;
inline constexpr unsigned FNAME = 1u << 3;
inline constexpr unsigned FCOMMENT = 1u << 4;
inline constexpr unsigned RESERVED_FLAGS = 0xE0; // bits 5-7, which must be zero

// CRC32(4) and ISIZE(4), little-endian, after the DEFLATE data.
inline constexpr std::uint64_t TRAILER_SIZE = 8;

// The fewest bytes a member takes: its fixed header and its trailer.
inline constexpr std::uint64_t MIN_MEMBER = FIXED_HEADER + TRAILER_SIZE;

} // namespace mird_containers::gzip_format

#endif
