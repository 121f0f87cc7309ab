// A stream decoded whole in measuring mode, its bytes counted and, for its
// checksum, rebuilt from the literal, match and stored-block events
// (stream_check.h).
#include "stream_check.h"

#include "containers/event_checksum.h"
#include "mird.h"

#include <cassert>
#include <memory>

using namespace mird_containers;

namespace {

// What the event functions share.
struct check_run {
    const unsigned char* data;
    std::uint64_t produced;    // bytes the events have reported
    event_checksum* window;    // null when no checksum is wanted
    std::uint64_t stored_byte; // the stored block being decoded: its data's offset
    unsigned stored_len;       // and LEN
};

check_run& run_of(void* context) {
    return *static_cast<check_run*>(context);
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
        event_checksum_literal(*run.window, static_cast<unsigned char>(literal->value));
    }
    ++run.produced;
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
        event_checksum_match(*run.window, match->length, match->distance);
    }
    run.produced += match->length;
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
    if (run.window != nullptr) {
        event_checksum_stored(*run.window, run.data + run.stored_byte, run.stored_len);
    }
    run.produced += run.stored_len;
    return 0;
}

} // namespace

stream_decode check_stream(const unsigned char* data, std::uint64_t size, check_kind check) {
    // 64 KiB: on the heap, not the stack (a worker's stack is small).
    std::unique_ptr<event_checksum> window;
    if (check != check_kind::none) {
        window = std::make_unique<event_checksum>();
        event_checksum_start(*window, check);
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
        decode.checksum = event_checksum_finish(*window);
        decode.checksum_known = true;
    }
    return decode;
}

int check_decode(void*, const stream_info& info, stream_decode& decode) {
    decode = check_stream(info.data, info.data_size, info.check);
    return 0;
}
