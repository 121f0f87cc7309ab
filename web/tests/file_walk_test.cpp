// The page's walk of a file against mird-inspect's on the same file, for
// every container: the same streams with the same records, and for each
// stream analysed, the same blocks and failure; a stream cut at the page's
// limits recorded whole all the same; and a walk that runs out of memory
// analysing nothing. The files are built with the tests' container builders
// (container_builder.h: gzip RFC 1952, zlib RFC 1950, zip APPNOTE 4.3, PNG)
// around zlib's raw streams; mird-inspect is run as a user runs it
// (program_run.h), and its records read with the strict JSON parser.
#include "allocation_limit.h"
#include "container_builder.h"
#include "file_walk.h"
#include "inspect_support.h"
#include "streams/records.h"
#include "web_fixtures.h"
#include "zlib_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

using namespace mird_web;

namespace {

// ---- Files ----

bytes raw_deflate(const bytes& data, int level = 6) {
    return zlib_deflate(data, level, 15, 8, Z_DEFAULT_STRATEGY);
}

// A gzip member of `data` deflated as `packed`; FNAME when `name` is not
// empty; `crc_offset` spoils the trailer's CRC-32.
bytes gzip_of(const bytes& packed, const bytes& data, const std::string& name,
              std::uint32_t crc_offset = 0) {
    gzip_member m{};
    m.deflate = packed;
    m.decoded = data;
    if (!name.empty()) {
        m.name = name;
    }
    if (crc_offset != 0) {
        m.crc = crc32_of(data) + crc_offset;
    }
    return build_gzip(m);
}

bytes gzip_of(const bytes& data, const std::string& name, std::uint32_t crc_offset = 0) {
    return gzip_of(raw_deflate(data), data, name, crc_offset);
}

// Raw DEFLATE of `data`: its first half in stored blocks, the rest
// compressed, with matches that reach back into the stored bytes.
bytes stored_then_deflated(const bytes& data) {
    z_stream z{};
    if (deflateInit2(&z, 0, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    bytes in(data);
    bytes out(2 * data.size() + 1024);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size() / 2);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_NO_FLUSH);
    deflateParams(&z, 9, Z_DEFAULT_STRATEGY);
    z.avail_in += static_cast<uInt>(in.size() - in.size() / 2);
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return out;
}

bytes zlib_of(const bytes& data) {
    zlib_stream z{};
    z.deflate = raw_deflate(data);
    z.decoded = data;
    return build_zlib(z);
}

// A zip entry of `data`, stored as it is (method 0) or deflated (8).
zip_entry entry_of(const std::string& name, const bytes& data, bool stored) {
    zip_entry e{};
    e.name = name;
    e.data = stored ? data : raw_deflate(data, 9);
    e.decoded = data;
    e.method = stored ? 0 : 8;
    return e;
}

// A 40 x 30 RGB image, its zlib stream over IDAT chunks of 500 bytes.
bytes png_image() {
    bytes rows;
    for (unsigned y = 0; y < 30; ++y) {
        rows.push_back(0); // filter type 0
        for (unsigned x = 0; x < 40; ++x) {
            rows.insert(rows.end(),
                        {static_cast<unsigned char>(x * 6), static_cast<unsigned char>(y * 8),
                         static_cast<unsigned char>(x * y)});
        }
    }
    byte_writer ihdr;
    ihdr.be32(40); // width
    ihdr.be32(30); // height
    ihdr.u8(8);    // bit depth
    ihdr.u8(2);    // colour type: RGB
    ihdr.u8(0);    // compression: deflate
    ihdr.u8(0);    // filter method 0
    ihdr.u8(0);    // no interlace
    const bytes idat = zlib_of(rows);
    const std::vector<std::size_t> split((idat.size() - 1) / 500, 500);
    return build_png(png_chunks(ihdr.out, idat, split));
}

// A raw stream whose first two bytes read as a zlib header (78 9C: CM 8,
// CINFO 7, FCHECK right): a stored block of 156 bytes (BFINAL 0, BTYPE 00,
// padding 11110, LEN 0x009C), then a fixed block "ok". Read as zlib it
// fails; detection reads it as raw.
bytes raw_like_zlib() {
    bytes out = {0x78, 0x9C, 0x00, 0x63, 0xFF};
    for (unsigned i = 0; i < 0x9C; ++i) {
        out.push_back(static_cast<unsigned char>('a' + i % 26));
    }
    bit_writer w;
    fixed_header(w, true);
    fixed_symbol(w, 'o');
    fixed_symbol(w, 'k');
    fixed_symbol(w, 256);
    return concat({out, w.out});
}

bytes words(std::size_t size, unsigned seed) {
    static const char* const vocabulary[] = {"deflate ", "block ", "stream ", "bit ", "the ",
                                             "match\n",  "of ",    "length ", "tree "};
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size) {
        out += vocabulary[random() % std::size(vocabulary)];
    }
    out.resize(size);
    return bytes(out.begin(), out.end());
}

