// The comparison behind --diff (diff_compare.h): each parse collected from the
// decoder's events (RFC 1951 §3.2.5's literals and length/distance pairs, and
// stored blocks), its bytes rebuilt from them, and two parses walked token by
// token until they part.
#include "diff_compare.h"

#include <cstdio>
#include <new>
#include <string>

namespace mird_inspect {

using namespace mird_containers;

namespace {

parse& parse_of(void* context) {
    return *static_cast<parse*>(context);
}

int on_block(void* context, const mird_block* b) {
    parse& p = parse_of(context);
    if (b->type == MIRD_BLOCK_STORED) {
        p.tokens.push_back({b->out, b->bit, b->len, 0, 'S'});
        p.stored_data_byte = b->data_byte;
    }
    return 0;
}

int on_literal(void* context, const mird_literal* l) {
    parse& p = parse_of(context);
    p.tokens.push_back({l->out, l->bit, l->value, 0, 'L'});
    p.bytes.push_back(static_cast<unsigned char>(l->value));
    ++p.literals;
    return 0;
}

int on_match(void* context, const mird_match* m) {
    parse& p = parse_of(context);
    // RFC 1951's distances run to 32768.
    static_assert(32768 <= UINT16_MAX);
    p.tokens.push_back({m->out, m->bit, m->length, static_cast<std::uint16_t>(m->distance), 'M'});
    if (m->distance <= p.bytes.size()) {
        for (unsigned i = 0; i < m->length; ++i) {
            p.bytes.push_back(p.bytes[p.bytes.size() - m->distance]);
        }
    }
    ++p.matches;
    p.match_bytes += m->length;
    return 0;
}

int on_block_end(void* context, const mird_block_end* e) {
    parse& p = parse_of(context);
    if (!p.tokens.empty() && p.tokens.back().kind == 'S' && e->literals == 0 && e->matches == 0 &&
        e->out_bytes == p.tokens.back().value) {
        const unsigned char* const stored = p.data + p.stored_data_byte;
        p.bytes.insert(p.bytes.end(), stored, stored + p.tokens.back().value);
    }
    p.bits = e->bit;
    return 0;
}

void on_failure(void* context, const mird_failure* f) {
    parse_of(context).bits = f->bit;
}

int decode(void* context, const stream_info& info, stream_decode& decode) {
    parse& p = parse_of(context);
    p.data = info.data;
    mird_events events{};
    events.context = &p;
    events.block = on_block;
    events.literal = on_literal;
    events.match = on_match;
    events.block_end = on_block_end;
    events.failure = on_failure;
    std::uint64_t produced = 0;
    std::uint64_t consumed = info.data_size;
    p.result = mird_with_events(nullptr, &produced, info.data, &consumed, &events);
    p.found = true;
    decode.result = p.result;
    decode.consumed = consumed;
    decode.produced = p.bytes.size();
    decode.checksum_known = false;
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
