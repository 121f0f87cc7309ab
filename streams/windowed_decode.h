// A raw DEFLATE stream (RFC 1951) of any decoded size inflated into a
// buffer of fixed size that is reused as the stream goes, for its checksum:
// each mird_resume call fills the buffer from where the last one stopped,
// with the 32 KiB before as its history, and a thread sums the bytes as
// blocks end. Internal to the stream layer; checked_stream.cpp says when.
#ifndef MIRD_STREAMS_WINDOWED_DECODE_H
#define MIRD_STREAMS_WINDOWED_DECODE_H

#include "streams/checked_stream.h"

#include <cstdint>

namespace mird_streams {

// The buffer's size: the memory the decode takes besides its records.
constexpr std::uint64_t WINDOW_BUFFER = std::uint64_t{4} << 20;

// Decodes the `size` bytes at `data` as decode_checked does (blocks and
// headers as `wants` asks; not the bytes nor the histograms), into `out`,
// which start_record has made ready, and takes the checksum of
// expect.checksum's kind.
void decode_windowed(const unsigned char* data, std::uint64_t size,
                     const stream_expectations& expect, const decode_wants& wants,
                     checked_stream& out);

} // namespace mird_streams

#endif
