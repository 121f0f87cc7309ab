// mird.Stream's calls over the arrays of stream_arrays.h and the inflate of
// core.h, and mird.parse, which makes a Stream of raw DEFLATE bytes.
#include "stream_object.h"

#include "core.h"
#include "errors.h"
#include "stream_arrays.h"

#include <cerrno>
#include <string>

namespace py = pybind11;

namespace mird_python {

namespace {

// The stream's bytes, or use_error for a zip entry that is no DEFLATE data.
const stream_object& decodable(const stream_object& s) {
    // The guard that the decoding calls below pass through before they use data(). It hands back
    // the same object, so the result lives as long as the argument.
    if (!s.decodable) {
        throw use_error{EINVAL, "stream " + std::to_string(s.index) +
                                    " is not DEFLATE data that mird decodes (a stored, "
                                    "encrypted or overlapping zip entry, or another method)"};
    }
    return s;
}

// Takes the bytes without decoding them, so data that is not valid DEFLATE is accepted here and
// shows up in the later calls. Errors from load_source, such as an unreadable path, pass through.
stream_object parse(const py::object& source) {
    const loaded_source loaded = load_source(source);
    // The defaults describe a stream on its own: offset 0, index 0, decodable, and None for both
    // record and error.
    stream_object s;
    // Shares ownership of the buffer, so the bytes outlive `loaded`; the name that came with them
    // is dropped.
    s.bytes = loaded.bytes;
    // Where the stream ends is not known before a decode, so the size is that of the whole input,
    // including whatever may follow the stream.
    s.size = loaded.bytes->size();
    return s;
}

} // namespace

// Binds no constructor, so Python code gets a Stream from parse or from a File. The fields are
// read-only as attributes, but a record or error dict can still be changed in place. During a call
// the Python object holds the bytes through its shared pointer, which keeps them in place while
// the GIL is released.
void register_stream(py::module_& m) {
    py::class_<stream_object>(
        m, "Stream",
        "One raw DEFLATE stream, from mird.parse or among a mird.File's streams.\n\n"
        "Every call that looks into the stream decodes it again, with the GIL\n"
        "released; none keeps what it found. The arrays are NumPy structured arrays\n"
        "(mird.Records, an ndarray with .to_pandas()).")
        .def_readonly("index", &stream_object::index, "Its place among the file's streams.")
        .def_readonly("record", &stream_object::record,
                      "mird-inspect's JSON stream record as a dict (the same keys and\n"
                      "values), or None for a stream from mird.parse.")
        .def_readonly("error", &stream_object::error,
                      "mird-inspect's JSON error record as a dict when the stream failed,\n"
                      "else None (always None for a stream from mird.parse).")
        .def_readonly("decodable", &stream_object::decodable,
                      "False for a zip entry that is not DEFLATE data mird decodes: its\n"
                      "arrays, headers, stats and data raise mird.Error.")
        .def(
            "tokens",
            [](const stream_object& s) {
                // Checked first, so that an entry that is not decodable raises before its data
                // pointer is formed.
                const stream_object& d = decodable(s);
                return stream_tokens(d.data(), d.size);
            },
            "tokens() -> mird.Records\n\n"
            "One row per literal and per match, in stream order, up to where decoding\n"
            "stopped. Fields: kind (mird.LITERAL or mird.MATCH), block, bit (of the\n"
            "first bit of its code), bits (all its bits), out (output offset), value\n"
            "(a literal's byte), length, distance, length_code_bits, length_extra_bits,\n"
            "distance_code_bits, distance_extra_bits (a match's; 0 for literals).\n"
            "35 bytes a row.")
        .def(
            "blocks",
            [](const stream_object& s) {
                const stream_object& d = decodable(s);
                // A stream that fails part way still returns its rows; a block that did not end
                // has `ended` False.
                return stream_blocks(d.data(), d.size);
            },
            "blocks() -> mird.Records\n\n"
            "One row per block whose header was read, with the keys of mird-inspect's\n"
            "JSON block records as fields: index, bit, final, type ('stored', 'fixed',\n"
            "'dynamic'), header_bits, out, ended, end_bit, body_bits, out_bytes,\n"
            "literals, matches, end_bits, bits_per_byte, len, nlen, data_byte, hlit,\n"
            "hdist, hclen. A field the block's record leaves out is 0 (bits_per_byte\n"
            "NaN): the end fields of a block that did not end, the stored fields of\n"
            "other blocks, the dynamic fields of others.")
        .def(
            "headers",
            [](const stream_object& s) {
                const stream_object& d = decodable(s);
                return stream_headers(d.data(), d.size);
            },
            "headers() -> list of dict\n\n"
            "Each dynamic block's code lengths: block (its index), codelen_lengths (19,\n"
            "by code-length symbol), litlen_lengths (HLIT + 257) and dist_lengths\n"
            "(HDIST + 1), as uint8 arrays.")
        .def(
            "stats",
            [](const stream_object& s) {
                const stream_object& d = decodable(s);
                return stream_stats_dict(d.data(), d.size);
            },
            "stats() -> dict\n\n"
            "The histograms of mird-inspect --stats: literals, literal_bits, matches,\n"
            "match_bytes, match_bits, and as uint64 arrays match_lengths (indexed by\n"
            "length, 0-2 always 0), match_distances (by distance, 1..32768) and\n"
            "literal_bytes (by byte value).")
        .def(
            "data",
            [](const stream_object& s, const py::object& max_output) {
                // Comes before max_output is looked at, so an entry that cannot be decoded raises
                // that error whatever limit was passed.
                const stream_object& d = decodable(s);
                // Unlike the calls above, which return what was gathered up to a failure, this one
                // raises when the stream does not decode.
                return inflate_to_bytes(d.data(), d.size, output_limit(max_output));
            },
            py::kw_only(), py::arg("max_output") = py::none(),
            "data(*, max_output=None) -> bytes\n\n"
            "The decoded bytes, as mird.inflate gives them: mird.DecodeError when the\n"
            "stream does not decode.")
        .def("__repr__", [](const stream_object& s) {
            // Skips the decodable check and reads no bytes, so any stream can be printed. A parsed
            // input of 120 bytes shows as <mird.Stream 0, 120 bytes from offset 0>.
            return "<mird.Stream " + std::to_string(s.index) + ", " + std::to_string(s.size) +
                   " bytes from offset " + std::to_string(s.offset) + ">";
        });

    m.def("parse", &parse, py::arg("data"),
          "parse(data) -> Stream\n\n"
          "The raw DEFLATE stream (no wrapper) at the start of `data`, a bytes-like\n"
          "object (copied) or a path (read). Its record and error are None:\n"
          "mird.inspect(data, format='raw').streams[0] is the same stream with them.");
    // These two must equal the `kind` values that collect_literal and collect_match write in
    // stream_arrays.cpp, or comparisons on the tokens' kind column would pick the wrong rows.
    m.attr("LITERAL") = 0;
    m.attr("MATCH") = 1;
    // Built as the module is set up, so NumPy has to be importable by then. stream_tokens and
    // stream_blocks make their own dtypes with the same functions, which keeps these constants
    // equal to what the arrays carry.
    m.attr("TOKEN_DTYPE") = token_dtype();
    m.attr("BLOCK_DTYPE") = block_dtype();
}

} // namespace mird_python
