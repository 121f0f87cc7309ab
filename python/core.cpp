// mird.inflate, mird.decode and mird.trace over libmird (core.h). Each
// decode runs with the GIL released; the counts of a stream that fails are
// those mird-inspect reports, from its per-stream decode (stream_analysis.h).
#include "core.h"

#include "errors.h"
#include "mird.h"
#include "source_bytes.h"
#include "streams/stream_analysis.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace py = pybind11;

namespace mird_python {

using namespace mird_streams;

namespace {

// What a decode in measuring mode found: result, counts and failure.
stream_analysis measure(const unsigned char* data, std::uint64_t size) {
    // With a null sink the tokens go nowhere; only the returned summary is kept.
    return analyse_stream(data, size, analysis_options{}, nullptr);
}

// Callers pass an analysis whose result is not MIRD_OK. Its `failed` flag becomes `located`, which
// decides whether the Python exception carries a bit and a block or None for both.
decode_failure failure_of(const stream_analysis& a) {
    return {a.result, a.consumed, a.produced, a.failed, a.failure};
}

// No count, as mird gives none for MIRD_NO_ROOM.
decode_failure too_large() {
    return {MIRD_NO_ROOM, 0, 0, false, {}};
}

// Starts out unlocated, so a decode during which note_failure is not called leaves it saying that
// no place is known.
struct failure_seen {
    bool located = false;
    mird_failure failure{};
};

// Runs inside mird_with_events while decode_into has the GIL released, so it must not touch Python
// objects. It copies the struct, so nothing later depends on how long `f` stays valid.
void note_failure(void* context, const mird_failure* f) {
    auto& seen = *static_cast<failure_seen*>(context);
    seen.located = true;
    seen.failure = *f;
}

// A bytes object of `size` bytes to decode into: never the shared empty one.
py::bytes bytes_of_size(std::uint64_t size) {
    // A null source gives a bytes object with unset contents, which may be written to only until
    // other code can see it. CPython hands out one shared object for size 0, so callers ask for at
    // least 1 and cut the result later.
    PyObject* made = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (made == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::bytes>(made);
}

// Decodes into `out`, a bytes object of `capacity` bytes (at least 1).
int decode_into(py::bytes& out, std::uint64_t capacity, const unsigned char* data,
                std::uint64_t size, std::uint64_t& produced, std::uint64_t& consumed,
                failure_seen& seen) {
    // The address is taken while the GIL is still held; after the release below only raw pointers
    // are used.
    auto* const dst = reinterpret_cast<unsigned char*>(PyBytes_AS_STRING(out.ptr()));
    mird_events events{};
    events.context = &seen;
    events.failure = note_failure;
    // Both counts go in and out: the room and the input size on entry, the bytes written and used
    // on return. Whatever the caller had in them is overwritten.
    produced = capacity;
    consumed = size;
    const py::gil_scoped_release unlocked;
    return mird_with_events(dst, &produced, data, &consumed, &events);
}

// `out` cut to its first `size` bytes.
py::bytes shrink(py::bytes out, std::uint64_t size) {
    // The buffer holds at least one byte even when nothing was decoded, so an empty result gets an
    // empty object and the buffer is dropped.
    if (size == 0) {
        return py::bytes();
    }
    // _PyBytes_Resize needs the only reference to the object and may move it, so ownership passes
    // to a raw pointer that the call can update. On failure it frees the object and nulls the
    // pointer, leaving nothing to release here.
    PyObject* object = out.release().ptr();
    if (_PyBytes_Resize(&object, static_cast<Py_ssize_t>(size)) != 0) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::bytes>(object);
}

// A first guess at the decoded size, for one decode where it fits: most
// streams expand less than fourfold.
std::uint64_t first_guess(std::uint64_t size, std::uint64_t max_output) {
    // An input of 1000 bytes gives 4 * 1000 + 65536 = 69536. Above 2^58 bytes the size itself is
    // the guess, which keeps the multiplication from overflowing.
    const std::uint64_t guess = size > (std::uint64_t{1} << 60) / 4 ? size : size * 4 + 65536;
    return std::max<std::uint64_t>(std::min(guess, max_output), 1);
}

// A decode's outcome as mird.decode returns it.
struct decode_result {
    int result;
    std::uint64_t consumed;
    std::uint64_t produced;
    py::object failure; // dict, or None
    py::bytes data;
};

// Builds Python objects, so it needs the GIL. It goes by `failed`, not by the result code: a
// stream that stopped without a recorded place also gives None.
py::object failure_dict(const stream_analysis& a) {
    if (!a.failed) {
        return py::none();
    }
    py::dict d;
    d["code"] = a.failure.code;
    d["block_type"] = a.failure.block_type;
    d["block"] = a.failure.block;
    d["block_bit"] = a.failure.block_bit;
    d["bit"] = a.failure.bit;
    return d;
}

// Decodes twice: the first pass stores nothing and finds the exact size, the second fills a buffer
// of that size. The result, counts and failure returned are those of the first pass; the second
// pass's own counts are dropped.
decode_result decode(const py::object& source, const py::object& max_output_argument) {
    const std::uint64_t max_output = output_limit(max_output_argument);
    // Must live to the end of the function, since both passes read through its pointer with the
    // GIL released.
    const buffer_view input(source);
    stream_analysis a;
    {
        const py::gil_scoped_release unlocked;
        a = measure(input.data(), input.size());
    }
    // Tested before the output is allocated and before the result code is looked at. With a limit
    // of 10, a stream that fails after 11 bytes is therefore reported as MIRD_NO_ROOM, not with
    // its own failure.
    if (a.produced > max_output) {
        return {MIRD_NO_ROOM, 0, 0, py::none(), py::bytes()};
    }
    py::bytes out = bytes_of_size(std::max<std::uint64_t>(a.produced, 1));
    std::uint64_t produced = 0;
    std::uint64_t consumed = 0;
    failure_seen seen;
    // The same decode again, now storing: the bytes before a failure are
    // written all the same.
    decode_into(out, std::max<std::uint64_t>(a.produced, 1), input.data(), input.size(), produced,
                consumed, seen);
    return {a.result, a.consumed, a.produced, failure_dict(a), shrink(std::move(out), a.produced)};
}

py::bytes inflate(const py::object& source, const py::object& max_output) {
    const buffer_view input(source);
    return inflate_to_bytes(input.data(), input.size(), output_limit(max_output));
}

// The trace goes to a file in memory, from which it is read back whole: the
// tool's own writer, so the text is the tool's to the byte.
std::string trace_text(const unsigned char* data, std::uint64_t size) {
    const int fd = ::memfd_create("mird-trace", MFD_CLOEXEC);
    if (fd < 0) {
        throw use_error{errno, std::string("cannot hold the trace: ") + std::strerror(errno)};
    }
    std::vector<char> buffer(std::size_t{1} << 19);
    mird_trace_writer writer;
    // The buffer must stay in place until mird_trace_flush below, because the writer gathers its
    // text there.
    mird_trace_init(&writer, fd, buffer.data(), buffer.size());
    std::uint64_t produced = 0;
    std::uint64_t consumed = size;
    // There is no output buffer, so only the trace is kept. The result decides just whether the
    // closing line is added; the trace of a malformed stream is returned as far as it got.
    const int result = mird_traced(nullptr, &produced, data, &consumed, &writer);
    // As the tool ends its standard output.
    if (result == MIRD_OK && consumed < size) {
        char line[64];
        // The longest line fits: 20 digits for the largest 64-bit count, 25 characters of text and
        // the final zero make 46 of 64.
        const int length = std::snprintf(line, sizeof line, "%" PRIu64 " compressed bytes unused\n",
                                         size - consumed);
        mird_trace_write(&writer, line, static_cast<std::size_t>(length));
    }
    // Has to come before the length is taken, since the tail of the trace may still be in the
    // buffer. `error` holds an errno value and also serves the read loop below.
    int error = mird_trace_flush(&writer);
    std::string text;
    if (error == 0) {
        const off_t length = ::lseek(fd, 0, SEEK_END);
        text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        std::size_t done = 0;
        while (done < text.size()) {
            // pread may return less than was asked for, so each round goes on from `done`. It
            // takes its own offset, so the seek to the end above does not disturb it.
            const ssize_t got =
                ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
            // A read of 0 before the known length would repeat for ever, so it counts as an I/O
            // error. The loop is left with break, not a throw, so that the descriptor is closed
            // first.
            if (got <= 0) {
                error = got < 0 ? errno : EIO;
                break;
            }
            done += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    if (error != 0) {
        throw use_error{error, std::string("cannot hold the trace: ") + std::strerror(error)};
    }
    return text;
}

py::str trace(const py::object& source) {
    const buffer_view input(source);
    std::string text;
    {
        // Only C++ data is handled in this scope. If trace_text throws, unwinding takes the GIL
        // back before the exception is turned into a Python one.
        const py::gil_scoped_release unlocked;
        text = trace_text(input.data(), input.size());
    }
    return py::str(text);
}

} // namespace

std::uint64_t output_limit(const py::object& max_output) {
    if (max_output.is_none()) {
        // The largest 64-bit value, which no count can exceed, so the `>` tests against the limit
        // never hold.
        return ~std::uint64_t{0};
    }
    const py::int_ limit(max_output);
    // Compared as Python integers before narrowing to 64 bits, so that -1 gets this message and
    // does not fail in the cast.
    if (limit < py::int_(0)) {
        throw use_error{EINVAL, "max_output must be None or a count of bytes, not negative"};
    }
    return limit.cast<std::uint64_t>();
}

// Tries one decode into a guessed size first, and measures only if that neither succeeds nor
// proves the stream malformed. A small stream thus costs one pass, a large one three.
py::bytes inflate_to_bytes(const unsigned char* data, std::uint64_t size,
                           std::uint64_t max_output) {
    const std::uint64_t guess = first_guess(size, max_output);
    py::bytes out = bytes_of_size(guess);
    std::uint64_t produced = 0;
    std::uint64_t consumed = 0;
    failure_seen seen;
    const int result = decode_into(out, guess, data, size, produced, consumed, seen);
    // For 1000 bytes of input that decode to 3000, the buffer of 69536 is cut to 3000 and no
    // second pass is needed.
    if (result == MIRD_OK) {
        return shrink(std::move(out), produced);
    }
    // Negative codes are final, as more room would not change them. The place comes from
    // note_failure, and the counts from this same decode.
    if (result < 0) {
        throw decode_failure{result, consumed, produced, seen.located, seen.failure};
    }
    // The buffer was already as large as the limit allows, so measuring could not help.
    if (result == MIRD_NO_ROOM && guess >= max_output) {
        throw too_large();
    }
    // It ran short, or did not fit the guess: measured first, then decoded
    // into a buffer of the size measured.
    stream_analysis a;
    {
        const py::gil_scoped_release unlocked;
        a = measure(data, size);
    }
    // A stream that ran short ends here, with the counts of the measuring pass.
    if (a.result != MIRD_OK) {
        throw failure_of(a);
    }
    // With a limit of 100000 and a guess of 69536, a stream of 150000 bytes passes the earlier
    // test and is caught here, by its measured size.
    if (a.produced > max_output) {
        throw too_large();
    }
    out = bytes_of_size(std::max<std::uint64_t>(a.produced, 1));
    const int again = decode_into(out, std::max<std::uint64_t>(a.produced, 1), data, size, produced,
                                  consumed, seen);
    // The same input with exactly the measured room must decode as it did when measured.
    assert(again == MIRD_OK);
    (void)again;
    return shrink(std::move(out), produced);
}

void register_core(py::module_& m) {
    m.def("result_text", &mird_result_text, py::arg("code"),
          "The result code's meaning in a few words: result_text(mird.NO_INPUT) is\n"
          "'the input ran out'; 'unknown result code' for any other number.");
    // max_output can be given by name only; a second positional argument is a TypeError.
    m.def("inflate", &inflate, py::arg("data"), py::kw_only(), py::arg("max_output") = py::none(),
          "inflate(data, *, max_output=None) -> bytes\n\n"
          "Decodes the raw DEFLATE stream (RFC 1951, no zlib or gzip wrapper) at the\n"
          "start of `data`, any bytes-like object, and returns its bytes. Bytes after\n"
          "the final block are ignored. Raises mird.DecodeError (code, text, consumed,\n"
          "produced, bit, block) when the stream is malformed or cut short, and with\n"
          "code mird.NO_ROOM when it decodes to more than `max_output` bytes.");
    py::class_<decode_result>(m, "DecodeResult",
                              "What mird.decode found: the result code, the counts, where a\n"
                              "malformed stream failed, and the bytes decoded.")
        .def_readonly("result", &decode_result::result,
                      "The result code: mird.OK, or why decoding stopped.")
        .def_property_readonly(
            "text", [](const decode_result& r) { return mird_result_text(r.result); },
            "mird.result_text(result).")
        .def_property_readonly(
            "ok", [](const decode_result& r) { return r.result == MIRD_OK; },
            "True when the final block was decoded.")
        .def_readonly("consumed", &decode_result::consumed,
                      "Bytes of input used (the whole input when it ran out; 0 for NO_ROOM).")
        .def_readonly("produced", &decode_result::produced,
                      "Bytes decoded, up to the failure if any (0 for NO_ROOM).")
        .def_readonly("failure", &decode_result::failure,
                      "None, or a dict: code, block_type (-1 when the input ran out in the\n"
                      "block's header bits), block, block_bit, bit.")
        .def_readonly("data", &decode_result::data,
                      "The decoded bytes; of a malformed stream, those before the failure.")
        .def("__repr__", [](const decode_result& r) {
            // Leaves out the data, so the text stays short however much was decoded.
            return "<mird.DecodeResult " + std::to_string(r.result) + " (" +
                   mird_result_text(r.result) + "), consumed " + std::to_string(r.consumed) +
                   ", produced " + std::to_string(r.produced) + ">";
        });
    m.def("decode", &decode, py::arg("data"), py::kw_only(), py::arg("max_output") = py::none(),
          "decode(data, *, max_output=None) -> DecodeResult\n\n"
          "Decodes the raw DEFLATE stream at the start of `data` and returns a record\n"
          "of the outcome; a malformed stream is a result, not an exception. A stream\n"
          "of more than `max_output` bytes gives result mird.NO_ROOM and no data.");
    m.def("trace", &trace, py::arg("data"),
          "trace(data) -> str\n\n"
          "The token trace of the raw DEFLATE stream in `data`, exactly as the tool\n"
          "`mird FILE` writes it to standard output: one line per run of literals,\n"
          "'(L, n)', one per match, '(M, length, distance)', and after a stream that\n"
          "decoded with bytes left over, 'N compressed bytes unused'. A malformed\n"
          "stream's trace ends where decoding stopped (mird.decode says why).");

    // Taken from libmird's header, so Python code compares against the same numbers the decoder
    // returns.
    m.attr("OK") = MIRD_OK;
    m.attr("NO_ROOM") = MIRD_NO_ROOM;
    m.attr("NO_INPUT") = MIRD_NO_INPUT;
    m.attr("STOPPED") = MIRD_STOPPED;
    m.attr("RESERVED_BLOCK") = MIRD_RESERVED_BLOCK;
    m.attr("STORED_LENGTH") = MIRD_STORED_LENGTH;
    m.attr("TOO_MANY_CODES") = MIRD_TOO_MANY_CODES;
    m.attr("BAD_CODELEN_CODE") = MIRD_BAD_CODELEN_CODE;
    m.attr("REPEAT_FIRST") = MIRD_REPEAT_FIRST;
    m.attr("REPEAT_TOO_LONG") = MIRD_REPEAT_TOO_LONG;
    m.attr("BAD_LITLEN_CODE") = MIRD_BAD_LITLEN_CODE;
    m.attr("BAD_DISTANCE_CODE") = MIRD_BAD_DISTANCE_CODE;
    m.attr("BAD_SYMBOL") = MIRD_BAD_SYMBOL;
    m.attr("DISTANCE_TOO_FAR") = MIRD_DISTANCE_TOO_FAR;
    m.attr("BLOCK_STORED") = MIRD_BLOCK_STORED;
    m.attr("BLOCK_FIXED") = MIRD_BLOCK_FIXED;
    m.attr("BLOCK_DYNAMIC") = MIRD_BLOCK_DYNAMIC;
    m.attr("BLOCK_RESERVED") = MIRD_BLOCK_RESERVED;
}

} // namespace mird_python
