// mird.inspect and mird.File: a file's container chosen as mird-inspect
// chooses it, its streams walked by the container readers (containers/) and
// each decoded by mird-inspect's per-stream decode, and the records of
// mird-inspect --json made as dicts with the same keys and values: the file
// record, each stream's stream and error records, the problems and notes.
#include "inspect_records.h"

#include "errors.h"
#include "source_bytes.h"
#include "stream_analysis.h"
#include "stream_object.h"
#include "utf8.h"

#include "containers/detect.h"
#include "containers/walk.h"
#include "containers/zlib.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace mird_containers;

namespace mird_python {

namespace {

// What a stream's records need, kept from the walk's calls.
struct stream_capture {
    stream_info info; // its data pointer is not kept valid
    // The decode was called; the fields below it are its outcome.
    std::unique_ptr<stream_analysis> analysis;
    stream_verdict verdict;
    file_bytes bytes; // the file's, or a copy of a PNG's joined data
    std::uint64_t offset;
};

// What the walk's calls gather for one file, with the GIL released.
struct file_capture {
    file_bytes bytes;
    std::vector<stream_capture> streams;
    std::vector<wrapper_problem> problems;
    std::unique_ptr<stream_analysis> last; // the stream just decoded
};

file_capture& capture_of(void* context) {
    return *static_cast<file_capture*>(context);
}

int decode(void* context, const stream_info& info, stream_decode& decode) {
    file_capture& run = capture_of(context);
    analysis_options options;
    options.checksum = info.check;
    run.last = std::make_unique<stream_analysis>(
        analyse_stream(info.data, info.data_size, options, nullptr));
    decode.result = run.last->result;
    decode.consumed = run.last->consumed;
    decode.produced = run.last->produced;
    decode.checksum = run.last->checksum;
    decode.checksum_known = run.last->checksum_known;
    return 0;
}

int quiet_decode(void* context, const stream_info& info, stream_decode& out) {
    const int go_on = decode(context, info, out);
    capture_of(context).last.reset();
    return go_on;
}

int stream_done(void* context, const stream_info& info, const stream_decode* decoded,
                const stream_verdict& verdict) {
    file_capture& run = capture_of(context);
    stream_capture s{info, nullptr, verdict, run.bytes, 0};
    if (decoded != nullptr) {
        s.analysis = std::move(run.last);
    }
    run.last.reset();
    const unsigned char* file = run.bytes->data();
    const bool in_file = info.data >= file && info.data <= file + run.bytes->size();
    if (in_file) {
        s.offset = static_cast<std::uint64_t>(info.data - file);
    } else {
        s.bytes = std::make_shared<const std::vector<unsigned char>>(info.data,
                                                                     info.data + info.data_size);
    }
    s.info.data = nullptr;
    run.streams.push_back(std::move(s));
    return 0;
}

void problem(void* context, const wrapper_problem& p) {
    capture_of(context).problems.push_back(p);
}

// The container as mird-inspect --format NAME reads it: auto (None)
// detects it as mird-inspect does.
std::optional<container_kind> format_named(const py::object& format) {
    if (format.is_none()) {
        return std::nullopt;
    }
    const std::string name = py::str(format);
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

// A zlib header but for FCHECK, as mird-inspect's note has it.
bool zlib_header_but_its_check(const unsigned char* file, std::uint64_t size) {
    zlib_fields fields;
    std::vector<found_problem> problems;
    if (read_zlib_header(file, size, fields, problems) == header_result::unknown_method) {
        return false;
    }
    bool check_wrong = false;
    bool window_too_large = false;
    for (const found_problem& p : problems) {
        check_wrong = check_wrong || p.code == problem_code::fcheck_wrong;
        window_too_large = window_too_large || p.code == problem_code::window_too_large;
    }
    return check_wrong && !window_too_large;
}

// Bytes as the JSON reports write them: valid UTF-8 kept, every other byte
// U+FFFD.
py::str text_of(std::string_view bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = utf8_sequence(bytes, at);
        if (size == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        out.append(bytes.substr(at, size));
        at += size;
    }
    return py::str(out);
}

py::str hex_of(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return py::str(out);
}

py::dict record(const char* kind, const std::string& file) {
    py::dict d;
    d["kind"] = kind;
    d["file"] = file;
    return d;
}

void add_check(py::dict& d, const std::string& prefix, const value_check& check,
               bool expected_known) {
    d[py::str(prefix + "_status")] = check_status_name(check.status);
    if (check.status != check_status::absent && expected_known) {
        d[py::str(prefix + "_expected")] = check.expected;
    }
    if (check.status == check_status::ok || check.status == check_status::mismatch) {
        d[py::str(prefix + "_actual")] = check.actual;
    }
}

void add_container_fields(py::dict& d, const stream_info& info) {
    switch (info.kind) {
    case container_kind::gzip: {
        const gzip_fields& g = info.gzip;
        d["flags"] = g.flags;
        d["ftext"] = g.text;
        d["mtime"] = g.mtime;
        d["xfl"] = g.xfl;
        d["os"] = g.os;
        d["os_name"] = gzip_os_name(g.os);
        if (g.has_extra) {
            d["extra"] = hex_of(g.extra.data(), g.extra.size());
        }
        if (g.has_comment) {
            d["comment"] = text_of(g.comment);
        }
        break;
    }
    case container_kind::zlib:
    case container_kind::png: {
        const zlib_fields& z = info.zlib;
        d["cinfo"] = z.cinfo;
        d["window"] = z.window_size;
        d["level"] = z.level;
        d["fdict"] = z.has_dictionary;
        if (z.has_dictionary) {
            d["dictid"] = z.dictionary_id;
        }
        if (info.kind == container_kind::png) {
            d["idat_chunks"] = info.png.idat_count;
            if (info.png.ihdr_read) {
                d["width"] = info.png.width;
                d["height"] = info.png.height;
                d["bit_depth"] = info.png.bit_depth;
                d["color_type"] = info.png.color_type;
                d["interlace"] = info.png.interlace;
            }
        }
        break;
    }
    case container_kind::zip: {
        const zip_fields& z = info.zip;
        d["method"] = z.method;
        d["method_name"] = zip_method_name(z.method);
        d["flags"] = z.flags;
        d["encrypted"] = z.encrypted;
        d["zip64"] = z.zip64;
        d["data_descriptor"] = z.has_descriptor;
        d["compressed_size"] = z.compressed_size;
        d["uncompressed_size"] = z.uncompressed_size;
        d["crc32"] = z.crc32;
        break;
    }
    case container_kind::raw:
        break;
    }
}

py::dict stream_record(const std::string& file, const stream_capture& s) {
    const stream_info& info = s.info;
    const stream_analysis* a = s.analysis.get();
    const stream_verdict& v = s.verdict;
    py::dict d = record("stream", file);
    d["index"] = info.index;
    d["container"] = container_name(info.kind);
    if (info.kind == container_kind::zip ||
        (info.kind == container_kind::gzip && info.gzip.has_name)) {
        d["name"] = text_of(info.name);
        if (!is_utf8(info.name)) {
            d["name_bytes"] =
                hex_of(reinterpret_cast<const unsigned char*>(info.name.data()), info.name.size());
        }
    } else {
        d["name"] = py::none();
    }
    d["offset"] = info.data_offset;
    d["header_offset"] = info.header_offset;
    const bool decoded = a != nullptr && a->result == MIRD_OK;
    d["in_bytes"] = decoded ? a->consumed : info.data_size;
    d["out_bytes"] = a != nullptr ? a->produced : 0;
    d["decodable"] = a != nullptr;
    d["decoded"] = decoded;
    if (a != nullptr) {
        d["result"] = a->result;
        d["text"] = mird_result_text(a->result);
        d["blocks"] = a->blocks.size();
    } else {
        d["result"] = py::none();
    }
    d["check"] = check_verdict_word(v.checksum.status);
    d["checksum"] = check_name(info.check);
    const bool trailer =
        v.trailer_complete || (info.kind == container_kind::zip && info.zip.in_central_directory);
    add_check(d, "checksum", v.checksum, trailer);
    add_check(d, "size", v.size, trailer);
    d["slack"] = v.slack;
    d["end_offset"] = v.end_offset;
    add_container_fields(d, info);
    return d;
}

py::object error_record(const std::string& file, const stream_capture& s) {
    const stream_analysis* a = s.analysis.get();
    if (a == nullptr || !a->failed) {
        return py::none();
    }
    const mird_failure& f = a->failure;
    py::dict d = record("error", file);
    d["stream"] = s.info.index;
    d["block"] = f.block;
    d["code"] = f.code;
    d["bit"] = f.bit;
    d["text"] = mird_result_text(f.code);
    d["block_type"] = f.block_type;
    d["block_bit"] = f.block_bit;
    d["byte"] = f.bit / 8;
    d["file_offset"] = stream_file_offset(s.info, f.bit / 8);
    return d;
}

py::dict problem_record(const std::string& file, const wrapper_problem& p) {
    py::dict d = record("problem", file);
    d["stream"] = p.stream == no_stream ? py::object(py::none()) : py::object(py::int_(p.stream));
    d["offset"] = p.offset;
    d["code"] = problem_name(p.code);
    d["severity"] = p.level == severity::fault ? "fault" : "notice";
    d["text"] = p.text;
    return d;
}

py::dict file_record(const std::string& file, container_kind kind, const walk_summary& s,
                     std::uint64_t size) {
    py::dict d = record("file", file);
    d["container"] = container_name(kind);
    d["size"] = size;
    d["streams"] = s.streams;
    d["decoded"] = s.decoded;
    d["failed"] = s.failed;
    d["mismatches"] = s.mismatches;
    d["faults"] = s.faults;
    d["notices"] = s.notices;
    d["end_offset"] = s.end_offset;
    d["clean"] = s.result == walk_result::clean;
    return d;
}

// A file inspected.
struct file_object {
    py::dict record;  // the JSON file record
    py::list streams; // of mird.Stream
    py::list problems;
    py::list notes;
};

file_object inspect(const py::object& source, const py::object& format) {
    const std::optional<container_kind> chosen = format_named(format);
    const loaded_source loaded = load_source(source);
    const unsigned char* const file = loaded.bytes->data();
    const std::uint64_t size = loaded.bytes->size();
    file_capture run;
    run.bytes = loaded.bytes;
    container_kind kind = container_kind::raw;
    walk_summary summary{};
    bool note = false;
    {
        const py::gil_scoped_release unlocked;
        kind = chosen ? *chosen : choose_container(file, size, quiet_decode, &run);
        walk_callbacks callbacks;
        callbacks.context = &run;
        callbacks.decode = decode;
        callbacks.stream_done = stream_done;
        callbacks.problem = problem;
        summary = walk_file(file, size, kind, callbacks);
        note = kind == container_kind::raw && !chosen && summary.result != walk_result::clean &&
               zlib_header_but_its_check(file, size);
    }
    if (summary.result == walk_result::no_memory) {
        throw std::bad_alloc();
    }
    const std::string& name = loaded.name;
    file_object out;
    for (const stream_capture& s : run.streams) {
        stream_object stream;
        stream.bytes = s.bytes;
        stream.offset = s.offset;
        stream.size = s.info.data_size;
        stream.index = s.info.index;
        stream.decodable = s.info.decodable;
        stream.record = stream_record(name, s);
        stream.error = error_record(name, s);
        out.streams.append(py::cast(std::move(stream)));
    }
    for (const wrapper_problem& p : run.problems) {
        out.problems.append(problem_record(name, p));
    }
    if (note) {
        py::dict d = record("note", name);
        d["text"] = "the first two bytes look like a zlib header whose check (FCHECK) is wrong; "
                    "--format zlib reads the file as zlib";
        out.notes.append(d);
    }
    out.record = file_record(name, kind, summary, size);
    return out;
}

} // namespace

void register_inspect(py::module_& m) {
    py::class_<file_object>(m, "File",
                            "A file as mird.inspect read it: its record, its streams, the\n"
                            "problems of its wrapper and mird-inspect's notes.")
        .def_readonly("record", &file_object::record,
                      "mird-inspect's JSON file record as a dict: container, size, streams,\n"
                      "decoded, failed, mismatches, faults, notices, end_offset, clean.")
        .def_readonly("streams", &file_object::streams,
                      "The mird.Stream of each stream the container holds, in order.")
        .def_readonly("problems", &file_object::problems,
                      "mird-inspect's JSON problem records as dicts, in the order found.")
        .def_readonly("notes", &file_object::notes,
                      "mird-inspect's JSON note records as dicts (a hint about --format).")
        .def("__repr__", [](const file_object& f) {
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
