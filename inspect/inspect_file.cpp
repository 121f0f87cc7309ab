// The default mode of mird-inspect for one file (inspect_file.h): the walk
// over the file's streams (stream_walk.h) drives, and each stream is
// decoded by analyse_stream, whose checksum the walk checks against the
// wrapper's.
#include "inspect_file.h"

#include "escaped_text.h"
#include "identify/identity.h"
#include "output.h"
#include "streams/raw_reading_note.h"
#include "streams/stream_walk.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace mird_inspect {

using namespace mird_containers;

namespace {

// What the walk's callbacks share for one file.
struct file_run {
    report_context context;
    const reporter& report;
    analysis_options analysis;
    std::unique_ptr<stream_analysis> last; // the stream just decoded, for stream_done
    // --identify: what the rules said of the stream just decoded.
    bool identify = false;
    mird_identify::identify_options identify_options{};
    mird_identify::identity last_identity{};
    const unsigned char* file = nullptr;
    std::uint64_t file_size = 0;
    std::uint64_t produced = 0; // bytes decoded, all streams, failed ones too
};

// The decoded size the wrapper leads one to expect, or 0: a zip entry's
// uncompressed size, a PNG's image data size, and for a gzip file's first
// member the ISIZE in the file's last four bytes, right when the file is the
// one member (the decode finds out otherwise, and the stream is decoded
// again without the hint).
std::uint64_t size_hint(const stream_info& info, const unsigned char* file, std::uint64_t size) {
    switch (info.kind) {
    case container_kind::zip:
        return info.zip.uncompressed_size;
    case container_kind::png:
        return info.png.image_size_known ? info.png.image_size : 0;
    case container_kind::gzip:
        if (info.index == 0 && size >= 8) {
            const unsigned char* isize = file + size - 4;
            return isize[0] | std::uint64_t{isize[1]} << 8 | std::uint64_t{isize[2]} << 16 |
                   std::uint64_t{isize[3]} << 24;
        }
        return 0;
    default:
        return 0;
    }
}

file_run& run_of(void* context) {
    return *static_cast<file_run*>(context);
}

void sink_block(void* context, const mird_block& block) {
    file_run& run = run_of(context);
    run.report.block_header(run.context, block);
}
void sink_literal(void* context, const mird_literal& literal, std::uint64_t block) {
    file_run& run = run_of(context);
    run.report.literal(run.context, literal, block);
}
void sink_match(void* context, const mird_match& match, std::uint64_t block) {
    file_run& run = run_of(context);
    run.report.match(run.context, match, block);
}
void sink_block_end(void* context, const block_summary& block) {
    file_run& run = run_of(context);
    run.report.block_end(run.context, block);
}

// What the walk wants to know of an analysis.
void tell_walk(const stream_analysis& a, mird_streams::stream_outcome& outcome) {
    stream_decode& decode = outcome.decode;
    decode.result = a.result;
    decode.consumed = a.consumed;
    decode.produced = a.produced;
    decode.checksum = a.checksum;
    decode.checksum_known = a.checksum_known;
    outcome.blocks_known = true;
    outcome.blocks = a.blocks.size();
}

// The per-stream decode: the analysis, with listings as asked.
int decode(void* context, const stream_info& info, mird_streams::stream_outcome& outcome) {
    file_run& run = run_of(context);
    run.context.stream = &info;
    run.report.stream_start(run.context);
    analysis_options options = run.analysis;
    options.checksum = info.check;
    options.size_hint = size_hint(info, run.file, run.file_size);
    options.history = info.history;
    options.history_size = info.history_size;
    analysis_sink sink;
    sink.context = &run;
    if (run.context.tokens) {
        sink.block = sink_block;
        sink.literal = sink_literal;
        sink.match = sink_match;
        sink.block_end = sink_block_end;
    }
    run.last = std::make_unique<stream_analysis>(
        analyse_stream(info.data, info.data_size, options, run.context.tokens ? &sink : nullptr));
    tell_walk(*run.last, outcome);
    return 0;
}

// The per-stream decode of --identify: the features' own decode, whose
// checksum the walk checks, then the rules.
int identify_decode(void* context, const stream_info& info, mird_streams::stream_outcome& outcome) {
    file_run& run = run_of(context);
    const mird_identify::stream_features features = mird_identify::read_features(info);
    outcome.decode = features.decode;
    outcome.blocks_known = true;
    outcome.blocks = features.blocks;
    run.last_identity = mird_identify::identify_stream(features, info.data, run.identify_options);
    return 0;
}

// The decode of detection's trial walks: checksums, and nothing reported.
int quiet_decode(void*, const stream_info& info, mird_streams::stream_outcome& outcome) {
    analysis_options options;
    options.checksum = info.check;
    tell_walk(analyse_stream(info.data, info.data_size, options, nullptr), outcome);
    return 0;
}

int stream_done(void* context, const stream_info& info, const mird_streams::stream_outcome* outcome,
                const stream_verdict& verdict) {
    file_run& run = run_of(context);
    run.context.stream = &info;
    if (outcome != nullptr) {
        run.produced += outcome->decode.produced;
    }
    if (run.identify) {
        if (outcome == nullptr) {
            run.last_identity = {nullptr, -1, -1, 0.0, false, {"the stream is not decoded"}};
        }
        run.report.identity(run.context, run.last_identity);
        return 0;
    }
    run.report.stream(run.context, outcome != nullptr ? run.last.get() : nullptr, outcome, verdict);
    run.last.reset();
    return 0;
}

void problem(void* context, const wrapper_problem& p) {
    file_run& run = run_of(context);
    if (run.identify) {
        return; // one line per stream; the status tells of the faults
    }
    run.report.problem(run.context, p);
}

} // namespace

