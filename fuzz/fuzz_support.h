// Pieces shared by the fuzz targets: inputs placed flush against an unmapped
// page (guarded_buffer.h, shared with the tests), the invariant check that
// crashes on violation, a capture of the trace in an in-memory file, and a
// checked call of `mird`.
#ifndef MIRD_FUZZ_SUPPORT_H
#define MIRD_FUZZ_SUPPORT_H

#include "guarded_buffer.h"
#include "mird.h"
#include "test_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Macros rather than functions so that the report names the line; libFuzzer
// treats the abort as a crash and keeps the input.
#define FUZZ_FAIL(what)                                                                            \
    do {                                                                                           \
        std::fprintf(stderr, "invariant violated: %s at %s:%d\n", what, __FILE__, __LINE__);       \
        std::abort();                                                                              \
    } while (0)
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            FUZZ_FAIL(#condition);                                                                 \
        }                                                                                          \
    } while (0)

// Copies `data` so that its last byte is the last byte before the guard page.
// An empty input gets a pointer to the guard page itself.
inline const unsigned char* place_input(guarded_buffer& buffer, const std::uint8_t* data,
                                        std::size_t size) {
    unsigned char* const copy = buffer.place(size);
    if (size > 0) {
        std::memcpy(copy, data, size);
    }
    return copy;
}

// A trace writer into one anonymous in-memory file, emptied before each use.
struct trace_capture {
    int fd = -1;
    mird_trace_writer writer{};
    char buffer[4096];

    mird_trace_writer* start() {
        if (fd < 0) {
            fd = memfd_create("fuzz-trace", 0);
            FUZZ_CHECK(fd >= 0);
        }
        FUZZ_CHECK(ftruncate(fd, 0) == 0);
        FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
        mird_trace_init(&writer, fd, buffer, sizeof buffer);
        return &writer;
    }

    std::string finish() {
        FUZZ_CHECK(mird_trace_flush(&writer) == 0);
        return read_whole_fd(fd);
    }
};

// Size of whatever standard output refers to, or -1 if it is not a file that
// has one; used to see that a run without a trace writes nothing there.
inline long long standard_output_size() {
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    return static_cast<long long>(status.st_size);
}

// Points standard output at an in-memory file for the life of the process, so
// that a stray trace line is seen (libFuzzer itself reports on standard error).
inline void capture_standard_output() {
    const int fd = memfd_create("fuzz-stdout", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(dup2(fd, STDOUT_FILENO) == STDOUT_FILENO);
    close(fd);
}

// Everything written to standard output since the last `clear_standard_output`.
inline std::string standard_output_text() {
    return read_whole_fd(STDOUT_FILENO);
}

inline void clear_standard_output() {
    FUZZ_CHECK(ftruncate(STDOUT_FILENO, 0) == 0);
    FUZZ_CHECK(lseek(STDOUT_FILENO, 0, SEEK_SET) == 0);
}

// What one call of `mird` returned and wrote back.
struct run_outcome {
    int result;
    std::uint64_t produced;
    std::uint64_t consumed;

    bool operator==(const run_outcome&) const = default;
};

inline bool known_result(int result) {
    return (result >= 0 && result <= 2) || (result >= -10 && result <= -1);
}

// Calls `mird` and checks what holds for every call: a known result code; on
// 1 or 2 both counts exactly as they were passed; otherwise at most the input
// consumed and, with an output buffer, at most its capacity produced.
inline run_outcome checked_mird(unsigned char* dst, std::uint64_t dst_len, const unsigned char* src,
                                std::uint64_t src_len, mird_trace_writer* trace) {
    std::uint64_t produced = dst_len;
    std::uint64_t consumed = src_len;
    const int result = mird(dst, &produced, src, &consumed, trace);
    FUZZ_CHECK(known_result(result));
    if (result == MIRD_NO_ROOM || result == MIRD_NO_INPUT) {
        FUZZ_CHECK(produced == dst_len);
        FUZZ_CHECK(consumed == src_len);
    } else {
        FUZZ_CHECK(consumed <= src_len);
        if (dst != nullptr) {
            FUZZ_CHECK(produced <= dst_len);
        }
    }
    FUZZ_CHECK(result != MIRD_NO_ROOM || dst != nullptr);
    return {result, produced, consumed};
}

#endif
