// One raw DEFLATE stream decoded once with events and checked
// (checked_stream.h).
#include "streams/checked_stream.h"

#include "containers/event_checksum.h"
#include "overlapped_checksum.h"
#include "streams/event_adapter.h"
#include "windowed_decode.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace mird_streams {

namespace {

using mird_containers::check_kind;

// Streams that decode to at most this many bytes are decoded into a buffer
// from the heap and checksummed after the decode, on the same thread: below
// it a thread of its own and a mapping cost more than the overlap saves
// (bench/inspect_throughput.sh measures files of many small streams).
constexpr std::uint64_t INLINE_CHECKSUM_LIMIT = std::uint64_t{1} << 20;

// A literal's histogram bin, and a match's by distance: RFC 1951's
// distances run to 32768.
constexpr std::size_t DISTANCE_BINS = 32769;

// The event functions of one decode, and what they fill.
struct decode_run {
    const unsigned char* data;
    const decode_wants& wants;
    const stream_sink* sink;
    checked_stream& out;
    // Where the bytes go besides the decoder's buffer, if anywhere: the
    // ring of the checksum, or out.bytes (rebuilt from the events when the
    // decoder measures).
    mird_containers::event_checksum* ring = nullptr;
    bool rebuild = false;
    // A decode into a buffer whose checksum a thread takes as blocks end.
    overlapped_checksum* overlap = nullptr;
    block_summary block{}; // the block being decoded

    int on_block(const mird_block& b) {
        block = block_summary_of(b);
        if (wants.blocks) {
            out.blocks.push_back(block);
        }
        if (wants.headers && b.type == MIRD_BLOCK_DYNAMIC) {
            out.headers.push_back(header_lengths_of(b));
        }
        if (sink != nullptr && sink->block != nullptr) {
            sink->block(sink->context, b);
        }
        return 0;
    }

    int on_literal(const mird_literal& l) {
        const auto byte = static_cast<unsigned char>(l.value);
        if (ring != nullptr) {
            mird_containers::event_checksum_literal(*ring, byte);
        }
        if (rebuild) {
            out.bytes.push_back(byte);
        }
        if (wants.stats) {
            ++out.stats.literal_bytes[l.value];
            out.stats.literal_bits += l.bits;
        }
        if (sink != nullptr && sink->literal != nullptr) {
            sink->literal(sink->context, l, block.index);
        }
        return 0;
    }

    int on_match(const mird_match& m) {
        // A match that reaches too far is reported before it is refused, and
        // adds nothing.
        if (ring != nullptr) {
            mird_containers::event_checksum_match(*ring, m.length, m.distance);
        }
        if (rebuild && m.distance <= out.bytes.size()) {
            // Byte by byte: the match may copy bytes it has just made.
            for (unsigned i = 0; i < m.length; ++i) {
                out.bytes.push_back(out.bytes[out.bytes.size() - m.distance]);
            }
        }
        if (wants.stats) {
            stream_stats& stats = out.stats;
            ++stats.match_lengths[m.length];
            ++stats.match_distances[m.distance];
            stats.match_bits += m.bits;
            stats.match_bytes += m.length;
        }
        if (sink != nullptr && sink->match != nullptr) {
            sink->match(sink->context, m, block.index);
        }
        return 0;
    }

    int on_block_end(const mird_block_end& e) {
        block.ended = true;
        block.end_bit = e.bit;
        block.out_bytes = e.out_bytes;
        block.literals = e.literals;
        block.matches = e.matches;
        block.end_bits = static_cast<std::uint8_t>(e.end_bits);
        if (wants.blocks) {
            out.blocks.back() = block;
        }
        // A stored block's bytes, taken from the input where the end says.
        if (ring != nullptr && e.data_len > 0) {
            mird_containers::event_checksum_stored(*ring, data + e.data_byte, e.data_len);
        }
        if (rebuild && e.data_len > 0) {
            out.bytes.insert(out.bytes.end(), data + e.data_byte, data + e.data_byte + e.data_len);
        }
        if (overlap != nullptr) {
            overlap->ready_up_to(block.out + e.out_bytes);
        }
        if (sink != nullptr && sink->block_end != nullptr) {
            sink->block_end(sink->context, block);
        }
        return 0;
    }

