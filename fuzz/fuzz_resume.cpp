// libFuzzer targets for mird_resume: four control bytes, then a raw DEFLATE
// stream. fuzz_resume resumes the stream at a bit and in a state the control
// bytes choose, with a history of a length they choose, given or unknown;
// fuzz_resume_blocks (this source with MIRD_FUZZ_RESUME_BLOCKS) decodes it
// whole and resumes it at one of the blocks the whole decode found. Apart,
// each runs at twice the rate the two made together.
//
// Control bytes: [0] the start's kind (0-3, 4 and up an unknown kind), its
// BFINAL (bit 3), given or unknown history (bit 4), and HLIT and HDIST
// taken from the stream's first byte (bit 5); [1] and [2] the start bit as a
// share of the stream's bits (a few past its end), and the history length,
// (up to a little over 32 KiB); [3] which block to resume at.
//
// Invariants, each a crash when broken:
// - a start is refused (MIRD_BAD_START, counts untouched, no event) exactly
//   when its bit is past the input, its history over 32 KiB, its kind or
//   BFINAL unknown, a stored start off a byte boundary or over 65535 bytes,
//   or a dynamic start's counts or code lengths out of range or its codes
//   ones no header may send;
// - every other call returns a known code with counts as for mird_with_events,
//   and measuring mode, inflating mode, given and unknown history all agree
//   on the result and counts;
// - resumed at a block start of the whole decode with the bytes before it as
//   history, the decode reports the whole decode's events from that block
//   on, and writes the whole decode's bytes from there.
#include "event_log.h"
#include "fuzz_support.h"

#include <algorithm>
#include <vector>

namespace {

guarded_buffer input_area;

// Event lines with output offsets and block indexes shifted to the whole
// stream's, so that a resumed decode's lines read as the whole decode's.
struct shifted {
    event_log::recorder lines;
    std::uint64_t out_base = 0;
    std::uint64_t index_base = 0;
    int calls = 0;
    std::vector<mird_block> blocks;       // every block reported, as reported
    std::vector<std::size_t> block_lines; // where each block's line begins in the text
    // Every match as reported: its output offset and distance.
    std::vector<std::pair<std::uint64_t, unsigned>> matches;

    static shifted& of(void* context) { return *static_cast<shifted*>(context); }

    static int on_block(void* context, const mird_block* b) {
        shifted& s = of(context);
        ++s.calls;
        s.blocks.push_back(*b);
        s.block_lines.push_back(s.lines.text.size());
        mird_block moved = *b;
        moved.index += s.index_base;
        moved.out += s.out_base;
        return event_log::recorder::on_block(&s.lines, &moved);
    }
    static int on_literal(void* context, const mird_literal* l) {
        shifted& s = of(context);
        ++s.calls;
        mird_literal moved = *l;
        moved.out += s.out_base;
        return event_log::recorder::on_literal(&s.lines, &moved);
    }
    static int on_match(void* context, const mird_match* m) {
        shifted& s = of(context);
        ++s.calls;
        s.matches.emplace_back(m->out, m->distance);
        mird_match moved = *m;
        moved.out += s.out_base;
        return event_log::recorder::on_match(&s.lines, &moved);
    }
    static int on_block_end(void* context, const mird_block_end* e) {
        shifted& s = of(context);
        ++s.calls;
        mird_block_end moved = *e;
        moved.index += s.index_base;
        return event_log::recorder::on_block_end(&s.lines, &moved);
    }
    static void on_failure(void* context, const mird_failure* f) {
        shifted& s = of(context);
        ++s.calls;
        mird_failure moved = *f;
        moved.block += s.index_base;
        moved.out += s.out_base;
        event_log::recorder::on_failure(&s.lines, &moved);
    }

    mird_events events() {
        return {this, on_block, on_literal, on_match, on_block_end, on_failure};
    }
};

// What one call returned and wrote back.
struct outcome {
    int result;
    std::uint64_t produced;
    std::uint64_t consumed;

