// The checked decode as a container walk sees it (containers/walk.h): what
// a stream's wrapper leads one to expect before its decode, and a decode
// function for walks that want the checks and nothing else, such as
// detection's trial walks (containers/detect.h).
#ifndef MIRD_STREAMS_WALK_DECODE_H
#define MIRD_STREAMS_WALK_DECODE_H

#include "containers/walk.h"
#include "streams/checked_stream.h"

#include <cstdint>

namespace mird_streams {

// The checksum kind of the stream's wrapper and the decoded size to expect
// (the walk compares the checksum with the wrapper's once it has found the
// value, which may follow the data): a zip
// entry's uncompressed size, a PNG's image data size, and for a gzip file's
// first member the ISIZE in the file's last four bytes, right when the file
// is the one member (the decode finds out otherwise, and the stream is
// decoded again without the hint). `file` and `size` are the whole file's.
stream_expectations expectations_of(const mird_containers::stream_info& info,
                                    const unsigned char* file, std::uint64_t size);

// A walk's decode_function: decode_checked with the wrapper's checksum kind
// and no size hint, nothing kept, nothing reported; `context` is not used.
// Never asks to stop.
int decode_for_checks(void* context, const mird_containers::stream_info& info,
                      mird_containers::stream_decode& decode);

} // namespace mird_streams

#endif
