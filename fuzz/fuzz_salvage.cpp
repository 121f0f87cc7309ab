// libFuzzer target for salvage_stream (streams/salvage.h): two control
// bytes, then a raw DEFLATE stream. The stream is salvaged as it is, and
// again with damage the control bytes plant: a span wiped to 00, a span of
// bytes inverted, one flipped bit, or a cut.
//
// Control bytes: [0] the damage (bits 0-1: wipe, invert, flip, cut), the
// decoded size stated or not (bit 2), and its span (bits 3-7, 1 to 32
// bytes); [1] where, as a share of the stream.
//
// Invariants, each a crash when broken:
// - the pieces tile the output, from 0, each of known length but lost
//   spans of unknown length; every byte not exact is the fill byte;
// - with a stated size that the salvage can place, the output has exactly
//   that size;
// - a stream that decodes whole (mird_with_events) salvages to the same
//   bytes, all exact, in one piece, without a resync;
// - salvage ends (libFuzzer's timeout): the work per input bit is bounded.
#include "fuzz_support.h"
#include "salvage_checks.h"
#include "streams/salvage.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned char FILL = 0xA5;

// The plain decode's bytes, or false when it does not end.
bool decode_whole(const std::vector<unsigned char>& stream, std::vector<unsigned char>& out) {
    std::uint64_t size = 0;
    std::uint64_t used = stream.size();
    if (mird(nullptr, &size, stream.data(), &used, nullptr) != MIRD_OK) {
        return false;
    }
    out.resize(size);
    std::uint64_t out_size = size;
    used = stream.size();
    return mird_with_events(out.data(), &out_size, stream.data(), &used, nullptr) == MIRD_OK &&
           out_size == size;
}

void check(const std::vector<unsigned char>& stream, bool stated, std::uint64_t stated_size,
           bool unverified) {
    mird_streams::salvage_input in;
    in.data = stream.data();
    in.size = stream.size();
    in.size_stated = stated;
    in.stated_size = stated_size;
    in.unverified = unverified;
    const mird_streams::salvage_result r = mird_streams::salvage_stream(in, FILL);
    require_pieces_tile(r, FILL);
    std::vector<unsigned char> whole;
    if (!unverified && decode_whole(stream, whole)) {
        require(r.all_exact);
        require(r.bytes == whole);
        require(r.resyncs == 0);
        require(r.pieces.size() == (whole.empty() ? 0u : 1u));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const unsigned kind = data[0] & 3u;
    const bool stated = (data[0] & 4u) != 0;
    const std::size_t span = 1u + (data[0] >> 3);
    std::vector<unsigned char> stream(data + 2, data + size);
    std::vector<unsigned char> whole;
    const bool decodes = decode_whole(stream, whole);
    check(stream, stated, whole.size(), false);
    if (stream.empty()) {
        return 0;
    }
    const std::size_t at = stream.size() * data[1] / 256;
    switch (kind) {
    case 0:
        for (std::size_t i = at; i < stream.size() && i < at + span; ++i) {
            stream[i] = 0;
        }
        break;
    case 1:
        for (std::size_t i = at; i < stream.size() && i < at + span; ++i) {
            stream[i] = static_cast<unsigned char>(~stream[i]);
        }
        break;
    case 2:
        stream[at] = static_cast<unsigned char>(stream[at] ^ (1u << (span % 8)));
        break;
    default:
        stream.resize(at);
        break;
    }
    // As a wrapper's checksum would say: damaged, though it may decode.
    check(stream, stated && decodes, whole.size(), decodes);
    return 0;
}
