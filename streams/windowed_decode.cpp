// The windowed inflate of a stream whose decoded size is not known or too
// large for one buffer (windowed_decode.h).
//
// Most calls decode whole blocks with no token events, as an inflate into a
// buffer does: a call stops at a block header once the buffer's room left
// falls below FRESH_ROOM, so that blocks start in room they fit. A block that
// still runs out of room (MIRD_NO_ROOM) is decoded again from its header at
// the buffer's start, and one that fills the whole buffer is decoded with
// token events, which stop the call before a literal or match that would not
// fit and resume inside the block (MIRD_START_FIXED or _DYNAMIC) after the
// buffer is reused. Either way a block costs at most two extra passes over a
// buffer's worth of output.
#include "windowed_decode.h"

#include "overlapped_checksum.h"
#include "streams/event_adapter.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

namespace mird_streams {

namespace {

// Room a block is started in, if the buffer has it: most blocks decode to
// less.
constexpr std::uint64_t FRESH_ROOM = WINDOW_BUFFER / 4;
constexpr std::uint64_t HISTORY = MIRD_MAX_HISTORY;
// The buffer holds a history and a stored block after it whatever happens.
static_assert(FRESH_ROOM > HISTORY + 0xFFFF);

struct window_decode {
    const unsigned char* data;
    std::uint64_t size;
    const decode_wants& wants;
    checked_stream& out;

    // The buffer, and where the next call writes in it.
    unsigned char* buffer;
    std::uint64_t pos = 0;
    // The bytes just before buffer[0] (the caller's history before the
    // first call), `earlier_size` of them, and the history of a call that
    // needs both these and the buffer's first bytes.
    unsigned char* earlier;
    std::uint64_t earlier_size = 0;
    unsigned char* joined;
    // The checksum's thread, started once a first call has stopped: a
    // stream that one call decodes is summed inline at the end, as a
    // small stated size is, without a thread of its own.
    mird_containers::check_kind kind;
    std::unique_ptr<overlapped_checksum> sum;

    // Bytes produced and blocks begun before the current call.
    std::uint64_t total = 0;
    std::uint64_t blocks_before = 0;

    // The current call.
    bool tokens = false;              // token events on: stops inside blocks
    bool from_header = true;          // it started at a block header
    std::uint64_t room = 0;           // its dst_len
    bool seen_block = false;          // a block event came in it
    std::uint64_t block_call_out = 0; // where the current block began in it
    std::uint64_t block_bit_in_call = 0;
    std::size_t blocks_kept = 0;  // out.blocks before the current block
    std::size_t headers_kept = 0; // out.headers before it
    bool failed = false;
    mird_failure failure{};
    // How the call stopped, when it did: where the next begins.
    bool stopped = false;
    bool back_to_blocks = false; // the next call without token events
    mird_start next{};
    std::uint64_t next_blocks_before = 0; // the index of the next call's block 0

    // The current block, with what it produced, literals and matches in
    // the calls before this one when it began in an earlier call.
    block_summary block{};
    mird_start code{}; // its kind and code, for starting inside it
    std::uint64_t carried_out = 0;
    std::uint64_t carried_literals = 0;
    std::uint64_t carried_matches = 0;
    std::uint64_t call_literals = 0;
    std::uint64_t call_matches = 0;

    // Stops at the header of the call's block `index`, at `bit`.
    void stop_at_header(std::uint64_t bit, std::uint64_t index) {
        stopped = true;
        next_blocks_before = blocks_before + index;
        next = mird_start{};
        next.kind = MIRD_START_HEADER;
        next.bit = bit;
    }

    // Stops inside the current block at `bit`, with `call_out` bytes
    // produced in the call.
    void stop_inside(std::uint64_t bit, std::uint64_t call_out) {
        assert(block.type != MIRD_BLOCK_STORED);
        stopped = true;
        next_blocks_before = block.index;
        next = code;
        next.bit = bit;
        carried_out += call_out - block_call_out;
        carried_literals += call_literals;
        carried_matches += call_matches;
    }

