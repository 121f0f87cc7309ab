// gzip members (RFC 1952 §2.3): the member header, read field by field, and
// the walk over the members of a file, each followed by its CRC32 and ISIZE.
//
// A member:
//   1F 8B  CM  FLG  MTIME(4)  XFL  OS         10 bytes, integers little-endian
//   [XLEN(2) and XLEN bytes]                  if FLG.FEXTRA (bit 2)
//   [name, zero-terminated]                   if FLG.FNAME (bit 3)
//   [comment, zero-terminated]                if FLG.FCOMMENT (bit 4)
//   [CRC16(2)]                                if FLG.FHCRC (bit 1)
//   DEFLATE data, CRC32(4), ISIZE(4)          ISIZE: the decoded size modulo 2^32
#include "containers/gzip.h"

#include "byte_reader.h"
#include "containers/checksum.h"
#include "gzip_format.h"
#include "mird.h"
#include "trailer.h"
#include "walk_context.h"

#include <cstring>

namespace mird_containers {

using namespace gzip_format;

namespace {

// Reads a zero-terminated field into `text`, leaving the reader after the
// zero. False when the file ends first.
bool read_terminated(byte_reader& r, std::string& text) {
    const unsigned char* const start = here(r);
    const auto available = static_cast<std::size_t>(left(r));
    const void* const zero = std::memchr(start, 0, available);
    if (zero == nullptr) {
        return false;
    }
    const auto length = static_cast<std::uint64_t>(static_cast<const unsigned char*>(zero) - start);
    text.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(length));
    skip(r, length + 1);
    return true;
}

// Splits FEXTRA into subfields (RFC 1952 §2.3.1.1): SI1, SI2, LEN(2), data.
// Returns whether they fill the field exactly.
bool split_extra(const std::vector<unsigned char>& extra, std::uint64_t file_offset,
                 std::vector<gzip_subfield>& subfields) {
    byte_reader r = reader_at(extra.data(), extra.size(), 0);
    while (left(r) > 0) {
        if (!has(r, 4)) {
            return false;
        }
        const std::uint64_t start = r.at;
        const unsigned id1 = read_u8(r);
        const unsigned id2 = read_u8(r);
        const std::uint32_t length = read_le16(r);
        if (!has(r, length)) {
            return false;
        }
        subfields.push_back({id1, id2, file_offset + start + 4, length});
        skip(r, length);
    }
    return true;
}

} // namespace

header_result read_gzip_header(const unsigned char* file, std::uint64_t size, std::uint64_t at,
                               gzip_fields& fields, std::string& name, std::uint64_t* data_offset,
                               std::vector<found_problem>& problems) {
    fields = gzip_fields{};
    name.clear();
    byte_reader r = reader_at(file, size, at);
    // The magic first, byte by byte, so that one byte of it at the end of a
    // file reads as a cut header rather than as something else.
    if (has(r, 1) && file[at] != ID1) {
        return header_result::bad_magic;
    }
    if (has(r, 2) && file[at + 1] != ID2) {
        return header_result::bad_magic;
    }
    if (!has(r, FIXED_HEADER)) {
        return header_result::truncated;
    }
    skip(r, 2);
    const unsigned method = read_u8(r);
    fields.flags = read_u8(r);
    fields.mtime = read_le32(r);
    fields.xfl = read_u8(r);
    fields.os = read_u8(r);
    fields.text = (fields.flags & FTEXT) != 0;
    if (method != CM_DEFLATE) {
        return header_result::unknown_method;
    }
    if ((fields.flags & RESERVED_FLAGS) != 0) {
        problems.push_back({problem_code::reserved_flags, at + FLG_OFFSET});
    }

    if ((fields.flags & FEXTRA) != 0) {
        fields.has_extra = true;
        if (!has(r, 2)) {
            return header_result::truncated;
        }
        const std::uint32_t xlen = read_le16(r);
        if (!has(r, xlen)) {
            return header_result::truncated;
        }
        fields.extra.assign(here(r), here(r) + xlen);
        fields.subfields_fit = split_extra(fields.extra, r.at, fields.subfields);
        if (!fields.subfields_fit) {
            problems.push_back({problem_code::extra_malformed, r.at});
        }
        skip(r, xlen);
    }
    if ((fields.flags & FNAME) != 0) {
        fields.has_name = true;
        if (!read_terminated(r, name)) {
            return header_result::truncated;
        }
    }
    if ((fields.flags & FCOMMENT) != 0) {
        fields.has_comment = true;
        if (!read_terminated(r, fields.comment)) {
            return header_result::truncated;
        }
    }
    if ((fields.flags & FHCRC) != 0) {
        fields.has_header_crc = true;
        if (!has(r, 2)) {
            return header_result::truncated;
        }
        // The CRC16 covers every header byte before it (RFC 1952 §2.3.1).
        fields.header_crc_computed = crc32_update(crc32_initial, file + at, r.at - at) & 0xFFFF;
        const std::uint64_t crc_at = r.at;
        fields.header_crc = read_le16(r);
        if (fields.header_crc != fields.header_crc_computed) {
            found_problem problem{problem_code::header_crc_mismatch, crc_at};
            problem.has_values = true;
            problem.found = fields.header_crc_computed;
            problem.claimed = fields.header_crc;
            problems.push_back(problem);
        }
    }
    *data_offset = r.at;
    return header_result::ok;
}

