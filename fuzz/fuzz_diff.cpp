// libFuzzer target: the comparison behind mird-inspect --diff
// (inspect/diff_compare.h) over two files cut from arbitrary bytes: the first
// two input bytes give the first file's size (little-endian, at most what is
// left), the rest is the second file. Each is read as detection chooses, as
// --diff does without --format, flush against an unmapped page of its own.
// The streaming comparison, two decodes in step, is checked against the
// plain one of reference_diff.h, each parse held whole.
//
// Invariants, each a crash when broken:
// - a parse's tokens follow one another: each starts at the decoded offset
//   the one before left and at a later bit; its totals count them; its bytes
//   end where the last token does, or where it starts when the decoder
//   refused it, and for a raw file that decodes they are the bytes mird
//   inflates;
// - the comparison finds a stream on a side exactly when the plain parse
//   does, and gives the plain parse's totals;
// - it says the bytes agree exactly when both decode to the same bytes, and
//   otherwise gives the first offset where they differ; the parses part at
//   the first token that differs, at its decoded offset (the same in both:
//   the tokens before agree), with the parting tokens in words, and as many
//   tokens agree before it as precede it;
// - every place where the parses meet again has, at its decoded offset, the
//   same token in both parses at the bit offsets given, followed by as many
//   agreeing pairs as it says; the places come in order after the parting,
//   and with the tokens before the parting they make the agreeing count,
//   which is at most the number of pairs at one offset with one token (as
//   many when no stored block is empty);
// - two parses without a stored block that do not part decode to the same
//   bytes;
// - comparing B with A gives the mirror of comparing A with B, and a parse
//   compared with itself never parts;
// - nothing reads past either file.
#include "diff_compare.h"
#include "reference_diff.h"
#include "walk_checks.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace mird_containers;
using mird_inspect::diff_meeting;
using mird_inspect::diff_result;
using mird_inspect::parse_token;
using mird_inspect::parse_totals;
using reference_diff::parse;

guarded_buffer first_area;
guarded_buffer second_area;

// Streams that decode to more than this are not inflated again by mird.
constexpr std::uint64_t MAX_INFLATE = std::uint64_t{1} << 20;

std::uint64_t token_bytes(const parse_token& t) {
    return t.kind == 'L' ? 1 : t.value;
}

bool same_token(const parse_token& x, const parse_token& y) {
    return x.kind == y.kind && x.out == y.out && x.value == y.value && x.distance == y.distance;
}

void check_parse(const unsigned char* file, std::uint64_t size, container_kind kind,
                 const parse& p) {
    FUZZ_CHECK(known_result(p.result));
    std::uint64_t literals = 0;
    std::uint64_t matches = 0;
    std::uint64_t match_bytes = 0;
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < p.tokens.size(); ++i) {
        const parse_token& t = p.tokens[i];
        FUZZ_CHECK(t.out == out);
        FUZZ_CHECK(i == 0 || t.bit > p.tokens[i - 1].bit);
        if (t.kind == 'L') {
            FUZZ_CHECK(t.value <= 255 && t.distance == 0);
            ++literals;
        } else if (t.kind == 'M') {
            FUZZ_CHECK(t.value >= 3 && t.value <= 258);
            FUZZ_CHECK(t.distance >= 1 && t.distance <= 32768);
            ++matches;
            match_bytes += t.value;
        } else {
            FUZZ_CHECK(t.kind == 'S' && t.value <= 65535 && t.distance == 0);
        }
        out += token_bytes(t);
    }
    FUZZ_CHECK(p.literals == literals && p.matches == matches && p.match_bytes == match_bytes);
    const std::uint64_t refused = p.tokens.empty() ? 0 : out - token_bytes(p.tokens.back());
    FUZZ_CHECK(p.bytes.size() == out || (p.result != MIRD_OK && p.bytes.size() == refused));
    if (kind != container_kind::raw || p.result != MIRD_OK || p.bytes.size() > MAX_INFLATE) {
        return;
    }
    // The whole file is the stream: mird inflates it to the same bytes.
    std::vector<unsigned char> inflated(p.bytes.size() + 1);
    std::uint64_t produced = inflated.size();
    std::uint64_t consumed = size;
    FUZZ_CHECK(mird_traced(inflated.data(), &produced, file, &consumed, nullptr) == MIRD_OK);
    FUZZ_CHECK(produced == p.bytes.size());
    FUZZ_CHECK(p.bytes.empty() ||
               std::memcmp(inflated.data(), p.bytes.data(), p.bytes.size()) == 0);
}

void check_totals(const parse_totals& t, const parse& p) {
    FUZZ_CHECK(t.tokens == p.tokens.size() && t.literals == p.literals && t.matches == p.matches &&
               t.match_bytes == p.match_bytes && t.bits == p.bits &&
               t.out_bytes == p.bytes.size() && t.result == p.result);
}

