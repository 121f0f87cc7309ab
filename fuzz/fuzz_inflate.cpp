// libFuzzer target: inflate mode with an output capacity taken from the data.
// The first two bytes choose the capacity and the rest is the raw DEFLATE
// stream; the output buffer ends at an unmapped page, so a write past the
// capacity faults.
//
// Invariants, each a crash when broken: the result is the one of a run with
// enough room whenever the capacity suffices, and 1 (no room, counts
// untouched) exactly when it does not; the bytes written agree with the run
// with enough room, and those with the reference walk's; measuring mode
// agrees with both.
#include "fuzz_support.h"
#include "reference_walk.h"

namespace {

guarded_buffer input_area;
guarded_buffer roomy_area;
guarded_buffer tight_area;
constexpr unsigned char UNWRITTEN = 0xA5; // what the capacity-limited buffer holds before the run

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const unsigned chosen = data[0] | unsigned{data[1]} << 8;
    const std::size_t stream_size = size - 2;
    const unsigned char* const src = place_input(input_area, data + 2, stream_size);

    // The walk tells how much room the stream needs, also when its input
    // runs out: the bytes produced up to that point.
    const reference::walk_outcome expected =
        reference::walk(src, stream_size, {.keep_output = true});
    const std::uint64_t needed = expected.produced;

    const run_outcome measured = checked_mird(nullptr, chosen, src, stream_size, nullptr);
    FUZZ_CHECK(measured.result == expected.result);

    unsigned char* const roomy = roomy_area.place(needed);
    const run_outcome full = checked_mird(roomy, needed, src, stream_size, nullptr);
    FUZZ_CHECK(full.result == measured.result);
    if (full.result <= 0) {
        FUZZ_CHECK(full == measured);
        FUZZ_CHECK(full.produced == needed);
    }
    FUZZ_CHECK(needed == 0 || std::memcmp(roomy, expected.output.data(), needed) == 0);

    // Aim the capacity at the interesting range around the size needed: from
    // nothing to one byte more than enough.
    const std::uint64_t capacity = chosen % (needed + 2);
    unsigned char* const tight = tight_area.place(capacity);
    std::memset(tight, UNWRITTEN, capacity);
    const run_outcome limited = checked_mird(tight, capacity, src, stream_size, nullptr);
    if (capacity >= needed) {
        FUZZ_CHECK(limited.result == full.result);
        if (full.result <= 0) {
            FUZZ_CHECK(limited.produced == full.produced && limited.consumed == full.consumed);
        }
        FUZZ_CHECK(needed == 0 || std::memcmp(tight, roomy, needed) == 0);
    } else {
        FUZZ_CHECK(limited.result == MIRD_NO_ROOM);
        // A run stopped for room has written a prefix of what the run with
        // room wrote, and nothing after it. Past the longest common prefix
        // (which may run a little beyond the bytes really written, where the
        // output happens to hold the fill value) the fill must be intact.
        std::uint64_t common = 0;
        while (common < capacity && tight[common] == roomy[common]) {
            ++common;
        }
        for (std::uint64_t i = common; i < capacity; ++i) {
            FUZZ_CHECK(tight[i] == UNWRITTEN);
        }
    }
    return 0;
}
