// --salvage: each stream of one file written to DIR/N (N its index), a
// damaged one salvaged (streams/salvage_walk.h), with its map of pieces on
// standard output in text or JSON (modes.h).
#include "modes.h"

#include "escaped_text.h"
#include "inspect_file.h"
#include "output.h"
#include "streams/salvage_records.h"
#include "streams/salvage_walk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace mird_inspect {

using namespace mird_containers;

namespace {

// State carried through the walk: run_salvage fills it and on_stream updates it by way of the
// handler's context pointer. The two flags only ever move away from their starting values, so one
// bad stream decides the exit status whatever follows it.
struct salvage_mode_run {
    const std::string& name;
    const options& opts;
    bool all_exact = true;
    bool write_failed = false;
};

// Writes `bytes` to `path`; false (with a message) when that fails.
bool write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "mird-inspect: %s: %s\n", mird_text::escaped_text(path).c_str(),
                     std::strerror(errno));
        return false;
    }
    // An empty stream still leaves an empty file, since fopen has already created or truncated it;
    // fwrite is skipped because data() may be null then.
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose can overwrite errno, so the reason for a short write is kept first. The close is
    // checked too, because buffered bytes may fail to reach the disk only there.
    const int saved = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "mird-inspect: %s: %s\n", mird_text::escaped_text(path).c_str(),
                     std::strerror(written ? errno : saved));
        return false;
    }
    return true;
}

int on_stream(void* context, const mird_streams::salvaged_stream& s) {
    salvage_mode_run& run = *static_cast<salvage_mode_run*>(context);
    const std::string index = std::to_string(s.index);
    const std::string path = run.opts.output_dir + "/" + index;
    if (!s.decoded || !s.result.all_exact) {
        run.all_exact = false;
    }
    // This comes before any output, so a stream whose file could not be written is not reported as
    // written.
    if (s.decoded && !write_file(path, s.result.bytes)) {
        run.write_failed = true;
        return 1;
    }
    std::string out;
    if (run.opts.json) {
        // One record per line. An undecoded stream takes this path too, with whatever pieces its
        // result holds.
        for (const mird_streams::salvage_piece& piece : s.result.pieces) {
            mird_streams::append_piece_record(out, s.index, piece);
            out += '\n';
        }
        put(out);
        return 0;
    }
    out += mird_text::escaped_text(run.name);
    out += ": stream " + index + " (" + container_name(s.info->kind) + "): ";
    if (!s.decoded) {
        out += "not decoded, nothing written\n";
        put(out);
        return 0;
    }
    // The wording follows `clean`, while the exit status follows `all_exact`.
    out += s.clean ? "whole, " : "salvaged, ";
    out +=
        std::to_string(s.result.bytes.size()) + " bytes to " + mird_text::escaped_text(path) + "\n";
    for (const mird_streams::salvage_piece& piece : s.result.pieces) {
        mird_streams::append_piece_line(out, piece);
    }
    put(out);
    return 0;
}

// Makes DIR unless it is a directory already; false with a message.
bool make_directory(const std::string& dir) {
    // mkdir makes only the last component of the path, so the parents must exist.
    if (mkdir(dir.c_str(), 0777) == 0) {
        return true;
    }
    // Saved because the stat below may change errno.
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return true;
    }
    // EEXIST here means the name is taken by something not usable as a directory, so "Not a
    // directory" is printed instead of "File exists".
    std::fprintf(stderr, "mird-inspect: cannot create directory %s: %s\n",
                 mird_text::escaped_text(dir).c_str(),
                 std::strerror(error == EEXIST ? ENOTDIR : error));
    return false;
}

} // namespace

int run_salvage(const std::string& name, const unsigned char* file, std::uint64_t size,
                const options& opts) {
    if (!make_directory(opts.output_dir)) {
        return 2;
    }
    // `run` and the dictionary bytes are only pointed to by the handler, so both must outlive the
    // salvage_file call.
    salvage_mode_run run{name, opts};
    mird_streams::salvage_handler handler;
    handler.context = &run;
    handler.fill = opts.fill;
    handler.stream = on_stream;
    handler.dictionary.given = opts.dictionary_given;
    handler.dictionary.bytes = opts.dictionary_bytes.data();
    handler.dictionary.size = opts.dictionary_bytes.size();
    const container_kind kind = container_for(file, size, opts.format);
    const walk_summary summary = mird_streams::salvage_file(file, size, kind, handler);
    // Tested first: write_file has already printed its message.
    if (run.write_failed) {
        return 2;
    }
    if (summary.result == walk_result::no_memory) {
        report_out_of_memory(name);
        return 2;
    }
    // Status 0 needs both a clean walk and exact streams; a clean walk with one inexact stream
    // gives 1.
    return run.all_exact && summary.result == walk_result::clean ? 0 : 1;
}

} // namespace mird_inspect
