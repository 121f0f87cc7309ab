// The two passes over a raw DEFLATE stream (RFC 1951) that gather what the
// page shows: measure_stream records the blocks from the block events,
// detail_stream the bytes, their costs and the matches from the token
// events, inflating into a buffer sized by the first pass.
#include "page_analysis.h"

#include "streams/event_adapter.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace mird_web {

namespace {

// ---- The first pass ----

// A match is reported before it is checked. It produces nothing when it
// reaches back before the first byte (MIRD_DISTANCE_TOO_FAR), and decoding
// stops right after it.
bool reaches_too_far(const mird_match& match) {
    return match.distance > match.out;
}

// True when `bytes` more at output offset `out` go past `capacity`. The
// decoder checks the room only when it stores its output; measuring, the
// first pass checks it in its event functions and stops decoding there.
bool past(std::uint64_t out, std::uint64_t bytes, std::uint64_t capacity) {
    assert(out <= capacity);
    return bytes > capacity - out;
}

// Returned by an event function to stop decoding.
constexpr int STOP = 1;

// A count or offset of the detail as an index into its columns. The detail
// holds at most MAX_DETAIL_OUTPUT bytes, which fits in a size_t.
std::size_t at(std::uint64_t offset) {
    assert(offset <= MAX_DETAIL_OUTPUT);
    return static_cast<std::size_t>(offset);
}

// The first pass's event functions.
struct shape_pass {
    stream_shape& shape;
    std::uint64_t size;            // of the input
    const page_progress* progress; // or null
    std::uint64_t next_report;     // the input byte past which a block's end is reported

    int on_block(const mird_block& b);
    int on_literal(const mird_literal& literal);
    int on_match(const mird_match& match);
    int on_block_end(const mird_block_end& end);
    void on_failure(const mird_failure& failure) {
        shape.failed = true;
        shape.failure = failure;
    }
};

int shape_pass::on_block(const mird_block& b) {
    const mird_block* const block = &b;
    if (block->index == shape.max_blocks) {
        shape.too_many_blocks = true;
        return STOP;
    }
    page_block row{};
    row.index = block->index;
    row.bit = block->bit;
    row.header_bits = block->header_bits;
    row.end_bit = block->bit + block->header_bits;
    row.out = block->out;
    row.final = block->final != 0;
    row.type = block->type;
    row.lengths_at = NO_LENGTHS;
    if (block->type == MIRD_BLOCK_STORED) {
        row.stored_len = block->len;
        row.stored_nlen = block->nlen;
        row.data_byte = block->data_byte;
    }
    if (block->type == MIRD_BLOCK_DYNAMIC) {
        row.hlit = block->hlit;
        row.hdist = block->hdist;
        row.hclen = block->hclen;
        row.lengths_at = shape.code_lengths.size();
        static_assert(sizeof block->codelen_lengths == CODELEN_CODES);
        static_assert(sizeof block->litlen_lengths == LITLEN_CODES);
        static_assert(sizeof block->dist_lengths == DISTANCE_CODES);
        shape.code_lengths.insert(shape.code_lengths.end(), block->codelen_lengths,
                                  block->codelen_lengths + CODELEN_CODES);
        shape.code_lengths.insert(shape.code_lengths.end(), block->litlen_lengths,
                                  block->litlen_lengths + LITLEN_CODES);
        shape.code_lengths.insert(shape.code_lengths.end(), block->dist_lengths,
                                  block->dist_lengths + DISTANCE_CODES);
    }
    assert(row.index == shape.blocks.size());
    shape.blocks.push_back(row);
    // A stored block is reported before its LEN is checked against NLEN
    // and against the input left; the decoder fails on either before it
    // would find too little room, and so does this pass.
    if (block->type == MIRD_BLOCK_STORED && block->nlen == (~block->len & 0xFFFFu) &&
        block->len <= size - block->data_byte && past(block->out, block->len, shape.capacity)) {
        shape.too_large = true;
        return STOP;
    }
    return 0;
}

int shape_pass::on_literal(const mird_literal& l) {
    const mird_literal* const literal = &l;
    assert(!shape.blocks.empty());
    page_block& block = shape.blocks.back();
    if (past(literal->out, 1, shape.capacity)) {
        shape.too_large = true;
        block.end_bit = literal->bit;
        return STOP;
    }
    ++block.literals;
    block.out_bytes = literal->out + 1 - block.out;
    return 0;
}

int shape_pass::on_match(const mird_match& m) {
    const mird_match* const match = &m;
    assert(!shape.blocks.empty());
    if (reaches_too_far(*match)) {
        shape.match_failed = true;
        shape.last_match = *match;
        return 0;
    }
    page_block& block = shape.blocks.back();
    if (past(match->out, match->length, shape.capacity)) {
        shape.too_large = true;
        block.end_bit = match->bit;
        return STOP;
    }
    ++block.matches;
    block.out_bytes = match->out + match->length - block.out;
    return 0;
}

int shape_pass::on_block_end(const mird_block_end& e) {
    const mird_block_end* const end = &e;
    assert(!shape.blocks.empty() && shape.blocks.back().index == end->index);
    page_block& block = shape.blocks.back();
    block.ended = true;
    block.end_bit = end->bit;
    block.out_bytes = end->out_bytes;
    block.literals = end->literals;
    block.matches = end->matches;
    if (progress != nullptr && end->bit / 8 >= next_report) {
        progress->report(progress->context, shape, end->bit / 8, size);
        next_report = end->bit / 8 + progress->step;
    }
    return 0;
}

// ---- The second pass ----

// The second pass's event functions.
struct detail_pass {
    stream_detail& detail;
    std::uint64_t produced; // the bytes the first pass found
    std::uint64_t stop_at;  // with too many blocks, the first block it did not keep