    int on_block(const mird_block& b) {
        if (tokens && (seen_block || !from_header)) {
            // The long block has ended: whole blocks again.
            back_to_blocks = true;
            stop_at_header(b.bit, b.index);
            return 1;
        }
        if (seen_block && !tokens &&
            (room - b.out < FRESH_ROOM || (b.type == MIRD_BLOCK_STORED && b.len > room - b.out))) {
            stop_at_header(b.bit, b.index);
            return 1;
        }
        seen_block = true;
        block_call_out = b.out;
        block_bit_in_call = b.bit;
        blocks_kept = out.blocks.size();
        headers_kept = out.headers.size();
        block = block_summary_of(b);
        block.index += blocks_before;
        block.out += total;
        code = mird_start{};
        code.final = b.final;
        if (b.type == MIRD_BLOCK_DYNAMIC) {
            code.kind = MIRD_START_DYNAMIC;
            code.hlit = b.hlit;
            code.hdist = b.hdist;
            std::memcpy(code.litlen_lengths, b.litlen_lengths, sizeof code.litlen_lengths);
            std::memcpy(code.dist_lengths, b.dist_lengths, sizeof code.dist_lengths);
        } else {
            // Only fixed-code blocks are ever started inside.
            code.kind = MIRD_START_FIXED;
        }
        carried_out = 0;
        carried_literals = 0;
        carried_matches = 0;
        call_literals = 0;
        call_matches = 0;
        if (wants.blocks) {
            out.blocks.push_back(block);
        }
        if (wants.headers && b.type == MIRD_BLOCK_DYNAMIC) {
            header_lengths lengths = header_lengths_of(b);
            lengths.block = block.index;
            out.headers.push_back(std::move(lengths));
        }
        return 0;
    }

    int on_literal(const mird_literal& l) {
        ++call_literals;
        if (l.out + 1 == room) {
            stop_inside(l.bit + l.bits, l.out + 1);
            return 1;
        }
        return 0;
    }

    int on_match(const mird_match& m) {
        // Not to the last byte of room: a literal after it would find none
        // before its event could stop the call.
        if (m.length >= room - m.out) {
            stop_inside(m.bit, m.out);
            return 1;
        }
        ++call_matches;
        return 0;
    }

    int on_block_end(const mird_block_end& e) {
        block.ended = true;
        block.end_bit = e.bit;
        block.out_bytes = carried_out + e.out_bytes;
        block.literals = carried_literals + e.literals;
        block.matches = carried_matches + e.matches;
        block.end_bits = static_cast<std::uint8_t>(e.end_bits);
        if (wants.blocks) {
            out.blocks.back() = block;
        }
        if (sum) {
            sum->ready_up_to(pos + (block.out + block.out_bytes - total));
        }
        return 0;
    }

    void on_failure(const mird_failure& f) {
        failed = true;
        failure = f;
    }

    // The history of a call that writes at `pos`: the 32 KiB before it.
    void history_at(mird_start& start) {
        if (pos >= HISTORY) {
            start.history = buffer + pos - HISTORY;
            start.history_size = HISTORY;
            return;
        }
        if (pos == 0) {
            start.history = earlier;
            start.history_size = earlier_size;
            return;
        }
        const std::uint64_t size_now = std::min(HISTORY, earlier_size + pos);
        const std::uint64_t from_earlier = size_now - pos;
        std::memcpy(joined, earlier + (earlier_size - from_earlier),
                    static_cast<std::size_t>(from_earlier));
        std::memcpy(joined + from_earlier, buffer, static_cast<std::size_t>(pos));
        start.history = joined;
        start.history_size = size_now;
    }

    // Starts over at the buffer's first byte, the bytes before kept as the
    // next history, once the thread has summed every byte made ready.
    void reuse_buffer() {
        mird_start start{};
        history_at(start);
        std::memmove(earlier, start.history, static_cast<std::size_t>(start.history_size));
        earlier_size = start.history_size;
        sum->restart_at(buffer);
        pos = 0;
    }

