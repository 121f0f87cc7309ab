// libFuzzer target: --identify's reading of a stream (identify/features.h)
// and its rules (classify) over arbitrary bytes, walked as the container
// detection picks, without re-encoding.
//
// Invariants, each a crash when broken:
// - the features' decode tells the walk what a plain checked decode does
//   (result, bytes used and produced);
// - a decoded stream's rebuilt bytes number what it produced;
// - every answer names a known family or none, with a level range that is
//   ordered, a confidence in [0, 1] and some evidence; unknown has no level;
// - nothing reads past the input (flush against an unmapped page).
#include "fuzz_support.h"
#include "identify/identity.h"
#include "streams/stream_walk.h"
#include "streams/walk_decode.h"

namespace {

guarded_buffer input_area;

int quiet(void*, const mird_containers::stream_info& info, mird_streams::stream_outcome& outcome) {
    return mird_streams::decode_for_checks(nullptr, info, outcome.decode);
}

int identify(void*, const mird_containers::stream_info& info,
             mird_streams::stream_outcome& outcome) {
    const mird_identify::stream_features f = mird_identify::read_features(info);
    mird_streams::stream_outcome plain{};
    quiet(nullptr, info, plain);
    FUZZ_CHECK(f.decode.result == plain.decode.result);
    FUZZ_CHECK(f.decode.consumed == plain.decode.consumed);
    FUZZ_CHECK(f.decode.produced == plain.decode.produced);
    FUZZ_CHECK(!f.decoded || f.bytes.size() == f.produced);
    mird_identify::identify_options options;
    options.reencode = false;
    const mird_identify::identity id = mird_identify::identify_stream(f, info.data, options);
    FUZZ_CHECK(id.encoder == nullptr || mird_identify::is_family(id.encoder));
    FUZZ_CHECK(id.level_low <= id.level_high);
    FUZZ_CHECK(id.encoder != nullptr || id.level_low == -1);
    FUZZ_CHECK(id.confidence >= 0.0 && id.confidence <= 1.0);
    FUZZ_CHECK(!id.evidence.empty());
    outcome.decode = f.decode;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned char* in = place_input(input_area, data, size);
    const mird_containers::container_kind kind =
        mird_streams::choose_stream_container(in, size, quiet, nullptr);
    mird_streams::stream_handler handler;
    handler.decode = identify;
    mird_streams::walk_streams(in, size, kind, handler);
    return 0;
}
