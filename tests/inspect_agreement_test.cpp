// mird-inspect against the library it is built on. For every raw stream of
// a set (the fuzz seeds that decode, and zlib and libdeflate streams of
// every level), `mird-inspect --json --tokens --headers --format raw`
// must print literal and match records whose runs spell out the trace the
// tool mird prints, and block, literal and match records whose offsets and
// sizes are those of mird_with_events; its block records must add up; the
// same stream wrapped in gzip, zlib, zip and PNG must give the same
// records, offsets counted from the DEFLATE data; and a damaged stream's
// error record must say what the failure event says. For two compressors'
// streams of the same data, `--diff --json` must agree with the two token
// listings: the tokens before the parting, the places where the parses meet
// again, and the agreeing tokens in all.
#include "container_builder.h"
#include "event_checks.h"
#include "inspect_support.h"
#include "stream_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <tuple>
#include <utility>

namespace {

// A record as compact text with the members in order, for comparing whole
// records of one stream read from different files: "file" and
// "file_offset" are left out, as they are about the file.
void put_record(std::string& out, const json_value& v) {
    switch (v.kind) {
    case json_value::type::null:
        out += "null";
        break;
    case json_value::type::boolean:
        out += v.boolean ? "true" : "false";
        break;
    case json_value::type::number:
        out += v.text;
        break;
    case json_value::type::string:
        out += '"' + v.text + '"';
        break;
    case json_value::type::array:
        out += '[';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            out += i == 0 ? "" : ",";
            put_record(out, v.items[i]);
        }
        out += ']';
        break;
    case json_value::type::object: {
        out += '{';
        bool first = true;
        for (std::size_t i = 0; i < v.keys.size(); ++i) {
            if (v.keys[i] == "file" || v.keys[i] == "file_offset") {
                continue;
            }
            out += first ? "\"" : ",\"";
            out += v.keys[i] + "\":";
            put_record(out, v.values[i]);
            first = false;
        }
        out += '}';
        break;
    }
    }
}

// The block, literal, match and error records, each as put_record's text.
std::vector<std::string> stream_records(const std::vector<json_value>& lines) {
    std::vector<std::string> records;
    for (const json_value& line : lines) {
        const std::string& kind = line.at("kind").text;
        if (kind == "block" || kind == "literal" || kind == "match" || kind == "error") {
            std::string text;
            put_record(text, line);
            records.push_back(text);
        }
    }
    return records;
}

// The trace the tool would print, spelled out from the token records: a run
// of literals within a block ends at a match or at the end of its block,
// and a run still pending in a block that did not end is not printed.
std::string trace_from_records(const std::vector<json_value>& lines) {
    std::set<std::uint64_t> ended;
    for (const json_value& block : records_of(lines, "block")) {
        if (block.at("ended").boolean) {
            ended.insert(block.at("index").u64());
        }
    }
    std::string trace;
    std::uint64_t run = 0;
    std::uint64_t run_block = 0;
    const auto put_run = [&] {
        if (run > 0) {
            trace += "(L, " + std::to_string(run) + ")\n";
        }
        run = 0;
    };
    // At the end of the run's block: printed only if the block ended.
    const auto end_of_block = [&] {
        if (ended.count(run_block) == 0) {
            run = 0;
        }
        put_run();
    };
    for (const json_value& line : lines) {
        const std::string& kind = line.at("kind").text;
        if (kind != "literal" && kind != "match") {
            continue;
        }
        const std::uint64_t block = line.at("block").u64();
        if (block != run_block) {
            end_of_block();
            run_block = block;
        }
        if (kind == "literal") {
            ++run;
            continue;
        }
        put_run();
        trace += "(M, " + line.at("length").text + ", " + line.at("distance").text + ")\n";
    }
    end_of_block();
    return trace;
}

