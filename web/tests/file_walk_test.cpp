// The page's walk of a file against mird-inspect's on the same file, for
// every container: the same streams with the same records, and for each
// stream analysed, the same blocks and failure; a stream cut at the page's
// limits recorded whole all the same; and a walk that runs out of memory
// analysing nothing. The files are built here field by field around zlib's
// raw streams (gzip RFC 1952, zlib RFC 1950, zip APPNOTE 4.3, PNG).
#include "allocation_limit.h"
#include "containers/checksum.h"
#include "file_walk.h"
#include "json_text.h"
#include "stream_records.h"
#include "web_fixtures.h"
#include "zlib_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <unistd.h>

namespace {

using mird_containers::crc32_update;

// ---- Files ----

void put_le(bytes& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}
void put_be32(bytes& out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}
void append(bytes& out, const bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
void append(bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

bytes raw_deflate(const bytes& data, int level = 6) {
    return zlib_deflate(data, level, 15, 8, Z_DEFAULT_STRATEGY);
}

std::uint32_t crc_of(const bytes& data) {
    return crc32_update(0, data.data(), data.size());
}

// A gzip member of `data` deflated as `packed`; FNAME when `name` is not
// empty; `crc_offset` spoils the trailer's CRC-32.
bytes gzip_member_of(const bytes& packed, const bytes& data, const std::string& name,
                     std::uint32_t crc_offset = 0) {
    bytes out = {0x1F, 0x8B, 8, static_cast<unsigned char>(name.empty() ? 0 : 0x08)};
    put_le(out, 0, 4); // MTIME
    out.push_back(0);  // XFL
    out.push_back(3);  // OS: Unix
    if (!name.empty()) {
        append(out, name);
        out.push_back(0);
    }
    append(out, packed);
    put_le(out, crc_of(data) + crc_offset, 4); // CRC32
    put_le(out, data.size(), 4);               // ISIZE
    return out;
}

bytes gzip_member(const bytes& data, const std::string& name, std::uint32_t crc_offset = 0) {
    return gzip_member_of(raw_deflate(data), data, name, crc_offset);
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

bytes zlib_stream(const bytes& data) {
    bytes out = {0x78, 0x9C}; // CM 8, CINFO 7; FLEVEL 2, FCHECK
    append(out, raw_deflate(data));
    put_be32(out, mird_containers::adler32_update(1, data.data(), data.size()));
    return out;
}

struct zip_entry {
    std::string name;
    bytes data;
    bool stored;
};

bytes zip_archive(const std::vector<zip_entry>& entries) {
    bytes locals;
    bytes central;
    for (const zip_entry& e : entries) {
        const bytes packed = e.stored ? e.data : raw_deflate(e.data, 9);
        bytes common;
        put_le(common, 20, 2);               // version needed
        put_le(common, 0, 2);                // flags
        put_le(common, e.stored ? 0 : 8, 2); // method
        put_le(common, 0, 2);                // time
        put_le(common, 0x21, 2);             // date: 1980-01-01
        put_le(common, crc_of(e.data), 4);   // CRC-32
        put_le(common, packed.size(), 4);    // compressed size
        put_le(common, e.data.size(), 4);    // uncompressed size
        put_le(common, e.name.size(), 2);    // name length
        put_le(common, 0, 2);                // extra length
        put_le(central, 0x02014B50, 4);      // central directory header
        put_le(central, 20, 2);              // version made by
        append(central, common);
        put_le(central, 0, 2);             // comment length
        put_le(central, 0, 2);             // disk number start
        put_le(central, 0, 2);             // internal attributes
        put_le(central, 0, 4);             // external attributes
        put_le(central, locals.size(), 4); // local header offset
        append(central, e.name);
        put_le(locals, 0x04034B50, 4); // local file header
        append(locals, common);
        append(locals, e.name);
        append(locals, packed);
    }
    bytes out = locals;
    append(out, central);
    put_le(out, 0x06054B50, 4);     // end of central directory
    put_le(out, 0, 4);              // disk numbers
    put_le(out, entries.size(), 2); // entries on this disk
    put_le(out, entries.size(), 2); // entries
    put_le(out, central.size(), 4);
    put_le(out, locals.size(), 4);
    put_le(out, 0, 2); // comment length
    return out;
}

bytes png_chunk(const std::string& type, const bytes& data) {
    bytes out;
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    bytes typed(type.begin(), type.end());
    append(typed, data);
    append(out, typed);
    put_be32(out, crc_of(typed));
    return out;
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
    bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bytes header;
    put_be32(header, 40);
    put_be32(header, 30);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // depth 8, RGB, deflate, filter 0, no interlace
    append(out, png_chunk("IHDR", header));
    const bytes idat = zlib_stream(rows);
    for (std::size_t at = 0; at < idat.size(); at += 500) {
        const auto end = std::min(idat.size(), at + 500);
        append(out, png_chunk("IDAT", bytes(idat.begin() + static_cast<long>(at),
                                            idat.begin() + static_cast<long>(end))));
    }
    append(out, png_chunk("IEND", {}));
    return out;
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
    append(out, w.out);
    return out;
}

bytes words(std::size_t size, unsigned seed) {
    static const char* const vocabulary[] = {"deflate ", "block ", "stream ", "bit ", "the ",
                                             "match\n",  "of ",    "length ", "tree "};
    std::mt19937 random(seed);
    bytes out;
    while (out.size() < size) {
        append(out, std::string(vocabulary[random() % std::size(vocabulary)]));
    }
    out.resize(size);
    return out;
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
    bytes out = {0x78, 0x9C, 0x00, 0x63, 0xFF, 0x9C, 0x00};
    const bytes text = words(65379, 7);
    append(out, text);
    // The raw reading's last block header: LEN 65229 = 0xFECD, NLEN 0x0132.
    const bytes raw_last = {0x01, 0xCD, 0xFE, 0x32, 0x01};
    std::copy(raw_last.begin(), raw_last.end(), out.begin() + 161);
    const std::uint32_t adler = mird_containers::adler32_update(1, out.data() + 7, 65379);
    append(out, bytes{0x01, 0x00, 0x00, 0xFF, 0xFF});
    put_be32(out, adler + adler_offset);
    return out;
}

// ---- mird-inspect's records ----

// The keys of one flat JSON object (as mird-inspect writes its records)
// with their values as written; strings unquoted, their escapes of ASCII
// characters undone.
std::map<std::string, std::string> flat_object(const std::string& line) {
    std::map<std::string, std::string> out;
    std::size_t at = 1;
    auto string_at = [&](std::size_t& p) {
        std::string text;
        for (++p; line[p] != '"'; ++p) {
            if (line[p] == '\\') {
                ++p;
                if (line[p] == 'u') {
                    text += static_cast<char>(std::stoi(line.substr(p + 1, 4), nullptr, 16));
                    p += 4;
                } else {
                    text += line[p] == 'n' ? '\n' : line[p] == 't' ? '\t' : line[p];
                }
            } else {
                text += line[p];
            }
        }
        ++p;
        return text;
    };
    while (at < line.size() && line[at] == '"') {
        const std::string key = string_at(at);
        ++at; // ':'
        std::string value;
        if (line[at] == '"') {
            value = string_at(at);
        } else {
            const std::size_t end = line.find_first_of(",}", at);
            value = line.substr(at, end - at);
            at = end;
        }
        out[key] = value;
        if (line[at] == ',') {
            ++at;
        }
    }
    return out;
}

using record = std::map<std::string, std::string>;

struct inspected {
    std::vector<record> streams;
    std::vector<std::vector<record>> blocks; // per stream
    std::vector<record> errors;              // per stream; empty when none
};

inspected inspect(const std::filesystem::path& file) {
    const std::string command = std::string(MIRD_INSPECT_EXE) + " --json '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        text.append(chunk, got);
    }
    pclose(pipe);
    inspected out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        record r = flat_object(text.substr(start, end - start));
        const std::size_t stream = r.count("stream") ? std::stoul(r["stream"]) : 0;
        const std::size_t index = r.count("index") ? std::stoul(r["index"]) : 0;
        if (r["kind"] != "block" && r["kind"] != "error" && r["kind"] != "stream") {
            continue;
        }
        const std::size_t slot = r["kind"] == "stream" ? index : stream;
        if (out.streams.size() <= slot) {
            out.streams.resize(slot + 1);
            out.blocks.resize(slot + 1);
            out.errors.resize(slot + 1);
        }
        if (r["kind"] == "stream") {
            out.streams[slot] = r;
        } else if (r["kind"] == "block") {
            out.blocks[slot].push_back(r);
        } else {
            out.errors[slot] = r;
        }
    }
    return out;
}

std::string text_of(std::uint64_t n) {
    return std::to_string(n);
}

// A block type as mird-inspect's records name it.
std::string type_word(int type) {
    static const char* const words[] = {"stored", "fixed", "dynamic", "reserved"};
    return words[type];
}

// ---- The comparison ----

constexpr page_limits LIMITS{std::uint64_t{1} << 28, 1'000'000};

// The keys a stream record shares with mird-inspect's, in its meaning.
constexpr const char* RECORD_KEYS[] = {
    "index",     "container", "name",   "offset", "header_offset", "in_bytes",       "out_bytes",
    "decodable", "decoded",   "result", "check",  "checksum",      "checksum_status"};

// Every stream record of `walk` has mird-inspect's values, the chosen
// stream's from its analysis and the others' from their own decode.
void expect_records_as_inspect(const file_walk& walk, const inspected& expected) {
    ASSERT_EQ(walk.streams.size(), expected.streams.size());
    for (std::size_t i = 0; i < walk.streams.size(); ++i) {
        record mine = flat_object(stream_record(walk.streams[i]));
        for (const char* key : RECORD_KEYS) {
            EXPECT_EQ(mine[key], expected.streams[i].at(key)) << "stream " << i << ": " << key;
        }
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
        const record& theirs = expected.streams[i];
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
            const record& t = expected.blocks[i][b];
            EXPECT_EQ(text_of(m.bit), t.at("bit")) << "block " << b;
            EXPECT_EQ(type_word(m.type), t.at("type")) << "block " << b;
            EXPECT_EQ(m.final ? "true" : "false", t.at("final")) << "block " << b;
            EXPECT_EQ(text_of(m.header_bits), t.at("header_bits")) << "block " << b;
            EXPECT_EQ(text_of(m.out), t.at("out")) << "block " << b;
            EXPECT_EQ(m.ended ? "true" : "false", t.at("ended")) << "block " << b;
            if (m.ended) {
                EXPECT_EQ(text_of(m.end_bit), t.at("end_bit")) << "block " << b;
                EXPECT_EQ(text_of(m.out_bytes), t.at("out_bytes")) << "block " << b;
                EXPECT_EQ(text_of(m.literals), t.at("literals")) << "block " << b;
                EXPECT_EQ(text_of(m.matches), t.at("matches")) << "block " << b;
            }
            if (m.type == MIRD_BLOCK_DYNAMIC) {
                EXPECT_EQ(text_of(m.hlit), t.at("hlit")) << "block " << b;
                EXPECT_EQ(text_of(m.hdist), t.at("hdist")) << "block " << b;
                EXPECT_EQ(text_of(m.hclen), t.at("hclen")) << "block " << b;
            }
        }
        EXPECT_EQ(walk.shape.failed, !expected.errors[i].empty());
        if (walk.shape.failed) {
            const record& e = expected.errors[i];
            EXPECT_EQ(text_of(walk.shape.failure.block), e.at("block"));
            EXPECT_EQ(std::to_string(walk.shape.failure.code), e.at("code"));
            EXPECT_EQ(text_of(walk.shape.failure.bit), e.at("bit"));
        }
        // Bytes out: the same, for a stream cut short too (what it produced
        // before the cut).
        EXPECT_EQ(text_of(walk.streams[i].produced), theirs.at("out_bytes"));
        EXPECT_EQ(walk.detail.bytes.size(), walk.streams[i].produced);
    }
}

TEST(FileWalk, AsMirdInspectWalksIt) {
    const bytes text = words(120000, 1);
    const bytes other = words(30000, 2);
    bytes gzip = gzip_member(text, "first.txt");
    append(gzip, gzip_member(other, ""));
    bytes gzip_bad_crc = gzip_member(other, "x", 1);
    bytes cut = raw_deflate(text);
    cut.resize(cut.size() / 2);
    bytes gzip_cut = gzip_member(other, "");
    gzip_cut.resize(gzip_cut.size() / 2);
    bytes gzip_second_cut = gzip_member(text, "whole");
    append(gzip_second_cut, gzip_cut);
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
        {"zlib", zlib_stream(text), 1},
        {"zip: stored, deflated, deflated",
         zip_archive({{"a.txt", other, true}, {"dir/b.txt", text, false}, {"c", other, false}}), 3},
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
    const bytes zip = zip_archive({{"stored", data, true}, {"packed", data, false}});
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
    bytes two = gzip_member(data, "big");
    append(two, gzip_member(words(3000, 5), "small"));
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
        {"gzip, 1000 bytes shown", gzip_member(data, ""), {1000, ANY}, cut::bytes, "gzip"},
        {"gzip, a wrong CRC-32", gzip_member(data, "", 1), {1000, ANY}, cut::bytes, "gzip"},
        {"zlib, its Adler-32", zlib_stream(data), {1000, ANY}, cut::bytes, "zlib"},
        {"gzip, stored blocks then matches into them",
         gzip_member_of(mixed, data, ""),
         {100000, ANY},
         cut::bytes,
         "gzip"},
        {"gzip, two members, the first cut", two, {1000, ANY}, cut::bytes, "gzip"},
        {"gzip, 3 of its blocks shown",
         gzip_member_of(many_blocks, data, ""),
         {ANY, 3},
         cut::blocks,
         "gzip"},
        {"gzip, 3 blocks, a wrong CRC-32",
         gzip_member_of(many_blocks, data, "", 1),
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
        EXPECT_EQ(expected.streams[0].at("container"), c.container);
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
