// zip archives (PKWARE's APPNOTE.TXT §4.3-4.5): the fields of an entry, from
// its central directory record, its local header and its data descriptor.
// The walk over the entries is walk_zip (walk.h).
#ifndef MIRD_CONTAINERS_ZIP_H
#define MIRD_CONTAINERS_ZIP_H

#include <cstdint>
#include <string>
#include <vector>

namespace mird_containers {

// Compression methods (APPNOTE §4.4.5) the walk tells apart.
inline constexpr unsigned zip_stored = 0;
inline constexpr unsigned zip_deflated = 8;
inline constexpr unsigned zip_aes = 99; // WinZip AES encryption; the real method is in extra 0x9901

// General purpose flag bits (APPNOTE §4.4.4).
inline constexpr unsigned zip_flag_encrypted = 1u << 0;
inline constexpr unsigned zip_flag_descriptor = 1u << 3; // sizes and CRC in a data descriptor
inline constexpr unsigned zip_flag_strong = 1u << 6;     // strong encryption
inline constexpr unsigned zip_flag_utf8 = 1u << 11;      // name and comment in UTF-8
inline constexpr unsigned zip_flag_masked = 1u << 13;    // local header values masked

// Whether an entry has a Unicode path extra field, and whether it applies:
// its NameCRC32 must be the CRC-32 of the header's name, or the name was
// changed by a tool that knew nothing of the field and the field is stale.
enum class zip_unicode_path {
    none,         // no such field, or one too short or of a version other than 1
    path_matches, // the CRC matches: the field's name is the entry's name
    crc_differs,  // the CRC is another name's: the header's name stands
};

// One block of an extra field (APPNOTE §4.5.1): tag(2), size(2), data.
struct zip_extra_block {
    unsigned tag;
    std::uint64_t at;   // offset of its data within the extra field
    std::uint32_t size; // bytes of data, all of them inside the extra field
};

// The blocks of an extra field, in order, as many as fit whole; *whole is
// false when bytes are left that are no whole block.
std::vector<zip_extra_block> zip_extra_blocks(const std::vector<unsigned char>& extra, bool* whole);

// "ZIP64", "extended timestamp", "Info-ZIP Unix", "Unicode path", ...
// for the tags APPNOTE §4.5.2 and §4.6 list, and "unknown" for others.
const char* zip_extra_name(unsigned tag);

// What the blocks of the kinds the report spells out hold, when they are
// long enough to hold it.
struct zip_extra_values {
    bool has_mtime;      // extended timestamp 0x5455 with its modification time,
                         // or PKWARE Unix 0x000d
    std::uint32_t mtime; // Unix time
    bool has_ids;        // Info-ZIP Unix 0x7875 (version 1) or PKWARE Unix 0x000d
    std::uint64_t uid;
    std::uint64_t gid;
};

// Reads the values of `block` of `extra` (zip_extra_values), all zero for
// a block of another kind or too short.
zip_extra_values read_zip_extra_values(const std::vector<unsigned char>& extra,
                                       const zip_extra_block& block);

// What an entry's records say. Sizes and the local header offset are the
// 64-bit values after the ZIP64 extended information field (0x0001) has
// replaced any 0xFFFFFFFF.
struct zip_fields {
    // The central directory record; when the archive has no usable central
    // directory and the local headers are walked instead, these are copies
    // of the local header's values and in_central_directory is false.
    bool in_central_directory;
    std::uint64_t central_offset;      // file offset of the record (0 when none)
    unsigned version_made_by;          // high byte: host system; low byte: version x 10
    unsigned version_needed;           // version needed to extract, x 10
    unsigned flags;                    // general purpose bit flag
    unsigned method;                   // compression method
    unsigned mod_time;                 // MS-DOS time: hours << 11 | minutes << 5 | seconds / 2
    unsigned mod_date;                 // MS-DOS date: (year - 1980) << 9 | month << 5 | day
    std::uint32_t crc32;               // CRC-32 of the uncompressed data
    std::uint64_t compressed_size;     // bytes of data after the local header
    std::uint64_t uncompressed_size;   // bytes once decompressed
    std::uint64_t local_header_offset; // as recorded, before any shift of the whole archive
    unsigned disk_start;               // disk number where the entry starts
    unsigned internal_attributes;
    std::uint32_t external_attributes; // host-dependent: Unix mode << 16 when made on Unix
    std::vector<unsigned char> extra;  // the central record's extra field
    std::string comment;               // the entry comment, any bytes
    // The end record's comment, any bytes, copied into every entry of the
    // archive ("" when there is none, and when the local headers are walked
    // without an end record).
    std::string archive_comment;
    // The Info-ZIP Unicode path extra field (0x7075, APPNOTE §4.6.9): a
    // UTF-8 name for readers that ignore flag bit 11. Taken from the central
    // record's extra field (the local header's without one).
    zip_unicode_path unicode_path;
    std::string unicode_name; // its UTF-8 name when unicode_path is path_matches

    // The local header at local_header_offset (plus the shift, if any).
    bool local_header_read; // found and read whole; the fields below are 0 otherwise
    unsigned local_version_needed;
    unsigned local_flags;
    unsigned local_method;
    unsigned local_mod_time;
    unsigned local_mod_date;
    std::uint32_t local_crc32;
    std::uint64_t local_compressed_size;
    std::uint64_t local_uncompressed_size;
    std::vector<unsigned char> local_extra;

    // From the flags and fields above.
    bool encrypted;      // flag bit 0, or method 99
    bool utf8;           // flag bit 11
    bool zip64;          // a ZIP64 extended information field supplied a value
    bool has_descriptor; // flag bit 3: a data descriptor follows the data

    // The data descriptor, read after the data has been decoded: filled in by
    // the time stream_done sees the entry.
    bool descriptor_read;            // found and read whole
    bool descriptor_signature;       // it began with the optional PK\7\8
    std::uint64_t descriptor_offset; // its file offset
    std::uint32_t descriptor_crc32;
    std::uint64_t descriptor_compressed_size; // 8 bytes each for ZIP64 entries, else 4
    std::uint64_t descriptor_uncompressed_size;
};

// True when the file ends with an end of central directory record whose
// comment reaches exactly to the end of the file (APPNOTE §4.3.16): how a
// zip archive that does not start with a local header (an empty one, or one
// behind a self-extractor) is recognized.
bool ends_with_zip_end_record(const unsigned char* file, std::uint64_t size);

// "stored", "deflated", "Deflate64", "bzip2", "LZMA", "Zstandard", "xz",
// "AES-encrypted", ... and "unknown" (APPNOTE §4.4.5).
const char* zip_method_name(unsigned method);

} // namespace mird_containers

#endif
