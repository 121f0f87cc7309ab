// The fixed fields of a zip archive (PKWARE's APPNOTE.TXT 6.3, §4.3-4.5):
// the records' signatures and fixed sizes, the ZIP64 escapes and the
// general purpose bits left unused. The archive reader (zip.cpp) and
// detection take them from here. Internal to the container readers.
#ifndef MIRD_CONTAINERS_ZIP_FORMAT_H
#define MIRD_CONTAINERS_ZIP_FORMAT_H

#include <cstdint>

namespace mird_containers::zip_format {

// Each record's first four bytes, read as a little-endian integer.
inline constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034B50;         // PK\3\4
inline constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014B50;       // PK\1\2
inline constexpr std::uint32_t END_SIGNATURE = 0x06054B50;           // PK\5\6
inline constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064B50;     // PK\6\6
inline constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064B50; // PK\6\7
inline constexpr std::uint32_t DESCRIPTOR_SIGNATURE = 0x08074B50;    // PK\7\8

inline constexpr std::uint64_t LOCAL_SIZE = 30;     // fixed part of a local header
inline constexpr std::uint64_t CENTRAL_SIZE = 46;   // fixed part of a central directory record
inline constexpr std::uint64_t END_SIZE = 22;       // end record without its comment
inline constexpr std::uint64_t ZIP64_END_SIZE = 56; // ZIP64 end record without its extensible data
inline constexpr std::uint64_t ZIP64_LOCATOR_SIZE = 20;
inline constexpr std::uint64_t MAX_COMMENT = 0xFFFF;

inline constexpr unsigned ZIP64_EXTRA_TAG = 0x0001;        // ZIP64 extended information (§4.5.3)
inline constexpr unsigned UNIX_PKWARE_TAG = 0x000D;        // PKWARE Unix (§4.5.7)
inline constexpr unsigned EXTENDED_TIMESTAMP_TAG = 0x5455; // Info-ZIP extended timestamp
inline constexpr unsigned UNIX_IDS_TAG = 0x7875;           // Info-ZIP Unix UID/GID
inline constexpr unsigned UNICODE_PATH_TAG = 0x7075;       // Info-ZIP Unicode path (§4.6.9)
inline constexpr std::uint32_t ESCAPE_32 = 0xFFFFFFFF; // "the value is in the ZIP64 extra field"
inline constexpr std::uint32_t ESCAPE_16 = 0xFFFF;

// General purpose bits APPNOTE §4.4.4 leaves unused (7-10) or reserves
// (12, 14, 15).
inline constexpr unsigned RESERVED_FLAGS = 0xD780;

} // namespace mird_containers::zip_format

#endif
