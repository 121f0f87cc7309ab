// inflate_decode: a stream measured, then inflated into a buffer of exactly
// the size measured, and checksummed as its wrapper says (walk.h).
#include "containers/inflate.h"

#include "containers/checksum.h"
#include "mird.h"

#include <limits>
#include <new>
#include <stdexcept>

namespace mird_containers {

namespace {

// mird_with_events without events, or from the stream's first bit after the
// stream's history (a preset dictionary) when it has one.
int decode_with_history(unsigned char* dst, std::uint64_t* dst_len, const stream_info& info,
                        std::uint64_t* src_len) {
    if (info.history_size == 0) {
        return mird_with_events(dst, dst_len, info.data, src_len, nullptr);
    }
    mird_start start{};
    start.kind = MIRD_START_HEADER;
    start.history = info.history;
    start.history_size = info.history_size;
    return mird_resume(dst, dst_len, info.data, src_len, &start, nullptr);
}

} // namespace

int inflate_decode(void* context, const stream_info& info, stream_decode& decode) {
    auto& decoder = *static_cast<inflate_decoder*>(context);
    decoder.stored = false;
    std::uint64_t produced = 0;
    std::uint64_t consumed = info.data_size;
    const int measured = decode_with_history(nullptr, &produced, info, &consumed);
    decode = stream_decode{measured, consumed, produced, 0, false};
    if (measured == MIRD_NO_INPUT) {
        decode.produced = 0;
    }
    if (measured != MIRD_OK || !decoder.store || produced > decoder.max_output) {
        return 0;
    }
    // Measuring first costs a second pass but needs no guess at the size, and
    // a buffer of exactly that size is all the inflate needs.
    if (produced > std::numeric_limits<std::size_t>::max()) {
        return 0;
    }
    try {
        if (decoder.output.size() < produced) {
            decoder.output.resize(static_cast<std::size_t>(produced));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    std::uint64_t room = produced;
    std::uint64_t used = info.data_size;
    const int inflated = decode_with_history(decoder.output.data(), &room, info, &used);
    if (inflated != MIRD_OK || room != produced || used != consumed) {
        // The two passes decode the same bytes by the same rules; a
        // difference is a fault in the decoder, and the stream is then
        // reported as measured.
        return 0;
    }
    decoder.stored = true;
    if (info.check != check_kind::none) {
        decode.checksum = checksum_update(info.check, checksum_initial(info.check),
                                          decoder.output.data(), produced);
        decode.checksum_known = true;
    }
    return 0;
}

} // namespace mird_containers