    void on_failure(const mird_failure& f) {
        out.failed = true;
        out.failure = f;
    }
};

// The events a decode needs: the token events only where something takes
// them.
mird_events events_of(decode_run& run) {
    mird_events events = events_for(run);
    const bool tokens = run.ring != nullptr || run.rebuild || run.wants.stats;
    if (!tokens && (run.sink == nullptr || run.sink->literal == nullptr)) {
        events.literal = nullptr;
    }
    if (!tokens && (run.sink == nullptr || run.sink->match == nullptr)) {
        events.match = nullptr;
    }
    return events;
}

// A record ready for a decode.
checked_stream start_record(const decode_wants& wants) {
    checked_stream out{};
    out.checksum_verdict = mird_containers::check_status::absent;
    if (wants.stats) {
        out.stats.match_distances.assign(DISTANCE_BINS, 0);
    }
    return out;
}

// The counts of a decode: as mird wrote them back, or on 1 and 2, which
// leave them untouched, the bytes produced until it ran short (as the
// failure event gives them) and the whole input.
void set_counts(checked_stream& out, std::uint64_t produced, std::uint64_t consumed,
                std::uint64_t size) {
    if (out.result == MIRD_NO_ROOM || out.result == MIRD_NO_INPUT) {
        assert(out.failed);
        out.produced = out.failure.out;
        out.consumed = size;
        return;
    }
    out.produced = produced;
    out.consumed = consumed;
}

// mird_with_events, or with a history mird_resume from the stream's first
// bit: the same decode, whose matches may also reach into the history.
int decode_with_events(unsigned char* dst, std::uint64_t* produced, const unsigned char* data,
                       std::uint64_t* consumed, const mird_events* events,
                       const stream_expectations& expect) {
    if (expect.history_size == 0) {
        return mird_with_events(dst, produced, data, consumed, events);
    }
    mird_start start{};
    start.kind = MIRD_START_HEADER;
    start.history = expect.history;
    start.history_size = expect.history_size;
    return mird_resume(dst, produced, data, consumed, &start, events);
}

// Decodes into a buffer of expect.stated_size bytes and checksums it there.
// Returns false, with `out` to be thrown away, if the stream does not fit
// (or a mapping cannot be had).
bool decode_into_buffer(const unsigned char* data, std::uint64_t size,
                        const stream_expectations& expect, const decode_wants& wants,
                        checked_stream& out) {
    const std::uint64_t room = expect.stated_size;
    // The caller has checked that it fits in memory's address space.
    assert(room <= std::numeric_limits<std::size_t>::max());
    const auto bytes = static_cast<std::size_t>(room);
    const bool inline_sum = room <= INLINE_CHECKSUM_LIMIT || wants.bytes;
    std::unique_ptr<unsigned char[]> heap;
    std::unique_ptr<mapped_buffer> mapping;
    unsigned char* buffer = nullptr;
    if (wants.bytes) {
        out.bytes.resize(bytes);
        buffer = out.bytes.data();
    } else if (inline_sum) {
        // Not value-initialised: the decoder writes every byte before it
        // reads it.
        heap.reset(new unsigned char[bytes]);
        buffer = heap.get();
    } else {
        mapping = std::make_unique<mapped_buffer>(room);
        buffer = mapping->bytes;
        if (buffer == nullptr) {
            return false;
        }
    }
    decode_run run{data, wants, nullptr, out};
    std::unique_ptr<overlapped_checksum> overlap;
    if (!inline_sum) {
        overlap = std::make_unique<overlapped_checksum>(buffer, expect.checksum);
        run.overlap = overlap.get();
    }
    const mird_events events = events_of(run);
    std::uint64_t produced = room;
    std::uint64_t consumed = size;
    out.result = decode_with_events(buffer, &produced, data, &consumed, &events, expect);
    const std::uint32_t overlapped = overlap ? overlap->finish() : 0;
    if (out.result == MIRD_NO_ROOM) {
        return false;
    }
    set_counts(out, produced, consumed, size);
    if (wants.bytes) {
        out.bytes.resize(static_cast<std::size_t>(out.produced)); // at most `bytes`
    }
    if (out.result == MIRD_OK) {
        out.checksum =
            inline_sum ? mird_containers::checksum_update(
                             expect.checksum, mird_containers::checksum_initial(expect.checksum),
                             buffer, out.produced)
                       : overlapped;
        out.checksum_known = true;
    }
    return true;
}

// Decodes in measuring mode, the bytes rebuilt from the events for the
// checksum (in the ring, or in out.bytes when they are wanted).
void decode_measuring(const unsigned char* data, std::uint64_t size,
                      const stream_expectations& expect, const decode_wants& wants,
                      const stream_sink* sink, checked_stream& out) {
    const bool checksum = expect.checksum != check_kind::none;
    // 64 KiB: on the heap, not the stack (a worker's stack is small).
    std::unique_ptr<mird_containers::event_checksum> ring;
    if (checksum && !wants.bytes) {
        ring = std::make_unique<mird_containers::event_checksum>();
        mird_containers::event_checksum_start(*ring, expect.checksum);
        mird_containers::event_checksum_history(*ring, expect.history, expect.history_size);
    }
    decode_run run{data, wants, sink, out};
    run.ring = ring.get();
    run.rebuild = wants.bytes;
    // The bytes rebuilt start with the history, so that a match reaching
    // into it copies from it (zeros for a history only its length is known
    // of, as an inflate writes); it goes once the decode is done.
    const auto seeded = static_cast<std::size_t>(wants.bytes ? expect.history_size : 0);
    if (seeded > 0) {
        if (expect.history != nullptr) {
            out.bytes.assign(expect.history, expect.history + seeded);
        } else {
            out.bytes.assign(seeded, 0);
        }
    }
    const mird_events events = events_of(run);
    std::uint64_t produced = 0;
    std::uint64_t consumed = size;
    out.result = decode_with_events(nullptr, &produced, data, &consumed, &events, expect);
    out.bytes.erase(out.bytes.begin(), out.bytes.begin() + static_cast<std::ptrdiff_t>(seeded));
    set_counts(out, produced, consumed, size);
    assert(!wants.bytes || out.bytes.size() == out.produced);
    if (checksum && out.result == MIRD_OK) {
        out.checksum =
            ring ? mird_containers::event_checksum_finish(*ring)
                 : mird_containers::checksum_update(
                       expect.checksum, mird_containers::checksum_initial(expect.checksum),
                       out.bytes.data(), out.bytes.size());
        out.checksum_known = true;
    }
}

mird_containers::check_status verdict_of(const checked_stream& out,
                                         const stream_expectations& expect) {
    if (!expect.checksum_stated) {
        return mird_containers::check_status::absent;
    }
    if (!out.checksum_known) {
        return mird_containers::check_status::unchecked;
    }
    return out.checksum == expect.stated_checksum ? mird_containers::check_status::ok
                                                  : mird_containers::check_status::mismatch;
}

} // namespace