// The tool's trace lines, without the line about unused bytes.
std::string trace_lines(const std::string& out) {
    std::string trace;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at + 1);
        if (line.rfind("(L, ", 0) == 0 || line.rfind("(M, ", 0) == 0) {
            trace += line;
        }
        at = end + 1;
    }
    return trace;
}

// Every block, literal and match record against the events, field by field.
void expect_records_match_events(const std::vector<json_value>& lines, const collected_events& e) {
    const std::vector<json_value> blocks = records_of(lines, "block");
    ASSERT_EQ(blocks.size(), e.blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        const json_value& r = blocks[b];
        const mird_block& block = e.blocks[b];
        EXPECT_EQ(r.at("index").u64(), block.index);
        EXPECT_EQ(r.at("bit").u64(), block.bit);
        EXPECT_EQ(r.at("header_bits").u64(), block.header_bits);
        EXPECT_EQ(r.at("out").u64(), block.out);
        EXPECT_EQ(r.at("final").boolean, block.final != 0);
        EXPECT_EQ(r.at("type").text, block.type == MIRD_BLOCK_STORED  ? "stored"
                                     : block.type == MIRD_BLOCK_FIXED ? "fixed"
                                                                      : "dynamic");
        if (block.type == MIRD_BLOCK_STORED) {
            EXPECT_EQ(r.at("len").u64(), block.len);
            EXPECT_EQ(r.at("nlen").u64(), block.nlen);
            EXPECT_EQ(r.at("data_byte").u64(), block.data_byte);
        }
        if (block.type == MIRD_BLOCK_DYNAMIC) {
            EXPECT_EQ(r.at("hlit").u64(), block.hlit);
            EXPECT_EQ(r.at("hdist").u64(), block.hdist);
            EXPECT_EQ(r.at("hclen").u64(), block.hclen);
            const auto expect_lengths = [&](const char* key, const unsigned char* lengths,
                                            std::size_t count) {
                const json_value& got = r.at(key);
                ASSERT_EQ(got.items.size(), count) << key;
                for (std::size_t i = 0; i < count; ++i) {
                    EXPECT_EQ(got.items[i].u64(), lengths[i]) << key << "[" << i << "]";
                }
            };
            expect_lengths("codelen_lengths", block.codelen_lengths, 19);
            expect_lengths("litlen_lengths", block.litlen_lengths, block.hlit + 257);
            expect_lengths("dist_lengths", block.dist_lengths, block.hdist + 1);
        }
        const bool ended = b < e.ends.size();
        ASSERT_EQ(r.at("ended").boolean, ended);
        if (ended) {
            const mird_block_end& end = e.ends[b];
            EXPECT_EQ(r.at("end_bit").u64(), end.bit);
            EXPECT_EQ(r.at("out_bytes").u64(), end.out_bytes);
            EXPECT_EQ(r.at("literals").u64(), end.literals);
            EXPECT_EQ(r.at("matches").u64(), end.matches);
            EXPECT_EQ(r.at("end_bits").u64(), end.end_bits);
        }
    }

    std::vector<json_value> tokens;
    for (const json_value& line : lines) {
        const std::string& kind = line.at("kind").text;
        if (kind == "literal" || kind == "match") {
            tokens.push_back(line);
        }
    }
    std::size_t i = 0;
    for (std::size_t b = 0; b < e.tokens.size(); ++b) {
        for (const token_event& t : e.tokens[b]) {
            ASSERT_LT(i, tokens.size()) << "fewer token records than events";
            const json_value& r = tokens[i++];
            SCOPED_TRACE("token " + std::to_string(i - 1));
            EXPECT_EQ(r.at("block").u64(), b);
            if (!t.is_match) {
                ASSERT_EQ(r.at("kind").text, "literal");
                EXPECT_EQ(r.at("bit").u64(), t.literal.bit);
                EXPECT_EQ(r.at("bits").u64(), t.literal.bits);
                EXPECT_EQ(r.at("value").u64(), t.literal.value);
                EXPECT_EQ(r.at("out").u64(), t.literal.out);
                continue;
            }
            ASSERT_EQ(r.at("kind").text, "match");
            const mird_match& m = t.match;
            EXPECT_EQ(r.at("bit").u64(), m.bit);
            EXPECT_EQ(r.at("bits").u64(), m.bits);
            EXPECT_EQ(r.at("length").u64(), m.length);
            EXPECT_EQ(r.at("distance").u64(), m.distance);
            EXPECT_EQ(r.at("out").u64(), m.out);
            EXPECT_EQ(r.at("length_code_bits").u64(), m.length_code_bits);
            EXPECT_EQ(r.at("length_extra_bits").u64(), m.length_extra_bits);
            EXPECT_EQ(r.at("distance_code_bits").u64(), m.distance_code_bits);
            EXPECT_EQ(r.at("distance_extra_bits").u64(), m.distance_extra_bits);
        }
    }
    EXPECT_EQ(i, tokens.size()) << "more token records than events";
}

