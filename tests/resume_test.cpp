// Decoding from any bit with history (mird_resume): on zlib's streams of
// every block type, a decode begun at any block start, symbol or point in a
// stored block's data reports the same events and produces the same bytes as
// the whole decode from there on; an unknown history is enough up to the
// deepest reach into it and fails one byte short; a given history is copied;
// and every unusable start record is refused.
#include "event_log.h"
#include "stream_builder.h"
#include "zlib_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Where a decode can be picked up again, found in a whole decode.
struct start_point {
    std::uint64_t bit;             // the first bit to read
    int kind;                      // MIRD_START_*
    std::size_t block;             // index of the block it is in (or whose header it is)
    std::uint64_t out;             // bytes the whole decode produced before it
    std::size_t line;              // the whole decode's first event line from it on
    unsigned stored_left;          // MIRD_START_STORED: data bytes of the block left
    std::uint64_t literals_before; // literals of the block before it
    std::uint64_t matches_before;  // matches of the block before it
};

// A match as the whole decode reported it, with the bit just past it.
struct match_seen {
    std::uint64_t out;
    std::uint64_t end_bit;
    unsigned distance;
    std::size_t line;
};

// The events of one decode as event_log lines, in the whole stream's terms:
// `out_base` is added to every output offset and `index_base` to every block
// index, so that the lines of a decode begun at a start point read as those
// of the whole decode. The whole decode also notes its start points.
struct recorder {
    std::uint64_t out_base = 0;
    std::uint64_t index_base = 0;
    bool note_points = false;
    std::vector<std::string> lines;
    std::vector<mird_block> blocks;
    std::vector<mird_block_end> ends;
    std::vector<start_point> points;
    std::vector<match_seen> matches;
    std::uint64_t block_literals = 0;
    std::uint64_t block_matches = 0;
    int failure_code = 0;
    std::uint64_t failure_bit = 0;

    static recorder& of(void* context) { return *static_cast<recorder*>(context); }

    // A start point at the next event line, in the block `block`.
    void note(std::uint64_t bit, int kind, std::size_t block, std::uint64_t out,
              unsigned stored_left = 0) {
        if (note_points) {
            points.push_back(
                {bit, kind, block, out, lines.size(), stored_left, block_literals, block_matches});
        }
    }

    static int on_block(void* context, const mird_block* b) {
        recorder& r = of(context);
        r.note(b->bit, MIRD_START_HEADER, r.blocks.size(), r.out_base + b->out);
        r.blocks.push_back(*b);
        r.block_literals = 0;
        r.block_matches = 0;
        mird_block shifted = *b;
        shifted.index += r.index_base;
        shifted.out += r.out_base;
        event_log::recorder text;
        event_log::recorder::on_block(&text, &shifted);
        r.lines.push_back(text.text);
        if (b->type == MIRD_BLOCK_STORED) {
            // The data's start, middle and end, before the block's end line.
            const std::uint64_t data_bit = b->data_byte * 8;
            const std::uint64_t out = r.out_base + b->out;
            for (const unsigned done : {0u, b->len / 2, b->len}) {
                r.note(data_bit + 8 * done, MIRD_START_STORED, r.blocks.size() - 1, out + done,
                       b->len - done);
            }
        }
        return 0;
    }
    static int on_literal(void* context, const mird_literal* l) {
        recorder& r = of(context);
        r.note_symbol(l->bit, r.out_base + l->out);
        r.lines.push_back(event_log::literal_line(l->bit, l->bits, static_cast<int>(l->value),
                                                  r.out_base + l->out));
        ++r.block_literals;
        return 0;
    }
    static int on_match(void* context, const mird_match* m) {
        recorder& r = of(context);
        r.note_symbol(m->bit, r.out_base + m->out);
        r.matches.push_back({r.out_base + m->out, m->bit + m->bits, m->distance, r.lines.size()});
        r.lines.push_back(event_log::match_line(
            m->bit, static_cast<int>(m->length_code_bits), static_cast<int>(m->length_extra_bits),
            static_cast<int>(m->distance_code_bits), static_cast<int>(m->distance_extra_bits),
            static_cast<int>(m->length), static_cast<int>(m->distance), r.out_base + m->out));
        ++r.block_matches;
        return 0;
    }
    static int on_block_end(void* context, const mird_block_end* e) {
        recorder& r = of(context);
        if (e->end_bits != 0) {
            // The end-of-block code is a symbol too.
            r.note_symbol(e->bit - e->end_bits,
                          r.out_base + e->out_bytes + (r.blocks.empty() ? 0 : r.blocks.back().out));
        }
        r.ends.push_back(*e);
        r.lines.push_back(event_log::block_end_line(
            r.index_base + e->index, e->bit, e->out_bytes, e->literals, e->matches, e->final,
            static_cast<int>(e->end_bits), e->data_byte, e->data_len));
        return 0;
    }
    static void on_failure(void* context, const mird_failure* f) {
        recorder& r = of(context);
        r.failure_code = f->code;
        r.failure_bit = f->bit;
        r.lines.push_back(event_log::failure_line(f->code, f->block_type, r.index_base + f->block,
                                                  f->block_bit, f->bit, r.out_base + f->out));
    }

