// mird_resume: decoding that begins at any bit of the input, at a block
// header (RFC 1951 §3.2.3) or inside a block whose code the caller gives,
// after a history that matches may reach into. Checks the start record, then
// decodes as the other entries do.
#include "stream.h"

using namespace mird_decoder;

namespace {

static_assert(MIRD_MAX_HISTORY == MAX_DISTANCE,
              "history beyond the largest distance is never read");
static_assert(sizeof(mird_start{}.litlen_lengths) == MAX_LITLEN_CODES);
static_assert(sizeof(mird_start{}.dist_lengths) == MAX_DIST_CODES);

// The largest LEN of a stored block.
constexpr unsigned MAX_STORED_LEN = 0xFFFF;

// Checks a dynamic block's code as the start gives it, and builds it into
// `code`. Returns 0 or MIRD_BAD_START.
int build_start_code(const mird_start& start, dynamic_code& code) {
    if (start.hlit > static_cast<unsigned>(MAX_LITLEN_CODES - HLIT_BASE)) {
        return MIRD_BAD_START;
    }
    if (start.hdist > static_cast<unsigned>(MAX_DIST_CODES - HDIST_BASE)) {
        return MIRD_BAD_START;
    }
    const int num_litlen = static_cast<int>(start.hlit) + HLIT_BASE;
    const int num_dist = static_cast<int>(start.hdist) + HDIST_BASE;
    // In one array, literal/length lengths first, as a block header sends them.
    std::int16_t code_lengths[MAX_CODE_LENGTHS];
    static_assert(MAX_CODE_LENGTHS >= MAX_LITLEN_CODES + MAX_DIST_CODES);
    for (int symbol = 0; symbol < num_litlen; ++symbol) {
        code_lengths[symbol] = start.litlen_lengths[symbol];
    }
    for (int symbol = 0; symbol < num_dist; ++symbol) {
        code_lengths[num_litlen + symbol] = start.dist_lengths[symbol];
    }
    for (int i = 0; i < num_litlen + num_dist; ++i) {
        if (code_lengths[i] > MAX_CODE_BITS) {
            return MIRD_BAD_START;
        }
    }
    if (build_dynamic_code(code, code_lengths, num_litlen, num_dist) != MIRD_OK) {
        return MIRD_BAD_START;
    }
    return MIRD_OK;
}

// Checks the start record against an input of `src_len` bytes, and for a
// start inside a block fills `resumed` (and `code`, for a dynamic block).
// Returns 0 or MIRD_BAD_START.
int check_start(const mird_start& start, std::uint64_t src_len, resumed_block& resumed,
                dynamic_code& code) {
    // At most the bit just past the input, written so that nothing wraps.
    if (start.bit / 8 > src_len) {
        return MIRD_BAD_START;
    }
    if (start.bit / 8 == src_len && start.bit % 8 != 0) {
        return MIRD_BAD_START;
    }
    if (start.history_size > MIRD_MAX_HISTORY) {
        return MIRD_BAD_START;
    }
    if (start.kind == MIRD_START_HEADER) {
        return MIRD_OK;
    }
    if (start.final != 0 && start.final != 1) {
        return MIRD_BAD_START;
    }
    resumed.final = start.final;
    if (start.kind == MIRD_START_STORED) {
        // A stored block's data begins at a byte boundary.
        if (start.bit % 8 != 0) {
            return MIRD_BAD_START;
        }
        if (start.stored_left > MAX_STORED_LEN) {
            return MIRD_BAD_START;
        }
        resumed.type = MIRD_BLOCK_STORED;
        resumed.stored_left = start.stored_left;
        return MIRD_OK;
    }
    if (start.kind == MIRD_START_FIXED) {
        resumed.type = MIRD_BLOCK_FIXED;
        return MIRD_OK;
    }
    if (start.kind == MIRD_START_DYNAMIC) {
        resumed.type = MIRD_BLOCK_DYNAMIC;
        resumed.code = &code;
        return build_start_code(start, code);
    }
    return MIRD_BAD_START;
}

} // namespace

int mird_decoder::decode_resumed_block(decode_state& state, const resumed_block& block) {
    state.block_type = block.type;
    state.block_final = block.final;
    if (block.type == MIRD_BLOCK_STORED) {
        return copy_stored_data(state, block.stored_left);
    }
    if (block.type == MIRD_BLOCK_FIXED) {
        return decode_fixed_symbols(state);
    }
    assert(block.type == MIRD_BLOCK_DYNAMIC && block.code != nullptr);
    return decode_dynamic_symbols(state, *block.code);
}

int mird_resume(unsigned char* dst, std::uint64_t* dst_len, const unsigned char* src,
                std::uint64_t* src_len, const mird_start* start, const mird_events* events) {
    if (start == nullptr) {
        return MIRD_BAD_START;
    }
    resumed_block resumed{};
    dynamic_code code;
    const int checked = check_start(*start, *src_len, resumed, code);
    if (checked != MIRD_OK) {
        return checked;
    }
    decode_state state = start_state(dst, dst_len, src, src_len);
    state.reader = start_reader_at(src, *src_len, start->bit);
    state.history = start->history;
    state.history_size = start->history_size;
    state.events = events_in_use(events);
    const resumed_block* inside = start->kind == MIRD_START_HEADER ? nullptr : &resumed;
    return finish(state, decode_blocks(state, inside), dst_len, src_len);
}
