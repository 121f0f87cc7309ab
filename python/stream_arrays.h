// A raw DEFLATE stream's parse as NumPy arrays built in C++: one row per
// token, one row per block, each dynamic block's code lengths, and the
// histograms mird-inspect's --stats gives (RFC 1951 §3.2). Each call decodes
// the stream once with events, with the GIL released, and turns what the
// per-stream decode gathered into arrays without a Python call per row.
#ifndef MIRD_PYTHON_STREAM_ARRAYS_H
#define MIRD_PYTHON_STREAM_ARRAYS_H

#include <cstdint>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace mird_python {

// The `size` bytes at `data` must stay put while the GIL is released: they
// belong to a Stream, whose bytes never change.

// A structured array, one row per literal and per match in stream order:
// kind (0 literal, 1 match), block, bit, bits, out, value (literals),
// length, distance, length_code_bits, length_extra_bits,
// distance_code_bits, distance_extra_bits (matches; 0 for literals).
pybind11::object stream_tokens(const unsigned char* data, std::uint64_t size);

// A structured array, one row per block, with the keys of mird-inspect's
// JSON block records as fields; those a block's record leaves out are 0
// (bits_per_byte NaN).
pybind11::object stream_blocks(const unsigned char* data, std::uint64_t size);

// A list with one dict per dynamic block: block, codelen_lengths (19),
// litlen_lengths (HLIT + 257) and dist_lengths (HDIST + 1), as uint8 arrays.
pybind11::list stream_headers(const unsigned char* data, std::uint64_t size);

// A dict with the keys of mird-inspect's JSON stats record: literals,
// literal_bits, matches, match_bytes, match_bits, and as uint64 arrays
// match_lengths (by length, 259), match_distances (by distance, 32769) and
// literal_bytes (by value, 256).
pybind11::dict stream_stats_dict(const unsigned char* data, std::uint64_t size);

// The dtypes of the two arrays, for the module's documentation and stubs.
pybind11::dtype token_dtype();
pybind11::dtype block_dtype();

} // namespace mird_python

#endif