    // A stream with too many blocks stops where the first pass stopped: at
    // the header of the first block it did not keep, with every byte before
    // it made.
    int on_block(const mird_block& block) const { return block.index == stop_at ? STOP : 0; }
    int on_literal(const mird_literal& literal) {
        assert(literal.bits >= 1 && literal.bits <= 15);
        detail.cost[at(literal.out)] = static_cast<std::uint8_t>(literal.bits * COST_UNITS_PER_BIT);
        return 0;
    }
    int on_match(const mird_match& match);
};

int detail_pass::on_match(const mird_match& m) {
    const mird_match* const match = &m;
    if (reaches_too_far(*match) || past(match->out, match->length, produced)) {
        return 0;
    }
    // Rounded to the nearest sixteenth of a bit.
    const unsigned units = (match->bits * COST_UNITS_PER_BIT + match->length / 2) / match->length;
    const auto cost = static_cast<std::uint8_t>(std::min(units, MAX_BYTE_COST));
    std::fill_n(detail.cost.begin() + static_cast<std::ptrdiff_t>(at(match->out)), match->length,
                cost);

    static_assert(MAX_DETAIL_OUTPUT - 1 <= UINT32_MAX, "match_out holds every output offset");
    detail.match_out.push_back(static_cast<std::uint32_t>(match->out));
    detail.match_bit.push_back(static_cast<double>(match->bit));
    assert(match->length >= 3 && match->length <= 258);
    detail.match_length.push_back(static_cast<std::uint16_t>(match->length));
    assert(match->distance >= 1 && match->distance <= 32768);
    detail.match_distance.push_back(static_cast<std::uint16_t>(match->distance));
    detail.match_sizes.push_back(pack_match_sizes(*match));
    ++detail.length_counts[match->length];
    ++detail.distance_counts[distance_code(match->distance)];
    return 0;
}

} // namespace

