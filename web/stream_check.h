// One raw DEFLATE stream (RFC 1951) decoded whole for its record by the
// checked decode mird-inspect uses (streams/checked_stream.h): its result,
// the bytes it used and decoded to, and the checksum its wrapper carries
// (CRC-32 or Adler-32, RFC 1952 §8 and RFC 1950 §9) over the decoded bytes,
// rebuilt from mird_with_events in a 64 KiB window. It keeps nothing per
// byte or per block, so a stream of any size and any number of blocks is
// checked in constant memory, and its record says what mird-inspect's says.
#ifndef MIRD_WEB_STREAM_CHECK_H
#define MIRD_WEB_STREAM_CHECK_H

#include "containers/walk.h"

#include <cstdint>

namespace mird_web {

// Decodes the `size` bytes at `data`, measuring. The record's fields:
//   result    what mird_with_events returned
//   consumed  the bytes it used; all of them when the input ran out
//   produced  the bytes decoded before the end or the failure (when the
//             input ran out, those the events reported: a stored block
//             cut short adds none)
//   checksum  of the kind `check`, when the stream decoded (checksum_known)
mird_containers::stream_decode check_stream(const unsigned char* data, std::uint64_t size,
                                            mird_containers::check_kind check);

// check_stream as a walk's decode function, for detection's trial walks;
// `context` is not used.
int check_decode(void* context, const mird_containers::stream_info& info,
                 mird_containers::stream_decode& decode);

} // namespace mird_web

#endif