// A file that reads cleanly both as zlib and as raw DEFLATE, unless its
// Adler-32 is spoilt (`adler_offset`): then only as raw, which detection
// then chooses. The two readings share the first five bytes.
//
// As zlib:
//   bytes 0-1          78 9C: CM 8, CINFO 7; FLEVEL 2, FCHECK
//   byte  2            00: BFINAL 0, BTYPE 00 (stored), padding
//   bytes 3-4          LEN 0xFF63 (65379)
//   bytes 5-6          NLEN 0x009C
//   bytes 7-65385      its data
//   byte  65386        01: BFINAL 1, BTYPE 00, padding
//   bytes 65387-65390  LEN 0, NLEN 0xFFFF
//   bytes 65391-65394  Adler-32 of bytes 7-65385
// As raw:
//   byte  0            78: BFINAL 0, BTYPE 00, padding
//   bytes 1-2          LEN 0x009C (156)
//   bytes 3-4          NLEN 0xFF63
//   bytes 5-160        its data
//   byte  161          01: BFINAL 1, BTYPE 00, padding
//   bytes 162-163      LEN 65229: to the end of the file
//   bytes 164-165      NLEN
//   bytes 166-65394    its data
bytes zlib_or_raw(std::uint32_t adler_offset) {
    bytes data = words(65379, 7);
    // The raw reading's last block header: LEN 65229 = 0xFECD, NLEN 0x0132.
    const bytes raw_last = {0x01, 0xCD, 0xFE, 0x32, 0x01};
    std::copy(raw_last.begin(), raw_last.end(), data.begin() + (161 - 7));
    byte_writer w;
    w.append({0x78, 0x9C});                   // CMF, FLG
    w.append({0x00, 0x63, 0xFF, 0x9C, 0x00}); // stored, LEN 65379, NLEN
    w.append(data);
    w.append({0x01, 0x00, 0x00, 0xFF, 0xFF}); // final stored block, LEN 0, NLEN
    w.be32(adler32_of(data) + adler_offset);  // ADLER32
    return w.out;
}

// ---- mird-inspect's records ----

struct inspected {
    std::vector<json_value> streams;
    std::vector<std::vector<json_value>> blocks; // per stream
    std::vector<json_value> errors;              // per stream; null when none
    std::vector<json_value> problems;            // in the order printed
};

// A record's scalar value as it would be written, so that two records'
// values compare exactly: its type and its text.
std::string written(const json_value& v) {
    switch (v.kind) {
    case json_value::type::null:
        return "null";
    case json_value::type::boolean:
        return v.boolean ? "true" : "false";
    case json_value::type::number:
        return v.text;
    case json_value::type::string:
        return '"' + v.text + '"';
    default:
        return "(not a scalar)";
    }
}

inspected inspect(const std::filesystem::path& file) {
    const program_output run = run_program(MIRD_INSPECT_EXE, {"--json", file.string()});
    // 1: the file is not clean; its records are written all the same.
    EXPECT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << ": " << run.err;
    const std::vector<json_value> lines = json_lines(run.out);
    inspected out;
    out.streams = records_of(lines, "stream");
    out.problems = records_of(lines, "problem");
    for (std::size_t i = 0; i < out.streams.size(); ++i) {
        EXPECT_EQ(out.streams[i].at("index").u64(), i);
    }
    out.blocks.resize(out.streams.size());
    out.errors.resize(out.streams.size());
    for (const json_value& block : records_of(lines, "block")) {
        out.blocks.at(block.at("stream").u64()).push_back(block);
    }
    for (const json_value& error : records_of(lines, "error")) {
        out.errors.at(error.at("stream").u64()) = error;
    }
    return out;
}

