// The checked decode of one raw DEFLATE stream (checked_stream.h) in the
// shape mird-inspect and the Python module ask for it: options for what is
// wanted besides the blocks and the failure, and one call.
#ifndef MIRD_STREAMS_STREAM_ANALYSIS_H
#define MIRD_STREAMS_STREAM_ANALYSIS_H

#include "streams/checked_stream.h"

#include <cstdint>

namespace mird_streams {

using stream_analysis = checked_stream;
using analysis_sink = stream_sink;

// What is wanted besides the blocks and the failure.
struct analysis_options {
    mird_containers::check_kind checksum = mird_containers::check_kind::none;
    bool headers = false; // keep each dynamic block's code lengths
    bool stats = false;   // fill the histograms
    // The decoded size the wrapper expects, or 0 when it says none
    // (stream_expectations::stated_size).
    std::uint64_t size_hint = 0;
    std::uint64_t max_buffer = DEFAULT_MAX_BUFFER; // decode_wants::max_buffer
    // The bytes before the stream, which its matches may reach into (a
    // preset dictionary's last 32 KiB at most), or none.
    const unsigned char* history = nullptr;
    std::uint64_t history_size = 0;
};

// Decodes the `size` bytes at `data` as one raw DEFLATE stream.
inline stream_analysis analyse_stream(const unsigned char* data, std::uint64_t size,
                                      const analysis_options& options, const analysis_sink* sink) {
    stream_expectations expect;
    expect.checksum = options.checksum;
    expect.stated_size = options.size_hint;
    expect.history = options.history;
    expect.history_size = options.history_size;
    decode_wants wants;
    wants.headers = options.headers;
    wants.stats = options.stats;
    wants.max_buffer = options.max_buffer;
    return decode_checked(data, size, expect, wants, sink);
}

} // namespace mird_streams

#endif
