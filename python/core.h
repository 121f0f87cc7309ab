// The core of the module over libmird: inflating a raw DEFLATE stream into
// bytes, decoding it into a result record, its trace as the tool `mird`
// prints it, and the result codes (RFC 1951 streams, no wrapper).
#ifndef MIRD_PYTHON_CORE_H
#define MIRD_PYTHON_CORE_H

#include <cstdint>
#include <pybind11/pybind11.h>

namespace mird_python {

// The `size` bytes at `data` inflated into a bytes object of at most
// `max_output` bytes; decode_failure when the stream does not decode or does
// not fit. Called with the GIL held; releases it around the decodes, so
// `data` must stay put without it.
pybind11::bytes inflate_to_bytes(const unsigned char* data, std::uint64_t size,
                                 std::uint64_t max_output);

// The Python `max_output` argument: None for no limit, else a count of
// bytes (use_error when negative).
std::uint64_t output_limit(const pybind11::object& max_output);

// mird.inflate, mird.decode, mird.trace, mird.result_text, DecodeResult and
// the constants.
void register_core(pybind11::module_& module);

} // namespace mird_python

#endif
