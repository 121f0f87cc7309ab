// The scan's trust in what it finds: a find whose wrapper's checksum
// matches wins over a raw find that overlaps it, raw streams too plain or
// too small to be compressor output are dropped, every find says whether
// anything verified it, and a PNG is found as one whatever number of IDAT
// chunks its image data spans. Fixtures are built field by field
// (container_builder.h, stream_builder.h).
#include "container_builder.h"
#include "container_support.h"
#include "stream_builder.h"

#include <gtest/gtest.h>

namespace {

using container_test::random_bytes;
using container_test::raw_deflate;
using container_test::sample_text;
using mird_containers::check_status;
using mird_containers::container_kind;
using mird_containers::scan_find;
using mird_containers::scan_min_stored_raw;

std::vector<scan_find> scan(const bytes& file) {
    std::vector<scan_find> finds;
    mird_containers::scan_callbacks callbacks;
    callbacks.context = &finds;
    callbacks.found = [](void* context, const scan_find& find) {
        static_cast<std::vector<scan_find>*>(context)->push_back(find);
        return 0;
    };
    mird_containers::scan_file(file.data(), file.size(), callbacks);
    return finds;
}

// The stored block of one final raw stream holding `data` (LEN = NLEN's
// complement, then the bytes): a raw find around whatever `data` is.
bytes stored_around(const bytes& data) {
    byte_writer w;
    w.u8(0x01);                                           // BFINAL 1, BTYPE 0, padding 0
    w.le16(static_cast<unsigned>(data.size()));           // LEN
    w.le16(~static_cast<unsigned>(data.size()) & 0xFFFF); // NLEN
    w.append(data);                                       // the block's bytes
    return w.out;
}

// A verified find wins over a raw find that overlaps it: a stored block
// whose bytes are a wrapped stream is a raw stream, but only the wrapped one
// inside it is reported when its checksum matches. One whose check fails
// vouches for nothing, and the raw find stands.
TEST(Scan, VerifiedFindWinsOverOverlappingRaw) {
    const bytes text = sample_text(3000, 8);
    bytes bad_crc = container_test::gzip_member(text);
    bad_crc[bad_crc.size() - 8] ^= 1; // CRC-32's first byte
    zip_archive zip;
    zip.entries.push_back({});
    zip.entries[0].data = raw_deflate(text);
    zip.entries[0].decoded = text;
    const bytes zlib_data = container_test::zlib_stream(text);
    const bytes png = build_png(png_chunks(png_ihdr_grey8(30, 100), zlib_data, {100, 200}));
    struct trust_case {
        const char* name;
        bytes inner;
        container_kind kind; // of the one find
        std::uint64_t at;    // its offset from the stored block's
        bool verified;
    };
    const trust_case cases[] = {
        {"zlib", zlib_data, container_kind::zlib, 5, true},
        {"gzip", container_test::gzip_member(text), container_kind::gzip, 5, true},
        {"zip entry", build_zip(zip), container_kind::zip, 5, true},
        {"PNG of three IDAT chunks", png, container_kind::png, 5, true},
        {"gzip with a wrong CRC-32", bad_crc, container_kind::raw, 0, false},
    };
    for (const trust_case& c : cases) {
        SCOPED_TRACE(c.name);
        const bytes file =
            concat({random_bytes(301, 3), stored_around(c.inner), random_bytes(99, 4)});
        const std::vector<scan_find> r = scan(file);
        ASSERT_GE(r.size(), 1u);
        EXPECT_EQ(r[0].kind, c.kind);
        EXPECT_EQ(r[0].offset, 301 + c.at);
        EXPECT_EQ(r[0].verified, c.verified);
        EXPECT_EQ(r.size(), 1u);
    }
}

// The raw streams dropped as too plain or too small to be compressor
// output, beside like ones that are taken.
TEST(Scan, PlainAndTinyRawStreamsAreDropped) {
    bit_writer literals; // a fixed-code block of 300 literals "ab", as a text of them reads
    fixed_header(literals, true);
    for (int i = 0; i < 300; ++i) {
        fixed_symbol(literals, i % 2 == 0 ? 'a' : 'b');
    }
    fixed_symbol(literals, mird_format::END_OF_BLOCK);
    struct drop_case {
        const char* name;
        bytes stream;
        bool found;
    };
    const drop_case cases[] = {
        {"the empty final stored block", stored_around({}), false},
        {"a stored block of 31 bytes", stored_around(random_bytes(scan_min_stored_raw - 1, 5)),
         false},
        {"a stored block of 32 bytes", stored_around(random_bytes(scan_min_stored_raw, 5)), true},
        {"a stored block of 200 bytes of text", stored_around(sample_text(200, 6)), false},
        {"a stored block of 200 random bytes", stored_around(random_bytes(200, 6)), true},
        {"fixed-code literals of a plain text", literals.out, false},
        {"text compressed by zlib", raw_deflate(sample_text(3000, 7)), true},
        {"a MiB of zeros compressed: plain, but dense", raw_deflate(bytes(1 << 20, 0), 9), true},
    };
    for (const drop_case& c : cases) {
        SCOPED_TRACE(c.name);
        const bytes file = concat({bytes(100, 0xFF), c.stream, bytes(100, 0xFF)});
        const std::vector<scan_find> r = scan(file);
        if (!c.found) {
            EXPECT_TRUE(r.empty());
            continue;
        }
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].kind, container_kind::raw);
        EXPECT_EQ(r[0].offset, 100u);
        EXPECT_EQ(r[0].size, c.stream.size());
        EXPECT_FALSE(r[0].verified);
    }
}