    // A start point at a symbol of the last block.
    void note_symbol(std::uint64_t bit, std::uint64_t out) {
        if (note_points) {
            const int kind =
                blocks.back().type == MIRD_BLOCK_FIXED ? MIRD_START_FIXED : MIRD_START_DYNAMIC;
            note(bit, kind, blocks.size() - 1, out);
        }
    }

    mird_events events() {
        return {this, on_block, on_literal, on_match, on_block_end, on_failure};
    }
};

// One decode of the whole stream, with its events and its bytes.
struct whole_decode {
    recorder events;
    int result = 0;
    std::uint64_t consumed = 0;
    bytes output;
};

whole_decode decode_whole(const bytes& stream, std::uint64_t size) {
    whole_decode whole;
    whole.events.note_points = true;
    const mird_events events = whole.events.events();
    whole.output.resize(size);
    std::uint64_t produced = size;
    whole.consumed = stream.size();
    whole.result =
        mird_with_events(whole.output.data(), &produced, stream.data(), &whole.consumed, &events);
    whole.output.resize(produced);
    return whole;
}

// The start record for `point`, with `history_size` bytes of history before
// it: the whole decode's output if `given`, else unknown.
mird_start start_at(const whole_decode& whole, const start_point& point, std::uint64_t history_size,
                    bool given) {
    mird_start start{};
    start.bit = point.bit;
    start.kind = point.kind;
    const mird_block& block = whole.events.blocks[point.block];
    start.final = block.final;
    start.stored_left = point.stored_left;
    if (point.kind == MIRD_START_DYNAMIC) {
        start.hlit = block.hlit;
        start.hdist = block.hdist;
        std::copy(std::begin(block.litlen_lengths), std::end(block.litlen_lengths),
                  start.litlen_lengths);
        std::copy(std::begin(block.dist_lengths), std::end(block.dist_lengths), start.dist_lengths);
    }
    start.history = given ? whole.output.data() + point.out - history_size : nullptr;
    start.history_size = history_size;
    return start;
}

// What the resumed decode reports: the whole decode's lines from the point
// on, but for a start inside a block, that block's end counts only from the
// start.
std::vector<std::string> expected_lines(const whole_decode& whole, const start_point& point) {
    std::vector<std::string> lines(whole.events.lines.begin() + static_cast<long>(point.line),
                                   whole.events.lines.end());
    if (point.kind != MIRD_START_HEADER) {
        const mird_block& block = whole.events.blocks[point.block];
        const mird_block_end& end = whole.events.ends[point.block];
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.starts_with("E "); });
        if (at != lines.end()) {
            // A stored block resumed inside its data reports the data from
            // there on.
            const std::uint64_t skipped = point.out - block.out;
            const bool stored = block.type == MIRD_BLOCK_STORED;
            *at = event_log::block_end_line(
                end.index, end.bit, end.out_bytes - skipped, end.literals - point.literals_before,
                end.matches - point.matches_before, end.final, static_cast<int>(end.end_bits),
                stored ? end.data_byte + skipped : 0, stored ? end.data_len - skipped : 0);
        }
    }
    return lines;
}