// The block records of a stream that decoded add up: each starts where the
// one before it ended, header and body make up its bits, and the last ends
// in the last byte the stream used.
void expect_blocks_add_up(const std::vector<json_value>& lines) {
    const std::vector<json_value> blocks = records_of(lines, "block");
    const std::vector<json_value> streams = records_of(lines, "stream");
    ASSERT_EQ(streams.size(), 1u);
    ASSERT_FALSE(blocks.empty());
    std::uint64_t bit = 0;
    std::uint64_t out = 0;
    for (const json_value& b : blocks) {
        ASSERT_TRUE(b.at("ended").boolean);
        EXPECT_EQ(b.at("bit").u64(), bit) << "blocks are contiguous";
        EXPECT_EQ(b.at("out").u64(), out);
        EXPECT_EQ(b.at("header_bits").u64() + b.at("body_bits").u64(),
                  b.at("end_bit").u64() - b.at("bit").u64());
        bit = b.at("end_bit").u64();
        out += b.at("out_bytes").u64();
    }
    EXPECT_TRUE(blocks.back().at("final").boolean);
    EXPECT_EQ(streams[0].at("blocks").u64(), blocks.size());
    EXPECT_EQ(streams[0].at("out_bytes").u64(), out);
    EXPECT_EQ(streams[0].at("in_bytes").u64(), (bit + 7) / 8);
}

struct labelled_stream {
    std::string label;
    bytes stream;
};

// The valid streams: the seeds that decode, and both compressors at every
// level on text and on binary data, some of it long enough to pass 64 KiB
// of output, and random data that goes into stored blocks.
std::vector<labelled_stream> valid_set() {
    std::vector<labelled_stream> set;
    for (const ::fixture& f : seed_fixtures()) {
        if (f.result == MIRD_OK) {
            set.push_back({"seed: " + f.line, f.stream});
        }
    }
    for (const data_kind kind : {data_kind::text, data_kind::binary}) {
        const bytes data = sample_data(kind, 4000, 7);
        for (int level = 0; level <= 9; ++level) {
            set.push_back(
                {std::string("zlib level ") + std::to_string(level) + ", " + data_kind_name(kind),
                 zlib_deflate(data, level, 15, 8, Z_DEFAULT_STRATEGY)});
        }
        for (int level = 0; level <= 12; ++level) {
            set.push_back({std::string("libdeflate level ") + std::to_string(level) + ", " +
                               data_kind_name(kind),
                           libdeflate_compress(data, level)});
        }
    }
    const bytes long_text = sample_data(data_kind::text, 150000, 3);
    set.push_back({"zlib level 6, 150000 bytes of text",
                   zlib_deflate(long_text, 6, 15, 8, Z_DEFAULT_STRATEGY)});
    set.push_back({"zlib level 1, fixed codes, 150000 bytes of text",
                   zlib_deflate(long_text, 1, 15, 8, Z_FIXED)});
    const bytes random = sample_data(data_kind::random, 100000, 4);
    set.push_back(
        {"zlib level 6, 100000 random bytes", zlib_deflate(random, 6, 15, 8, Z_DEFAULT_STRATEGY)});
    set.push_back({"libdeflate level 0, 100000 random bytes", libdeflate_compress(random, 0)});
    // A stored block of 40000 random bytes, then matches of 258 that reach
    // the whole 32768 bytes back into it: what the listing's checksum keeps
    // of a stored block must be enough.
    bit_writer far;
    stored_block(far, false, bytes(random.begin(), random.begin() + 40000));
    fixed_header(far, true);
    for (int i = 0; i < 10; ++i) {
        fixed_symbol(far, 285); // length 258
        far.code(29, 5);        // distance symbol 29: 24577 + 13 extra bits
        far.bits(8191, 13);     // distance 32768
    }
    fixed_symbol(far, mird_format::END_OF_BLOCK);
    set.push_back({"stored block, then matches 32768 back", far.out});
    return set;
}

