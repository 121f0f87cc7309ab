// The comparison of --diff done the plain way, as a model for fuzz_diff to
// check mird-inspect's streaming one against: each parse collected whole
// from the checked decode (its tokens and its bytes), then the two walked
// token by token. Memory grows with the streams, which the fuzzer's small
// inputs allow.
#ifndef MIRD_FUZZ_REFERENCE_DIFF_H
#define MIRD_FUZZ_REFERENCE_DIFF_H

#include "diff_compare.h"

#include <mird_containers.h>
#include <streams/checked_stream.h>

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace reference_diff {

using mird_inspect::parse_token;

// The parse of one stream. Invariants once read: `tokens` in stream order,
// literals + matches + stored blocks == tokens.size(); `bytes` holds what
// the tokens decode to, but for a last token the decoder refused.
struct parse {
    bool found = false; // a stream was decoded
    int result = MIRD_NO_INPUT;
    std::vector<parse_token> tokens;
    std::vector<unsigned char> bytes;
    std::uint64_t literals = 0;
    std::uint64_t matches = 0;
    std::uint64_t match_bytes = 0;
    std::uint64_t bits = 0; // to the last block's end, or to the failure
};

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
        p.tokens.push_back({m.out, m.bit, m.length, static_cast<std::uint16_t>(m.distance), 'M'});
        ++p.matches;
        p.match_bytes += m.length;
    }
};

inline int collect(void* context, const mird_containers::stream_info& info,
                   mird_containers::stream_decode& decode) {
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

// The first decodable stream of the file, parsed whole into `out`.
inline bool read_parse(const unsigned char* file, std::uint64_t size,
                       mird_containers::container_kind kind, parse& out) {
    mird_containers::walk_callbacks callbacks;
    callbacks.context = &out;
    callbacks.decode = collect;
    const mird_containers::walk_summary summary =
        mird_containers::walk_file(file, size, kind, callbacks);
    if (summary.result == mird_containers::walk_result::no_memory) {
        throw std::bad_alloc();
    }
    return out.found;
}

} // namespace reference_diff

#endif