stream_shape measure_stream(const unsigned char* src, std::uint64_t size,
                            const page_limits& limits) {
    stream_shape shape{};
    shape.capacity = limits.output;
    shape.max_blocks = limits.blocks;
    shape_pass pass{shape, size, limits.progress, limits.progress ? limits.progress->step : 0};
    const mird_events events = mird_streams::events_for(pass);
    std::uint64_t produced = limits.output;
    std::uint64_t consumed = size;
    shape.result = mird_with_events(nullptr, &produced, src, &consumed, &events);

    const std::uint64_t seen =
        shape.blocks.empty() ? 0 : shape.blocks.back().out + shape.blocks.back().out_bytes;
    if (shape.result == MIRD_NO_INPUT) {
        // The counts are not written back: the failure tells how far it
        // got, and it wanted more input than there was.
        assert(shape.failed && shape.failure.out == seen);
        shape.produced = shape.failure.out;
        shape.consumed = size;
    } else {
        // Stopped at a token that would have gone past the capacity, the
        // decoder had counted that token already; stopped at a block's
        // header, nothing more.
        assert(produced == seen || shape.too_large);
        shape.produced = seen;
        shape.consumed = consumed;
    }
    if (shape.failed && !shape.blocks.empty() && !shape.blocks.back().ended) {
        shape.blocks.back().end_bit = shape.failure.bit;
    }
    for (const page_block& block : shape.blocks) {
        shape.matches += block.matches;
    }
    return shape;
}

stream_detail detail_stream(const unsigned char* src, std::uint64_t size,
                            const stream_shape& shape) {
    assert(shape.produced <= MAX_DETAIL_OUTPUT);
    stream_detail detail{};
    // Room for the bytes the first pass produced, and no more, even for a
    // stream that failed: the decoder finds every fault before it asks for
    // room (a literal's or a match's code is decoded, a match's distance
    // checked, a stored block's NLEN and input checked first), so the
    // failing token fails the same way again. A stream too large for the
    // capacity runs out of room where the first pass stopped.
    const std::uint64_t room = shape.produced;
    detail.bytes.resize(at(room));
    detail.cost.assign(at(shape.produced), 0);
    const std::size_t matches = at(shape.matches);
    detail.match_out.reserve(matches);
    detail.match_bit.reserve(matches);
    detail.match_length.reserve(matches);
    detail.match_distance.reserve(matches);
    detail.match_sizes.reserve(matches);
    detail.length_counts.assign(LENGTH_BINS, 0);
    detail.distance_counts.assign(DISTANCE_BINS, 0);

    const std::uint64_t stop_at = shape.too_many_blocks ? shape.blocks.size() : ~std::uint64_t{0};
    detail_pass pass{detail, shape.produced, stop_at};
    const mird_events events = mird_streams::events_for(pass);
    // An empty vector's data() may be null, which would make this decode
    // measure, and go on past a stream too large for no room at all.
    unsigned char no_byte = 0;
    unsigned char* const dst = room > 0 ? detail.bytes.data() : &no_byte;
    std::uint64_t produced = room;
    std::uint64_t consumed = size;
    detail.result = mird_with_events(dst, &produced, src, &consumed, &events);
    assert(detail.result == (shape.too_large ? MIRD_NO_ROOM : shape.result));
    assert(detail.match_out.size() == shape.matches);

    // Stored bytes cost what they take: 8 bits each.
    for (const page_block& block : shape.blocks) {
        if (block.type == MIRD_BLOCK_STORED) {
            std::fill_n(detail.cost.begin() + static_cast<std::ptrdiff_t>(at(block.out)),
                        at(block.out_bytes), static_cast<std::uint8_t>(STORED_BYTE_COST));
        }
    }
    return detail;
}

std::uint16_t pack_match_sizes(const mird_match& match) {
    assert(match.length_code_bits <= 15 && match.length_extra_bits <= 15);
    assert(match.distance_code_bits <= 15 && match.distance_extra_bits <= 15);
    return static_cast<std::uint16_t>(match.length_code_bits | match.length_extra_bits << 4 |
                                      match.distance_code_bits << 8 |
                                      match.distance_extra_bits << 12);
}

unsigned distance_code(unsigned distance) {
    // Codes 0-3 are distances 1-4; from there each pair of codes covers a
    // power of two, the first code its lower half:
    //   distance 5-6 -> 4, 7-8 -> 5, 9-12 -> 6, ..., 24577-32768 -> 29
    assert(distance >= 1 && distance <= 32768);
    const unsigned v = distance - 1;
    if (v < 4) {
        return v;
    }
    const auto top = static_cast<unsigned>(std::bit_width(v)) - 1; // 2 to 14
    return 2 * top + ((v >> (top - 1)) & 1);
}

} // namespace mird_web