// A decoded stream's bytes, for the wrappers' checksums.
bytes decoded_bytes(const bytes& stream) {
    const decode_outcome measured = run_mird(stream, {}, false);
    return run_mird(stream, measured.produced, false).output;
}

// The file offset of byte `offset` of the DEFLATE data in a PNG whose zlib
// stream went into IDAT chunks of `sizes` bytes, the first IDAT starting at
// byte `first`; an offset past the end maps to the end of the last chunk's
// data.
std::uint64_t png_data_file_offset(const std::vector<std::size_t>& sizes, std::uint64_t first,
                                   std::uint64_t offset) {
    std::uint64_t joined = 2 + offset; // after CMF and FLG
    std::uint64_t chunk = first;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::uint64_t data = chunk + 8;
        if (joined < sizes[i] || i + 1 == sizes.size()) {
            return data + (joined < sizes[i] ? joined : sizes[i]);
        }
        joined -= sizes[i];
        chunk = data + sizes[i] + 4;
    }
    return 0;
}

// The chunk sizes a zlib stream of `size` bytes is cut into: 1, 3 and 7
// bytes, so that the header and the first blocks straddle chunks, then
// pieces of 1000.
std::vector<std::size_t> png_split(std::size_t size) {
    std::vector<std::size_t> sizes;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
        if (size > piece) {
            sizes.push_back(piece);
            size -= piece;
        }
    }
    while (size > 1000) {
        sizes.push_back(1000);
        size -= 1000;
    }
    sizes.push_back(size);
    return sizes;
}

struct wrapped_file {
    const char* container;
    bytes file;
    std::uint64_t data_offset;           // of the DEFLATE data, for gzip and zlib and zip
    std::vector<std::size_t> idat_sizes; // png
};

// `stream` (which decodes to `decoded`) in each container, every field right.
std::vector<wrapped_file> wrap(const bytes& stream, const bytes& decoded) {
    std::vector<wrapped_file> files;
    gzip_member m;
    m.deflate = stream;
    m.decoded = decoded;
    m.name = "data";
    files.push_back({"gzip", build_gzip(m), gzip_data_offset(m), {}});
    zlib_stream z;
    z.deflate = stream;
    z.decoded = decoded;
    const bytes zlib_file = build_zlib(z);
    files.push_back({"zlib", zlib_file, 2, {}});
    zip_entry e;
    e.data = stream;
    e.decoded = decoded;
    const zip_archive archive{{e}, ""};
    files.push_back({"zip", build_zip(archive), zip_data_offset(archive), {}});
    // One row of (size - 1) pixels after its filter byte: IHDR implies the
    // decoded size exactly, when there are at least two bytes.
    const auto width = static_cast<std::uint32_t>(decoded.size() > 1 ? decoded.size() - 1 : 1);
    std::vector<std::size_t> sizes = png_split(zlib_file.size());
    std::vector<std::size_t> cuts(sizes.begin(), sizes.end() - 1);
    files.push_back(
        {"png", build_png(png_chunks(png_ihdr_grey8(width, 1), zlib_file, cuts)), 0, sizes});
    return files;
}

