// mird.Stream: one raw DEFLATE stream (RFC 1951) held with the bytes it is
// in, and what can be asked of it: tokens, blocks, headers, histograms,
// decoded bytes, and the records mird-inspect writes about it.
#ifndef MIRD_PYTHON_STREAM_OBJECT_H
#define MIRD_PYTHON_STREAM_OBJECT_H

#include "source_bytes.h"

#include <cstdint>
#include <pybind11/pybind11.h>

namespace mird_python {

struct stream_object {
    // The bytes the stream is in: its file's, or for a PNG's joined IDAT
    // data, a copy of its own. The stream is bytes[offset, offset + size):
    // from its first byte to the end of what its wrapper allows.
    file_bytes bytes;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t index = 0; // its place among the file's streams
    // False for zip entries that are stored, encrypted, of another method
    // or overlapping: listed in records, never decoded.
    bool decodable = true;
    pybind11::object record = pybind11::none(); // the JSON stream record, or None
    pybind11::object error = pybind11::none();  // the JSON error record, or None

    // The stream's first byte; only for a decodable stream.
    const unsigned char* data() const { return bytes->data() + offset; }
};

// mird.Stream and mird.parse.
void register_stream(pybind11::module_& module);

} // namespace mird_python

#endif
