// The scan's try of a zip entry (scan_wrapped.h): a local file header
// (APPNOTE.TXT §4.3.7), DEFLATE data after its name and extra field, and the
// CRC-32 and uncompressed size from the header or, when general purpose bit
// 3 says they follow the data, from the data descriptor (§4.3.9), with or
// without its signature and with 4- or 8-byte sizes.
#include "scan_wrapped.h"

#include "byte_reader.h"
#include "sieve.h"
#include "zip_format.h"

namespace mird_containers {

namespace {

// Local file header fields, as offsets into its fixed 30 bytes.
constexpr std::uint64_t FLAGS_AT = 6;
constexpr std::uint64_t METHOD_AT = 8;
constexpr std::uint64_t CRC_AT = 14;
constexpr std::uint64_t UNCOMPRESSED_AT = 22;
constexpr std::uint64_t NAME_LENGTH_AT = 26;
constexpr std::uint64_t EXTRA_LENGTH_AT = 28;
static_assert(EXTRA_LENGTH_AT + 2 == zip_format::LOCAL_SIZE);

constexpr unsigned METHOD_DEFLATE = 8;
constexpr unsigned FLAG_ENCRYPTED = 1u << 0;
constexpr unsigned FLAG_DESCRIPTOR = 1u << 3;

// The values a data descriptor holds, and its length in the file.
struct descriptor {
    std::uint32_t crc;
    std::uint64_t uncompressed;
    bool size_known; // false: a ZIP64 escape, the size is not compared
    std::uint64_t length;
};

// Whether the extra field of `length` bytes at `extra` holds a ZIP64
// extended information record (§4.5.3), which makes the data descriptor's
// sizes 8 bytes long (§4.3.9.2).
bool has_zip64_extra(const unsigned char* extra, std::uint64_t length) {
    for (std::uint64_t at = 0; length - at >= 4;) {
        if (load_le16(extra + at) == zip_format::ZIP64_EXTRA_TAG) {
            return true;
        }
        at += 4 + load_le16(extra + at + 2);
        if (at > length) {
            break;
        }
    }
    return false;
}

// The data descriptor at `at`, with or without its signature, with 8-byte
// sizes when `zip64`. False when the file ends before it does.
bool read_descriptor(const scan_decoder& d, std::uint64_t at, bool zip64, descriptor& out) {
    std::uint64_t signature = 0;
    if (d.size - at >= 4 && load_le32(d.file + at) == zip_format::DESCRIPTOR_SIGNATURE) {
        signature = 4;
        at += 4;
    }
    const std::uint64_t length = zip64 ? 20 : 12; // CRC-32, compressed and uncompressed sizes
    if (d.size - at < length) {
        return false;
    }
    const std::uint64_t uncompressed =
        zip64 ? load_le64(d.file + at + 12) : load_le32(d.file + at + 8);
    out = {load_le32(d.file + at), uncompressed, true, signature + length};
    return true;
}

} // namespace

bool try_zip_entry(scan_decoder& d, std::uint64_t at, scan_find& find) {
    if (d.size - at < zip_format::LOCAL_SIZE ||
        load_le32(d.file + at) != zip_format::LOCAL_SIGNATURE) {
        return false;
    }
    const unsigned char* header = d.file + at;
    const unsigned flags = load_le16(header + FLAGS_AT);
    if (load_le16(header + METHOD_AT) != METHOD_DEFLATE || (flags & FLAG_ENCRYPTED) != 0) {
        return false;
    }
    const std::uint64_t name_length = load_le16(header + NAME_LENGTH_AT);
    const std::uint64_t extra_length = load_le16(header + EXTRA_LENGTH_AT);
    const std::uint64_t data = at + zip_format::LOCAL_SIZE + name_length + extra_length;
    measured m{};
    if (!measure_wrapped(d, data, m)) {
        return false;
    }
    find = wrapped_find(container_kind::zip, at, data, m);
    find.has_name = true;
    find.name.assign(reinterpret_cast<const char*>(header + zip_format::LOCAL_SIZE), name_length);
    const std::uint64_t end = data + m.consumed;
    find.size = end - at;
    find.check = check_status::unchecked;
    descriptor values{load_le32(header + CRC_AT), load_le32(header + UNCOMPRESSED_AT), true, 0};
    values.size_known = values.uncompressed != zip_format::ESCAPE_32;
    const bool zip64 = has_zip64_extra(header + zip_format::LOCAL_SIZE + name_length, extra_length);
    if ((flags & FLAG_DESCRIPTOR) != 0 && !read_descriptor(d, end, zip64, values)) {
        return true;
    }
    find.size += values.length;
    find.expected_check = values.crc;
    std::uint32_t actual = 0;
    if (!inflated_crc32(d, data, m, &actual)) {
        return true;
    }
    find.actual_check = actual;
    const bool size_matches = !values.size_known || values.uncompressed == m.produced;
    find.check = actual == values.crc && size_matches ? check_status::ok : check_status::mismatch;
    find.verified = find.check == check_status::ok;
    return true;
}

} // namespace mird_containers