// A block type as mird-inspect's records name it.
std::string type_word(int type) {
    static const char* const words[] = {"stored", "fixed", "dynamic", "reserved"};
    return words[type];
}

// ---- The comparison ----

constexpr page_limits LIMITS{std::uint64_t{1} << 28, 1'000'000};

// A record of the page's is mird-inspect's `theirs`, key for key and value
// for value, but for "file", which names mird-inspect's file (the page's
// answer is about one), and for `also_absent`, a key the page may lack.
void expect_record_as_inspect(const std::string& record, const json_value& theirs,
                              const std::string& also_absent = "") {
    const json_parsed mine = parse_json(record);
    ASSERT_TRUE(mine.ok) << mine.error << ": " << record;
    // Each of the page's keys with mird-inspect's value,
    for (std::size_t k = 0; k < mine.value.keys.size(); ++k) {
        const std::string& key = mine.value.keys[k];
        ASSERT_TRUE(theirs.has(key)) << key;
        EXPECT_EQ(written(mine.value.values[k]), written(theirs.at(key))) << key;
    }
    // and each of mird-inspect's keys among them.
    for (const std::string& key : theirs.keys) {
        if (key != "file" && key != also_absent) {
            EXPECT_TRUE(mine.value.has(key)) << key;
        }
    }
    EXPECT_FALSE(mine.value.has("file"));
}

// Every stream record and problem record of `walk` is mird-inspect's. The
// page's stream records have "blocks" only for the stream it analysed
// whole: the others are decoded without counting them.
void expect_records_as_inspect(const file_walk& walk, const inspected& expected) {
    ASSERT_EQ(walk.streams.size(), expected.streams.size());
    for (std::size_t i = 0; i < walk.streams.size(); ++i) {
        SCOPED_TRACE("stream record " + std::to_string(i));
        const bool counted = walk.analysed && walk.chosen == i && !walk.shape.too_large &&
                             !walk.shape.too_many_blocks;
        expect_record_as_inspect(walk.streams[i].record, expected.streams[i],
                                 counted ? "" : "blocks");
    }
    ASSERT_EQ(walk.problems.size(), expected.problems.size());
    for (std::size_t i = 0; i < walk.problems.size(); ++i) {
        SCOPED_TRACE("problem record " + std::to_string(i));
        std::string record;
        mird_streams::append_problem_record(record, nullptr, walk.problems[i]);
        expect_record_as_inspect(record, expected.problems[i]);
    }
}

// mird-inspect's records of `file`, written to a file of its own.
inspected inspect_bytes(const bytes& file) {
    namespace fs = std::filesystem;
    const fs::path path =
        fs::temp_directory_path() / ("mird-web-walk-" + std::to_string(getpid()) + ".bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
    inspected out = inspect(path);
    fs::remove(path);
    return out;
}

void expect_walk_as_inspect(const bytes& file, const std::string& label,
                            std::size_t expected_streams) {
    SCOPED_TRACE(label);
    const inspected expected = inspect_bytes(file);

    const file_walk first = walk_file_streams(file.data(), file.size(), FIRST_DECODABLE, LIMITS);
    ASSERT_EQ(first.streams.size(), expected_streams);
    ASSERT_EQ(first.streams.size(), expected.streams.size());
    for (std::size_t i = 0; i < first.streams.size(); ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        const file_walk walk = walk_file_streams(file.data(), file.size(), i, LIMITS);
        expect_records_as_inspect(walk, expected);
        const json_value& theirs = expected.streams[i];
        if (!walk.streams[i].decodable) {
            EXPECT_FALSE(walk.analysed && walk.chosen == i);
            continue;
        }
        ASSERT_TRUE(walk.analysed);
        ASSERT_EQ(walk.chosen, i);
        const std::vector<page_block>& blocks = walk.shape.blocks;
        ASSERT_EQ(blocks.size(), expected.blocks[i].size());
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const page_block& m = blocks[b];
            const json_value& t = expected.blocks[i][b];
            EXPECT_EQ(m.bit, t.at("bit").u64()) << "block " << b;
            EXPECT_EQ(type_word(m.type), t.at("type").text) << "block " << b;
            EXPECT_EQ(m.final, t.at("final").boolean) << "block " << b;
            EXPECT_EQ(m.header_bits, t.at("header_bits").u64()) << "block " << b;
            EXPECT_EQ(m.out, t.at("out").u64()) << "block " << b;
            EXPECT_EQ(m.ended, t.at("ended").boolean) << "block " << b;
            if (m.ended) {
                EXPECT_EQ(m.end_bit, t.at("end_bit").u64()) << "block " << b;
                EXPECT_EQ(m.out_bytes, t.at("out_bytes").u64()) << "block " << b;
                EXPECT_EQ(m.literals, t.at("literals").u64()) << "block " << b;
                EXPECT_EQ(m.matches, t.at("matches").u64()) << "block " << b;
            }
            if (m.type == MIRD_BLOCK_DYNAMIC) {
                EXPECT_EQ(m.hlit, t.at("hlit").u64()) << "block " << b;
                EXPECT_EQ(m.hdist, t.at("hdist").u64()) << "block " << b;
                EXPECT_EQ(m.hclen, t.at("hclen").u64()) << "block " << b;
            }
        }
        EXPECT_EQ(walk.shape.failed, expected.errors[i].has("code"));
        EXPECT_EQ(walk.failure_record.empty(), !walk.shape.failed);
        if (walk.shape.failed) {
            SCOPED_TRACE("error record");
            expect_record_as_inspect(walk.failure_record, expected.errors[i]);
        }
        // Bytes out: the same, for a stream cut short too (what it produced
        // before the cut).
        EXPECT_EQ(walk.streams[i].produced, theirs.at("out_bytes").u64());
        EXPECT_EQ(walk.detail.bytes.size(), walk.streams[i].produced);
    }
}