// A resumed decode: its result, counts, events and bytes.
struct resumed_decode {
    int result = 0;
    std::uint64_t produced = 0;
    std::uint64_t consumed = 0;
    recorder events;
    bytes output;
};

resumed_decode resume(const bytes& stream, const start_point& point, const mird_start& start,
                      bool inflate, std::uint64_t room) {
    resumed_decode r;
    r.events.out_base = point.out;
    r.events.index_base = point.block;
    const mird_events events = r.events.events();
    r.output.resize(inflate ? room : 0);
    r.produced = room;
    r.consumed = stream.size();
    r.result = mird_resume(inflate ? r.output.data() : nullptr, &r.produced, stream.data(),
                           &r.consumed, &start, &events);
    r.output.resize(inflate ? r.produced : 0);
    return r;
}

// The history the decode from `point` needs, as the whole decode's matches
// say: the deepest any of them reaches before the point. Also the first
// match that reaches that deep, if any reaches into the history at all.
std::uint64_t history_needed(const whole_decode& whole, const start_point& point,
                             const match_seen** deepest) {
    std::uint64_t need = 0;
    *deepest = nullptr;
    for (const match_seen& m : whole.events.matches) {
        if (m.line < point.line) {
            continue;
        }
        const std::uint64_t produced = m.out - point.out;
        if (m.distance > produced && m.distance - produced > need) {
            need = m.distance - produced;
            *deepest = &m;
        }
    }
    return need;
}

void check_point(const bytes& stream, const whole_decode& whole, const start_point& point) {
    SCOPED_TRACE("start at bit " + std::to_string(point.bit) + ", kind " +
                 std::to_string(point.kind));
    const std::vector<std::string> expected = expected_lines(whole, point);
    const std::uint64_t rest = whole.output.size() - point.out;
    const std::uint64_t window = std::min<std::uint64_t>(point.out, MIRD_MAX_HISTORY);

    // Measuring, with the bytes before as history.
    const resumed_decode measured =
        resume(stream, point, start_at(whole, point, window, true), false, 0);
    EXPECT_EQ(measured.result, whole.result);
    EXPECT_EQ(measured.produced, rest);
    EXPECT_EQ(measured.consumed, whole.consumed);
    EXPECT_EQ(measured.events.lines, expected);

    // Inflating with them: the rest of the bytes.
    const resumed_decode inflated =
        resume(stream, point, start_at(whole, point, window, true), true, rest);
    EXPECT_EQ(inflated.result, whole.result);
    EXPECT_TRUE(std::equal(inflated.output.begin(), inflated.output.end(),
                           whole.output.begin() + static_cast<long>(point.out),
                           whole.output.end()));

    // An unknown history as deep as the deepest match reaches will do.
    const match_seen* deepest = nullptr;
    const std::uint64_t need = history_needed(whole, point, &deepest);
    const resumed_decode unknown =
        resume(stream, point, start_at(whole, point, need, false), false, 0);
    EXPECT_EQ(unknown.result, whole.result);
    EXPECT_EQ(unknown.events.lines, expected);
    if (deepest == nullptr) {
        return;
    }
    // One byte less, and that match is the first to fail, just past its
    // distance, with every event before it as before.
    const resumed_decode short_one =
        resume(stream, point, start_at(whole, point, need - 1, false), false, 0);
    EXPECT_EQ(short_one.result, MIRD_DISTANCE_TOO_FAR);
    EXPECT_EQ(short_one.events.failure_bit, deepest->end_bit);
    const std::size_t before = deepest->line - point.line + 1;
    ASSERT_EQ(short_one.events.lines.size(), before + 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<long>(before),
                           short_one.events.lines.begin()));
}

