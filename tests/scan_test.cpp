// The scan for DEFLATE streams inside any file: streams planted in random
// bytes are all found where they were put, random bytes alone give almost
// no finds, and the sieve in front of the decoder never turns away an offset
// the decoder would accept.
#include "container_support.h"
#include "sieve.h"

#include <gtest/gtest.h>

namespace {

using namespace container_test;

struct scan_record {
    std::vector<scan_find> finds;
    std::vector<std::uint64_t> progress;
    scan_summary summary{};
};

scan_record scan(const bytes& file) {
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
    record.summary = scan_file(file.data(), file.size(), callbacks);
    return record;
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
        {"raw, one stored block", raw_deflate(small, 0), container_kind::raw, check_status::absent,
         0},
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

// A chain of stored blocks with no final one: every block start passes the
// sieve, and a decode from any of them runs to the end of the file and
// fails. The first decode marks the block starts it passed (65536 at most),
// so the chain is decoded a few times, not once per block.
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
    EXPECT_EQ(r.summary.decodes, (blocks + 65536) / 65537);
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
        ASSERT_TRUE(may_start_stream(p, size, false, 0)) << "offset " << at;
        ASSERT_TRUE(may_start_stream(p, size, false, consumed)) << "offset " << at;
        if ((p[0] >> 1 & 3) == 1 && (p[0] & 1) == 1 && consumed <= 16) {
            // A short final fixed block (16 bytes hold at most 17 symbols,
            // within the sieve's look): turned away for a larger minimum.
            EXPECT_FALSE(may_start_stream(p, size, false, consumed + 1)) << "offset " << at;
        }
    }
    EXPECT_GT(decoded, 1000u);
}

} // namespace
