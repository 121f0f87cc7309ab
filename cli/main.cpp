// The command-line driver: loads one file, measures and traces the raw
// DEFLATE stream in it with the decoder, and reports the outcome.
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

// The trace reaches standard output in writes of this size, the CMake
// variable MIRD_TRACE_BUFFER_SIZE (512 KiB unless the build says otherwise),
// which the benchmarks' file-tracing engines use too. Static: too large for
// some stacks, and there is one per process. Chosen by measuring
// `mird FILE > trace` on the benchmark corpus (bench/trace_buffer.sh,
// docs/performance.md): from 64 to 512 KiB the tool takes 4% less
// time on text and binary streams, as each write(2) has a fixed cost in the
// kernel; 1 MiB gains under 1% more, 4 MiB is slower than even 64 KiB
// (presumably as the buffer no longer stays in a 512 KiB L2 cache until the
// kernel copies it out), and from 2 MiB on the peak memory passes the file's
// size + 4 MiB.
#ifndef MIRD_TRACE_BUFFER_SIZE
#error "cli/CMakeLists.txt passes the trace buffer size as MIRD_TRACE_BUFFER_SIZE"
#endif
constexpr std::size_t TRACE_BUFFER_SIZE = MIRD_TRACE_BUFFER_SIZE;
static_assert(TRACE_BUFFER_SIZE >= MIRD_TRACE_MIN_BUFFER,
              "mird_trace_init takes no smaller buffer");
char trace_buffer[TRACE_BUFFER_SIZE];
mird_trace_writer standard_output;

void report_write_error() {
    std::fprintf(stderr, "mird: write error on standard output: %s\n",
                 std::strerror(standard_output.error));
}

void report_result(int result, std::uint64_t produced) {
    if (result != MIRD_OK) {
        std::fprintf(stderr, "mird() failed with return code %d\n", result);
    } else {
        std::fprintf(stderr, "mird() succeeded uncompressing %" PRIu64 " bytes\n", produced);
    }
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

    mird_trace_init(&standard_output, STDOUT_FILENO, trace_buffer, sizeof trace_buffer);
    std::uint64_t consumed = length;
    std::uint64_t produced = 0;
    const int result = mird_traced(nullptr, &produced, buffer, &consumed, &standard_output);
    std::free(buffer);

    // The trace goes out before the result line, so that a merged stream
    // reads in order. If it cannot, the user still learns the result.
    if (mird_trace_flush(&standard_output) != 0) {
        report_write_error();
        report_result(result, produced);
        return 1;
    }
    report_result(result, produced);
    if (result != MIRD_OK) {
        return result;
    }
    if (consumed < length) {
        char line[64];
        const int size = std::snprintf(line, sizeof line, "%" PRIu64 " compressed bytes unused\n",
                                       length - consumed);
        mird_trace_write(&standard_output, line, static_cast<std::size_t>(size));
        if (mird_trace_flush(&standard_output) != 0) {
            report_write_error();
            return 1;
        }
    }
    return result;
}