    bool operator==(const outcome&) const = default;
};

// Calls mird_resume and checks what holds for every call, as checked_mird
// does for `mird`, with MIRD_BAD_START leaving the counts too.
outcome checked_resume(unsigned char* dst, std::uint64_t dst_len, const unsigned char* src,
                       std::uint64_t src_len, const mird_start& start, const mird_events* events) {
    std::uint64_t produced = dst_len;
    std::uint64_t consumed = src_len;
    const int result = mird_resume(dst, &produced, src, &consumed, &start, events);
    FUZZ_CHECK(known_result(result) || result == MIRD_BAD_START || result == MIRD_STOPPED);
    if (result == MIRD_NO_ROOM || result == MIRD_NO_INPUT || result == MIRD_BAD_START) {
        FUZZ_CHECK(produced == dst_len);
        FUZZ_CHECK(consumed == src_len);
    } else {
        FUZZ_CHECK(consumed <= src_len);
        FUZZ_CHECK(consumed >= start.bit / 8);
        FUZZ_CHECK(dst == nullptr || produced <= dst_len);
    }
    return {result, produced, consumed};
}

// Whether `count` code lengths make a code a dynamic header may send:
// complete, or one code, or none; worked out from the Kraft sum, apart from
// the decoder's table builder.
bool sendable_code(const unsigned char* lengths, unsigned count) {
    std::uint64_t sum = 0; // in units of 2^-15
    unsigned codes = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (lengths[i] != 0) {
            sum += std::uint64_t{1} << (15 - lengths[i]);
            ++codes;
        }
    }
    return codes <= 1 || sum == std::uint64_t{1} << 15;
}

// Whether mird_resume must refuse `start` on an input of `size` bytes.
bool refused(const mird_start& start, std::uint64_t size) {
    if (start.bit > size * 8 || start.history_size > MIRD_MAX_HISTORY) {
        return true;
    }
    if (start.kind == MIRD_START_HEADER) {
        return false;
    }
    if (start.kind < 0 || start.kind > MIRD_START_DYNAMIC || start.final < 0 || start.final > 1) {
        return true;
    }
    if (start.kind == MIRD_START_STORED) {
        return start.bit % 8 != 0 || start.stored_left > 65535;
    }
    if (start.kind == MIRD_START_DYNAMIC) {
        if (start.hlit > 29 || start.hdist > 29) {
            return true;
        }
        const unsigned litlen = start.hlit + 257;
        const unsigned dist = start.hdist + 1;
        for (unsigned i = 0; i < litlen; ++i) {
            if (start.litlen_lengths[i] > 15) {
                return true;
            }
        }
        for (unsigned i = 0; i < dist; ++i) {
            if (start.dist_lengths[i] > 15) {
                return true;
            }
        }
        return !sendable_code(start.litlen_lengths, litlen) ||
               !sendable_code(start.dist_lengths, dist);
    }
    return false;
}

// A start at a bit and in a state the control bytes choose, its code
// lengths and history bytes taken from the stream.
mird_start chosen_start(const std::uint8_t* control, const unsigned char* src, std::size_t size,
                        const std::vector<unsigned char>& history) {
    mird_start start{};
    const unsigned choice = control[0];
    start.kind = static_cast<int>(choice & 7);
    start.final = static_cast<int>(choice >> 3 & 1);
    const std::uint64_t bits = size * 8;
    // The share control[1] / 240 of the stream's bits, or a little past them.
    start.bit = control[1] <= 240 ? bits * control[1] / 240 : bits + (control[1] - 240u);
    // Steps of 129 bytes, then the largest history and one byte more.
    start.history_size = control[2] < 254 ? control[2] * 129u : 32768u + (control[2] - 254u);
    start.history = (choice & 0x10) != 0 ? history.data() : nullptr;
    if (start.kind == MIRD_START_STORED) {
        start.bit &= ~std::uint64_t{7};
        // Steps of 258 bytes, then the largest LEN and one more.
        start.stored_left = control[3] < 254 ? control[3] * 258u : 65535u + (control[3] - 254u);
    }
    if (start.kind == MIRD_START_DYNAMIC && size > 0) {
        // The lengths from the stream's bytes, two to a byte: mostly useless
        // codes, but complete ones come up in a few steps of mutation.
        start.hlit = (choice & 0x20) != 0 ? src[0] & 31u : 29;
        start.hdist = (choice & 0x20) != 0 ? src[0] >> 3 & 31u : 29;
        for (std::size_t i = 0; i < 286 + 30; ++i) {
            const unsigned char b = src[(i / 2) % size];
            const unsigned char length = static_cast<unsigned char>(i % 2 == 0 ? b & 15 : b >> 4);
            if (i < 286) {
                start.litlen_lengths[i] = length;
            } else {
                start.dist_lengths[i - 286] = length;
            }
        }
    }
    return start;
}

