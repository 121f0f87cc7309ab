// The comparison behind --diff (diff_compare.h): each parse collected from
// the checked decode (RFC 1951 §3.2.5's literals and length/distance pairs,
// and stored blocks, with the bytes they decode to), and two parses walked
// token by token until they part.
#include "diff_compare.h"

#include "streams/checked_stream.h"
#include "streams/event_adapter.h"

#include <cstdio>
#include <new>
#include <string>
#include <utility>

namespace mird_inspect {

using namespace mird_containers;

namespace {

// The tokens of a parse, from the checked decode's sink; its bytes come
// from the decode itself.
struct token_collector {
    parse& p;
    void on_block(const mird_block& b) {
        if (b.type == MIRD_BLOCK_STORED) {
            p.tokens.push_back({b.out, b.bit, b.len, 0, 'S'});
        }
    }
    void on_literal(const mird_literal& l, std::uint64_t) {
        p.tokens.push_back({l.out, l.bit, l.value, 0, 'L'});
        ++p.literals;
    }
    void on_match(const mird_match& m, std::uint64_t) {
        // RFC 1951's distances run to 32768.
        static_assert(32768 <= UINT16_MAX);
        p.tokens.push_back({m.out, m.bit, m.length, static_cast<std::uint16_t>(m.distance), 'M'});
        ++p.matches;
        p.match_bytes += m.length;
    }
};

int decode(void* context, const stream_info& info, stream_decode& decode) {
    parse& p = *static_cast<parse*>(context);
    token_collector collector{p};
    const mird_streams::stream_sink sink = mird_streams::sink_for(collector);
    mird_streams::decode_wants wants;
    wants.bytes = true;
    mird_streams::checked_stream stream =
        mird_streams::decode_checked(info.data, info.data_size, {}, wants, &sink);
    p.result = stream.result;
    p.bytes = std::move(stream.bytes);
    if (stream.failed) {
        p.bits = stream.failure.bit;
    } else if (!stream.blocks.empty()) {
        p.bits = stream.blocks.back().end_bit;
    }
    p.found = true;
    decode = mird_streams::walk_record(stream);
    return 1; // the first stream is the one compared
}

std::string token_words(const parse_token& t) {
    char text[96];
    if (t.kind == 'L') {
        std::snprintf(text, sizeof text, "literal %02x", t.value);
    } else if (t.kind == 'M') {
        std::snprintf(text, sizeof text, "match %u at distance %u", t.value, unsigned{t.distance});
    } else {
        std::snprintf(text, sizeof text, "stored block of %u bytes", t.value);
    }
    return text;
}

parse_totals totals_of(const parse& p) {
    // A stored block is one token, as in the comparison of the parses.
    return {p.tokens.size(), p.literals,     p.matches, p.match_bytes,
            p.bits,          p.bytes.size(), p.result};
}

} // namespace

bool read_parse(const unsigned char* file, std::uint64_t size, container_kind kind, parse& out) {
    walk_callbacks callbacks;
    callbacks.context = &out;
    callbacks.decode = decode;
    const walk_summary summary = walk_file(file, size, kind, callbacks);
    if (summary.result == walk_result::no_memory) {
        throw std::bad_alloc();
    }
    return out.found;
}

diff_result compare_parses(const parse& a, const parse& b) {
    diff_result d{};
    d.a = totals_of(a);
    d.b = totals_of(b);
    d.same_bytes = a.result == MIRD_OK && b.result == MIRD_OK && a.bytes == b.bytes;
    if (!d.same_bytes) {
        std::uint64_t at = 0;
        while (at < a.bytes.size() && at < b.bytes.size() && a.bytes[at] == b.bytes[at]) {
            ++at;
        }
        d.first_byte_apart = at;
    }
    std::size_t i = 0;
    while (i < a.tokens.size() && i < b.tokens.size()) {
        const parse_token& x = a.tokens[i];
        const parse_token& y = b.tokens[i];
        if (x.kind != y.kind || x.out != y.out || x.value != y.value || x.distance != y.distance) {
            break;
        }
        ++i;
    }
    d.parses_part = i < a.tokens.size() || i < b.tokens.size();
    if (d.parses_part) {
        const bool in_a = i < a.tokens.size();
        const bool in_b = i < b.tokens.size();
        d.part_out = in_a ? a.tokens[i].out : b.tokens[i].out;
        if (in_a && in_b && b.tokens[i].out < d.part_out) {
            d.part_out = b.tokens[i].out;
        }
        d.part_bit_a = in_a ? a.tokens[i].bit : a.bits;
        d.part_bit_b = in_b ? b.tokens[i].bit : b.bits;
        d.token_a = in_a ? token_words(a.tokens[i]) : "";
        d.token_b = in_b ? token_words(b.tokens[i]) : "";
    }
    return d;
}

} // namespace mird_inspect
