// libFuzzer target for the walk of mird-inspect --salvage
// (streams/salvage_walk.h) over a whole file: one control byte, then the
// file. The control byte's low bits choose the container it is read as
// (raw, gzip, zlib, zip, PNG), so that damaged headers, trailers, zip
// records and IDAT chunks all reach the walk's own reading of them: where a
// damaged gzip member ends at the next member header, which IDAT's CRC
// fails, the sizes the wrappers state.
//
// Invariants, each a crash when broken:
// - every stream's pieces tile its bytes, with the fill byte wherever a
//   byte is not exact (salvage_checks.h);
// - a stream that decoded and passed its wrapper's checks is one exact
//   piece of all its bytes (none when it is empty), with no resync;
// - a zip entry not decoded has neither pieces nor bytes;
// - the walk ends (libFuzzer's timeout): its work per input bit is bounded.
#include "containers/walk.h"
#include "fuzz_support.h"
#include "salvage_checks.h"
#include "streams/salvage_walk.h"

#include <cstdint>

namespace {

constexpr unsigned char FILL = 0x5A;

int check_stream(void*, const mird_streams::salvaged_stream& s) {
    require_pieces_tile(s.result, FILL);
    if (!s.decoded) {
        require(s.result.pieces.empty() && s.result.bytes.empty());
        return 0;
    }
    if (s.clean) {
        require(s.result.all_exact);
        require(s.result.resyncs == 0);
        require(s.result.pieces.size() == (s.result.bytes.empty() ? 0u : 1u));
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    constexpr mird_containers::container_kind kinds[] = {
        mird_containers::container_kind::raw, mird_containers::container_kind::gzip,
        mird_containers::container_kind::zlib, mird_containers::container_kind::zip,
        mird_containers::container_kind::png};
    const mird_containers::container_kind kind = kinds[data[0] % 5];
    mird_streams::salvage_handler handler;
    handler.fill = FILL;
    handler.stream = check_stream;
    mird_streams::salvage_file(data + 1, size - 1, kind, handler);
    return 0;
}