// The meetings one comparison gave, in order.
struct meeting_list {
    std::vector<diff_meeting> meetings;
};

void keep_meeting(void* context, const diff_meeting& m) {
    static_cast<meeting_list*>(context)->meetings.push_back(m);
}

// The index of the token of `p` at decoded offset `out` and bit `bit`, or
// p.tokens.size().
std::size_t token_at(const parse& p, std::uint64_t out, std::uint64_t bit) {
    const auto at =
        std::lower_bound(p.tokens.begin(), p.tokens.end(), out,
                         [](const parse_token& t, std::uint64_t o) { return t.out < o; });
    for (auto i = at; i != p.tokens.end() && i->out == out; ++i) {
        if (i->bit == bit) {
            return static_cast<std::size_t>(i - p.tokens.begin());
        }
    }
    return p.tokens.size();
}

// Pairs of one token in each parse at one decoded offset, the same token.
std::uint64_t agreeing_pairs(const parse& a, const parse& b, bool& empty_stored) {
    std::uint64_t pairs = 0;
    empty_stored = false;
    for (const parse_token& x : a.tokens) {
        empty_stored = empty_stored || (x.kind == 'S' && x.value == 0);
        auto at = std::lower_bound(b.tokens.begin(), b.tokens.end(), x.out,
                                   [](const parse_token& t, std::uint64_t o) { return t.out < o; });
        for (; at != b.tokens.end() && at->out == x.out; ++at) {
            pairs += same_token(x, *at) ? 1 : 0;
        }
    }
    for (const parse_token& y : b.tokens) {
        empty_stored = empty_stored || (y.kind == 'S' && y.value == 0);
    }
    return pairs;
}

void check_comparison(const parse& a, const parse& b, const diff_result& d,
                      const meeting_list& found) {
    check_totals(d.a, a);
    check_totals(d.b, b);
    FUZZ_CHECK(d.same_bytes == (a.result == MIRD_OK && b.result == MIRD_OK && a.bytes == b.bytes));
    if (!d.same_bytes) {
        const std::uint64_t at = d.first_byte_apart;
        FUZZ_CHECK(at <= a.bytes.size() && at <= b.bytes.size());
        FUZZ_CHECK(at == 0 || std::memcmp(a.bytes.data(), b.bytes.data(), at) == 0);
        FUZZ_CHECK(at == a.bytes.size() || at == b.bytes.size() || a.bytes[at] != b.bytes[at]);
    }
    std::size_t i = 0;
    while (i < a.tokens.size() && i < b.tokens.size() && same_token(a.tokens[i], b.tokens[i])) {
        ++i;
    }
    FUZZ_CHECK(d.agreed_before_part == i);
    const bool in_a = i < a.tokens.size();
    const bool in_b = i < b.tokens.size();
    FUZZ_CHECK(d.parses_part == (in_a || in_b));
    // Every meeting: the same token at its place in both, then as many
    // agreeing pairs in step as it says.
    FUZZ_CHECK(d.meetings == found.meetings.size());
    std::uint64_t agreeing = d.agreed_before_part;
    std::uint64_t after = d.part_out;
    for (const diff_meeting& m : found.meetings) {
        FUZZ_CHECK(d.parses_part && m.out > after && m.tokens >= 1);
        after = m.out;
        const std::size_t x = token_at(a, m.out, m.bit_a);
        const std::size_t y = token_at(b, m.out, m.bit_b);
        FUZZ_CHECK(x < a.tokens.size() && y < b.tokens.size());
        FUZZ_CHECK(a.tokens[x].kind == m.kind && a.tokens[x].value == m.value &&
                   a.tokens[x].distance == m.distance);
        FUZZ_CHECK(m.tokens <= a.tokens.size() - x && m.tokens <= b.tokens.size() - y);
        for (std::size_t k = 0; k < m.tokens; ++k) {
            FUZZ_CHECK(same_token(a.tokens[x + k], b.tokens[y + k]));
        }
        agreeing += m.tokens;
    }
    FUZZ_CHECK(d.agreeing_tokens == agreeing);
    bool empty_stored = false;
    const std::uint64_t pairs = agreeing_pairs(a, b, empty_stored);
    FUZZ_CHECK(d.agreeing_tokens <= pairs && (empty_stored || d.agreeing_tokens == pairs));
    if (!d.parses_part) {
        bool stored = false;
        for (const parse_token& t : a.tokens) {
            stored = stored || t.kind == 'S';
        }
        FUZZ_CHECK(stored || a.bytes == b.bytes);
        return;
    }
    FUZZ_CHECK(d.token_a.empty() == !in_a && d.token_b.empty() == !in_b);
    FUZZ_CHECK(d.part_bit_a == (in_a ? a.tokens[i].bit : a.bits));
    FUZZ_CHECK(d.part_bit_b == (in_b ? b.tokens[i].bit : b.bits));
    if (in_a && in_b) {
        // The tokens before agree, and so do the bytes they decode to.
        FUZZ_CHECK(a.tokens[i].out == b.tokens[i].out);
        FUZZ_CHECK(d.part_out == a.tokens[i].out);
    } else {
        FUZZ_CHECK(d.part_out == (in_a ? a.tokens[i].out : b.tokens[i].out));
    }
}