TEST(FileWalk, AsMirdInspectWalksIt) {
    const bytes text = words(120000, 1);
    const bytes other = words(30000, 2);
    const bytes gzip = concat({gzip_of(text, "first.txt"), gzip_of(other, "")});
    const bytes gzip_bad_crc = gzip_of(other, "x", 1);
    bytes cut = raw_deflate(text);
    cut.resize(cut.size() / 2);
    bytes gzip_cut = gzip_of(other, "");
    gzip_cut.resize(gzip_cut.size() / 2);
    const bytes gzip_second_cut = concat({gzip_of(text, "whole"), gzip_cut});
    struct walk_case {
        const char* label;
        bytes file;
        std::size_t streams;
    };
    const walk_case cases[] = {
        {"raw", raw_deflate(text), 1},
        {"raw, cut in half", cut, 1},
        {"raw, a match too far", match_too_far(), 1},
        {"raw, its first bytes a zlib header", raw_like_zlib(), 1},
        {"gzip, two members, one named", gzip, 2},
        {"gzip, a wrong CRC-32", gzip_bad_crc, 1},
        {"gzip, cut in half: its CRC-32 unchecked", gzip_cut, 1},
        {"gzip, two members, the second cut in half", gzip_second_cut, 2},
        // A wrapper problem: trailing_bytes at the end.
        {"gzip, bytes after its end", concat({gzip_of(other, ""), bytes{'j', 'u', 'n', 'k'}}), 1},
        {"zlib", zlib_of(text), 1},
        {"zip: stored, deflated, deflated",
         build_zip({{entry_of("a.txt", other, true), entry_of("dir/b.txt", text, false),
                     entry_of("c", other, false)},
                    ""}),
         3},
        {"png over several IDAT chunks", png_image(), 1},
    };
    for (const walk_case& c : cases) {
        expect_walk_as_inspect(c.file, c.label, c.streams);
    }
}

TEST(FileWalk, AWalkOutOfMemoryAnalysesNothing) {
    // 200000 empty fixed blocks (BFINAL, BTYPE 01, end-of-block code: 10
    // bits each), the last final: their records take some 20 MB.
    bit_writer w;
    constexpr std::uint64_t BLOCKS = 200000;
    for (std::uint64_t i = 0; i < BLOCKS; ++i) {
        fixed_header(w, i + 1 == BLOCKS);
        fixed_symbol(w, 256);
    }
    const file_walk whole = walk_file_streams(w.out.data(), w.out.size(), FIRST_DECODABLE, LIMITS);
    ASSERT_TRUE(whole.analysed);
    EXPECT_EQ(whole.shape.blocks.size(), BLOCKS);

    allocation_limit = std::size_t{1} << 20;
    const file_walk walk = walk_file_streams(w.out.data(), w.out.size(), FIRST_DECODABLE, LIMITS);
    allocation_limit = 0;
    EXPECT_EQ(walk.summary.result, mird_containers::walk_result::no_memory);
    EXPECT_TRUE(walk.streams.empty());
    EXPECT_FALSE(walk.analysed);
}

