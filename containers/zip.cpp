// zip archives (PKWARE's APPNOTE.TXT 6.3: §4.3 layout, §4.4 fields, §4.5
// extra fields): the end of central directory record (and its ZIP64 form),
// the central directory, each entry's local header and data descriptor, and
// the walk over the entries. An archive without a usable central directory
// is walked from its local headers, one after the other.
//
//   [local header, data, (data descriptor)] ...   the entries
//   [central directory record] ...                one per entry
//   [ZIP64 end record, ZIP64 end locator]         when a count, size or offset needs 64 bits
//   end of central directory record [comment]     the last thing in the file
//
// Every integer is little-endian. Offsets in the records count from the
// archive's first byte, which is the file's first byte unless something was
// put before the archive without the offsets being adjusted: the walk then
// finds the central directory from the end record's position and its size,
// and shifts every offset by the difference.
#include "containers/zip.h"

#include "byte_reader.h"
#include "containers/checksum.h"
#include "mird.h"
#include "utf8.h"
#include "walk_context.h"
#include "zip_format.h"

#include <cassert>
#include <cstring>
#include <iterator>
#include <map>

namespace mird_containers {

using namespace zip_format;

const char* zip_method_name(unsigned method) {
    switch (method) {
    case 0:
        return "stored";
    case 1:
        return "shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
        return "reduced";
    case 6:
        return "imploded";
    case 8:
        return "deflated";
    case 9:
        return "Deflate64";
    case 10:
        return "PKWARE DCL imploded";
    case 12:
        return "bzip2";
    case 14:
        return "LZMA";
    case 18:
        return "IBM TERSE";
    case 19:
        return "IBM LZ77 z";
    case 93:
        return "Zstandard";
    case 94:
        return "MP3";
    case 95:
        return "xz";
    case 96:
        return "JPEG";
    case 97:
        return "WavPack";
    case 98:
        return "PPMd";
    case 99:
        return "AES-encrypted";
    default:
        break;
    }
    return "unknown";
}

namespace {

bool signature_at(const unsigned char* file, std::uint64_t size, std::uint64_t at,
                  std::uint32_t signature) {
    return at <= size && size - at >= 4 && load_le32(file + at) == signature;
}

// The data of the first extra-field block with `tag` (§4.5.1: tag(2),
// size(2), data), or false when there is none that fits.
bool find_extra(const std::vector<unsigned char>& extra, unsigned tag, const unsigned char** data,
                std::uint64_t* length) {
    byte_reader r = reader_at(extra.data(), extra.size(), 0);
    while (has(r, 4)) {
        const unsigned block_tag = read_le16(r);
        const std::uint32_t block_size = read_le16(r);
        if (!has(r, block_size)) {
            return false;
        }
        if (block_tag == tag) {
            *data = here(r);
            *length = block_size;
            return true;
        }
        skip(r, block_size);
    }
    return false;
}

// The Unicode path extra field of `extra` (§4.6.9: version(1) = 1,
// NameCRC32(4), the UTF-8 name) against the header's `name`.
zip_unicode_path read_unicode_path(const std::vector<unsigned char>& extra, const std::string& name,
                                   std::string& unicode_name) {
    const unsigned char* data = nullptr;
    std::uint64_t length = 0;
    if (!find_extra(extra, UNICODE_PATH_TAG, &data, &length) || length < 5 || data[0] != 1) {
        return zip_unicode_path::none;
    }
    const std::uint32_t name_crc = load_le32(data + 1);
    const std::uint32_t actual = crc32_update(
        crc32_initial, reinterpret_cast<const unsigned char*>(name.data()), name.size());
    if (name_crc != actual) {
        return zip_unicode_path::crc_differs;
    }
    unicode_name.assign(reinterpret_cast<const char*>(data + 5), length - 5);
    return zip_unicode_path::path_matches;
}

// The end of central directory record (§4.3.16), with what the ZIP64 end
// record (§4.3.14) replaces.
struct end_record {
    std::uint64_t offset;       // file offset of its signature
    std::uint64_t end;          // just past its comment, as its length says
    std::string comment;        // the comment, as much of it as the file holds
    std::uint32_t disk;         // number of this disk
    std::uint32_t central_disk; // disk where the central directory starts
    std::uint64_t disk_entries; // entries on this disk
    std::uint64_t entries;      // entries in all
    std::uint64_t central_size;
    std::uint64_t central_offset; // as recorded
    bool zip64;                   // a ZIP64 end record was found and used
    std::uint64_t zip64_offset;   // its file offset: the central directory ends there
};

// Searches for the end record: the last one whose comment ends exactly at
// the end of the file (*exact), or else the last signature with room for a
// record. The comment is at most 65535 bytes, so only the file's last 65557
// bytes are searched. False when there is no signature at all.
bool search_end_record(const unsigned char* file, std::uint64_t size, std::uint64_t* found,
                       bool* exact) {
    *exact = false;
    if (size < END_SIZE) {
        return false;
    }
    const std::uint64_t last = size - END_SIZE;
    const std::uint64_t first = last > MAX_COMMENT ? last - MAX_COMMENT : 0;
    bool any = false;
    for (std::uint64_t at = last + 1; at-- > first;) {
        if (load_le32(file + at) != END_SIGNATURE) {
            continue;
        }
        if (at + END_SIZE + load_le16(file + at + 20) == size) {
            *found = at;
            *exact = true;
            return true;
        }
        if (!any) {
            *found = at;
            any = true;
        }
    }
    return any;
}

// Reads the end record the search finds; one whose comment length is wrong
// is reported.
bool find_end_record(walk_context& walk, end_record& end) {
    std::uint64_t found = 0;
    bool exact = false;
    if (!search_end_record(walk.file, walk.size, &found, &exact)) {
        return false;
    }
    byte_reader r = reader_at(walk.file, walk.size, found + 4);
    end = end_record{};
    end.offset = found;
    end.disk = read_le16(r);
    end.central_disk = read_le16(r);
    end.disk_entries = read_le16(r);
    end.entries = read_le16(r);
    end.central_size = read_le32(r);
    end.central_offset = read_le32(r);
    const std::uint32_t comment = read_le16(r);
    end.end = found + END_SIZE + comment;
    if (!exact) {
        report(walk, problem_code::end_record_comment, found + 20, no_stream);
        if (end.end > walk.size) {
            end.end = walk.size;
        }
    }
    assert(end.end >= found + END_SIZE && end.end <= walk.size);
    end.comment.assign(reinterpret_cast<const char*>(walk.file + found + END_SIZE),
                       end.end - found - END_SIZE);
    return true;
}

// Reads the ZIP64 end record through its locator (§4.3.15), which sits just
// before the end record, when there is one or the end record's fields say
// there should be.
void read_zip64_end(walk_context& walk, end_record& end) {
    const bool escaped = end.disk == ESCAPE_16 || end.central_disk == ESCAPE_16 ||
                         end.disk_entries == ESCAPE_16 || end.entries == ESCAPE_16 ||
                         end.central_size == ESCAPE_32 || end.central_offset == ESCAPE_32;
    const bool located = end.offset >= ZIP64_LOCATOR_SIZE &&
                         signature_at(walk.file, walk.size, end.offset - ZIP64_LOCATOR_SIZE,
                                      ZIP64_LOCATOR_SIGNATURE);
    if (!located) {
        if (escaped) {
            report(walk, problem_code::zip64_end_missing, end.offset, no_stream);
        }
        return;
    }
    const std::uint64_t locator = end.offset - ZIP64_LOCATOR_SIZE;
    const std::uint64_t recorded = load_le64(walk.file + locator + 8);
    // The record normally ends where the locator starts; look there too, for
    // an archive whose offsets are shifted.
    std::uint64_t at = recorded;
    const bool fits = at < locator && locator - at >= ZIP64_END_SIZE;
    if (!fits || !signature_at(walk.file, walk.size, at, ZIP64_END_SIGNATURE)) {
        at = locator >= ZIP64_END_SIZE ? locator - ZIP64_END_SIZE : 0;
        if (locator < ZIP64_END_SIZE ||
            !signature_at(walk.file, walk.size, at, ZIP64_END_SIGNATURE)) {
            report(walk, problem_code::zip64_end_missing, locator, no_stream);
            return;
        }
    }
    byte_reader r = reader_at(walk.file, walk.size, at + 16);
    end.disk = read_le32(r);
    end.central_disk = read_le32(r);
    end.disk_entries = read_le64(r);
    end.entries = read_le64(r);
    end.central_size = read_le64(r);
    end.central_offset = read_le64(r);
    end.zip64 = true;
    end.zip64_offset = at;
}

// Where the central directory starts, and the shift of every offset:
// where the end record says, or else where its size says (it ends where the
// end records begin), with the difference as the shift. False when neither
// holds a central directory record.
bool locate_central_directory(const walk_context& walk, const end_record& end, std::uint64_t* start,
                              std::uint64_t* shift) {
    const std::uint64_t cd_end = end.zip64 ? end.zip64_offset : end.offset;
    const bool empty = end.entries == 0;
    const std::uint64_t recorded = end.central_offset;
    if (recorded <= cd_end && (signature_at(walk.file, walk.size, recorded, CENTRAL_SIGNATURE) ||
                               (empty && recorded == cd_end))) {
        *start = recorded;
        *shift = 0;
        return true;
    }
    if (end.central_size > cd_end) {
        return false;
    }
    const std::uint64_t implied = cd_end - end.central_size;
    if (!signature_at(walk.file, walk.size, implied, CENTRAL_SIGNATURE) && !empty) {
        return false;
    }
    *start = implied;
    // Unsigned arithmetic modulo 2^64: adding the shift to a recorded offset
    // moves it by the signed difference.
    *shift = implied - recorded;
    return true;
}

// Replaces escaped central directory fields with the ZIP64 extra field's
// values, which come in this order, each only when its field is escaped
// (§4.5.3). False when the extra field lacks one that is needed.
bool apply_central_zip64(zip_fields& z, bool* used) {
    const bool need_uncompressed = z.uncompressed_size == ESCAPE_32;
    const bool need_compressed = z.compressed_size == ESCAPE_32;
    const bool need_offset = z.local_header_offset == ESCAPE_32;
    const bool need_disk = z.disk_start == ESCAPE_16;
    const unsigned char* data = nullptr;
    std::uint64_t length = 0;
    if (!find_extra(z.extra, ZIP64_EXTRA_TAG, &data, &length)) {
        return !(need_uncompressed || need_compressed || need_offset || need_disk);
    }
    byte_reader r = reader_at(data, length, 0);
    if (need_uncompressed) {
        if (!has(r, 8)) {
            return false;
        }
        z.uncompressed_size = read_le64(r);
        *used = true;
    }
    if (need_compressed) {
        if (!has(r, 8)) {
            return false;
        }
        z.compressed_size = read_le64(r);
        *used = true;
    }
    if (need_offset) {
        if (!has(r, 8)) {
            return false;
        }
        z.local_header_offset = read_le64(r);
        *used = true;
    }
    if (need_disk) {
        if (!has(r, 4)) {
            return false;
        }
        z.disk_start = read_le32(r);
        *used = true;
    }
    return true;
}

// Reads the central directory record at `at` (§4.3.12) into `z` and `name`.
// False when it does not fit in the file.
bool read_central_record(walk_context& walk, std::uint64_t at, zip_fields& z, std::string& name,
                         std::uint64_t* next, std::uint64_t stream) {
    byte_reader r = reader_at(walk.file, walk.size, at);
    if (!has(r, CENTRAL_SIZE)) {
        return false;
    }
    skip(r, 4);
    z = zip_fields{};
    z.in_central_directory = true;
    z.central_offset = at;
    z.version_made_by = read_le16(r);
    z.version_needed = read_le16(r);
    z.flags = read_le16(r);
    z.method = read_le16(r);
    z.mod_time = read_le16(r);
    z.mod_date = read_le16(r);
    z.crc32 = read_le32(r);
    z.compressed_size = read_le32(r);
    z.uncompressed_size = read_le32(r);
    const std::uint32_t name_length = read_le16(r);
    const std::uint32_t extra_length = read_le16(r);
    const std::uint32_t comment_length = read_le16(r);
    z.disk_start = read_le16(r);
    z.internal_attributes = read_le16(r);
    z.external_attributes = read_le32(r);
    z.local_header_offset = read_le32(r);
    if (!has(r, std::uint64_t{name_length} + extra_length + comment_length)) {
        return false;
    }
    name.assign(reinterpret_cast<const char*>(here(r)), name_length);
    skip(r, name_length);
    z.extra.assign(here(r), here(r) + extra_length);
    skip(r, extra_length);
    z.comment.assign(reinterpret_cast<const char*>(here(r)), comment_length);
    skip(r, comment_length);
    if (!apply_central_zip64(z, &z.zip64)) {
        report(walk, problem_code::zip64_extra_bad, at, stream);
    }
    *next = r.at;
    return true;
}

// Reads the local header at `at` (§4.3.7) into the local_ fields of `z` and
// `name`. `wide` tells whether it has a ZIP64 extra field, which makes the
// data descriptor's sizes 8 bytes each (§4.3.9.1).
header_result read_local_header(walk_context& walk, std::uint64_t at, zip_fields& z,
                                std::string& name, std::uint64_t* data_offset, bool* wide,
                                std::uint64_t stream) {
    if (at > walk.size) {
        return header_result::bad_magic;
    }
    byte_reader r = reader_at(walk.file, walk.size, at);
    if (has(r, 4) && load_le32(here(r)) != LOCAL_SIGNATURE) {
        return header_result::bad_magic;
    }
    if (!has(r, LOCAL_SIZE)) {
        return header_result::truncated;
    }
    skip(r, 4);
    z.local_version_needed = read_le16(r);
    z.local_flags = read_le16(r);
    z.local_method = read_le16(r);
    z.local_mod_time = read_le16(r);
    z.local_mod_date = read_le16(r);
    z.local_crc32 = read_le32(r);
    z.local_compressed_size = read_le32(r);
    z.local_uncompressed_size = read_le32(r);
    const std::uint32_t name_length = read_le16(r);
    const std::uint32_t extra_length = read_le16(r);
    if (!has(r, std::uint64_t{name_length} + extra_length)) {
        return header_result::truncated;
    }
    name.assign(reinterpret_cast<const char*>(here(r)), name_length);
    skip(r, name_length);
    z.local_extra.assign(here(r), here(r) + extra_length);
    skip(r, extra_length);
    z.local_header_read = true;

    // In a local header the ZIP64 field holds both sizes whenever either is
    // escaped (§4.5.3); some writers give only the escaped one.
    const unsigned char* data = nullptr;
    std::uint64_t length = 0;
    *wide = find_extra(z.local_extra, ZIP64_EXTRA_TAG, &data, &length);
    const bool need_uncompressed = z.local_uncompressed_size == ESCAPE_32;
    const bool need_compressed = z.local_compressed_size == ESCAPE_32;
    if (need_uncompressed || need_compressed) {
        if (*wide && length >= 16) {
            z.local_uncompressed_size = load_le64(data);
            z.local_compressed_size = load_le64(data + 8);
            z.zip64 = true;
        } else if (*wide && length >= 8 && need_uncompressed != need_compressed) {
            (need_uncompressed ? z.local_uncompressed_size : z.local_compressed_size) =
                load_le64(data);
            z.zip64 = true;
        } else {
            report(walk, problem_code::zip64_extra_bad, at, stream);
        }
    }
    *data_offset = r.at;
    return header_result::ok;
}

// Reports each field where the local header and the central directory
// record disagree. With a data descriptor the local CRC and sizes may be
// zero (§4.4.4, bit 3), and with bit 13 they are masked: then they are not
// compared.
void compare_local(walk_context& walk, const stream_info& info, const std::string& local_name) {
    const zip_fields& z = info.zip;
    const std::uint64_t at = info.header_offset;
    const std::uint64_t index = info.index;
    if (z.local_version_needed != z.version_needed) {
        report(walk, problem_code::local_version_differs, at + 4, index);
    }
    if (z.local_flags != z.flags) {
        report(walk, problem_code::local_flags_differ, at + 6, index);
    }
    if (z.local_method != z.method) {
        report(walk, problem_code::local_method_differs, at + 8, index);
    }
    if (z.local_mod_time != z.mod_time || z.local_mod_date != z.mod_date) {
        report(walk, problem_code::local_time_differs, at + 10, index);
    }
    const bool deferred = (z.local_flags & zip_flag_descriptor) != 0;
    const bool masked = (z.local_flags & zip_flag_masked) != 0;
    if (!masked && !(deferred && z.local_crc32 == 0) && z.local_crc32 != z.crc32) {
        const found_and_claimed crc{z.local_crc32, z.crc32};
        report_values(walk, problem_code::local_crc_differs, at + 14, index, &crc);
    }
    if (!masked && !(deferred && z.local_compressed_size == 0) &&
        z.local_compressed_size != z.compressed_size) {
        const found_and_claimed size{z.local_compressed_size, z.compressed_size};
        report_values(walk, problem_code::local_compressed_differs, at + 18, index, &size);
    }
    if (!masked && !(deferred && z.local_uncompressed_size == 0) &&
        z.local_uncompressed_size != z.uncompressed_size) {
        const found_and_claimed size{z.local_uncompressed_size, z.uncompressed_size};
        report_values(walk, problem_code::local_size_differs, at + 22, index, &size);
    }
    if (local_name != info.name) {
        report(walk, problem_code::local_name_differs, at + 30, index);
    }
}

// With no central directory record, the entry is what its local header says.
void copy_local_fields(zip_fields& z, std::uint64_t local_at) {
    z.in_central_directory = false;
    z.version_needed = z.local_version_needed;
    z.flags = z.local_flags;
    z.method = z.local_method;
    z.mod_time = z.local_mod_time;
    z.mod_date = z.local_mod_date;
    z.crc32 = z.local_crc32;
    z.compressed_size = z.local_compressed_size;
    z.uncompressed_size = z.local_uncompressed_size;
    z.local_header_offset = local_at;
}

// Reads the data descriptor at `at` (§4.3.9): [PK\7\8] CRC-32, compressed
// size, uncompressed size. Its signature is optional, and a CRC could look
// like one: the layout whose CRC is the one expected wins, the signature
// otherwise.
bool read_descriptor(walk_context& walk, zip_fields& z, std::uint64_t at, bool wide,
                     std::uint32_t expected_crc, std::uint64_t stream) {
    const std::uint64_t sizes = wide ? 16 : 8;
    byte_reader r = reader_at(walk.file, walk.size, at);
    bool signature = has(r, 4) && load_le32(here(r)) == DESCRIPTOR_SIGNATURE;
    if (signature && has(r, 8) && load_le32(here(r) + 4) != expected_crc &&
        load_le32(here(r)) == expected_crc) {
        signature = false;
    }
    if (!has(r, (signature ? 8 : 4) + sizes)) {
        report(walk, problem_code::truncated_trailer, at, stream);
        return false;
    }
    if (signature) {
        skip(r, 4);
    }
    z.descriptor_read = true;
    z.descriptor_signature = signature;
    z.descriptor_offset = at;
    z.descriptor_crc32 = read_le32(r);
    z.descriptor_compressed_size = wide ? read_le64(r) : read_le32(r);
    z.descriptor_uncompressed_size = wide ? read_le64(r) : read_le32(r);
    return true;
}

// The notices an entry's flags and method give.
void report_entry_notices(walk_context& walk, const stream_info& info) {
    const zip_fields& z = info.zip;
    if (z.encrypted) {
        report(walk, problem_code::encrypted_entry, info.header_offset + 6, info.index);
    } else if (z.method != zip_stored && z.method != zip_deflated) {
        report(walk, problem_code::unsupported_method, info.header_offset + 8, info.index);
    }
    if ((z.flags & RESERVED_FLAGS) != 0) {
        report(walk, problem_code::reserved_flags, info.header_offset + 6, info.index);
    }
    if (z.utf8 && !mird_text::is_utf8(info.name)) {
        report(walk, problem_code::name_not_utf8, info.header_offset + 30, info.index);
    }
}

void set_flag_fields(zip_fields& z) {
    z.encrypted = (z.flags & (zip_flag_encrypted | zip_flag_strong)) != 0 || z.method == zip_aes;
    z.utf8 = (z.flags & zip_flag_utf8) != 0;
    z.has_descriptor = (z.flags & zip_flag_descriptor) != 0;
}

// The data of the entries read so far, as [start, end) file offsets keyed by
// start: pairwise disjoint, since an entry whose data overlaps one of them is
// not added. The central directory may point any number of records at the
// same bytes (50 MB of zeros deflated and 100 records for them make a file of
// 55 KB); with the ranges, each byte of the file is decoded or checked for
// one entry at most, so the decoding stays linear in the file's size.
using data_ranges = std::map<std::uint64_t, std::uint64_t>;

// Whether [start, end) shares a byte with a range in `ranges`; adds it when
// not. An empty range overlaps nothing. The ranges are disjoint, so their
// ends grow with their starts: only the last one starting before `end` can
// reach past `start`.
bool overlaps_earlier(data_ranges& ranges, std::uint64_t start, std::uint64_t end) {
    if (start == end) {
        return false;
    }
    auto next = ranges.lower_bound(end);
    if (next != ranges.begin() && std::prev(next)->second > start) {
        return true;
    }
    ranges.emplace_hint(next, start, end);
    return false;
}

// One entry whose local header is at `local_at`: with its central directory
// record already in info.zip (from_central), or from the local header alone.
// `ranges` holds the data of the entries before it in the central directory
// (null for the local headers, which follow one another). Returns the file
// offset just past the entry (its data descriptor included), or the file's
// size when that is not known.
std::uint64_t walk_entry(walk_context& walk, stream_info& info, std::uint64_t local_at,
                         bool from_central, data_ranges* ranges) {
    zip_fields& z = info.zip;
    const std::uint64_t index = info.index;
    info.header_offset = local_at < walk.size ? local_at : walk.size;
    info.check = check_kind::crc32;
    std::string local_name;
    std::uint64_t data_offset = 0;
    bool wide = false;
    const header_result local =
        read_local_header(walk, local_at, z, local_name, &data_offset, &wide, index);
    if (local != header_result::ok) {
        if (!from_central) {
            report(walk, problem_code::truncated_header, local_at, no_stream);
            return walk.size;
        }
        report(walk, problem_code::local_header_bad, info.header_offset, index);
        set_flag_fields(z);
        z.unicode_path = read_unicode_path(z.in_central_directory ? z.extra : z.local_extra,
                                           info.name, z.unicode_name);
        stream_verdict verdict = undecided_verdict(info.header_offset);
        verdict.checksum.expected = z.crc32;
        verdict.size.expected = z.uncompressed_size;
        finish_stream(walk, info, nullptr, verdict);
        return walk.size;
    }
    if (from_central) {
        compare_local(walk, info, local_name);
    } else {
        copy_local_fields(z, local_at);
        info.name = local_name;
    }
    set_flag_fields(z);
    z.unicode_path = read_unicode_path(z.in_central_directory ? z.extra : z.local_extra, info.name,
                                       z.unicode_name);
    report_entry_notices(walk, info);

    // The compressed size is known in advance unless only a data descriptor
    // after the data will tell it.
    const bool size_known = from_central || !z.has_descriptor || z.compressed_size != 0;
    const std::uint64_t available = walk.size - data_offset;
    info.data_offset = data_offset;
    info.data = walk.file + data_offset;
    info.data_size = available;
    if (size_known) {
        if (z.compressed_size > available) {
            report(walk, problem_code::entry_past_end, data_offset, index);
        } else {
            info.data_size = z.compressed_size;
        }
    }
    const bool whole = size_known && info.data_size == z.compressed_size;
    // Data an earlier entry has had is neither decoded nor checked again.
    const bool shared =
        ranges != nullptr && overlaps_earlier(*ranges, data_offset, data_offset + info.data_size);
    if (shared) {
        report(walk, problem_code::entries_overlap, data_offset, index);
    }
    info.decodable = z.method == zip_deflated && !z.encrypted && !shared;

    stream_verdict verdict = undecided_verdict(walk.size);
    stream_decode decode{};
    bool decoded = false;
    bool end_known = whole;
    std::uint64_t data_end = data_offset + info.data_size;
    // What the data gave: the decoded or stored bytes' CRC and size.
    bool have_crc = false;
    bool have_size = false;
    std::uint32_t actual_crc = 0;
    std::uint64_t actual_size = 0;
    if (info.decodable) {
        decoded = call_decode(walk, info, decode);
        if (walk.stopped) {
            return walk.size;
        }
        if (decoded && decode.result == MIRD_OK) {
            verdict.decoded = true;
            verdict.trailer_offset = data_offset + decode.consumed;
            if (size_known) {
                verdict.slack = info.data_size - decode.consumed;
            } else {
                data_end = verdict.trailer_offset;
                end_known = true;
            }
            have_crc = decode.checksum_known;
            actual_crc = decode.checksum;
            have_size = true;
            actual_size = decode.produced;
        }
    } else if (z.method == zip_stored && !z.encrypted && whole && !shared) {
        // Stored data is its own decoding: its CRC is checked here.
        have_crc = true;
        actual_crc = crc32_update(crc32_initial, info.data, info.data_size);
        have_size = true;
        actual_size = info.data_size;
        verdict.trailer_offset = data_end;
    }

    verdict.trailer_complete = !z.has_descriptor;
    verdict.end_offset = end_known ? data_end : walk.size;
    if (z.has_descriptor && end_known) {
        const std::uint32_t expected_crc = from_central ? z.crc32 : actual_crc;
        if (read_descriptor(walk, z, data_end, wide, expected_crc, index)) {
            verdict.trailer_complete = true;
            verdict.end_offset = data_end + (z.descriptor_signature ? 4 : 0) + 4 + (wide ? 16 : 8);
        } else {
            verdict.end_offset = walk.size;
        }
    }

    // What the data is checked against: the central directory record; with
    // none, the data descriptor if there is one, else the local header.
    bool expected_known = true;
    std::uint32_t expected_crc = z.crc32;
    std::uint64_t expected_size = z.uncompressed_size;
    if (from_central) {
        if (z.descriptor_read &&
            (z.descriptor_crc32 != z.crc32 || z.descriptor_compressed_size != z.compressed_size ||
             z.descriptor_uncompressed_size != z.uncompressed_size)) {
            report(walk, problem_code::descriptor_differs, z.descriptor_offset, index);
        }
    } else if (z.has_descriptor) {
        expected_known = z.descriptor_read;
        expected_crc = z.descriptor_crc32;
        expected_size = z.descriptor_uncompressed_size;
    }
    verdict.checksum = {check_status::unchecked, expected_known ? expected_crc : 0u, 0};
    verdict.size = {check_status::unchecked, expected_known ? expected_size : 0u, 0};
    if (expected_known && have_crc) {
        verdict.checksum = compare_values(walk, expected_crc, actual_crc);
    }
    if (expected_known && have_size) {
        verdict.size = compare_values(walk, expected_size, actual_size);
    }
    finish_stream(walk, info, decoded ? &decode : nullptr, verdict);
    return verdict.end_offset;
}

// The entries listed in the central directory from `start`, in order; then
// the end record's count and size against the records found. The records
// must fill exactly the size it gives: a directory that reaches past it or
// stops short means the size, the offset or the records are damaged, and
// readers that find the directory from its end (`unzip`) would read another
// set of records than readers that start at its offset.
void walk_central_directory(walk_context& walk, const end_record& end, std::uint64_t start,
                            std::uint64_t shift) {
    std::uint64_t at = start;
    std::uint64_t index = 0;
    bool whole = true; // every record found was read in full
    data_ranges ranges;
    // Each record takes at least 46 bytes, so the loop ends.
    while (!walk.stopped && signature_at(walk.file, walk.size, at, CENTRAL_SIGNATURE)) {
        stream_info info = new_stream(container_kind::zip, index, 0);
        std::uint64_t next = 0;
        if (!read_central_record(walk, at, info.zip, info.name, &next, index)) {
            report(walk, problem_code::central_record_bad, at, no_stream);
            whole = false;
            break;
        }
        info.zip.archive_comment = end.comment;
        walk_entry(walk, info, info.zip.local_header_offset + shift, true, &ranges);
        at = next;
        ++index;
    }
    if (walk.stopped) {
        return;
    }
    if (index != end.entries) {
        const found_and_claimed count{index, end.entries};
        report_values(walk, problem_code::entry_count_mismatch, end.offset + 10, no_stream, &count);
    }
    const found_and_claimed size{at - start, end.central_size};
    if (whole && size.found != size.claimed) {
        // The field that holds the size: in the ZIP64 end record when there
        // is one, else in the end record.
        const std::uint64_t field = end.zip64 ? end.zip64_offset + 40 : end.offset + 12;
        report_values(walk, problem_code::central_size_wrong, field, no_stream, &size);
    }
}

// The entries one after the other from the first local header, for an
// archive without a usable central directory. Ends at the central directory
// (which then had no usable end record), at bytes that are no entry, or at
// an entry whose end cannot be found.
void walk_local_headers(walk_context& walk) {
    std::uint64_t at = 0;
    std::uint64_t index = 0;
    // Each entry takes at least 30 bytes, so the loop ends.
    while (!walk.stopped && at < walk.size) {
        if (!signature_at(walk.file, walk.size, at, LOCAL_SIGNATURE)) {
            if (index == 0) {
                report(walk, problem_code::bad_magic, at, no_stream);
            } else if (!signature_at(walk.file, walk.size, at, CENTRAL_SIGNATURE) &&
                       !signature_at(walk.file, walk.size, at, ZIP64_END_SIGNATURE) &&
                       !signature_at(walk.file, walk.size, at, END_SIGNATURE)) {
                report_trailing(walk, at);
            }
            return;
        }
        stream_info info = new_stream(container_kind::zip, index, at);
        at = walk_entry(walk, info, at, false, nullptr);
        ++index;
    }
}

void zip_steps(walk_context& walk) {
    end_record end{};
    if (!find_end_record(walk, end)) {
        report(walk, problem_code::no_end_record, walk.size, no_stream);
        walk_local_headers(walk);
        return;
    }
    read_zip64_end(walk, end);
    if (end.disk != 0 || end.central_disk != 0 || end.disk_entries != end.entries) {
        report(walk, problem_code::multiple_disks, end.offset + 4, no_stream);
    }
    std::uint64_t start = 0;
    std::uint64_t shift = 0;
    if (!locate_central_directory(walk, end, &start, &shift)) {
        report(walk, problem_code::central_directory_outside, end.offset + 16, no_stream);
        walk_local_headers(walk);
        return;
    }
    if (shift != 0) {
        const found_and_claimed offset{start, end.central_offset};
        report_values(walk, problem_code::offsets_shifted, start, no_stream, &offset);
    }
    walk_central_directory(walk, end, start, shift);
    if (!walk.stopped && end.end > walk.summary.end_offset) {
        walk.summary.end_offset = end.end;
    }
}

} // namespace

std::vector<zip_extra_block> zip_extra_blocks(const std::vector<unsigned char>& extra,
                                              bool* whole) {
    std::vector<zip_extra_block> blocks;
    byte_reader r = reader_at(extra.data(), extra.size(), 0);
    while (has(r, 4)) {
        const unsigned tag = read_le16(r);
        const std::uint32_t size = read_le16(r);
        if (!has(r, size)) {
            // A block that claims more than is left: even when only its
            // tag and size were left, the field is not whole.
            *whole = false;
            return blocks;
        }
        blocks.push_back({tag, r.at, size});
        skip(r, size);
    }
    *whole = r.at == extra.size();
    return blocks;
}

const char* zip_extra_name(unsigned tag) {
    switch (tag) {
    case ZIP64_EXTRA_TAG:
        return "ZIP64";
    case 0x0007:
        return "AV info";
    case 0x000A:
        return "NTFS times";
    case UNIX_PKWARE_TAG:
        return "PKWARE Unix";
    case 0x0017:
        return "strong encryption";
    case EXTENDED_TIMESTAMP_TAG:
        return "extended timestamp";
    case 0x5855:
        return "Info-ZIP Unix, old";
    case 0x7855:
        return "Info-ZIP Unix";
    case UNIX_IDS_TAG:
        return "Info-ZIP Unix UID/GID";
    case UNICODE_PATH_TAG:
        return "Unicode path";
    case 0x6375:
        return "Unicode comment";
    case 0x9901:
        return "AES encryption";
    case 0xCAFE:
        return "JAR marker";
    case 0xD935:
        return "Android alignment";
    default:
        return "unknown";
    }
}

zip_extra_values read_zip_extra_values(const std::vector<unsigned char>& extra,
                                       const zip_extra_block& block) {
    zip_extra_values v{};
    assert(block.at <= extra.size() && extra.size() - block.at >= block.size);
    const unsigned char* data = extra.data() + block.at;
    const std::uint32_t size = block.size;
    switch (block.tag) {
    case EXTENDED_TIMESTAMP_TAG:
        // flags(1), then the modification time when bit 0 is set.
        if (size >= 5 && (data[0] & 1) != 0) {
            v.has_mtime = true;
            v.mtime = load_le32(data + 1);
        }
        break;
    case UNIX_PKWARE_TAG:
        // atime(4), mtime(4), uid(2), gid(2), then device or link data.
        if (size >= 12) {
            v.has_mtime = true;
            v.mtime = load_le32(data + 4);
            v.has_ids = true;
            v.uid = load_le16(data + 8);
            v.gid = load_le16(data + 10);
        }
        break;
    case UNIX_IDS_TAG: {
        // version(1) = 1, UIDSize(1), UID, GIDSize(1), GID; each little-endian.
        if (size < 3 || data[0] != 1) {
            break;
        }
        const std::uint32_t uid_size = data[1];
        if (uid_size > 8 || size < 3 + uid_size) {
            break;
        }
        const std::uint32_t gid_size = data[2 + uid_size];
        if (gid_size > 8 || size < 3 + uid_size + gid_size) {
            break;
        }
        static_assert(sizeof v.uid == 8, "UIDSize and GIDSize of 8 bytes at most fit");
        for (std::uint32_t i = uid_size; i > 0; --i) {
            v.uid = v.uid << 8 | data[1 + i];
        }
        for (std::uint32_t i = gid_size; i > 0; --i) {
            v.gid = v.gid << 8 | data[2 + uid_size + i];
        }
        v.has_ids = true;
        break;
    }
    default:
        break;
    }
    return v;
}

bool ends_with_zip_end_record(const unsigned char* file, std::uint64_t size) {
    std::uint64_t found = 0;
    bool exact = false;
    return search_end_record(file, size, &found, &exact) && exact;
}

walk_summary walk_zip(const unsigned char* file, std::uint64_t size,
                      const walk_callbacks& callbacks) {
    return run_walk(file, size, callbacks, zip_steps);
}

} // namespace mird_containers
