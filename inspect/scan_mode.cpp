// --scan: every raw, zlib and gzip stream, zip entry and PNG image found
// anywhere inside a file, as mird_containers finds them, with a progress
// line on standard error while it works when that is a terminal (modes.h).
#include "modes.h"

#include "escaped_text.h"
#include "output.h"

#include <cstdio>
#include <unistd.h>

namespace mird_inspect {

using namespace mird_containers;

namespace {

struct scan_run {
    report_context context;
    const reporter& report;
    const mird_streams::stream_selection* selection; // null: every find
    bool progress_shown = false;
    std::uint64_t seen = 0;   // finds so far, the number of the next
    std::uint64_t chosen = 0; // of those, the ones reported
};

scan_run& run_of(void* context) {
    return *static_cast<scan_run*>(context);
}

int found(void* context, const scan_find& find) {
    scan_run& run = run_of(context);
    const std::uint64_t index = run.seen++;
    if (run.selection != nullptr &&
        !mird_streams::stream_chosen(*run.selection, index, find.has_name, find.name)) {
        return 0;
    }
    ++run.chosen;
    run.report.found(run.context, find);
    return 0;
}

// "mird-inspect: FILE: scanning, 37% (96 of 256 MiB)", rewritten in place.
int progress(void* context, std::uint64_t done, std::uint64_t size) {
    scan_run& run = run_of(context);
    if (done >= size) {
        if (run.progress_shown) {
            std::fputs("\r\033[K", stderr);
        }
        return 0;
    }
    // What is found so far reaches the screen before the progress line.
    flush_output();
    std::fprintf(stderr, "\rmird-inspect: %s: scanning, %d%% (%llu of %llu MiB)",
                 mird_text::escaped_text(*run.context.file).c_str(),
                 static_cast<int>(100 * done / size), static_cast<unsigned long long>(done >> 20),
                 static_cast<unsigned long long>(size >> 20));
    run.progress_shown = true;
    return 0;
}

} // namespace

int run_scan(const std::string& name, const unsigned char* file, std::uint64_t size,
             const mird_streams::stream_selection& selection, const reporter& report) {
    const bool selecting = mird_streams::selection_given(selection);
    scan_run run{{&name, nullptr, false, false, false}, report, selecting ? &selection : nullptr};
    scan_callbacks callbacks;
    callbacks.context = &run;
    callbacks.found = found;
    if (isatty(STDERR_FILENO) == 1) {
        callbacks.progress = progress;
    }
    const scan_summary summary = scan_file(file, size, callbacks);
    if (selecting && summary.finds > 0 && run.chosen == 0) {
        flush_output();
        std::fprintf(stderr, "mird-inspect: %s: no find is chosen by %s\n",
                     mird_text::escaped_text(name).c_str(),
                     mird_text::escaped_text(mird_streams::selection_words(selection)).c_str());
        return 2;
    }
    report.scan_end(run.context, run.chosen, size);
    return run.chosen > 0 ? 0 : 1;
}

} // namespace mird_inspect