class InspectAgreement : public InspectFiles {
  protected:
    // Every check on one valid stream.
    static void check_valid(const labelled_stream& s, std::size_t n) {
        SCOPED_TRACE(s.label);
        const std::string raw = fixture("stream-" + std::to_string(n) + ".raw", s.stream);
        const program_output r =
            inspect({"--json", "--tokens", "--headers", "--format", "raw", raw});
        ASSERT_EQ(r.err, "");
        const std::vector<json_value> lines = json_lines(r.out);

        // The runs of the token records spell out the tool's trace.
        const program_output tool = mird_tool(raw);
        ASSERT_EQ(tool.status, 0) << tool.err;
        EXPECT_EQ(trace_from_records(lines), trace_lines(tool.out));

        // The records are the events, and the blocks add up.
        const events_outcome events = decode_with_events(s.stream);
        ASSERT_EQ(events.result, MIRD_OK);
        expect_records_match_events(lines, events.events);
        expect_blocks_add_up(lines);
        const json_value stream = records_of(lines, "stream").at(0);
        EXPECT_EQ(stream.at("in_bytes").u64(), events.consumed);
        EXPECT_EQ(stream.at("out_bytes").u64(), events.produced);
        EXPECT_TRUE(stream.at("decoded").boolean);
        // Bytes after the stream are a fault of the file (zeros only a
        // notice), not of the stream.
        const bool clean_end = std::all_of(s.stream.begin() + static_cast<long>(events.consumed),
                                           s.stream.end(), [](unsigned char b) { return b == 0; });
        EXPECT_EQ(r.status, clean_end ? 0 : 1);

        // The same stream in each container: the same records, and every
        // check passes, with the listing (whose checksum is rebuilt from
        // the tokens) and without it (decoded into a buffer).
        const bytes used = cut(s.stream, events.consumed);
        const bytes decoded = decoded_bytes(used);
        const std::vector<std::string> expected = stream_records(lines);
        for (const wrapped_file& w : wrap(used, decoded)) {
            SCOPED_TRACE(w.container);
            const std::string name =
                fixture("stream-" + std::to_string(n) + "." + w.container, w.file);
            for (const bool tokens : {true, false}) {
                SCOPED_TRACE(tokens ? "with --tokens" : "without --tokens");
                std::vector<std::string> args = {"--json", "--headers", name};
                if (tokens) {
                    args.insert(args.begin(), "--tokens");
                }
                const program_output got = inspect(args);
                const std::vector<json_value> wrapped = json_lines(got.out);
                std::vector<std::string> want = expected;
                if (!tokens) {
                    want.erase(std::remove_if(want.begin(), want.end(),
                                              [](const std::string& t) {
                                                  return t.rfind("{\"kind\":\"block\"", 0) != 0;
                                              }),
                               want.end());
                }
                EXPECT_EQ(stream_records(wrapped), want);
                const json_value ws = records_of(wrapped, "stream").at(0);
                EXPECT_EQ(ws.at("container").text, w.container);
                EXPECT_EQ(ws.at("check").text, "ok");
                EXPECT_EQ(ws.at("checksum_actual").u64(),
                          std::string(w.container) == "gzip" || std::string(w.container) == "zip"
                              ? crc32_of(decoded)
                              : adler32_of(decoded));
                const bool png_size_off = std::string(w.container) == "png" && decoded.size() < 2;
                EXPECT_EQ(got.status, png_size_off ? 1 : 0) << got.out;
            }
        }
    }
};

