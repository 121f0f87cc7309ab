// mird.inspect and mird.File: a file walked as mird-inspect walks it (the
// walk over its streams of mird_streams, each stream decoded by
// mird-inspect's per-stream decode), with the records mird-inspect --json
// prints, written by the same record writer and read into dicts: the file
// record, each stream's stream and error records, the problems and notes.
#include "inspect_records.h"

#include "errors.h"
#include "source_bytes.h"
#include "stream_object.h"
#include "streams/raw_reading_note.h"
#include "streams/records.h"
#include "streams/stream_analysis.h"
#include "streams/stream_walk.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace mird_containers;

namespace mird_python {

using namespace mird_streams;

namespace {

// One stream as the walk left it: its records as JSON text and where its
// bytes are.
struct stream_capture {
    std::uint64_t index;
    bool decodable;
    std::string record;
    std::string error; // "" when it did not fail
    file_bytes bytes;  // the file's, or a copy of a PNG's joined data
    std::uint64_t offset;
    std::uint64_t size;
};

// What the walk's calls gather for one file, with the GIL released.
struct file_capture {
    // Points into the loaded_source in inspect, which must outlive the walk.
    const std::string* name;
    file_bytes bytes;
    std::vector<stream_capture> streams;
    std::vector<std::string> problems;
    // Set by decode and cleared by stream_done, so one stream's failure cannot be reported for the
    // next.
    std::unique_ptr<stream_analysis> last; // the stream just decoded
    std::uint64_t produced = 0;            // bytes decoded, all streams, for the note
};

// Valid only for calls made through the handler in inspect, whose context is the file_capture.
file_capture& capture_of(void* context) {
    return *static_cast<file_capture*>(context);
}

// Shared by decode and quiet_decode, so that detection and the walk judge a stream by the same
// facts.
void tell_walk(const stream_analysis& a, mird_streams::stream_outcome& outcome) {
    outcome.decode.result = a.result;
    outcome.decode.consumed = a.consumed;
    outcome.decode.produced = a.produced;
    outcome.decode.checksum = a.checksum;
    outcome.decode.checksum_known = a.checksum_known;
    outcome.blocks_known = true;
    outcome.blocks = a.blocks.size();
}

// Computes the checksum that info.check names; tell_walk then passes it on together with whether
// it is known.
stream_analysis checked(const stream_info& info) {
    analysis_options options;
    options.checksum = info.check;
    return analyse_stream(info.data, info.data_size, options, nullptr);
}

// Keeps the whole analysis beyond this call, because the outcome receives no details of a failure
// and stream_done needs them for the error record.
int decode(void* context, const stream_info& info, mird_streams::stream_outcome& outcome) {
    file_capture& run = capture_of(context);
    run.last = std::make_unique<stream_analysis>(checked(info));
    tell_walk(*run.last, outcome);
    return 0;
}

// For detection, which passes a null context: it must not call capture_of, and it keeps nothing of
// the decode.
int quiet_decode(void*, const stream_info& info, mird_streams::stream_outcome& outcome) {
    tell_walk(checked(info), outcome);
    return 0;
}

// Turns one stream into a stream_capture. A null outcome means there is no decode to report:
// nothing is added to the byte count and the error text stays empty, which Python sees as None.
int stream_done(void* context, const stream_info& info, const mird_streams::stream_outcome* outcome,
                const stream_verdict& verdict) {
    file_capture& run = capture_of(context);
    // Assumes at first that the stream lies within the file: it shares the file's bytes, with the
    // offset filled in below.
    stream_capture s{info.index, info.decodable, {}, {}, run.bytes, 0, info.data_size};
    if (outcome != nullptr) {
        run.produced += outcome->decode.produced;
    }
    mird_streams::append_stream_record(s.record, run.name, info, outcome, verdict);
    if (outcome != nullptr && run.last && run.last->failed) {
        mird_streams::append_failure_record(s.error, run.name, info, run.last->failure);
    }
    // Only now, as the failure record above reads from it.
    run.last.reset();
    const unsigned char* file = run.bytes->data();
    // The address tells whether the stream is a part of the file. The end itself counts, for an
    // empty stream there: in a file of 100 bytes it gets offset 100.
    if (info.data >= file && info.data <= file + run.bytes->size()) {
        s.offset = static_cast<std::uint64_t>(info.data - file);
    } else {
        // Data outside the file is copied, so that the capture does not depend on a buffer it does
        // not own. The offset stays 0, the start of the copy.
        s.bytes = std::make_shared<const std::vector<unsigned char>>(info.data,
                                                                     info.data + info.data_size);
    }
    run.streams.push_back(std::move(s));
    return 0;
}

void problem(void* context, const wrapper_problem& p) {
    file_capture& run = capture_of(context);
    // An empty string is added first and the record is then written straight into it.
    run.problems.emplace_back();
    mird_streams::append_problem_record(run.problems.back(), run.name, p);
}

// The container as mird-inspect --format NAME reads it; None and "auto"
// detect it as mird-inspect does.
std::optional<container_kind> format_named(const py::object& format) {
    if (format.is_none()) {
        return std::nullopt;
    }
    const std::string name = py::str(format);
    // Names are compared with container_name's own spelling. A kind added here must also be added
    // to the error text below, which lists them by hand.
    const container_kind kinds[] = {container_kind::raw, container_kind::gzip, container_kind::zlib,
                                    container_kind::zip, container_kind::png};
    for (const container_kind kind : kinds) {
        if (name == container_name(kind)) {
            return kind;
        }
    }
    if (name == "auto") {
        return std::nullopt;
    }
    throw use_error{EINVAL, "unknown format '" + name +
                                "': one of None, 'auto', 'raw', 'gzip', 'zlib', 'zip', 'png'"};
}

// A file inspected.
struct file_object {
    py::object record; // the JSON file record
    py::list streams;  // of mird.Stream
    py::list problems;
    py::list notes;
};

// Works in two stages: the walk gathers JSON text and byte ranges in C++ without the GIL, then the
// text is parsed into Python objects with the GIL held.
file_object inspect(const py::object& source, const py::object& format) {
    // Checked before the source is loaded, so an unknown format is reported even for a path that
    // cannot be read.
    const std::optional<container_kind> chosen = format_named(format);
    const loaded_source loaded = load_source(source);
    const unsigned char* const file = loaded.bytes->data();
    const std::uint64_t size = loaded.bytes->size();
    file_capture run{&loaded.name, loaded.bytes, {}, {}, nullptr};
    std::string file_record;
    std::string note;
    walk_summary summary{};
    {
        const py::gil_scoped_release unlocked;
        // A format that was asked for skips detection, and with it any decodes that detection
        // makes.
        const container_kind kind =
            chosen ? *chosen
                   : mird_streams::choose_stream_container(file, size, quiet_decode, nullptr);
        mird_streams::stream_handler handler;
        handler.context = &run;
        handler.decode = decode;
        handler.stream = stream_done;
        handler.problem = problem;
        summary = mird_streams::walk_streams(file, size, kind, handler);
        // Only for a raw reading that detection arrived at, not one the caller asked for. It uses
        // the summary and the total decoded, so it has to follow the walk.
        if (kind == container_kind::raw && !chosen) {
            note = mird_streams::raw_reading_note(file, size, summary, run.produced);
        }
        mird_streams::append_file_record(file_record, &loaded.name, kind, summary, size);
    }
    // The walk reports lack of memory as a result; as std::bad_alloc it reaches Python as
    // MemoryError.
    if (summary.result == walk_result::no_memory) {
        throw std::bad_alloc();
    }
    // Fetched once and used for every record, so the values are those that any reader of the JSON
    // text would get.
    const py::object loads = py::module_::import("json").attr("loads");
    file_object out;
    for (const stream_capture& s : run.streams) {
        stream_object stream;
        // Shares ownership of the bytes, so a stream kept by the caller remains usable after its
        // File is gone.
        stream.bytes = s.bytes;
        stream.offset = s.offset;
        stream.size = s.size;
        stream.index = s.index;
        stream.decodable = s.decodable;
        stream.record = loads(s.record);
        stream.error = s.error.empty() ? py::none() : loads(s.error);
        out.streams.append(py::cast(std::move(stream)));
    }
    for (const std::string& p : run.problems) {
        out.problems.append(loads(p));
    }
    if (!note.empty()) {
        // Built by hand, unlike the other records, as the note arrives as plain text and not as
        // JSON.
        py::dict d;
        d["kind"] = "note";
        d["file"] = loaded.name;
        d["text"] = note;
        out.notes.append(d);
    }
    out.record = loads(file_record);
    return out;
}

} // namespace

void register_inspect(py::module_& m) {
    py::class_<file_object>(m, "File",
                            "A file as mird.inspect read it: its record, its streams, the\n"
                            "problems of its wrapper and mird-inspect's notes.")
        .def_readonly("record", &file_object::record,
                      "mird-inspect's JSON file record as a dict: container, size, streams,\n"
                      "decoded, failed, mismatches, faults, notices, end_offset, clean,\n"
                      "schema (the version of the records' keys).")
        .def_readonly("streams", &file_object::streams,
                      "The mird.Stream of each stream the container holds, in order.")
        .def_readonly("problems", &file_object::problems,
                      "mird-inspect's JSON problem records as dicts, in the order found.")
        .def_readonly("notes", &file_object::notes,
                      "mird-inspect's JSON note records as dicts (a hint about --format).")
        .def("__repr__", [](const file_object& f) {
            // Relies on the keys "file" and "container" of the file record.
            return "<mird.File " + py::str(f.record["file"]).cast<std::string>() + ": " +
                   py::str(f.record["container"]).cast<std::string>() + ", " +
                   std::to_string(py::len(f.streams)) + " streams>";
        });
    m.def("inspect", &inspect, py::arg("source"), py::kw_only(), py::arg("format") = py::none(),
          "inspect(source, *, format=None) -> File\n\n"
          "Reads a file as `mird-inspect --json` does and gives its records as dicts\n"
          "with the same keys and values. `source` is a path (str or os.PathLike),\n"
          "whose records name it as given, or a bytes-like object, named '-'.\n"
          "`format` is None or 'auto' to detect the container, or one of 'raw',\n"
          "'gzip', 'zlib', 'zip', 'png' (mird-inspect --format). Malformed streams and\n"
          "wrappers are records, not exceptions; mird.Error is raised for a path that\n"
          "cannot be read and for an unknown format.");
}

} // namespace mird_python
