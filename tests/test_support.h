// Helpers shared by the tests: hex fixtures, a bit writer for building
// streams field by field, and a run of `mird` that captures its trace.
#ifndef MIRD_TEST_SUPPORT_H
#define MIRD_TEST_SUPPORT_H

#include "bit_writer.h"
#include "mird.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using bytes = std::vector<unsigned char>;

// "4B 04 00" -> {0x4B, 0x04, 0x00}; spaces are ignored.
inline bytes from_hex(const std::string& hex) {
    bytes out;
    int high = -1;
    for (const char c : hex) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            continue;
        }
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<unsigned char>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) {
        throw std::invalid_argument("odd number of hex digits: " + hex);
    }
    return out;
}

// What one call of `mird` did.
struct decode_outcome {
    int result = 0;
    std::uint64_t produced = 0; // *dst_len afterwards: UNTOUCHED or the capacity if not written
    std::uint64_t consumed = 0; // *src_len afterwards: the input's size if not written
    std::string trace;
    bytes output; // the first `produced` bytes of the output buffer, if one was given
};

// The value the counts start with, so that a test can see they were not written.
inline constexpr std::uint64_t UNTOUCHED = 0xDEADBEEFCAFEF00Dull;

// Everything in the file open at `fd`, read from its start.
inline std::string read_whole_fd(int fd) {
    std::string text;
    char chunk[4096];
    off_t at = 0;
    ssize_t got = 0;
    while ((got = pread(fd, chunk, sizeof chunk, at)) > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

// A trace writer into an anonymous in-memory file.
struct captured_trace {
    mird_trace_writer writer{};
    std::vector<char> buffer = std::vector<char>(std::size_t{1} << 16);
    int fd;
    captured_trace() : fd(memfd_create("trace", 0)) {
        if (fd < 0) {
            throw std::runtime_error("memfd_create failed");
        }
        mird_trace_init(&writer, fd, buffer.data(), buffer.size());
    }
    ~captured_trace() { close(fd); }
    captured_trace(const captured_trace&) = delete;
    captured_trace& operator=(const captured_trace&) = delete;

    std::string text() {
        mird_trace_flush(&writer);
        return read_whole_fd(fd);
    }
};

// Runs `mird` over `input`, in measuring mode when `capacity` is empty and
// otherwise into a buffer of that many bytes, capturing the trace (or with
// no trace writer at all when `trace` is false).
inline decode_outcome run_mird(const bytes& input, std::optional<std::uint64_t> capacity = {},
                               bool trace = true) {
    decode_outcome outcome;
    // A copy of exactly the input's size, so that a read past its end shows
    // under the sanitizers.
    bytes source(input);
    bytes target(capacity.value_or(0));
    std::uint64_t dst_len = capacity ? *capacity : UNTOUCHED;
    std::uint64_t src_len = source.size();
    captured_trace captured;
    outcome.result = mird(capacity ? target.data() : nullptr, &dst_len, source.data(), &src_len,
                          trace ? &captured.writer : nullptr);
    outcome.produced = dst_len;
    outcome.consumed = src_len;
    if (capacity && outcome.result <= 0) {
        outcome.output.assign(target.begin(), target.begin() + static_cast<long>(dst_len));
    }
    outcome.trace = captured.text();
    return outcome;
}

#endif