// B against A is A against B with the sides swapped.
void check_mirror(const diff_result& ab, const diff_result& ba, const meeting_list& mab,
                  const meeting_list& mba) {
    FUZZ_CHECK(ab.same_bytes == ba.same_bytes && ab.parses_part == ba.parses_part);
    FUZZ_CHECK(ab.same_bytes || ab.first_byte_apart == ba.first_byte_apart);
    FUZZ_CHECK(ab.agreeing_tokens == ba.agreeing_tokens && ab.meetings == ba.meetings);
    if (ab.parses_part) {
        FUZZ_CHECK(ab.part_out == ba.part_out);
        FUZZ_CHECK(ab.part_bit_a == ba.part_bit_b && ab.part_bit_b == ba.part_bit_a);
        FUZZ_CHECK(ab.token_a == ba.token_b && ab.token_b == ba.token_a);
    }
    for (std::size_t k = 0; k < mab.meetings.size() && k < mba.meetings.size(); ++k) {
        FUZZ_CHECK(mab.meetings[k].out == mba.meetings[k].out &&
                   mab.meetings[k].bit_a == mba.meetings[k].bit_b &&
                   mab.meetings[k].tokens == mba.meetings[k].tokens);
    }
}

// Empties a parse for the next input, keeping its buffers.
void reset(parse& p) {
    std::vector<parse_token> tokens = std::move(p.tokens);
    std::vector<unsigned char> bytes = std::move(p.bytes);
    tokens.clear();
    bytes.clear();
    p = parse{};
    p.tokens = std::move(tokens);
    p.bytes = std::move(bytes);
}

struct side {
    const unsigned char* file;
    std::uint64_t size;
    container_kind kind;
    parse p;
};

// Reads one file as detection chooses; false when it has no stream.
bool read_side(guarded_buffer& area, const std::uint8_t* data, std::size_t size, side& s) {
    s.file = place_input(area, data, size);
    s.size = size;
    s.kind = choose_container(s.file, size, mird_streams::decode_for_checks, nullptr);
    const bool found = reference_diff::read_parse(s.file, size, s.kind, s.p);
    FUZZ_CHECK(found == s.p.found);
    if (found) {
        check_parse(s.file, size, s.kind, s.p);
    }
    return found;
}

// The streaming comparison of two sides, with its meetings.
mird_inspect::diff_status compare(const side& x, const side& y, diff_result& d,
                                  meeting_list& meetings) {
    const mird_inspect::diff_side sx{x.file, x.size, x.kind, nullptr};
    const mird_inspect::diff_side sy{y.file, y.size, y.kind, nullptr};
    return mird_inspect::compare_streams(sx, sy, d, keep_meeting, &meetings);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t rest = size - 2;
    const std::size_t first = std::min<std::size_t>(data[0] | std::size_t{data[1]} << 8, rest);
    static side a;
    static side b;
    reset(a.p);
    reset(b.p);
    const bool found_a = read_side(first_area, data + 2, first, a);
    const bool found_b = read_side(second_area, data + 2 + first, rest - first, b);
    using mird_inspect::diff_status;
    if (found_a) {
        diff_result self{};
        meeting_list none;
        FUZZ_CHECK(compare(a, a, self, none) == diff_status::compared);
        check_comparison(a.p, a.p, self, none);
        FUZZ_CHECK(!self.parses_part && self.agreeing_tokens == a.p.tokens.size());
    }
    diff_result ab{};
    meeting_list mab;
    const diff_status status = compare(a, b, ab, mab);
    FUZZ_CHECK(status == (!found_a   ? diff_status::no_stream_a
                          : !found_b ? diff_status::no_stream_b
                                     : diff_status::compared));
    if (!found_a || !found_b) {
        return 0;
    }
    diff_result ba{};
    meeting_list mba;
    FUZZ_CHECK(compare(b, a, ba, mba) == diff_status::compared);
    check_comparison(a.p, b.p, ab, mab);
    check_comparison(b.p, a.p, ba, mba);
    check_mirror(ab, ba, mab, mba);
    return 0;
}
