// The scan for DEFLATE streams inside any file: streams planted in random
// bytes are all found where they were put, random bytes alone give almost
// no finds, and the sieve in front of the decoder never turns away an offset
// the decoder would accept.
#include "container_support.h"
#include "scan_decode.h"
#include "sieve.h"
#include "stream_builder.h"

#include <gtest/gtest.h>

namespace {

using namespace container_test;

struct scan_record {
    std::vector<scan_find> finds;
    std::vector<std::uint64_t> progress;
    scan_summary summary{};
};

// Scans `file`, with the memo of block starts or (remember false) without.
scan_record scan(const bytes& file, bool remember = true) {
    scan_record record;
    scan_callbacks callbacks;
    callbacks.context = &record;
    callbacks.found = [](void* context, const scan_find& find) {
        static_cast<scan_record*>(context)->finds.push_back(find);
        return 0;
    };
    callbacks.progress = [](void* context, std::uint64_t done, std::uint64_t) {
        static_cast<scan_record*>(context)->progress.push_back(done);
        return 0;
    };
    record.summary = scan_file_with(file.data(), file.size(), callbacks, remember);
    return record;
}

bool same_find(const scan_find& a, const scan_find& b) {
    return a.kind == b.kind && a.offset == b.offset && a.data_offset == b.data_offset &&
           a.deflate_size == b.deflate_size && a.size == b.size && a.produced == b.produced &&
           a.check == b.check && a.expected_check == b.expected_check &&
           a.actual_check == b.actual_check && a.verified == b.verified &&
           a.idat_chunks == b.idat_chunks && a.name == b.name;
}

// A raw (window_bits -15) or zlib (15) stream of `data` from zlib, flushed
// with Z_SYNC_FLUSH after every `chunk` bytes: an empty stored block on a
// byte boundary after each piece, and matches that reach across them.
bytes flushed_deflate(const bytes& data, std::size_t chunk, int window_bits) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    bytes in(data);
    bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 6 * (in.size() / chunk + 2));
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    for (std::size_t from = 0; from < in.size(); from += chunk) {
        z.next_in = in.data() + from;
        z.avail_in = static_cast<uInt>(std::min(chunk, in.size() - from));
        const bool last = from + chunk >= in.size();
        deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct planted {
    const char* name;
    bytes stream;
    container_kind kind;
    check_status check;
    std::uint64_t data_offset; // from the stream's start
    std::uint64_t at = 0;      // where it was put
};

TEST(Scan, FindsEveryPlantedStream) {
    const bytes text = sample_text(20'000, 3);
    const bytes small = sample_text(700, 4);
    const bytes noise = random_bytes(150'000, 5);
    bytes bad_crc = gzip_member(small, 9);
    bad_crc[bad_crc.size() - 8] ^= 1;
    const std::string name = "planted.txt";
    byte_writer named;                   // a gzip member with FNAME, header by hand
    named.u8(0x1F).u8(0x8B).u8(8).u8(8); // ID1, ID2, CM 8, FLG: FNAME
    named.le32(0).u8(0).u8(3);           // MTIME, XFL, OS: Unix
    named.text(name).u8(0);              // FNAME
    named.append(raw_deflate(small))
        .le32(zlib_crc32(small))
        .le32(static_cast<std::uint32_t>(small.size()));

    std::vector<planted> streams = {
        {"zlib level 1", zlib_stream(text, 1), container_kind::zlib, check_status::ok, 2},
        {"zlib level 6", zlib_stream(text, 6), container_kind::zlib, check_status::ok, 2},
        {"zlib level 9", zlib_stream(small, 9), container_kind::zlib, check_status::ok, 2},
        {"gzip level 1", gzip_member(text, 1), container_kind::gzip, check_status::ok, 10},
        {"gzip with a name", named.out, container_kind::gzip, check_status::ok,
         10 + name.size() + 1},
        {"gzip with a bad CRC", bad_crc, container_kind::gzip, check_status::mismatch, 10},
        {"raw level 1", raw_deflate(text, 1), container_kind::raw, check_status::absent, 0},
        {"raw level 6", raw_deflate(small, 6), container_kind::raw, check_status::absent, 0},
        {"raw level 9", raw_deflate(text, 9), container_kind::raw, check_status::absent, 0},
        {"raw stored blocks", raw_deflate(noise, 0), container_kind::raw, check_status::absent, 0},
        {"raw, one stored block", raw_deflate(random_bytes(700, 6), 0), container_kind::raw,
         check_status::absent, 0},
    };
    bytes file;
    unsigned seed = 100;
    for (planted& p : streams) {
        // Random bytes of an odd length before each stream.
        const bytes gap = random_bytes(2 * (1000 + seed * 37 % 5000) + 1, seed);
        ++seed;
        file.insert(file.end(), gap.begin(), gap.end());
        p.at = file.size();
        file.insert(file.end(), p.stream.begin(), p.stream.end());
    }
    const bytes tail = random_bytes(20'001, 999);
    file.insert(file.end(), tail.begin(), tail.end());

    const scan_record r = scan(file);
    EXPECT_FALSE(r.summary.stopped);
    EXPECT_EQ(r.summary.finds, r.finds.size());
    for (const planted& p : streams) {
        SCOPED_TRACE(p.name);
        const scan_find* found = nullptr;
        for (const scan_find& f : r.finds) {
            if (f.offset == p.at) {
                found = &f;
            }
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->kind, p.kind);
        EXPECT_EQ(found->size, p.stream.size());
        EXPECT_EQ(found->data_offset, p.at + p.data_offset);
        EXPECT_EQ(found->check, p.check);
    }
    // Nothing else, but for the odd false find random bytes allow.
    EXPECT_LE(r.finds.size(), streams.size() + 1);
    for (const scan_find& f : r.finds) {
        if (f.kind == container_kind::gzip && f.offset == streams[4].at) {
            EXPECT_EQ(f.name, name);
            EXPECT_EQ(f.produced, small.size());
        }
    }
}

// A zlib stream whose Adler-32 is wrong is no zlib find, but its DEFLATE
// data is still a raw one.
TEST(Scan, ZlibWithWrongAdlerIsFoundAsRaw) {
    bytes stream = zlib_stream(sample_text(5000), 6);
    stream.back() ^= 1;
    bytes file = random_bytes(301, 1);
    file.insert(file.end(), stream.begin(), stream.end());
    const scan_record r = scan(file);
    ASSERT_EQ(r.finds.size(), 1u);
    EXPECT_EQ(r.finds[0].kind, container_kind::raw);
    EXPECT_EQ(r.finds[0].offset, 301u + 2);
    EXPECT_EQ(r.finds[0].size, stream.size() - 6);
}

// At most one false find per MiB of random bytes (scan.cpp has the numbers:
// about 0.08 per MiB).
TEST(Scan, RandomBytesGiveFewFinds) {
    const std::size_t mib = 8;
    const bytes file = random_bytes(mib << 20, 2024);
    const scan_record r = scan(file);
    EXPECT_LE(r.finds.size(), mib);
    for (const scan_find& f : r.finds) {
        EXPECT_EQ(f.kind, container_kind::raw);
    }
    // Progress once past 4 MiB (a find may carry the scan a little past),
    // and at the end.
    ASSERT_EQ(r.progress.size(), 2u);
    EXPECT_GE(r.progress[0], std::uint64_t{4} << 20);
    EXPECT_LT(r.progress[0], (std::uint64_t{4} << 20) + 65'600);
    EXPECT_EQ(r.progress[1], file.size());
}

// Which raw streams are taken, by their first block's padding bits and what
// follows it (scan.cpp has the numbers behind the rules), each at byte 100
// of bytes that start nothing (FF: BTYPE 3).
TEST(Scan, RawStreamsByPaddingAndLength) {
    const bytes long_coded = raw_deflate(sample_text(3000, 5)); // over 128 bytes alone
    const bytes short_coded = zlib_deflate(sample_text(100, 6), 6, 15, 8, Z_FIXED);
    ASSERT_LT(short_coded.size(), scan_min_coded_raw);
    ASSERT_GT(long_coded.size(), scan_min_coded_raw);
    const auto stored = [](unsigned header, std::size_t size) {
        byte_writer w;
        w.u8(header);                                  // BFINAL, BTYPE 0, padding bits
        w.le16(static_cast<unsigned>(size));           // LEN
        w.le16(~static_cast<unsigned>(size) & 0xFFFF); // NLEN
        w.append(random_bytes(size, 77));              // data, as incompressible as stored data is
        return w.out;
    };
    const auto join = [](std::initializer_list<bytes> parts) {
        bytes out;
        for (const bytes& part : parts) {
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    struct raw_case {
        const char* name;
        bytes stream;
        bool found;
    };
    const raw_case cases[] = {
        {"zero padding, stored blocks only", stored(0x01, scan_min_stored_raw), true},
        {"padding bits set, stored blocks only", stored(0x11, 200), false},
        {"zero padding, then a short coded block", join({stored(0x00, 200), short_coded}), true},
        {"padding bits set, then a short coded block", join({stored(0x10, 200), short_coded}),
         false},
        {"padding bits set, then a long coded stream", join({stored(0x10, 4), long_coded}), true},
        {"padding bits set in a later block", join({stored(0x00, 4), stored(0x10, 4), long_coded}),
         true},
    };
    for (const raw_case& c : cases) {
        SCOPED_TRACE(c.name);
        const bytes file = join({bytes(100, 0xFF), c.stream, bytes(100, 0xFF)});
        const scan_record r = scan(file);
        if (!c.found) {
            EXPECT_TRUE(r.finds.empty());
            continue;
        }
        ASSERT_EQ(r.finds.size(), 1u);
        EXPECT_EQ(r.finds[0].kind, container_kind::raw);
        EXPECT_EQ(r.finds[0].offset, 100u);
        EXPECT_EQ(r.finds[0].size, c.stream.size());
    }
}

// A chain of stored blocks with no final one: every block start passes the
// sieve, and a decode from any of them runs to the end of the file and
// fails. The first decode marks the block starts of its first two landmark
// stretches and the landmarks after them; a decode from the first block
// start past those walks to the next landmark, marking the starts on the
// way. So there is a decode per stretch, and each reads the headers of
// its stretch and the rest of the chain once or twice in all, not once per
// block.
TEST(Scan, ChainWithoutEndIsDecodedOnce) {
    byte_writer w;
    const std::size_t blocks = 150'000;
    for (std::size_t i = 0; i < blocks; ++i) {
        w.u8(0x00);                   // BFINAL 0, BTYPE 0 (stored), zero padding
        w.le16(3).le16(~3u & 0xFFFF); // LEN 3, NLEN
        w.u8(0xFF).u8(0xFF).u8(0xFF); // data: bytes no stream starts with (BTYPE 3)
    }
    const scan_record r = scan(w.out);
    EXPECT_TRUE(r.finds.empty());
    const std::uint64_t stretches = 8 * w.size() / coarse_spacing_for(w.size()) + 1;
    EXPECT_GE(stretches, 100u);
    EXPECT_LE(r.summary.decodes, stretches);
    EXPECT_LE(r.summary.decoded_bytes, 2 * 5 * blocks + 5 * stretches); // LEN and NLEN
}

// A chain of stored blocks whose data ends in a zlib header (78 01), so that
// every block but the first is a zlib candidate's data. From each, the data
// decodes to the end of the chain, and then the Adler-32 is wrong. What the
// first decode learns decides the others: the decoder reads the chain a few
// times in all, not once for each block.
TEST(Scan, ChainOfRejectedCandidatesIsDecodedOnce) {
    for (const std::size_t blocks : std::initializer_list<std::size_t>{1000, 8000}) {
        SCOPED_TRACE(testing::Message() << blocks << " blocks");
        byte_writer w;
        for (std::size_t i = 0; i < blocks; ++i) {
            w.u8(0x10);                   // BFINAL 0, BTYPE 0 (stored), padding bits 00010
            w.le16(2).le16(~2u & 0xFFFF); // LEN 2, NLEN
            w.u8(0x78).u8(0x01);          // data: CMF, FLG of a zlib header
        }
        w.u8(0x11);             // BFINAL 1, BTYPE 0, padding bits 00010
        w.le16(0).le16(0xFFFF); // LEN 0, NLEN
        w.be32(0xAABBCCDD);     // the Adler-32 of no tail of the chain
        const scan_record r = scan(w.out);
        EXPECT_TRUE(r.finds.empty());
        EXPECT_LE(r.summary.decoded_bytes, 4 * w.size());
    }
}

// One fixed-code block of `size` bytes of random literals (8- and 9-bit
// codes), non-final and without an end: its bits read as a fixed block
// header at many offsets, and a decode from each falls into step with the
// block's symbols within a few codes and runs until the input runs out.
// With `eight_bits`, literals below 144 only (8-bit codes, as text has):
// every symbol boundary is then 3 bits past a byte boundary.
bytes endless_fixed_block(std::size_t size, unsigned seed, bool eight_bits = false) {
    bit_writer w;
    fixed_header(w, false);
    const bytes literals = random_bytes(size + 1, seed);
    for (std::size_t i = 0; w.out.size() < size; ++i) {
        fixed_symbol(w, eight_bits ? literals[i] % 144 : literals[i]);
    }
    w.out.resize(size);
    return w.out;
}

// The symbol boundaries of such a block are starts in the memo: a decode
// that meets one that an earlier decode passed stops there, so the block is
// read a few times in all, not once for each offset inside it (which took
// 1.7 s for 64 KiB and grew with the square of the size). Past the first
// decode's first two landmark stretches (8 KiB each here), only its
// landmarks are starts; each stretch is then walked once more, by the first
// decode that falls into step in it, not from there to the end.
TEST(Scan, EndlessFixedBlockIsDecodedOnce) {
    for (const std::size_t size : {std::size_t{64} << 10, std::size_t{1} << 20}) {
        for (const bool eight_bits : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, "
                                            << (eight_bits ? "8-bit codes" : "8- and 9-bit codes"));
            const bytes file = endless_fixed_block(size, 5, eight_bits);
            const scan_record r = scan(file);
            EXPECT_TRUE(r.finds.empty());
            EXPECT_GT(r.summary.decodes, size / 64);
            EXPECT_LE(r.summary.decoded_bytes, 6 * file.size());
        }
    }
}

// A dynamic block header (RFC 1951 §3.2.7) whose code gives each of the 256
// literals an 8-bit code and no other symbol any: every bit string after it
// decodes as literals, so its block never ends, and a copy of it at a byte
// offset inside the block reads the block's code and is in step with the
// block's own symbols from its first.
bit_writer eight_bit_header_bits(bool final) {
    std::vector<length_item> items;
    items.push_back({8}); // literal 0: 8 bits
    for (int i = 0; i < 42; ++i) {
        items.push_back({16, 3}); // the last length 6 more times: literals 1-252
    }
    items.push_back({16, 0}); // 3 more: literals 253-255
    items.push_back({0});     // 256, the end of block: no code
    items.push_back({0});     // distance code 0: none
    bit_writer w;
    dynamic_header(w, final, 257, 1, items);
    return w;
}

bytes eight_bit_header(bool final) {
    return eight_bit_header_bits(final).out;
}

// The same header with an end: literals 0-254 get 8-bit codes (the code is
// the value), literal 255 111111110 and the end of block 111111111.
bit_writer header_with_end(bool final) {
    std::vector<length_item> items;
    items.push_back({8}); // literal 0: 8 bits
    for (int i = 0; i < 42; ++i) {
        items.push_back({16, 3}); // the last length 6 more times: literals 1-252
    }
    items.push_back({8}); // literals 253 and 254
    items.push_back({8});
    items.push_back({9}); // literal 255
    items.push_back({9}); // the end of block
    items.push_back({0}); // distance code 0: none
    bit_writer w;
    dynamic_header(w, final, 257, 1, items);
    return w;
}

// Dynamic-code blocks without an end, entered at many offsets: decodes from
// the copies of a header fall into step with the block at once and meet the
// starts an earlier decode left under the same code (each decode walked the
// rest of the file before: 0.25 MiB of copies took 10 s).
TEST(Scan, EndlessDynamicBlocksAreDecodedOnce) {
    const bytes header = eight_bit_header(false);
    bytes copies;
    bytes both;
    for (std::size_t i = 0; copies.size() < (std::size_t{256} << 10); ++i) {
        copies.insert(copies.end(), header.begin(), header.end());
        const bytes final_or_not = eight_bit_header(i % 2 == 1);
        both.insert(both.end(), final_or_not.begin(), final_or_not.end());
    }
    bytes sprinkled = header;
    for (unsigned i = 0; sprinkled.size() < (std::size_t{1} << 20); ++i) {
        const bytes literals = random_bytes(1000, 60 + i);
        sprinkled.insert(sprinkled.end(), literals.begin(), literals.end());
        sprinkled.insert(sprinkled.end(), header.begin(), header.end());
    }
    const std::vector<std::pair<const char*, bytes>> files = {
        {"copies of one header", copies},
        {"copies of a final and a non-final header", both},
        {"random literals with a copy of the header every 1000 bytes", sprinkled}};
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const scan_record r = scan(file);
        EXPECT_TRUE(r.finds.empty());
        EXPECT_GT(r.summary.decodes, file.size() / 1100);
        EXPECT_LE(r.summary.decoded_bytes, 6 * file.size());
    }
}

// The memo of block starts changes no find: files built to make decodes meet
// at block starts (chains of blocks entered from many offsets, streams whose
// matches reach back across their own byte-aligned blocks, a zlib candidate
// among rejected ones whose Adler-32 comes out of the memo) give the same
// finds with it and without it, and with it no more work.
TEST(Scan, MemoChangesNoFind) {
    const bytes text = sample_text(12'000, 7);
    std::vector<std::pair<const char*, bytes>> files;

    // Streams planted in random bytes, two of them flushed every 700 bytes.
    bytes planted;
    unsigned seed = 40;
    for (const bytes& stream :
         {zlib_stream(text, 1), gzip_member(text, 9), raw_deflate(text, 9),
          raw_deflate(random_bytes(3000, 8), 0), flushed_deflate(text, 700, -15),
          flushed_deflate(text, 700, 15), zlib_deflate(text, 6, 15, 8, Z_FIXED)}) {
        const bytes gap = random_bytes(3001, seed++);
        planted.insert(planted.end(), gap.begin(), gap.end());
        planted.insert(planted.end(), stream.begin(), stream.end());
    }
    files.emplace_back("planted streams", planted);
    // A flushed stream whose first block is broken (BTYPE 3): a decode from
    // each empty stored block on runs until a match reaches back too far.
    bytes broken = flushed_deflate(text, 300, -15);
    broken[0] |= 6;
    files.emplace_back("a flushed stream without its start", broken);
    files.emplace_back("random bytes", random_bytes(1 << 20, 41));

    // Stored blocks with a zlib header at the end of each one's data; the
    // Adler-32 at the end is that of the blocks from the 600th on, so one of
    // the zlib candidates is a stream.
    byte_writer chain;
    bytes tail;
    for (std::size_t i = 0; i < 1000; ++i) {
        chain.u8(0x10);                   // BFINAL 0, BTYPE 0 (stored), padding bits 00010
        chain.le16(2).le16(~2u & 0xFFFF); // LEN 2, NLEN
        chain.u8(0x78).u8(0x01);          // data: CMF, FLG
        if (i >= 600) {
            tail.push_back(0x78);
            tail.push_back(0x01);
        }
    }
    chain.u8(0x11).le16(0).le16(0xFFFF); // final stored block, LEN 0
    chain.be32(zlib_adler32(tail));      // Adler-32
    files.emplace_back("zlib candidates along a chain", chain.out);

    // Each block's data holds a block of its own that ends where the next one
    // starts: an entrance that is no start of the chain, and a zlib
    // candidate's data. Without a final block, and with one and the Adler-32
    // of what the 150th block's entrance decodes to, which the memo puts
    // together from the Adler-32 of the rest.
    bytes after_150 = to_bytes("q");
    bytes entered;
    for (const bool final : {false, true}) {
        byte_writer sides;
        for (std::size_t i = 0; i < 300; ++i) {
            sides.u8(0x10).le16(8).le16(~8u & 0xFFFF); // stored, LEN 8
            const std::uint64_t data = sides.size();
            sides.u8(0x78).u8(0x01);                           // data: CMF, FLG
            sides.u8(0x10).le16(1).le16(~1u & 0xFFFF).u8('q'); //   and a stored block, LEN 1
            if (final && i > 150) {
                after_150.insert(after_150.end(), sides.out.begin() + static_cast<long>(data),
                                 sides.out.end());
            }
        }
        if (final) {
            sides.u8(0x11).le16(0).le16(0xFFFF).be32(zlib_adler32(after_150));
            entered = sides.out;
        }
        files.emplace_back(final ? "entered from inside, with an end" : "entered from inside",
                           sides.out);
    }

    // Fixed-code blocks, each after an empty stored block on a byte
    // boundary, whose matches reach back across the blocks before them.
    bit_writer coded;
    const int distances[] = {1, 2, 6, 40, 300, 3};
    for (std::size_t i = 0; i < 400; ++i) {
        stored_block(coded, false, {});
        fixed_header(coded, false);
        fixed_symbol(coded, 'a' + static_cast<int>(i % 26)); // two literals
        fixed_symbol(coded, 'z');
        fixed_symbol(coded, 257); // length 3
        const int distance = distances[i % 6];
        // Distance codes 0-3 are 1-4; 5 is 7-8 (1 extra bit), 10 is 33-48
        // (4), 16 is 257-384 (7).
        if (distance <= 4) {
            coded.code(static_cast<std::uint32_t>(distance - 1), 5);
        } else if (distance == 6) {
            coded.code(4, 5).bits(1, 1); // code 4: 5-6
        } else if (distance == 40) {
            coded.code(10, 5).bits(7, 4);
        } else {
            coded.code(16, 5).bits(43, 7);
        }
        fixed_symbol(coded, 256); // end of block
    }
    stored_block(coded, true, {});
    files.emplace_back("matches across byte-aligned blocks", coded.out);

    // Decodes that meet inside fixed-code blocks: the block without an end;
    // and a final one whose first byte is broken (BTYPE 3), of literals and
    // matches, one in four of which reaches back 513 to 768 bytes up to 400
    // symbols before the end, so that decodes from offsets inside it fall
    // into step and then fail at a match that reaches before their first
    // byte, until the last 400 symbols (a find); and a non-final block and an
    // empty final one after it.
    files.emplace_back("a fixed-code block without an end", endless_fixed_block(16 << 10, 6));
    files.emplace_back("one of 8-bit codes", endless_fixed_block(16 << 10, 6, true));
    files.emplace_back("one past several landmarks", endless_fixed_block(24 << 10, 6));

    // Decodes that meet inside dynamic-code blocks: copies of a header whose
    // code reads any bits, final and not, and a block of that code with
    // copies of its header among random literals, before planted streams.
    bytes dynamic;
    for (std::size_t i = 0; i < 400; ++i) {
        const bytes header = eight_bit_header(i % 3 == 0);
        dynamic.insert(dynamic.end(), header.begin(), header.end());
    }
    for (unsigned i = 0; i < 30; ++i) {
        const bytes literals = random_bytes(700, 80 + i);
        const bytes header = eight_bit_header(false);
        dynamic.insert(dynamic.end(), literals.begin(), literals.end());
        dynamic.insert(dynamic.end(), header.begin(), header.end());
    }
    for (const bytes& stream : {zlib_stream(text, 1), raw_deflate(text, 9)}) {
        dynamic.insert(dynamic.end(), stream.begin(), stream.end());
    }
    files.emplace_back("dynamic blocks without an end", dynamic);

    // Two dynamic codes over the same bits: a block of eight_bit_header's
    // code without an end, and inside it, at `with_end`, a block of
    // header_with_end's code whose symbols come into step with the first
    // block's (the 9-bit literals shift them) and end, followed by a final
    // empty block: a stream found there only if the starts of the two codes
    // are told apart.
    bytes two_codes = eight_bit_header(false);
    const bytes before = random_bytes(500, 90);
    two_codes.insert(two_codes.end(), before.begin(), before.end());
    const std::uint64_t with_end = two_codes.size();
    bit_writer ending = header_with_end(false);
    // Both headers start on a byte boundary; each 9-bit code moves the
    // symbols of the block with an end one bit on against the other's.
    const std::uint64_t shift =
        (eight_bit_header_bits(false).bit_count() % 8 + 8 - ending.bit_count() % 8) % 8;
    for (std::uint64_t i = 0; i < shift; ++i) {
        ending.code(0x1FE, 9); // literal 255
    }
    for (const unsigned char value : random_bytes(300, 91)) {
        ending.code(value % 255, 8); // literals 0-254
    }
    ending.code(0x1FF, 9); // the end of block
    fixed_header(ending, true);
    fixed_symbol(ending, 256);
    two_codes.insert(two_codes.end(), ending.out.begin(), ending.out.end());
    const bytes behind = random_bytes(500, 92);
    two_codes.insert(two_codes.end(), behind.begin(), behind.end());
    files.emplace_back("two dynamic codes over the same bits", two_codes);

    // Empty fixed-code blocks (10 bits each) without a final one: a decode
    // at every fourth block start.
    bit_writer empty;
    for (std::size_t i = 0; i < 4000; ++i) {
        fixed_header(empty, false);
        fixed_symbol(empty, 256); // end of block
    }
    files.emplace_back("empty fixed-code blocks without an end", empty.out);
    for (const bool final : {true, false}) {
        bit_writer inside;
        fixed_header(inside, final);
        const bytes values = random_bytes(9000, 7);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i % 50 != 49) {
                fixed_symbol(inside, values[i]);
                continue;
            }
            fixed_symbol(inside, 260); // length 6
            if (i % 200 == 199 && i < values.size() - 400) {
                inside.code(18, 5).bits(values[i - 1], 8); // distance code 18: 513-768
            } else {
                inside.code(values[i - 1] % 4, 5); // distance codes 0-3: 1-4
            }
        }
        fixed_symbol(inside, 256); // end of block
        if (!final) {
            fixed_header(inside, true);
            fixed_symbol(inside, 256);
        }
        inside.out[0] |= 6; // BTYPE 3
        files.emplace_back(final ? "inside a final fixed-code block" : "inside a fixed-code block",
                           inside.out);
    }

    // A zlib candidate whose data decodes and is short, its Adler-32 wrong;
    // the gzip header at the end of its first block's data makes its second
    // block a gzip candidate's data, where the match after 33 literals finds
    // 7 bytes too few before it (past what the sieve looks at).
    bit_writer short_stream;
    short_stream.byte(0x78).byte(0x01);                      // CMF, FLG
    bytes first = from_hex("1F 8B 08 00 00 00 00 00 00 03"); // gzip: ID1 ID2 CM FLG MTIME XFL OS
    first.insert(first.begin(), 20, 'x');
    stored_block(short_stream, false, first);
    fixed_header(short_stream, true);
    for (int i = 0; i < 33; ++i) {
        fixed_symbol(short_stream, 'y');
    }
    fixed_symbol(short_stream, 257);              // length 3
    short_stream.code(10, 5).bits(7, 4);          // distance code 10, extra 7: distance 40
    fixed_symbol(short_stream, 256);              // end of block
    short_stream.byte(0).byte(0).byte(0).byte(0); // not its Adler-32
    files.emplace_back("a block that needs more than a candidate has", short_stream.out);

    // A block that one decode reaches with too little behind it and a later
    // one with enough: a stored block (a raw candidate) holds a gzip header
    // and a fixed-code block that ends where the stored one does, 259 bytes
    // from 4. Their common block's match reaches 100 back: the first decode
    // fails there, the gzip member's decode goes through.
    bit_writer many;
    fixed_header(many, false);
    fixed_symbol(many, 200); // a literal with a 9-bit code
    fixed_symbol(many, 285); // length 258
    many.code(0, 5);         // distance 1
    fixed_symbol(many, 256); // end of block, at bit 32
    ASSERT_EQ(many.out.size(), 4u);
    bytes held = from_hex("1F 8B 08 00 00 00 00 00 00 03"); // gzip: ID1 ID2 CM FLG MTIME XFL OS
    held.insert(held.end(), many.out.begin(), many.out.end());
    bit_writer met;
    met.byte(0).byte(0).byte(0).byte(0); // not a stream
    stored_block(met, false, held);
    fixed_header(met, true);
    fixed_symbol(met, 'x');
    fixed_symbol(met, 257);     // length 3
    met.code(13, 5).bits(3, 5); // distance code 13, extra 3: distance 100
    fixed_symbol(met, 256);     // end of block
    met.byte(0).byte(0).byte(0).byte(0).byte(0).byte(0).byte(0).byte(0); // CRC32, ISIZE
    files.emplace_back("a block one decode fails and another passes", met.out);

    // The same inside a fixed-code block: the stored block's gzip data is a
    // fixed-code block of 261 bytes whose last code, literal 6, ends with the
    // header bits of the fixed-code block after the stored one, so that both
    // decodes meet at its first symbol; its match reaches 100 back, past
    // what the stored block's decode has behind it at any start in the block.
    bit_writer g;
    fixed_header(g, true);
    fixed_symbol(g, 200);
    fixed_symbol(g, 285); // length 258
    g.code(0, 5);         // distance 1
    fixed_symbol(g, 200);
    fixed_symbol(g, 201);
    g.code(0x36 >> 3, 5); // literal 6 is 0x36 = 00110 110
    ASSERT_EQ(g.out.size(), 6u);
    bytes held_coded = from_hex("1F 8B 08 00 00 00 00 00 00 03"); // gzip header, as above
    held_coded.insert(held_coded.end(), g.out.begin(), g.out.end());
    bit_writer met_inside;
    met_inside.byte(0).byte(0).byte(0).byte(0); // not a stream
    stored_block(met_inside, false, held_coded);
    const std::size_t block = met_inside.out.size();
    bit_writer after;
    fixed_header(after, true); // 1, 1, 0: the end of the gzip data's literal 6
    std::size_t starts = 0;    // symbol boundaries after the first that are starts in the memo
    std::uint64_t previous = 8 * block + 3;
    for (const unsigned char value : random_bytes(60, 14)) {
        const std::uint64_t bit =
            8 * (block + after.out.size()) - 8 + static_cast<unsigned>(after.used);
        starts += bit / point_spacing != previous / point_spacing ? 1 : 0;
        previous = bit;
        fixed_symbol(after, value);
    }
    ASSERT_GE(starts, 1u);
    fixed_symbol(after, 257);     // length 3
    after.code(13, 5).bits(3, 5); // distance code 13, extra 3: distance 100
    fixed_symbol(after, 256);     // end of block
    met_inside.out.insert(met_inside.out.end(), after.out.begin(), after.out.end());
    met_inside.byte(0).byte(0).byte(0).byte(0).byte(0).byte(0).byte(0).byte(0); // CRC32, ISIZE
    files.emplace_back("a symbol one decode fails at and another passes", met_inside.out);

    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const scan_record with = scan(file);
        const scan_record without = scan(file, false);
        ASSERT_EQ(with.finds.size(), without.finds.size());
        for (std::size_t i = 0; i < with.finds.size(); ++i) {
            EXPECT_TRUE(same_find(with.finds[i], without.finds[i])) << "find " << i;
        }
        EXPECT_EQ(with.progress, without.progress);
        EXPECT_LE(with.summary.decodes, without.summary.decodes);
        EXPECT_LE(with.summary.decoded_bytes, without.summary.decoded_bytes);
        EXPECT_LE(with.summary.decoded_bytes, 8 * file.size());
    }
    // The streams among the zlib candidates: the header is the last two bytes
    // before the 600th block; the 150th block's first two data bytes.
    const scan_record r = scan(chain.out);
    ASSERT_EQ(r.finds.size(), 1u);
    EXPECT_EQ(r.finds[0].kind, container_kind::zlib);
    EXPECT_EQ(r.finds[0].offset, 600 * 7 - 2);
    EXPECT_EQ(r.finds[0].produced, tail.size());
    const scan_record inside = scan(entered);
    ASSERT_EQ(inside.finds.size(), 1u);
    EXPECT_EQ(inside.finds[0].kind, container_kind::zlib);
    EXPECT_EQ(inside.finds[0].offset, 150 * 13 + 5);
    EXPECT_EQ(inside.finds[0].produced, after_150.size());
    const scan_record two = scan(two_codes, false);
    ASSERT_EQ(two.finds.size(), 1u);
    EXPECT_EQ(two.finds[0].kind, container_kind::raw);
    EXPECT_EQ(two.finds[0].offset, with_end);
    const scan_record member = scan(met_inside.out);
    ASSERT_EQ(member.finds.size(), 1u);
    EXPECT_EQ(member.finds[0].kind, container_kind::gzip);
    EXPECT_EQ(member.finds[0].offset, 9u);
    EXPECT_EQ(member.finds[0].produced, 262u + 60 + 3);
}

// A zlib stream whose data falls into step with the symbols of a fixed-code
// block that a rejected zlib candidate's data decoded first: its decode and
// its inflate stop at a symbol boundary inside that block, and its Adler-32
// is put together from the one the memo holds for the rest.
//   0  78 01       zlib header of candidate A, whose Adler-32 is wrong
//   2  stored block, padding bits set, LEN 6: A's data, a stored block too
//      short a raw stream to be taken
//   7    78 01     zlib header of stream B
//   9    B's data: a final fixed block of "abc" and the first 5 bits of the
//        code of literal 6, whose last 3 bits are the header of
//  13  F, a final fixed block of 90 random literals, under 128 bytes
//      B's Adler-32
TEST(Scan, AdlerJoinsInsideFixedBlock) {
    bit_writer b;
    fixed_header(b, true);
    for (const char c : {'a', 'b', 'c'}) {
        fixed_symbol(b, c);
    }
    b.code(0x36 >> 3, 5); // literal 6 is 0x36 = 00110 110
    ASSERT_EQ(b.out.size(), 4u);
    const bytes data = random_bytes(90, 12);
    bit_writer f;
    fixed_header(f, true);  // 1, 1, 0: the end of B's literal 6
    std::size_t starts = 0; // symbol boundaries after the first that are starts in the memo
    std::uint64_t previous = 8 * 13 + 3;
    for (const unsigned char value : data) {
        const std::uint64_t bit = 8 * (13 + f.out.size()) - 8 + static_cast<unsigned>(f.used);
        starts += bit / point_spacing != previous / point_spacing ? 1 : 0;
        previous = bit;
        fixed_symbol(f, value);
    }
    fixed_symbol(f, 256); // end of block
    ASSERT_GE(starts, 1u);
    bytes b_bytes = to_bytes("abc");
    b_bytes.push_back(6);
    b_bytes.insert(b_bytes.end(), data.begin(), data.end());

    byte_writer w;
    w.u8(0x78).u8(0x01);                         // A: CMF, FLG
    w.u8(0x10).le16(6).le16(~6u & 0xFFFF);       // BFINAL 0, BTYPE 0, padding 00010; LEN 6, NLEN
    w.u8(0x78).u8(0x01).append(b.out);           // data: B's header and its first bytes
    w.append(f.out).be32(zlib_adler32(b_bytes)); // F, B's Adler-32
    ASSERT_LT(f.out.size(), scan_min_coded_raw);

    const scan_record with = scan(w.out);
    const scan_record without = scan(w.out, false);
    ASSERT_EQ(with.finds.size(), 1u);
    EXPECT_EQ(with.finds[0].kind, container_kind::zlib);
    EXPECT_EQ(with.finds[0].offset, 7u);
    EXPECT_EQ(with.finds[0].produced, b_bytes.size());
    ASSERT_EQ(without.finds.size(), 1u);
    EXPECT_TRUE(same_find(with.finds[0], without.finds[0]));
    EXPECT_LT(with.summary.decoded_bytes, without.summary.decoded_bytes);
}

// A gzip header longer than the scan reads: no gzip find, but its DEFLATE
// data is found raw.
TEST(Scan, LongGzipHeaderIsFoundRaw) {
    const bytes data = sample_text(4000);
    byte_writer w;
    w.append(random_bytes(99, 9));
    const std::uint64_t member = w.size();
    w.u8(0x1F).u8(0x8B).u8(8).u8(8);      // ID1, ID2, CM 8, FLG: FNAME
    w.le32(0).u8(0).u8(3);                // MTIME, XFL, OS
    w.text(std::string(5000, 'n')).u8(0); // FNAME of 5000 bytes
    const std::uint64_t deflate = w.size();
    w.append(raw_deflate(data))
        .le32(zlib_crc32(data))
        .le32(static_cast<std::uint32_t>(data.size()));
    const scan_record r = scan(w.out);
    ASSERT_EQ(r.finds.size(), 1u);
    EXPECT_EQ(r.finds[0].kind, container_kind::raw);
    EXPECT_EQ(r.finds[0].offset, deflate);
    // The walk, which has no such bound, reads it whole.
    const walk_record g =
        walk(bytes(w.out.begin() + static_cast<long>(member), w.out.end()), container_kind::gzip);
    EXPECT_EQ(g.summary.result, walk_result::clean);
}

TEST(Scan, StopsWhenAsked) {
    bytes file = gzip_member(sample_text(3000));
    file.insert(file.end(), file.begin(), file.end());
    int calls = 0;
    scan_callbacks callbacks;
    callbacks.context = &calls;
    callbacks.found = [](void* context, const scan_find&) {
        ++*static_cast<int*>(context);
        return 1;
    };
    const scan_summary summary = scan_file(file.data(), file.size(), callbacks);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(calls, 1);
}

// Where the sieve turns an offset away, mird does not decode a stream
// there: over every offset of random bytes and of DEFLATE streams from zlib
// (and a final fixed-code block too short for the minimum is turned away
// only when it is too short).
TEST(Scan, SieveNeverRejectsWhatDecodes) {
    bytes data = random_bytes(300'000, 77);
    for (const int level : {0, 1, 6, 9}) {
        const bytes stream = raw_deflate(sample_text(30'000, static_cast<unsigned>(level)), level);
        data.insert(data.end(), stream.begin(), stream.end());
    }
    const bytes fixed = zlib_deflate(sample_text(100), 6, 15, 8, Z_FIXED);
    data.insert(data.end(), fixed.begin(), fixed.end());
    std::uint64_t decoded = 0;
    for (std::uint64_t at = 0; at < data.size(); ++at) {
        const unsigned char* p = data.data() + at;
        const std::uint64_t size = data.size() - at;
        std::uint64_t produced = 0;
        std::uint64_t consumed = size;
        if (mird_traced(nullptr, &produced, p, &consumed, nullptr) != MIRD_OK) {
            continue;
        }
        ++decoded;
        ASSERT_TRUE(may_start_stream(p, size, 0)) << "offset " << at;
        ASSERT_TRUE(may_start_stream(p, size, consumed)) << "offset " << at;
        if ((p[0] >> 1 & 3) == 1 && (p[0] & 1) == 1 && consumed <= 16) {
            // A short final fixed block (16 bytes hold at most 17 symbols,
            // within the sieve's look): turned away for a larger minimum.
            EXPECT_FALSE(may_start_stream(p, size, consumed + 1)) << "offset " << at;
        }
    }
    EXPECT_GT(decoded, 1000u);
}

} // namespace