// The decode at the control bytes' start, in every mode: they must agree.
[[maybe_unused]] void check_chosen_start(const std::uint8_t* control, const unsigned char* src,
                                         std::size_t size) {
    // Made once, not for every input.
    static const std::vector<unsigned char> history = [] {
        std::vector<unsigned char> bytes(MIRD_MAX_HISTORY + 1000);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<unsigned char>(i * 131 + 7);
        }
        return bytes;
    }();
    mird_start start = chosen_start(control, src, size, history);
    shifted seen;
    const mird_events events = seen.events();
    const outcome measured = checked_resume(nullptr, 0, src, size, start, &events);
    FUZZ_CHECK((measured.result == MIRD_BAD_START) == refused(start, size));
    if (measured.result == MIRD_BAD_START) {
        FUZZ_CHECK(seen.calls == 0);
        return;
    }
    // The other kind of history, measuring: the same.
    mird_start other = start;
    other.history = start.history == nullptr ? history.data() : nullptr;
    FUZZ_CHECK(checked_resume(nullptr, 0, src, size, other, nullptr) == measured);
    if (measured.result > 0 || measured.produced > (std::uint64_t{1} << 24)) {
        return;
    }
    // Inflating into exactly the room needed, with both kinds: the same.
    std::vector<unsigned char> out(measured.produced);
    FUZZ_CHECK(checked_resume(out.data(), out.size(), src, size, start, nullptr) == measured);
    FUZZ_CHECK(checked_resume(out.data(), out.size(), src, size, other, nullptr) == measured);
}

// The whole decode, then a resume at one of its blocks (control[3] picks)
// with the bytes before it as history.
[[maybe_unused]] void check_block_start(const std::uint8_t* control, const unsigned char* src,
                                        std::size_t size) {
    shifted whole;
    const mird_events whole_events = whole.events();
    std::uint64_t produced = 0;
    std::uint64_t consumed = size;
    const int result = mird_with_events(nullptr, &produced, src, &consumed, &whole_events);
    if (result > 0 || whole.blocks.empty() || produced > (std::uint64_t{1} << 24)) {
        return;
    }
    std::vector<unsigned char> bytes(produced);
    std::uint64_t inflated = bytes.size();
    std::uint64_t inflate_consumed = size;
    FUZZ_CHECK(mird_with_events(bytes.data(), &inflated, src, &inflate_consumed, nullptr) ==
               result);

    const std::size_t index = control[3] % whole.blocks.size();
    const mird_block& block = whole.blocks[index];
    mird_start start{};
    start.bit = block.bit;
    start.kind = MIRD_START_HEADER;
    start.history_size = std::min<std::uint64_t>(block.out, MIRD_MAX_HISTORY);
    start.history = bytes.data() + block.out - start.history_size;

    shifted resumed;
    resumed.out_base = block.out;
    resumed.index_base = index;
    const mird_events events = resumed.events();
    const outcome measured = checked_resume(nullptr, 0, src, size, start, &events);
    FUZZ_CHECK(measured == (outcome{result, produced - block.out, consumed}));
    FUZZ_CHECK(resumed.lines.text == whole.lines.text.substr(whole.block_lines[index]));

    std::vector<unsigned char> rest(produced - block.out);
    FUZZ_CHECK(checked_resume(rest.data(), rest.size(), src, size, start, nullptr) == measured);
    FUZZ_CHECK(std::equal(rest.begin(), rest.end(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(block.out)));
    // An unknown history of the same length: the same events.
    start.history = nullptr;
    shifted unknown;
    unknown.out_base = block.out;
    unknown.index_base = index;
    const mird_events unknown_events = unknown.events();
    FUZZ_CHECK(checked_resume(nullptr, 0, src, size, start, &unknown_events) == measured);
    FUZZ_CHECK(unknown.lines.text == resumed.lines.text);

    // The deepest any match from the block on reaches before it: a history
    // that long will do, one byte less fails. A match that reached too far
    // in the whole decode ended it, and is the last one reported.
    std::uint64_t need = 0;
    if (result == MIRD_DISTANCE_TOO_FAR) {
        whole.matches.pop_back();
    }
    for (const auto& [out, distance] : whole.matches) {
        if (out >= block.out && distance > out - block.out) {
            need = std::max<std::uint64_t>(need, distance - (out - block.out));
        }
    }
    start.history_size = need;
    FUZZ_CHECK(checked_resume(nullptr, 0, src, size, start, nullptr) == measured);
    if (need > 0) {
        start.history_size = need - 1;
        FUZZ_CHECK(checked_resume(nullptr, 0, src, size, start, nullptr).result ==
                   MIRD_DISTANCE_TOO_FAR);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t CONTROL = 4;
    if (size < CONTROL) {
        return 0;
    }
    const unsigned char* const src = place_input(input_area, data + CONTROL, size - CONTROL);
#ifdef MIRD_FUZZ_RESUME_BLOCKS
    check_block_start(data, src, size - CONTROL);
#else
    check_chosen_start(data, src, size - CONTROL);
#endif
    return 0;
}