// Every IDAT chunk count: the image is found as a PNG at its signature.
TEST(Scan, PngFoundWhateverItsIdatChunks) {
    const bytes image =
        sample_text(64 * 65, 9); // stands for 64 rows of a filter byte and 64 pixels
    const bytes zlib_data = container_test::zlib_stream(image);
    for (const std::size_t chunks : {1u, 2u, 17u, 100u}) {
        SCOPED_TRACE(chunks);
        std::vector<std::size_t> split(chunks - 1, zlib_data.size() / chunks);
        const bytes png = build_png(png_chunks(png_ihdr_grey8(64, 64), zlib_data, split));
        const bytes file = concat({random_bytes(1001, 10), png, random_bytes(999, 11)});
        const std::vector<scan_find> r = scan(file);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].kind, container_kind::png);
        EXPECT_EQ(r[0].offset, 1001u);
        EXPECT_EQ(r[0].size, png.size());
        EXPECT_EQ(r[0].idat_chunks, chunks);
        EXPECT_EQ(r[0].produced, image.size());
        EXPECT_EQ(r[0].check, check_status::ok);
        EXPECT_TRUE(r[0].verified);
    }
}

// A zip entry is checked against its local header's CRC-32 and size or,
// with general purpose bit 3, against the data descriptor after the data,
// whose bytes the find then covers.
TEST(Scan, ZipEntryCheckedByHeaderOrDescriptor) {
    const bytes text = sample_text(2000, 12);
    struct zip_case {
        const char* name;
        unsigned flags;
        std::optional<std::uint32_t> crc;
        std::uint64_t descriptor; // bytes after the data
        check_status check;
    };
    const zip_case cases[] = {
        {"sizes in the header", 0, {}, 0, check_status::ok},
        {"a data descriptor", ZIP_FLAG_DESCRIPTOR, {}, 16, check_status::ok},
        {"a wrong CRC-32 in the header", 0, 0x01020304, 0, check_status::mismatch},
        {"a wrong CRC-32 in the descriptor", ZIP_FLAG_DESCRIPTOR, 0x01020304, 16,
         check_status::mismatch},
    };
    for (const zip_case& c : cases) {
        SCOPED_TRACE(c.name);
        zip_archive zip;
        zip.entries.push_back({});
        zip.entries[0].data = raw_deflate(text);
        zip.entries[0].decoded = text;
        zip.entries[0].flags = c.flags;
        zip.entries[0].crc = c.crc;
        const bytes file = concat({random_bytes(77, 13), build_zip(zip)});
        const std::vector<scan_find> r = scan(file);
        ASSERT_GE(r.size(), 1u);
        EXPECT_EQ(r[0].kind, container_kind::zip);
        EXPECT_EQ(r[0].offset, 77u);
        EXPECT_EQ(r[0].name, "a.txt");
        EXPECT_EQ(r[0].size, zip_data_offset(zip) + zip.entries[0].data.size() + c.descriptor);
        EXPECT_EQ(r[0].produced, text.size());
        EXPECT_EQ(r[0].check, c.check);
        EXPECT_EQ(r[0].verified, c.check == check_status::ok);
    }
}

} // namespace