// Text with long repeats, some runs of random bytes among it, and more than
// a window of it, so that matches reach the whole 32 KiB back.
bytes sample_data() {
    std::mt19937 random(24);
    const std::vector<std::string> words = {"window ", "history ", "block ",  "symbol ",
                                            "match ",  "literal ", "stream ", "resume "};
    bytes data;
    while (data.size() < 48000) {
        if (random() % 40 == 0) {
            for (int i = 0; i < 200; ++i) {
                data.push_back(static_cast<unsigned char>(random()));
            }
        }
        const std::string& word = words[random() % words.size()];
        data.insert(data.end(), word.begin(), word.end());
        if (random() % 8 == 0) {
            const std::string number = std::to_string(random() % 100000) + "\n";
            data.insert(data.end(), number.begin(), number.end());
        }
    }
    return data;
}

struct zlib_case {
    const char* name;
    int level;
    int mem_level; // small: more blocks
    int strategy;
    std::size_t flush_every; // bytes between sync flushes (an empty stored block each), or 0
};

// Every block type, and blocks of many sizes.
const zlib_case zlib_cases[] = {
    {"zlib -1", 1, 8, Z_DEFAULT_STRATEGY, 0},
    {"zlib -6, memory level 4, flushed", 6, 4, Z_DEFAULT_STRATEGY, 10000},
    {"zlib -9, memory level 3", 9, 3, Z_DEFAULT_STRATEGY, 0},
    {"zlib fixed codes", 6, 3, Z_FIXED, 0},
    {"zlib stored, flushed", 0, 8, Z_DEFAULT_STRATEGY, 7000},
    {"zlib Huffman only", 6, 5, Z_HUFFMAN_ONLY, 0},
    {"zlib run lengths", 6, 5, Z_RLE, 0},
};

// zlib's raw deflate of `data` as the case says.
bytes deflate_case(const bytes& data, const zlib_case& c) {
    z_stream z{};
    if (deflateInit2(&z, c.level, Z_DEFLATED, -15, c.mem_level, c.strategy) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    bytes in(data);
    bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + in.size() / 100 + 64);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const std::size_t chunk = c.flush_every != 0 ? c.flush_every : in.size();
    int status = Z_OK;
    for (std::size_t at = 0; at < in.size(); at += chunk) {
        const std::size_t size = std::min(chunk, in.size() - at);
        z.next_in = in.data() + at;
        z.avail_in = static_cast<uInt>(size);
        status = deflate(&z, at + size == in.size() ? Z_FINISH : Z_SYNC_FLUSH);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return out;
}

TEST(Resume, FromEveryBlockStartAndSymbolsAsTheWholeDecode) {
    const bytes data = sample_data();
    for (const zlib_case& c : zlib_cases) {
        SCOPED_TRACE(c.name);
        const bytes stream = deflate_case(data, c);
        const whole_decode whole = decode_whole(stream, data.size());
        ASSERT_EQ(whole.result, MIRD_OK);
        ASSERT_EQ(whole.output, data);
        const std::vector<start_point>& points = whole.events.points;
        ASSERT_GT(whole.events.blocks.size(), 1u);
        // Every block start and stored-data point; symbols, about 40.
        std::size_t symbols = 0;
        for (const start_point& p : points) {
            symbols += p.kind == MIRD_START_FIXED || p.kind == MIRD_START_DYNAMIC ? 1 : 0;
        }
        const std::size_t step = std::max<std::size_t>(1, symbols / 40);
        std::size_t symbol = 0;
        for (const start_point& p : points) {
            const bool in_symbols = p.kind == MIRD_START_FIXED || p.kind == MIRD_START_DYNAMIC;
            if (!in_symbols || symbol++ % step == 0) {
                check_point(stream, whole, p);
            }
        }
    }
}

// A fixed-code match with no extra bits: length 3 to 10, distance 1 to 4.
void fixed_match(bit_writer& w, int length, int distance) {
    fixed_symbol(w, 254 + length);
    w.code(static_cast<std::uint32_t>(distance - 1), 5);
}

// A final fixed block: the literal 'x', then a match of 4 at distance 3, which
// reaches two bytes before the first byte produced; then the end of block.
bytes reaching_stream() {
    bit_writer w;
    fixed_header(w, true); // BFINAL 1, BTYPE 01
    fixed_symbol(w, 'x');  // literal 'x', output offset 0
    fixed_match(w, 4, 3);  // copies history[0], history[1], 'x', history[0]
    fixed_symbol(w, 256);  // end of block
    return w.out;
}

TEST(Resume, HistoryGivenIsCopiedUnknownIsZeroAndTooLittleFails) {
    struct history_case {
        const char* name;
        const char* history; // null: unknown
        std::uint64_t size;
        int result;
        std::string output;
    };
    const history_case cases[] = {
        {"given", "ab", 2, MIRD_OK, "xabxa"},
        {"given, more than reached", "zzab", 4, MIRD_OK, "xabxa"},
        {"unknown", nullptr, 2, MIRD_OK, std::string("x\0\0x\0", 5)},
        {"one byte short", "b", 1, MIRD_DISTANCE_TOO_FAR, "x"},
        {"none", nullptr, 0, MIRD_DISTANCE_TOO_FAR, "x"},
    };
    const bytes stream = reaching_stream();
    for (const history_case& c : cases) {
        SCOPED_TRACE(c.name);
        mird_start start{};
        start.kind = MIRD_START_HEADER;
        start.history = reinterpret_cast<const unsigned char*>(c.history);
        start.history_size = c.size;
        bytes out(16);
        std::uint64_t produced = out.size();
        std::uint64_t consumed = stream.size();
        EXPECT_EQ(mird_resume(out.data(), &produced, stream.data(), &consumed, &start, nullptr),
                  c.result);
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(produced)), c.output);
        // Measuring mode agrees on the outcome.
        produced = 0;
        consumed = stream.size();
        EXPECT_EQ(mird_resume(nullptr, &produced, stream.data(), &consumed, &start, nullptr),
                  c.result);
        EXPECT_EQ(produced, c.output.size());
    }
}

