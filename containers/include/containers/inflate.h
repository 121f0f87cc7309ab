// The decode most callers of a walk want, ready made: each stream measured
// with mird, then inflated into a buffer of the size measured, and the
// checksum its wrapper carries computed over the bytes. Pass
// `inflate_decode` as walk_callbacks::decode with an inflate_decoder as the
// context.
#ifndef MIRD_CONTAINERS_INFLATE_H
#define MIRD_CONTAINERS_INFLATE_H

#include "containers/walk.h"

#include <cstdint>
#include <vector>

namespace mird_containers {

struct inflate_decoder {
    // False: only measure (no buffer, no checksum: checksum_known stays false).
    bool store = true;
    // A stream that decodes to more bytes than this is only measured.
    std::uint64_t max_output = ~std::uint64_t{0};
    // The last stream's decoded bytes (the first `produced` of them, when
    // its decode stored them); reused from stream to stream.
    std::vector<unsigned char> output;
    // Whether `output` holds the last stream's bytes.
    bool stored = false;
};

// A decode_function: `decoder` is an inflate_decoder. Fills every field of
// `decode`; for MIRD_NO_INPUT, which leaves mird's counts untouched,
// consumed is the whole of the data and produced 0. Never asks to stop.
int inflate_decode(void* decoder, const stream_info& info, stream_decode& decode);

} // namespace mird_containers

#endif
