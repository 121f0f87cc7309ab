// The scan's try of a PNG image (scan_wrapped.h): the signature, then chunks
// (length, type, data, CRC; PNG §5.3) from IHDR to IEND, the data of the
// IDAT chunks, which follow one another, joined into the zlib stream it is
// (§10, RFC 1950), decoded, and its Adler-32 checked. The joined bytes are a
// copy, decoded by a scan_decoder of their own.
#include "scan_wrapped.h"

#include "byte_reader.h"
#include "containers/png.h"
#include "containers/zlib.h"
#include "sieve.h"
#include "zlib_format.h"

#include <cstring>
#include <vector>

namespace mird_containers {

namespace {

constexpr std::uint64_t SIGNATURE_SIZE = sizeof png_signature;
constexpr std::uint64_t CHUNK_OVERHEAD = 12; // length, type, CRC
constexpr std::uint64_t IHDR_LENGTH = 13;
constexpr std::uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFF; // PNG §5.3: 2^31 - 1
// Chunks read before the first IDAT and after the last; a file of
// signatures each followed by a long chain of empty chunks is then not read
// again from each.
constexpr unsigned MAX_OTHER_CHUNKS = 1024;

bool is_type(const unsigned char* chunk, const char* type) {
    return std::memcmp(chunk + 4, type, 4) == 0;
}

// The joined image data and where it lies.
struct image_data {
    std::vector<unsigned char> joined;
    std::vector<png_segment> segments;
    std::uint64_t end; // file offset past the last whole chunk read (IEND's, when there is one)
    std::uint64_t idat_count;
};

// Reads the chunks after the signature at `at`; false unless the first is an
// IHDR of 13 bytes and one IDAT chunk or more follow.
bool read_image_data(const scan_decoder& d, std::uint64_t at, image_data& image) {
    std::uint64_t p = at + SIGNATURE_SIZE;
    unsigned others = 0;
    bool idat_seen = false;
    bool idat_done = false;
    image.end = p;
    while (d.size - p >= CHUNK_OVERHEAD) {
        const std::uint32_t length = load_be32(d.file + p);
        if (length > MAX_CHUNK_LENGTH || d.size - p - CHUNK_OVERHEAD < length) {
            break;
        }
        const unsigned char* chunk = d.file + p;
        if (p == at + SIGNATURE_SIZE && (!is_type(chunk, "IHDR") || length != IHDR_LENGTH)) {
            return false;
        }
        const bool idat = is_type(chunk, "IDAT");
        if (idat && idat_done) {
            break; // a second run of IDAT chunks: the image ends before it
        }
        image.idat_count += idat ? 1 : 0;
        if (idat && length > 0) {
            image.segments.push_back({image.joined.size(), p + 8, length});
            image.joined.insert(image.joined.end(), chunk + 8, chunk + 8 + length);
        }
        if (!idat && ++others > MAX_OTHER_CHUNKS) {
            break;
        }
        idat_done = idat_done || (idat_seen && !idat);
        idat_seen = idat_seen || idat;
        p += CHUNK_OVERHEAD + length;
        image.end = p;
        if (is_type(chunk, "IEND")) {
            break;
        }
    }
    return idat_seen;
}

// The file offset of byte `joined` of the image data (which it holds).
std::uint64_t file_offset_of(const image_data& image, std::uint64_t joined) {
    for (const png_segment& s : image.segments) {
        if (joined < s.joined_offset + s.length) {
            return s.file_offset + (joined - s.joined_offset);
        }
    }
    return image.end;
}

} // namespace

bool try_png_image(scan_decoder& d, std::uint64_t at, scan_find& find) {
    if (d.size - at < SIGNATURE_SIZE ||
        std::memcmp(d.file + at, png_signature, SIGNATURE_SIZE) != 0) {
        return false;
    }
    image_data image{{}, {}, 0, 0};
    if (!read_image_data(d, at, image)) {
        return false;
    }
    const std::vector<unsigned char>& z = image.joined;
    constexpr std::uint64_t data = zlib_format::HEADER_SIZE;
    if (z.size() <= data || !is_zlib_header(z[0], z[1]) || (z[1] & zlib_format::FDICT) != 0 ||
        !may_start_stream(z.data() + data, z.size() - data, 0)) {
        return false;
    }
    // Its own decoder: the memo's offsets are the joined bytes', not the file's.
    scan_decoder joined = start_decoder(z.data(), z.size(), false);
    measured m{};
    const bool decodes = measure(joined, data, m);
    d.decodes += joined.decodes;
    d.decoded_bytes += joined.decoded_bytes;
    if (!decodes) {
        return false;
    }
    find = wrapped_find(container_kind::png, at, file_offset_of(image, data), m);
    find.size = image.end - at;
    find.idat_chunks = image.idat_count;
    find.check = check_status::unchecked;
    if (z.size() - data - m.consumed < zlib_format::TRAILER_SIZE) {
        return true;
    }
    find.expected_check = load_be32(z.data() + data + m.consumed);
    std::uint32_t actual = 0;
    const std::uint64_t read_before = joined.decoded_bytes;
    const bool summed = inflated_adler32(joined, data, m, &actual);
    d.decoded_bytes += joined.decoded_bytes - read_before;
    if (!summed) {
        return true;
    }
    find.actual_check = actual;
    find.check = actual == find.expected_check ? check_status::ok : check_status::mismatch;
    find.verified = find.check == check_status::ok;
    return true;
}

} // namespace mird_containers
