// zlib's deflate as a test fixture maker: raw DEFLATE streams (no wrapper)
// at any level, window, memory level and strategy.
#ifndef MIRD_ZLIB_SUPPORT_H
#define MIRD_ZLIB_SUPPORT_H

#include "test_support.h"

#include <stdexcept>
#include <zlib.h>

// zlib's deflate with `window_bits` as deflateInit2 takes it: negative for
// a raw stream, 16 added for the gzip wrapper.
inline bytes zlib_deflate_as(const bytes& data, int level, int window_bits, int mem_level,
                             int strategy) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, window_bits, mem_level, strategy) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    bytes in(data);
    bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 32);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return out;
}

// A raw DEFLATE stream from zlib's deflate.
inline bytes zlib_deflate(const bytes& data, int level, int window_bits, int mem_level,
                          int strategy) {
    return zlib_deflate_as(data, level, -window_bits, mem_level, strategy);
}

#endif
