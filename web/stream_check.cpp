// A stream decoded whole in measuring mode, its bytes counted and, for its
// checksum, rebuilt from the literal, match and stored-block events in a
// window of the last 64 KiB (stream_check.h).
#include "stream_check.h"

#include "containers/checksum.h"
#include "mird.h"

#include <cassert>
#include <memory>

using namespace mird_containers;

namespace {

// The decoded bytes in a ring of 64 KiB, which go into the checksum 32 KiB
// at a time. A token adds at most 258 bytes, so after a token there are
// fewer than 32 KiB + 258 bytes not yet summed, never more than the ring
// holds; and the ring still holds the 32768 bytes a match may reach back to.
//
//   after 100000 bytes of tokens: 98304 summed (three pieces of 32768),
//   and ring[i % 65536] is byte i for every i from 100000 - 65536 = 34464 up
//
// A stored block is summed from the input, and only its last 32 KiB go in
// the ring.
struct byte_window {
    static constexpr std::uint64_t SIZE = std::uint64_t{1} << 16;
    static constexpr std::uint64_t MASK = SIZE - 1;
    static constexpr std::uint64_t PIECE = SIZE / 2;
    static_assert(PIECE >= 32768, "a match reaches back 32768 bytes at most");
    static_assert(PIECE + 258 <= SIZE, "a token never overwrites a byte not yet summed");

    check_kind kind;
    std::uint32_t sum;
    std::uint64_t summed; // bytes [0, summed) are in `sum`
    unsigned char ring[SIZE];
};

// Sums the bytes [window.summed, upto), all still in the ring.
void sum_to(byte_window& window, std::uint64_t upto) {
    while (window.summed < upto) {
        const std::uint64_t at = window.summed & byte_window::MASK;
        std::uint64_t n = upto - window.summed;
        if (n > byte_window::SIZE - at) {
            n = byte_window::SIZE - at; // to the end of the ring, then from its start
        }
        window.sum = checksum_update(window.kind, window.sum, window.ring + at, n);
        window.summed += n;
    }
}

// What the event functions share.
struct check_run {
    const unsigned char* data;
    std::uint64_t produced;    // bytes the events have reported
    byte_window* window;       // null when no checksum is wanted
    std::uint64_t stored_byte; // the stored block being decoded: its data's offset
    unsigned stored_len;       // and LEN
};

check_run& run_of(void* context) {
    return *static_cast<check_run*>(context);
}

// After each token: a piece summed once one is waiting.
void keep_up(check_run& run) {
    byte_window& window = *run.window;
    if (run.produced - window.summed >= byte_window::PIECE) {
        sum_to(window, window.summed + byte_window::PIECE);
    }
}

int on_block(void* context, const mird_block* block) {
    check_run& run = run_of(context);
    if (block->type == MIRD_BLOCK_STORED) {
        run.stored_byte = block->data_byte;
        run.stored_len = block->len;
    }
    return 0;
}

int on_literal(void* context, const mird_literal* literal) {
    check_run& run = run_of(context);
    if (run.window != nullptr) {
        run.window->ring[run.produced & byte_window::MASK] =
            static_cast<unsigned char>(literal->value);
    }
    ++run.produced;
    if (run.window != nullptr) {
        keep_up(run);
    }
    return 0;
}

int on_match(void* context, const mird_match* match) {
    check_run& run = run_of(context);
    // Reported before it is checked: one that reaches back before the
    // first byte produces nothing, and decoding fails right after it.
    if (match->distance > match->out) {
        return 0;
    }
    assert(match->out == run.produced);
    if (run.window != nullptr) {
        unsigned char* const ring = run.window->ring;
        // Byte by byte: a match may copy bytes it has just made (distance
        // below length).
        for (std::uint64_t i = run.produced; i < run.produced + match->length; ++i) {
            ring[i & byte_window::MASK] = ring[(i - match->distance) & byte_window::MASK];
        }
    }
    run.produced += match->length;
    if (run.window != nullptr) {
        keep_up(run);
    }
    return 0;
}

// A stored block's bytes, once it has ended: summed straight from the
// input, and the last 32 KiB of them put in the ring for the matches after.
int on_block_end(void* context, const mird_block_end* end) {
    check_run& run = run_of(context);
    if (end->literals > 0 || end->matches > 0 || end->out_bytes == 0) {
        return 0; // a block of tokens, or one that produced nothing
    }
    assert(end->out_bytes == run.stored_len);
    const unsigned char* const bytes = run.data + run.stored_byte;
    const std::uint64_t size = run.stored_len;
    if (run.window != nullptr) {
        byte_window& window = *run.window;
        sum_to(window, run.produced);
        window.sum = checksum_update(window.kind, window.sum, bytes, size);
        const std::uint64_t keep = size < byte_window::PIECE ? size : byte_window::PIECE;
        for (std::uint64_t i = size - keep; i < size; ++i) {
            window.ring[(run.produced + i) & byte_window::MASK] = bytes[i];
        }
        window.summed = run.produced + size;
    }
    run.produced += size;
    return 0;
}

} // namespace

stream_decode check_stream(const unsigned char* data, std::uint64_t size, check_kind check) {
    // 64 KiB: on the heap, not the stack (a worker's stack is small).
    std::unique_ptr<byte_window> window;
    if (check != check_kind::none) {
        window = std::make_unique<byte_window>();
        window->kind = check;
        window->sum = checksum_initial(check);
        window->summed = 0;
    }
    check_run run{data, 0, window.get(), 0, 0};
    const mird_events events{&run, on_block, on_literal, on_match, on_block_end, nullptr};
    std::uint64_t produced = 0;
    std::uint64_t consumed = size;
    const int result = mird_with_events(nullptr, &produced, data, &consumed, &events);

    stream_decode decode{};
    decode.result = result;
    if (result == MIRD_NO_INPUT) {
        // The counts are not written back: the events tell how far it got,
        // and it wanted more input than there was.
        decode.produced = run.produced;
        decode.consumed = size;
    } else {
        assert(produced == run.produced);
        decode.produced = produced;
        decode.consumed = consumed;
    }
    if (window && result == MIRD_OK) {
        sum_to(*window, run.produced);
        decode.checksum = window->sum;
        decode.checksum_known = true;
    }
    return decode;
}

int check_decode(void*, const stream_info& info, stream_decode& decode) {
    decode = check_stream(info.data, info.data_size, info.check);
    return 0;
}