// zlib's raw deflate after deflateSetDictionary: the stream's matches reach
// into the dictionary, which decodes it as the history.
TEST(Resume, APresetDictionaryAsHistory) {
    const std::string dictionary_text = "the quick brown fox jumps over the lazy dog; ";
    const bytes dictionary(dictionary_text.begin(), dictionary_text.end());
    const std::string data_text = "over the lazy dog, the quick brown fox jumps again";
    const bytes data(data_text.begin(), data_text.end());
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())),
              Z_OK);
    bytes in(data);
    bytes stream(256);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    stream.resize(z.total_out);
    deflateEnd(&z);

    mird_start start{};
    start.kind = MIRD_START_HEADER;
    start.history = dictionary.data();
    start.history_size = dictionary.size();
    bytes out(data.size());
    std::uint64_t produced = out.size();
    std::uint64_t consumed = stream.size();
    EXPECT_EQ(mird_resume(out.data(), &produced, stream.data(), &consumed, &start, nullptr),
              MIRD_OK);
    EXPECT_EQ(out, data);
    EXPECT_EQ(consumed, stream.size());
    // Without it the first match into it fails.
    produced = out.size();
    consumed = stream.size();
    EXPECT_EQ(mird_with_events(out.data(), &produced, stream.data(), &consumed, nullptr),
              MIRD_DISTANCE_TOO_FAR);
}

// Two blocks: a stored block of "abc" and a final fixed block with 'd'.
// Bits: stored header 0..2, padding to 8, LEN and NLEN 8..39, data 40..63;
// the fixed block's header at 64.
bytes two_blocks() {
    bit_writer w;
    stored_block(w, false, {'a', 'b', 'c'}); // BFINAL 0, BTYPE 00, LEN 3, NLEN, "abc"
    fixed_header(w, true);                   // BFINAL 1, BTYPE 01, at bit 64
    fixed_symbol(w, 'd');                    // literal 'd'
    fixed_symbol(w, 256);                    // end of block
    return w.out;
}

