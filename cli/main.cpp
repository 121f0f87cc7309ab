// The command-line driver: loads one file, measures and traces the raw
// DEFLATE stream in it with `mird`, and reports the outcome.
//
// Standard output carries the trace and the left-over line; standard error
// the result line. The exit status is the decoder's result, or 2 (silent) if
// there is no argument or the file cannot be loaded, or 1 if standard output
// cannot be written.
#include "load_file.h"
#include "mird.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Static: too large for some stacks, and there is one per process.
trace_writer standard_output;

int report_write_error() {
    std::fprintf(stderr, "write error on standard output: %s\n",
                 std::strerror(standard_output.error));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    std::uint64_t length = 0;
    unsigned char* const buffer = load_file(argv[1], length);
    if (buffer == nullptr) {
        return 2;
    }

    trace_init(standard_output, STDOUT_FILENO);
    std::uint64_t consumed = length;
    std::uint64_t produced = 0;
    const int result = mird(nullptr, &produced, buffer, &consumed, &standard_output);
    std::free(buffer);

    // The trace goes out before the result line, so that a merged stream
    // reads in order.
    if (!trace_flush(standard_output)) {
        return report_write_error();
    }
    if (result != MIRD_OK) {
        std::fprintf(stderr, "mird() failed with return code %d\n", result);
        return result;
    }
    std::fprintf(stderr, "mird() succeeded uncompressing %" PRIu64 " bytes\n", produced);
    if (consumed < length) {
        char line[64];
        const int size = std::snprintf(line, sizeof line, "%" PRIu64 " compressed bytes unused\n",
                                       length - consumed);
        trace_write(standard_output, line, static_cast<std::size_t>(size));
        if (!trace_flush(standard_output)) {
            return report_write_error();
        }
    }
    return result;
}
