// --diff A B: the parses of the first decodable stream of two files side by side, as
// when two encoders compressed the same data: whether the decoded bytes
// agree, the first token where the parses part (its decoded offset, and its
// bit offset in each), and the totals of each (modes.h).
#include "modes.h"

#include "input.h"
#include "inspect_file.h"
#include "streams/checked_stream.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>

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

    // The tokens, from the checked decode's sink.
    void on_block(const mird_block& b) {
        if (b.type == MIRD_BLOCK_STORED) {
            tokens.push_back({b.out, b.bit, b.len, 0, 'S'});
        }
    }
    void on_literal(const mird_literal& l, std::uint64_t) {
        tokens.push_back({l.out, l.bit, l.value, 0, 'L'});
        ++literals;
    }
    void on_match(const mird_match& m, std::uint64_t) {
        // RFC 1951's distances run to 32768.
        static_assert(32768 <= UINT16_MAX);
        tokens.push_back({m.out, m.bit, m.length, static_cast<std::uint16_t>(m.distance), 'M'});
        ++matches;
        match_bytes += m.length;
    }
};

int decode(void* context, const stream_info& info, stream_decode& decode) {
    parse& p = *static_cast<parse*>(context);
    const mird_streams::stream_sink sink = mird_streams::sink_for(p);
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

bool read_parse(const std::string& name, const std::vector<unsigned char>& file,
                format_choice format, parse& out) {
    walk_callbacks callbacks;
    callbacks.context = &out;
    callbacks.decode = decode;
    const walk_summary summary = walk_file(
        file.data(), file.size(), container_for(file.data(), file.size(), format), callbacks);
    if (summary.result == walk_result::no_memory) {
        throw std::bad_alloc();
    }
    if (!out.found) {
        std::fprintf(stderr, "mird-inspect: %s: no stream to compare\n", name.c_str());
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
    std::vector<unsigned char> files[2];
    parse parses[2];
    for (std::size_t i = 0; i < 2; ++i) {
        std::string error;
        if (!load_input(opts.files[i], files[i], error)) {
            std::fprintf(stderr, "mird-inspect: %s: %s\n", opts.files[i].c_str(), error.c_str());
            return 2;
        }
        if (!read_parse(opts.files[i], files[i], opts.format, parses[i])) {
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