checked_stream decode_checked(const unsigned char* data, std::uint64_t size,
                              const stream_expectations& expect, const decode_wants& wants,
                              const stream_sink* sink) {
    // Not with a listing: if the stream did not fit, its listing would have
    // gone out in part already.
    const bool buffer = (expect.checksum != check_kind::none || wants.bytes) &&
                        expect.stated_size > 0 && expect.stated_size <= wants.max_buffer &&
                        expect.stated_size <= std::numeric_limits<std::size_t>::max() &&
                        sink == nullptr;
    if (buffer) {
        checked_stream out = start_record(wants);
        if (decode_into_buffer(data, size, expect, wants, out)) {
            out.checksum_verdict = verdict_of(out, expect);
            return out;
        }
    }
    checked_stream out = start_record(wants);
    // A stream of unknown or large size, or more than it said, whose bytes
    // only its checksum needs: in a buffer reused as it goes, without the
    // token events and the ring's copying.
    if (expect.checksum != check_kind::none && !wants.bytes && !wants.stats && sink == nullptr &&
        wants.max_buffer > 0) {
        decode_windowed(data, size, expect, wants, out);
        out.checksum_verdict = verdict_of(out, expect);
        return out;
    }
    decode_measuring(data, size, expect, wants, sink, out);
    out.checksum_verdict = verdict_of(out, expect);
    return out;
}

block_summary block_summary_of(const mird_block& b) {
    // The narrow fields' limits: RFC 1951's field widths.
    assert(b.header_bits <= UINT32_MAX);
    assert(b.len <= UINT16_MAX);
    assert(b.nlen <= UINT16_MAX);
    assert(b.hlit < 32);
    assert(b.hdist < 32);
    assert(b.hclen < 16);
    block_summary block{};
    block.index = b.index;
    block.bit = b.bit;
    block.header_bits = static_cast<std::uint32_t>(b.header_bits);
    block.out = b.out;
    block.type = static_cast<std::uint8_t>(b.type);
    block.final = b.final != 0;
    block.len = static_cast<std::uint16_t>(b.len);
    block.nlen = static_cast<std::uint16_t>(b.nlen);
    block.data_byte = b.data_byte;
    block.hlit = static_cast<std::uint8_t>(b.hlit);
    block.hdist = static_cast<std::uint8_t>(b.hdist);
    block.hclen = static_cast<std::uint8_t>(b.hclen);
    return block;
}

header_lengths header_lengths_of(const mird_block& b) {
    header_lengths lengths;
    lengths.block = b.index;
    std::memcpy(lengths.codelen.data(), b.codelen_lengths, lengths.codelen.size());
    lengths.litlen.assign(b.litlen_lengths, b.litlen_lengths + b.hlit + 257);
    lengths.dist.assign(b.dist_lengths, b.dist_lengths + b.hdist + 1);
    return lengths;
}

mird_containers::stream_decode walk_record(const checked_stream& stream) {
    mird_containers::stream_decode decode{};
    decode.result = stream.result;
    decode.consumed = stream.consumed;
    decode.produced = stream.produced;
    decode.checksum = stream.checksum;
    decode.checksum_known = stream.checksum_known;
    return decode;
}

double bits_per_byte(const block_summary& block) {
    if (!block.ended || block.out_bytes == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return static_cast<double>(block.end_bit - block.bit) / static_cast<double>(block.out_bytes);
}

const char* block_type_name(int type) {
    switch (type) {
    case MIRD_BLOCK_STORED:
        return "stored";
    case MIRD_BLOCK_FIXED:
        return "fixed";
    case MIRD_BLOCK_DYNAMIC:
        return "dynamic";
    default:
        return "reserved";
    }
}

} // namespace mird_streams