TEST(Resume, StartsAtTheEdges) {
    struct edge_case {
        const char* name;
        mird_start start;
        int result;
        std::string output;
        std::uint64_t consumed; // as written back on results 0, 3 and below 0
    };
    const bytes stream = two_blocks();
    const std::uint64_t end_bit = stream.size() * 8;
    mird_start header_at_fixed{};
    header_at_fixed.bit = 64;
    header_at_fixed.kind = MIRD_START_HEADER;
    mird_start stored_middle{};
    stored_middle.bit = 48; // "bc" left
    stored_middle.kind = MIRD_START_STORED;
    stored_middle.stored_left = 2;
    mird_start stored_none_left = stored_middle;
    stored_none_left.bit = 64;
    stored_none_left.stored_left = 0;
    mird_start stored_final = stored_middle;
    stored_final.final = 1;
    mird_start at_the_end{};
    at_the_end.bit = end_bit;
    at_the_end.kind = MIRD_START_HEADER;
    mird_start fixed_end_code{};
    fixed_end_code.bit = 64 + 3 + 8; // the fixed block's end-of-block code
    fixed_end_code.kind = MIRD_START_FIXED;
    fixed_end_code.final = 1;
    // A dynamic code with no codes at all is one a header may send; its
    // first symbol then fails.
    mird_start no_codes{};
    no_codes.bit = 0;
    no_codes.kind = MIRD_START_DYNAMIC;
    const edge_case cases[] = {
        {"a block header mid-byte", header_at_fixed, MIRD_OK, "d", stream.size()},
        {"inside stored data", stored_middle, MIRD_OK, "bcd", stream.size()},
        {"stored data with none left", stored_none_left, MIRD_OK, "d", stream.size()},
        {"inside the final stored block", stored_final, MIRD_OK, "bc", 8},
        {"at the fixed block's end code", fixed_end_code, MIRD_OK, "", stream.size()},
        {"just past the input", at_the_end, MIRD_NO_INPUT, "", 0},
        {"a dynamic code without codes", no_codes, MIRD_BAD_SYMBOL, "", 2},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.name);
        bytes out(8);
        std::uint64_t produced = out.size();
        std::uint64_t consumed = stream.size();
        EXPECT_EQ(mird_resume(out.data(), &produced, stream.data(), &consumed, &c.start, nullptr),
                  c.result);
        if (c.result > 0) {
            EXPECT_EQ(produced, out.size());
            EXPECT_EQ(consumed, stream.size());
            continue;
        }
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(produced)), c.output);
        EXPECT_EQ(consumed, c.consumed);
    }
}

// Counts the calls of any event function.
int calls = 0;
int count_block(void*, const mird_block*) {
    ++calls;
    return 0;
}
int count_literal(void*, const mird_literal*) {
    ++calls;
    return 0;
}
int count_match(void*, const mird_match*) {
    ++calls;
    return 0;
}
int count_end(void*, const mird_block_end*) {
    ++calls;
    return 0;
}
void count_failure(void*, const mird_failure*) {
    ++calls;
}

// A dynamic start at the same bit: a complete literal/length code (255
// symbols of 8 bits, 256 and one more of 9) and a distance code of one code.
void as_dynamic(mird_start& s) {
    s.kind = MIRD_START_DYNAMIC;
    s.hlit = 0;
    s.hdist = 0;
    std::fill(std::begin(s.litlen_lengths), std::end(s.litlen_lengths), 0);
    std::fill(std::begin(s.litlen_lengths), std::begin(s.litlen_lengths) + 255, 8);
    s.litlen_lengths[255] = 9;
    s.litlen_lengths[256] = 9;
    s.dist_lengths[0] = 1;
}