    // The bytes up to `pos` are final: the thread, started if need be,
    // takes them.
    void commit() {
        if (!sum) {
            sum = std::make_unique<overlapped_checksum>(buffer, kind);
        }
        sum->ready_up_to(pos);
    }
};

// The buffers, kept from stream to stream on each thread: a file of many
// small streams would otherwise map and unmap 4 MiB for each.
struct window_memory {
    std::unique_ptr<unsigned char[]> buffer{new unsigned char[WINDOW_BUFFER]};
    std::unique_ptr<unsigned char[]> earlier{new unsigned char[HISTORY]};
    std::unique_ptr<unsigned char[]> joined{new unsigned char[HISTORY]};
};

} // namespace

void decode_windowed(const unsigned char* data, std::uint64_t size,
                     const stream_expectations& expect, const decode_wants& wants,
                     checked_stream& out) {
    assert(!wants.bytes && !wants.stats);
    thread_local window_memory memory;
    window_decode run{data,
                      size,
                      wants,
                      out,
                      memory.buffer.get(),
                      0,
                      memory.earlier.get(),
                      0,
                      memory.joined.get(),
                      expect.checksum,
                      nullptr};
    run.earlier_size = expect.history_size;
    // A history only its size is known of is zeros, as an inflate writes it.
    if (expect.history != nullptr) {
        std::memcpy(run.earlier, expect.history, static_cast<std::size_t>(expect.history_size));
    } else {
        std::memset(run.earlier, 0, static_cast<std::size_t>(expect.history_size));
    }

    mird_start start{};
    start.kind = MIRD_START_HEADER;
    mird_events events = events_for(run);
    for (;;) {
        run.history_at(start);
        run.room = WINDOW_BUFFER - run.pos;
        run.from_header = start.kind == MIRD_START_HEADER;
        run.seen_block = false;
        run.block_call_out = 0;
        run.call_literals = 0;
        run.call_matches = 0;
        run.stopped = false;
        run.back_to_blocks = false;
        run.failed = false;
        mird_events call_events = events;
        if (!run.tokens) {
            call_events.literal = nullptr;
            call_events.match = nullptr;
        }
        std::uint64_t produced = run.room;
        std::uint64_t consumed = size;
        const int result =
            mird_resume(run.buffer + run.pos, &produced, data, &consumed, &start, &call_events);
        assert(result != MIRD_BAD_START);
        if (result == MIRD_STOPPED) {
            assert(run.stopped);
            run.total += produced;
            run.pos += produced;
            run.blocks_before = run.next_blocks_before;
            run.commit();
            if (run.back_to_blocks) {
                run.tokens = false;
            }
            start = run.next;
            if (WINDOW_BUFFER - run.pos < FRESH_ROOM) {
                run.reuse_buffer();
            }
            continue;
        }
        if (result == MIRD_NO_ROOM) {
            // Only whole blocks run out of room; the one that did starts
            // again from its header.
            assert(!run.tokens && run.seen_block);
            out.blocks.resize(run.blocks_kept);
            out.headers.resize(run.headers_kept);
            run.total += run.block_call_out;
            run.pos += run.block_call_out;
            run.blocks_before = run.block.index;
            run.commit();
            start = mird_start{};
            start.kind = MIRD_START_HEADER;
            start.bit = run.block_bit_in_call;
            if (run.pos == 0) {
                // It had the whole buffer.
                run.tokens = true;
            } else {
                run.reuse_buffer();
            }
            continue;
        }
        out.result = result;
        if (run.failed) {
            out.failed = true;
            out.failure = run.failure;
            if (!run.from_header && run.failure.block == 0) {
                // In the block this call began inside.
                out.failure.block_bit = run.block.bit;
            }
            out.failure.block += run.blocks_before;
            out.failure.out += run.total;
        }
        if (result == MIRD_NO_INPUT) {
            out.produced = out.failure.out;
            out.consumed = size;
        } else {
            out.produced = run.total + produced;
            out.consumed = consumed;
        }
        if (result == MIRD_OK) {
            if (run.sum) {
                run.sum->ready_up_to(run.pos + produced);
                out.checksum = run.sum->finish();
            } else {
                assert(run.pos == 0);
                out.checksum = mird_containers::checksum_update(
                    run.kind, mird_containers::checksum_initial(run.kind), run.buffer, produced);
            }
            out.checksum_known = true;
        }
        return;
    }
}

} // namespace mird_streams