TEST_F(InspectAgreement, ValidStreams) {
    const std::vector<labelled_stream> set = valid_set();
    ASSERT_GT(set.size(), 50u);
    for (std::size_t n = 0; n < set.size(); ++n) {
        check_valid(set[n], n);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// A token of a listing, as --diff compares them: decoded offset, kind,
// value (literal byte or match length), distance; and its bit offset.
struct listed_token {
    std::uint64_t out;
    char kind;
    std::uint64_t value;
    std::uint64_t distance;
    std::uint64_t bit;
    bool operator<(const listed_token& o) const {
        return std::tie(out, kind, value, distance) < std::tie(o.out, o.kind, o.value, o.distance);
    }
    bool same(const listed_token& o) const { return !(*this < o) && !(o < *this); }
};

// The literal and match records of a --tokens listing, in order.
std::vector<listed_token> listed_tokens(const std::vector<json_value>& lines) {
    std::vector<listed_token> tokens;
    for (const json_value& v : lines) {
        const std::string& kind = v.at("kind").text;
        if (kind == "literal") {
            tokens.push_back({v.at("out").u64(), 'L', v.at("value").u64(), 0, v.at("bit").u64()});
        } else if (kind == "match") {
            tokens.push_back({v.at("out").u64(), 'M', v.at("length").u64(), v.at("distance").u64(),
                              v.at("bit").u64()});
        }
    }
    return tokens;
}

// Two compressors' parses of the same text, and of the same binary data,
// with no stored block: --diff's counts against what the listings give.
TEST_F(InspectAgreement, DiffAgreesWithTheListings) {
    for (const data_kind kind : {data_kind::text, data_kind::binary}) {
        const bytes data = sample_data(kind, 20000, 5);
        const std::vector<std::pair<std::string, bytes>> streams = {
            {"zlib 1", zlib_deflate(data, 1, 15, 8, Z_DEFAULT_STRATEGY)},
            {"zlib 9", zlib_deflate(data, 9, 15, 8, Z_DEFAULT_STRATEGY)},
            {"zlib 6 fixed", zlib_deflate(data, 6, 15, 8, Z_FIXED)},
            {"libdeflate 12", libdeflate_compress(data, 12)},
        };
        std::vector<std::string> names;
        std::vector<std::vector<listed_token>> listings;
        for (const auto& [label, stream] : streams) {
            names.push_back(fixture("diff-" + std::to_string(names.size()) + ".raw", stream));
            listings.push_back(listed_tokens(
                json_lines(inspect({"--json", "--tokens", "--format", "raw", names.back()}).out)));
            ASSERT_FALSE(listings.back().empty());
        }
        for (std::size_t i = 0; i < streams.size(); ++i) {
            for (std::size_t j = 0; j < streams.size(); ++j) {
                SCOPED_TRACE(streams[i].first + " against " + streams[j].first);
                const std::vector<listed_token>& a = listings[i];
                const std::vector<listed_token>& b = listings[j];
                const program_output r =
                    inspect({"--diff", "--json", "--format", "raw", names[i], names[j]});
                EXPECT_EQ(r.status, 0) << r.err;
                const std::vector<json_value> lines = json_lines(r.out);
                const json_value diff = records_of(lines, "diff").at(0);
                EXPECT_TRUE(diff.at("same_bytes").boolean);
                // The tokens before the first that differs.
                std::size_t before = 0;
                while (before < a.size() && before < b.size() && a[before].same(b[before])) {
                    ++before;
                }
                EXPECT_EQ(diff.at("agreed_before_part").u64(), before);
                EXPECT_EQ(diff.at("parses_part").boolean, i != j);
                // With one token at each decoded offset, the agreeing tokens
                // are those both listings have.
                std::vector<listed_token> x = a;
                std::vector<listed_token> y = b;
                std::sort(x.begin(), x.end());
                std::sort(y.begin(), y.end());
                std::vector<listed_token> both;
                std::set_intersection(x.begin(), x.end(), y.begin(), y.end(),
                                      std::back_inserter(both));
                EXPECT_EQ(diff.at("agreeing_tokens").u64(), both.size());
                // Each meeting: that token in both, at the bits given, where
                // the one before it in either listing does not agree.
                const std::vector<json_value> meetings = records_of(lines, "diff_meeting");
                EXPECT_EQ(diff.at("meetings").u64(), meetings.size());
                std::uint64_t agreeing = before;
                for (const json_value& m : meetings) {
                    const std::uint64_t out = m.at("out").u64();
                    const auto in_a = std::find_if(
                        a.begin(), a.end(), [&](const listed_token& t) { return t.out == out; });
                    const auto in_b = std::find_if(
                        b.begin(), b.end(), [&](const listed_token& t) { return t.out == out; });
                    ASSERT_TRUE(in_a != a.end() && in_b != b.end()) << out;
                    EXPECT_TRUE(in_a->same(*in_b));
                    EXPECT_EQ(in_a->bit, m.at("bit_a").u64());
                    EXPECT_EQ(in_b->bit, m.at("bit_b").u64());
                    EXPECT_FALSE(in_a != a.begin() && in_b != b.begin() &&
                                 (in_a - 1)->same(*(in_b - 1)));
                    agreeing += m.at("tokens").u64();
                }
                EXPECT_EQ(agreeing, both.size());
            }
        }
    }
}

// Damaged streams: the seeds that fail, and the valid seeds and a
// compressed stream cut short at every few bytes. The error record says what
// the failure event says, the records before it are the events, and the
// tool fails with the same code.
TEST_F(InspectAgreement, DamagedStreams) {
    std::vector<labelled_stream> set;
    for (const ::fixture& f : seed_fixtures()) {
        if (f.result != MIRD_OK) {
            set.push_back({"seed: " + f.line, f.stream});
            continue;
        }
        // Some seeds end with bytes the stream does not use.
        const bytes short_one = cut(f.stream, f.stream.size() - 1);
        if (!f.stream.empty() && decode_with_events(short_one).result != MIRD_OK) {
            set.push_back({"cut seed: " + f.line, short_one});
        }
    }
    const bytes text =
        zlib_deflate(sample_data(data_kind::text, 3000, 2), 9, 15, 8, Z_DEFAULT_STRATEGY);
    for (std::size_t size = 0; size < text.size(); size += 97) {
        set.push_back({"zlib stream cut to " + std::to_string(size) + " bytes", cut(text, size)});
    }
    // A bit flipped in each of a stream's first bytes, where it breaks it.
    for (std::size_t at = 0; at < 40; ++at) {
        bytes flipped = text;
        flipped[at] ^= static_cast<unsigned char>(1u << (at % 8));
        if (decode_with_events(flipped).result != MIRD_OK) {
            set.push_back({"bit flipped in byte " + std::to_string(at), flipped});
        }
    }
    ASSERT_GT(set.size(), 40u);
    std::size_t wrapped_checks = 0;
    for (std::size_t n = 0; n < set.size(); ++n) {
        const labelled_stream& s = set[n];
        SCOPED_TRACE(s.label);
        const events_outcome events = decode_with_events(s.stream);
        ASSERT_NE(events.result, MIRD_OK);
        ASSERT_EQ(events.events.failures.size(), 1u);
        const mird_failure& f = events.events.failures[0];

        const std::string raw = fixture("damaged-" + std::to_string(n) + ".raw", s.stream);
        const program_output r =
            inspect({"--json", "--tokens", "--headers", "--format", "raw", raw});
        EXPECT_EQ(r.status, 1);
        const std::vector<json_value> lines = json_lines(r.out);
        const std::vector<json_value> errors = records_of(lines, "error");
        ASSERT_EQ(errors.size(), 1u);
        const json_value& error = errors[0];
        EXPECT_EQ(error.at("code").i64(), f.code);
        EXPECT_EQ(error.at("block").u64(), f.block);
        EXPECT_EQ(error.at("bit").u64(), f.bit);
        EXPECT_EQ(error.at("block_type").i64(), f.block_type);
        EXPECT_EQ(error.at("block_bit").u64(), f.block_bit);
        // The byte holding the last bit read: one the stream has.
        const std::uint64_t last_byte = f.bit == 0 ? 0 : (f.bit - 1) / 8;
        EXPECT_EQ(error.at("byte").u64(), last_byte);
        EXPECT_EQ(error.at("file_offset").u64(), last_byte);
        if (!s.stream.empty()) {
            EXPECT_LT(error.at("byte").u64(), s.stream.size());
        }
        expect_records_match_events(lines, events.events);
        const json_value stream = records_of(lines, "stream").at(0);
        EXPECT_EQ(stream.at("result").i64(), events.result);
        EXPECT_FALSE(stream.at("decoded").boolean);

        // The tool loads no empty file.
        if (!s.stream.empty()) {
            const program_output tool = mird_tool(raw);
            EXPECT_EQ(tool.err,
                      "mird() failed with return code " + std::to_string(events.result) + "\n");
            EXPECT_EQ(trace_from_records(lines), trace_lines(tool.out));
        }

        // Malformed (not cut short): the same failure inside gzip and PNG,
        // its offset in the file through their wrappers. Their stated sizes
        // are those of the bytes produced before the failure (at least 1), so
        // that without --tokens the decode goes into a buffer of that size,
        // the path a container's size opens; with --tokens it never does.
        if (events.result >= 0) {
            continue;
        }
        // (On a fault the decoder gives back what it produced; cut short,
        // the counts are left as they were.)
        EXPECT_EQ(stream.at("out_bytes").u64(), events.produced);
        const bytes produced(std::max<std::uint64_t>(events.produced, 1), 0);
        const std::vector<std::string> expected = stream_records(lines);
        std::vector<std::string> expected_untokened = expected;
        expected_untokened.erase(
            std::remove_if(expected_untokened.begin(), expected_untokened.end(),
                           [](const std::string& t) {
                               return t.rfind("{\"kind\":\"literal\"", 0) == 0 ||
                                      t.rfind("{\"kind\":\"match\"", 0) == 0;
                           }),
            expected_untokened.end());
        for (const wrapped_file& w : wrap(s.stream, produced)) {
            const std::string container = w.container;
            if (container != "gzip" && container != "png") {
                continue;
            }
            SCOPED_TRACE(container);
            ++wrapped_checks;
            const std::string name =
                fixture("damaged-" + std::to_string(n) + "." + container, w.file);
            std::vector<std::uint64_t> in_bytes;
            for (const bool tokens : {true, false}) {
                SCOPED_TRACE(tokens ? "with --tokens" : "without --tokens");
                std::vector<std::string> args = {"--json", "--headers", name};
                if (tokens) {
                    args.insert(args.begin(), "--tokens");
                }
                const program_output got = inspect(args);
                EXPECT_EQ(got.status, 1);
                const std::vector<json_value> wrapped = json_lines(got.out);
                EXPECT_EQ(stream_records(wrapped), tokens ? expected : expected_untokened);
                const std::vector<json_value> werrors = records_of(wrapped, "error");
                ASSERT_EQ(werrors.size(), 1u);
                const std::uint64_t byte = f.bit == 0 ? 0 : (f.bit - 1) / 8;
                EXPECT_EQ(werrors[0].at("file_offset").u64(),
                          container == "gzip" ? w.data_offset + byte
                                              : png_data_file_offset(w.idat_sizes, 33, byte));
                const json_value ws = records_of(wrapped, "stream").at(0);
                EXPECT_EQ(ws.at("out_bytes").u64(), events.produced);
                in_bytes.push_back(ws.at("in_bytes").u64());
            }
            EXPECT_EQ(in_bytes.front(), in_bytes.back());
        }
    }
    EXPECT_GT(wrapped_checks, 40u);
}

} // namespace