container_kind container_for(const unsigned char* file, std::uint64_t size, format_choice format) {
    switch (format) {
    case format_choice::raw:
        return container_kind::raw;
    case format_choice::gzip:
        return container_kind::gzip;
    case format_choice::zlib:
        return container_kind::zlib;
    case format_choice::zip:
        return container_kind::zip;
    case format_choice::png:
        return container_kind::png;
    case format_choice::auto_detect:
        break;
    }
    // Detection walks the file when its first bytes leave a doubt, with a
    // decode that computes the checksums, so that a mismatch counts.
    return mird_streams::choose_stream_container(file, size, quiet_decode, nullptr);
}

int inspect_file(const std::string& name, const unsigned char* file, std::uint64_t size,
                 const options& opts, const reporter& report) {
    const container_kind kind = container_for(file, size, opts.format);
    file_run run{{&name, nullptr, opts.tokens, opts.headers, opts.stats}, report, {}, nullptr};
    run.file = file;
    run.file_size = size;
    run.analysis.headers = opts.headers;
    run.analysis.stats = opts.stats;
    run.identify = opts.identify;
    run.identify_options.reencode = opts.reencode;
    run.identify_options.held_out = opts.held_out.empty() ? nullptr : opts.held_out.c_str();
    mird_streams::stream_handler handler;
    handler.context = &run;
    handler.decode = opts.identify ? identify_decode : decode;
    handler.stream = stream_done;
    handler.problem = problem;
    handler.dictionary.given = opts.dictionary_given;
    handler.dictionary.bytes = opts.dictionary_bytes.data();
    handler.dictionary.size = opts.dictionary_bytes.size();
    const bool selecting = mird_streams::selection_given(opts.selection);
    if (selecting) {
        handler.selection = &opts.selection;
    }
    const walk_summary summary = mird_streams::walk_streams(file, size, kind, handler);
    run.context.stream = nullptr;
    if (kind == container_kind::raw && opts.format == format_choice::auto_detect &&
        !opts.identify) {
        const std::string note = mird_streams::raw_reading_note(file, size, summary, run.produced);
        if (!note.empty()) {
            report.note(run.context, note);
        }
    }
    if (summary.result == walk_result::no_memory) {
        report_out_of_memory(name);
        return 2;
    }
    if (selecting && summary.streams == 0) {
        std::fprintf(
            stderr, "mird-inspect: %s: no stream is chosen by %s\n",
            mird_text::escaped_text(name).c_str(),
            mird_text::escaped_text(mird_streams::selection_words(opts.selection)).c_str());
        return 2;
    }
    if (!opts.identify) {
        report.file_end(run.context, kind, summary, size);
    }
    // Nothing wrong found is not enough for 0: every stream was checked, too.
    return summary.result == walk_result::clean && summary.unchecked == 0 ? 0 : 1;
}

} // namespace mird_inspect
