// A stream decoded whole by the checked decode (streams/checked_stream.h),
// measuring, with no summary per block kept (stream_check.h).
#include "stream_check.h"

#include "streams/checked_stream.h"
#include "streams/walk_decode.h"

namespace mird_web {

using namespace mird_containers;

stream_decode check_stream(const unsigned char* data, std::uint64_t size, check_kind check) {
    mird_streams::stream_expectations expect;
    expect.checksum = check;
    mird_streams::decode_wants wants;
    wants.blocks = false;
    return mird_streams::walk_record(
        mird_streams::decode_checked(data, size, expect, wants, nullptr));
}

int check_decode(void* context, const stream_info& info, stream_decode& decode) {
    return mird_streams::decode_for_checks(context, info, decode);
}

} // namespace mird_web
