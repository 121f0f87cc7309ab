// --scan: every raw, zlib and gzip stream, zip entry and PNG image found
// anywhere inside a file, as mird_containers finds them, with a progress
// line on standard error while it works when that is a terminal (modes.h).
#include "modes.h"

#include "escaped_text.h"
#include "output.h"

#include <cstdio>
#include <unistd.h>

using namespace mird_containers;

namespace {

struct scan_run {
    report_context context;
    const reporter& report;
    bool progress_shown = false;
};

scan_run& run_of(void* context) {
    return *static_cast<scan_run*>(context);
}

int found(void* context, const scan_find& find) {
    scan_run& run = run_of(context);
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
             const reporter& report) {
    scan_run run{{&name, nullptr, false, false, false}, report};
    scan_callbacks callbacks;
    callbacks.context = &run;
    callbacks.found = found;
    if (isatty(STDERR_FILENO) == 1) {
        callbacks.progress = progress;
    }
    const scan_summary summary = scan_file(file, size, callbacks);
    report.scan_end(run.context, summary.finds, size);
    return summary.finds > 0 ? 0 : 1;
}
