// libFuzzer target: the whole input is a raw DEFLATE stream, decoded by mird
// and by zlib and libdeflate. Wherever a peer accepts, mird must accept with
// the same bytes and consumed count; wherever the verdicts part, the stream
// must show one of the named differences between the rules (peer_support.h).
// An unknown kind of disagreement is a crash, and the input is kept.
#include "fuzz_support.h"
#include "peer_support.h"

namespace {

guarded_buffer input_area;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned char* const src = place_input(input_area, data, size);
    const bytes stream(data, data + size);
    const reference::walk_outcome walk = reference::walk(src, size);

    const run_outcome measured = checked_mird(nullptr, 0, src, size, nullptr);
    FUZZ_CHECK(measured.result == walk.result);
    const verdict mine = mird_verdict(measured.result);
    bytes output;
    if (measured.result <= 0) {
        FUZZ_CHECK(measured.produced == walk.produced && measured.consumed == walk.consumed);
        output.resize(measured.produced);
        const run_outcome inflated = checked_mird(output.data(), output.size(), src, size, nullptr);
        FUZZ_CHECK(inflated == measured);
    }

    // Room for whatever a peer could make of the stream: no code is shorter
    // than a bit and no match longer than 258 bytes; and a stored block may
    // claim up to 65535 bytes, which libdeflate checks against the room
    // before it looks for them in the input.
    const std::size_t room =
        mine == verdict::accepted ? output.size() : 258 * 8 * size + 65535 + 64;
    const peer_outcome peers[2] = {zlib_inflate(stream, room), libdeflate_inflate(stream, room)};
    for (const peer_id who : {peer_id::zlib, peer_id::libdeflate}) {
        const peer_outcome& peer = peers[static_cast<int>(who)];
        FUZZ_CHECK(peer.how != verdict::no_room);
        const bool peer_accepts = peer.how == verdict::accepted;
        if (peer_accepts && mine == verdict::accepted) {
            FUZZ_CHECK(peer.consumed == measured.consumed);
            FUZZ_CHECK(peer.output == output);
        } else if (peer_accepts || mine == verdict::accepted) {
            if (name_difference(stream, walk, peer, who).empty()) {
                std::fprintf(stderr, "mird %s (%d), %s %s %s\n", verdict_name(mine),
                             measured.result, who == peer_id::zlib ? "zlib" : "libdeflate",
                             verdict_name(peer.how), peer.message.c_str());
                FUZZ_FAIL("a disagreement with a peer of no known kind");
            }
        }
    }
    return 0;
}
