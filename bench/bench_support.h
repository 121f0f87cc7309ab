// What the two benchmarks (mird_bench.cpp and worst_case.cpp) share: failing
// loudly, the order of the engines in each repetition, medians, flushing the
// caches between runs, and the trace file that mird writes, with a digest of
// its content to check every repetition against the first run.
#ifndef MIRD_BENCH_SUPPORT_H
#define MIRD_BENCH_SUPPORT_H

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The program's name in failure messages; main sets it.
inline const char* bench_program = "bench";

// Prints "PROGRAM: FAILED: ..." and exits with 1. A benchmark whose engines
// disagree has measured nothing, so there is no way on.
[[gnu::format(printf, 1, 2)]] [[noreturn]] inline void fail(const char* format, ...) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: FAILED: ", bench_program);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::exit(1);
}

// The engine that runs k-th (0-based) in repetition `rep` of `count`
// engines. Each repetition starts one engine further on, so over `count`
// repetitions every engine runs once in every position: none always runs
// first, on a machine that has just woken up, or always right after the
// same neighbour. Example, 3 engines: 0 1 2, then 1 2 0, then 2 0 1.
constexpr int engine_in_turn(int rep, int k, int count) {
    return (rep + k) % count;
}
static_assert(engine_in_turn(0, 0, 3) == 0 && engine_in_turn(1, 2, 3) == 0 &&
              engine_in_turn(2, 1, 3) == 0);

// The median of some timings, and how far they spread: (slowest - fastest)
// / median.
struct timing {
    double median = 0;
    double spread = 0;
};

inline timing summarise(std::vector<double> seconds) {
    if (seconds.empty()) {
        return {};
    }
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = seconds.size();
    timing t;
    t.median = n % 2 == 1 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
    t.spread = t.median > 0 ? (seconds.back() - seconds.front()) / t.median : 0;
    return t;
}

// Evicts the previous run's data from every cache level by writing a buffer
// larger than the last-level cache, so that no engine inherits the stream's
// bytes warm from the one before it (which otherwise decides the figures for
// streams that decode in microseconds). Empty: caches left as they are.
struct cache_flusher {
    std::vector<unsigned char> scratch;

    // Twice the 32 MiB of last-level cache of the machine the README's
    // figures come from.
    static constexpr std::size_t SIZE = std::size_t{64} << 20;

    explicit cache_flusher(bool flush) {
        if (flush) {
            scratch.assign(SIZE, 0);
        }
    }
    // A different value every time, so that no write can be skipped.
    void flush(int salt) {
        if (!scratch.empty()) {
            std::memset(scratch.data(), salt & 0xFF, scratch.size());
        }
    }
};

// The file mird's trace is written to. A path that is not a regular file
// (/dev/null) is written as it is and never read back.
struct trace_file {
    int fd = -1;
    bool regular = true;
};

inline trace_file open_trace_file(const char* path) {
    trace_file t;
    t.fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (t.fd < 0) {
        fail("cannot open the trace file %s: %s", path, std::strerror(errno));
    }
    struct stat status {};
    t.regular = ::fstat(t.fd, &status) == 0 && S_ISREG(status.st_mode);
    return t;
}

// Empties the file before a run, as a fresh `mird FILE > trace` finds it.
// Untimed: the kernel's work of freeing the last run's pages belongs to no
// engine.
inline void reset_trace_file(const trace_file& t) {
    if (!t.regular) {
        return;
    }
    if (::ftruncate(t.fd, 0) != 0 || ::lseek(t.fd, 0, SEEK_SET) != 0) {
        fail("cannot truncate the trace file: %s", std::strerror(errno));
    }
}

// What a trace file holds: its size, its lines, and the CRC-32 of its bytes.
struct trace_digest {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    unsigned long crc = 0;

    bool operator==(const trace_digest&) const = default;
};

// Reads the whole file back from its start (untimed).
inline trace_digest digest_trace_file(const trace_file& t) {
    trace_digest d;
    d.crc = crc32(0, nullptr, 0);
    std::vector<unsigned char> chunk(std::size_t{1} << 20);
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(t.fd, chunk.data(), chunk.size(), at);
        if (got < 0) {
            fail("cannot read the trace file back: %s", std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        const auto size = static_cast<std::size_t>(got);
        d.bytes += size;
        d.lines += static_cast<std::uint64_t>(std::count(chunk.data(), chunk.data() + size, '\n'));
        d.crc = crc32(d.crc, chunk.data(), static_cast<uInt>(size));
        at += got;
    }
    return d;
}

#endif