TEST(FileWalk, FirstDecodableStreamIsAnalysed) {
    const bytes data = words(5000, 3);
    const bytes zip =
        build_zip({{entry_of("stored", data, true), entry_of("packed", data, false)}, ""});
    const file_walk walk = walk_file_streams(zip.data(), zip.size(), FIRST_DECODABLE, LIMITS);
    ASSERT_EQ(walk.streams.size(), 2u);
    EXPECT_FALSE(walk.streams[0].decodable);
    ASSERT_TRUE(walk.analysed);
    EXPECT_EQ(walk.chosen, 1u);
    EXPECT_TRUE(walk.detail.bytes == data);
    EXPECT_EQ(walk.streams[1].check, mird_containers::check_status::ok);

    // A stream beyond the last: none is analysed.
    const file_walk none = walk_file_streams(zip.data(), zip.size(), 7, LIMITS);
    EXPECT_FALSE(none.analysed);
}

TEST(FileWalk, AStreamCutAtALimitIsShownInPartAndRecordedWholeAsMirdInspectRecordsIt) {
    // Past the 64 KiB window, so that the checksum of the part beyond the
    // limit is taken as the window comes round.
    const bytes data = words(300000, 4);
    const bytes many_blocks = zlib_deflate(data, 6, 15, 1, Z_DEFAULT_STRATEGY);
    const bytes mixed = stored_then_deflated(data);
    const bytes two = concat({gzip_of(data, "big"), gzip_of(words(3000, 5), "small")});
    constexpr std::uint64_t ANY = ~std::uint64_t{0};
    enum class cut { bytes, blocks };
    struct cut_case {
        const char* label;
        bytes file;
        page_limits limits;
        cut at;
        const char* container; // mird-inspect's choice, pinned
    };
    const cut_case cases[] = {
        {"gzip, 1000 bytes shown", gzip_of(data, ""), {1000, ANY}, cut::bytes, "gzip"},
        {"gzip, a wrong CRC-32", gzip_of(data, "", 1), {1000, ANY}, cut::bytes, "gzip"},
        {"zlib, its Adler-32", zlib_of(data), {1000, ANY}, cut::bytes, "zlib"},
        {"gzip, stored blocks then matches into them",
         gzip_of(mixed, data, ""),
         {100000, ANY},
         cut::bytes,
         "gzip"},
        {"gzip, two members, the first cut", two, {1000, ANY}, cut::bytes, "gzip"},
        {"gzip, 3 of its blocks shown",
         gzip_of(many_blocks, data, ""),
         {ANY, 3},
         cut::blocks,
         "gzip"},
        {"gzip, 3 blocks, a wrong CRC-32",
         gzip_of(many_blocks, data, "", 1),
         {ANY, 3},
         cut::blocks,
         "gzip"},
        // Detection decides by the checksum of a stream larger than the page
        // shows.
        {"zlib or raw: zlib", zlib_or_raw(0), {1000, ANY}, cut::bytes, "zlib"},
        {"zlib or raw, the Adler-32 wrong: raw", zlib_or_raw(1), {1000, ANY}, cut::bytes, "raw"},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.label);
        const inspected expected = inspect_bytes(c.file);
        ASSERT_FALSE(expected.streams.empty());
        EXPECT_EQ(expected.streams[0].at("container").text, c.container);
        const file_walk walk = walk_file_streams(c.file.data(), c.file.size(), 0, c.limits);
        ASSERT_TRUE(walk.analysed);
        expect_records_as_inspect(walk, expected);
        // Shown: the part up to the limit.
        EXPECT_EQ(walk.shape.too_large, c.at == cut::bytes);
        EXPECT_EQ(walk.shape.too_many_blocks, c.at == cut::blocks);
        EXPECT_LE(walk.shape.produced, c.limits.output);
        EXPECT_LE(walk.shape.blocks.size(), c.limits.blocks);
        EXPECT_LT(walk.shape.produced, walk.streams[0].produced);
        EXPECT_EQ(walk.detail.bytes.size(), walk.shape.produced);
    }
}

} // namespace
