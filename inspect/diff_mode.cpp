// --diff A B: the parses of the first decodable stream of two files side by side, as
// when two encoders compressed the same data: whether the decoded bytes
// agree, the first token where the parses part (its decoded offset, and its
// bit offset in each), and the totals of each (modes.h).
#include "modes.h"

#include "escaped_text.h"
#include "input.h"
#include "inspect_file.h"

#include <cstdint>
#include <cstdio>
#include <new>

using namespace mird_containers;

namespace {

// One token of a parse: a literal, a match, or a stored block's bytes. A
// parse holds one for every token of its stream, so the fields are packed
// (the man page gives the size): the kind last, where the padding is.
struct parse_token {
    std::uint64_t out;
    std::uint64_t bit;
    unsigned value;         // literal byte, match length, or stored length (LEN)
    std::uint16_t distance; // matches: 1 to 32768; 0 otherwise
    char kind;              // 'L', 'M' or 'S'
};
static_assert(sizeof(parse_token) == 24, "mird-inspect(1) says 24 bytes per token");

struct parse {
    bool found = false; // a stream was decoded
    int result = MIRD_NO_INPUT;
    std::vector<parse_token> tokens;
    std::vector<unsigned char> bytes; // decoded, rebuilt from the tokens
    std::uint64_t literals = 0;
    std::uint64_t matches = 0;
    std::uint64_t match_bytes = 0;
    // Up to the end of the last block decoded, or for a stream that fails,
    // up to where the decoder found the fault: where its parse stops.
    std::uint64_t bits = 0;
    const unsigned char* data = nullptr;
    // The byte offset in `data` of the last stored block's first data byte,
    // as its block event gave it.
    std::uint64_t stored_data_byte = 0;
};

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

bool read_parse(const std::string& name, const unsigned char* file, std::uint64_t size,
                format_choice format, parse& out) {
    walk_callbacks callbacks;
    callbacks.context = &out;
    callbacks.decode = decode;
    const walk_summary summary =
        walk_file(file, size, container_for(file, size, format), callbacks);
    if (summary.result == walk_result::no_memory) {
        throw std::bad_alloc();
    }
    if (!out.found) {
        std::fprintf(stderr, "mird-inspect: %s: no stream to compare\n",
                     mird_text::escaped_text(name).c_str());
        return false;
    }
    return true;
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

int run_diff(const options& opts, const reporter& report) {
    parse parses[2];
    for (std::size_t i = 0; i < 2; ++i) {
        // The file is needed only while it is parsed: the parse keeps what
        // the comparison uses.
        mird_inspect::loaded_input file;
        std::string error;
        const mird_inspect::load_status loaded =
            mird_inspect::load_input(opts.files[i], opts.max_input, file, error);
        if (loaded != mird_inspect::load_status::ok) {
            return mird_inspect::report_load_failure(opts.files[i], loaded, error, opts.max_input);
        }
        const bool found = read_parse(opts.files[i], file.data, file.size, opts.format, parses[i]);
        if (mird_inspect::input_shrank(file)) {
            return mird_inspect::report_shrank(opts.files[i]);
        }
        if (!found) {
            return 1;
        }
    }
    const parse& a = parses[0];
    const parse& b = parses[1];
    diff_result d{};
    d.file_a = &opts.files[0];
    d.file_b = &opts.files[1];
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
    report.diff(d);
    return d.same_bytes ? 0 : 1;
}