TEST(Resume, RefusesEveryUnusableStart) {
    const bytes stream = two_blocks();
    const std::uint64_t end_bit = stream.size() * 8;
    // A start each case spoils in one field: at the literal of the fixed
    // block, which decodes to "d".
    mird_start good{};
    good.bit = 67;
    good.kind = MIRD_START_FIXED;
    good.final = 1;
    for (const bool dynamic : {false, true}) {
        mird_start start = good;
        if (dynamic) {
            as_dynamic(start);
        }
        bytes out(8);
        std::uint64_t produced = out.size();
        std::uint64_t consumed = stream.size();
        ASSERT_NE(mird_resume(out.data(), &produced, stream.data(), &consumed, &start, nullptr),
                  MIRD_BAD_START);
    }
    struct bad_case {
        const char* name;
        void (*spoil)(mird_start&, std::uint64_t end_bit);
    };
    const bad_case cases[] = {
        {"a bit past the input", [](mird_start& s, std::uint64_t e) { s.bit = e + 1; }},
        {"a byte past the input", [](mird_start& s, std::uint64_t e) { s.bit = e + 8; }},
        {"the largest bit", [](mird_start& s, std::uint64_t) { s.bit = ~std::uint64_t{0}; }},
        {"history over 32 KiB", [](mird_start& s, std::uint64_t) { s.history_size = 32769; }},
        {"no such kind", [](mird_start& s, std::uint64_t) { s.kind = 4; }},
        {"a negative kind", [](mird_start& s, std::uint64_t) { s.kind = -1; }},
        {"BFINAL 2", [](mird_start& s, std::uint64_t) { s.final = 2; }},
        {"stored data off a byte boundary",
         [](mird_start& s, std::uint64_t) { s.kind = MIRD_START_STORED; }},
        {"stored data of 65536 bytes",
         [](mird_start& s, std::uint64_t) {
             s.kind = MIRD_START_STORED;
             s.bit = 64;
             s.stored_left = 65536;
         }},
        {"HLIT 30",
         [](mird_start& s, std::uint64_t) {
             as_dynamic(s);
             s.hlit = 30;
         }},
        {"HDIST 30",
         [](mird_start& s, std::uint64_t) {
             as_dynamic(s);
             s.hdist = 30;
         }},
        {"a code length of 16",
         [](mird_start& s, std::uint64_t) {
             as_dynamic(s);
             s.litlen_lengths[65] = 16;
         }},
        {"a distance length of 16",
         [](mird_start& s, std::uint64_t) {
             as_dynamic(s);
             s.dist_lengths[0] = 16;
         }},
        {"an over-subscribed literal/length code",
         [](mird_start& s, std::uint64_t) {
             as_dynamic(s);
             s.litlen_lengths[0] = 1;
         }},
        {"an incomplete literal/length code of two codes",
         [](mird_start& s, std::uint64_t) {
             as_dynamic(s);
             std::fill(std::begin(s.litlen_lengths), std::end(s.litlen_lengths), 0);
             s.litlen_lengths[0] = 2;
             s.litlen_lengths[256] = 2;
         }},
        {"an incomplete distance code of two codes",
         [](mird_start& s, std::uint64_t) {
             as_dynamic(s);
             s.hdist = 1;
             s.dist_lengths[1] = 2;
         }},
        {"an over-subscribed distance code",
         [](mird_start& s, std::uint64_t) {
             as_dynamic(s);
             s.hdist = 2;
             s.dist_lengths[1] = 1;
             s.dist_lengths[2] = 1;
         }},
    };
    mird_events events{nullptr, count_block, count_literal, count_match, count_end, count_failure};
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        mird_start start = good;
        c.spoil(start, end_bit);
        for (const bool inflate : {true, false}) {
            bytes out(8);
            std::uint64_t produced = UNTOUCHED;
            std::uint64_t consumed = stream.size();
            calls = 0;
            EXPECT_EQ(mird_resume(inflate ? out.data() : nullptr, &produced, stream.data(),
                                  &consumed, &start, &events),
                      MIRD_BAD_START);
            EXPECT_EQ(produced, UNTOUCHED);
            EXPECT_EQ(consumed, stream.size());
            EXPECT_EQ(calls, 0);
        }
    }
    std::uint64_t produced = UNTOUCHED;
    std::uint64_t consumed = stream.size();
    EXPECT_EQ(mird_resume(nullptr, &produced, stream.data(), &consumed, nullptr, nullptr),
              MIRD_BAD_START);
    EXPECT_EQ(produced, UNTOUCHED);
}

} // namespace