const char* gzip_os_name(unsigned os) {
    // RFC 1952 §2.3.1, OS.
    static constexpr const char* names[] = {
        "FAT filesystem (MS-DOS, OS/2, NT/Win32)",
        "Amiga",
        "VMS (or OpenVMS)",
        "Unix",
        "VM/CMS",
        "Atari TOS",
        "HPFS filesystem (OS/2, NT)",
        "Macintosh",
        "Z-System",
        "CP/M",
        "TOPS-20",
        "NTFS filesystem (NT)",
        "QDOS",
        "Acorn RISCOS",
    };
    if (os < sizeof names / sizeof names[0]) {
        return names[os];
    }
    return "unknown";
}

namespace {

// One member at `at`; returns where the next one would start, or the file's
// size when there can be none (the walk then ends).
std::uint64_t walk_member(walk_context& walk, std::uint64_t at, std::uint64_t index) {
    stream_info info = new_stream(container_kind::gzip, index, at);
    std::vector<found_problem> found;
    const header_result header =
        read_gzip_header(walk.file, walk.size, at, info.gzip, info.name, &info.data_offset, found);
    if (header == header_result::bad_magic) {
        // Only the first member must be one; after it, these are bytes that
        // belong to nothing.
        if (index == 0) {
            report(walk, problem_code::bad_magic, at, no_stream);
        } else {
            report_trailing(walk, at);
        }
        return walk.size;
    }
    if (header == header_result::truncated) {
        // Zeros after the last member are padding even when there are fewer
        // than a header's worth.
        if (index > 0 && all_zero_bytes(walk.file, at, walk.size)) {
            report_trailing(walk, at);
        } else {
            report(walk, problem_code::truncated_header, at, no_stream);
        }
        return walk.size;
    }
    if (header == header_result::unknown_method) {
        report(walk, problem_code::unknown_method, at + CM_OFFSET, no_stream);
        return walk.size;
    }
    report_found(walk, found, index, 0);

    info.data = walk.file + info.data_offset;
    info.data_size = walk.size - info.data_offset;
    info.check = check_kind::crc32;
    info.decodable = true;
    stream_decode decode{};
    const bool decoded = call_decode(walk, info, decode);
    if (walk.stopped) {
        return walk.size;
    }
    stream_verdict verdict = undecided_verdict(walk.size);
    if (!decoded || decode.result != MIRD_OK) {
        // Without the end of the DEFLATE data there is no trailer to read,
        // nor a next member to find.
        finish_stream(walk, info, decoded ? &decode : nullptr, verdict);
        return walk.size;
    }
    verdict.decoded = true;
    const std::uint64_t trailer = info.data_offset + decode.consumed;
    const trailer_place place{walk.file, walk.size, trailer, trailer};
    std::uint64_t end = 0;
    if (!read_trailer(walk, info, decode, trailer_layout::gzip, place, verdict, &end)) {
        finish_stream(walk, info, &decode, verdict);
        return walk.size;
    }
    verdict.end_offset = end;
    if (!finish_stream(walk, info, &decode, verdict)) {
        return walk.size;
    }
    return verdict.end_offset;
}

void gzip_steps(walk_context& walk) {
    std::uint64_t at = 0;
    std::uint64_t index = 0;
    // Each member takes at least MIN_MEMBER bytes, so the walk ends.
    do {
        at = walk_member(walk, at, index);
        ++index;
        if (walk.callbacks.decode == nullptr) {
            break;
        }
    } while (at < walk.size && !walk.stopped);
}

} // namespace

walk_summary walk_gzip(const unsigned char* file, std::uint64_t size,
                       const walk_callbacks& callbacks) {
    return run_walk(file, size, callbacks, gzip_steps);
}

} // namespace mird_containers
