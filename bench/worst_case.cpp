// Times mird against zlib and libdeflate on hostile raw DEFLATE streams
// (worst_case_streams.h), built in memory, and prints the time per input
// byte and mird's time as a multiple of zlib's as Markdown. For the streams
// that fail, the time is the time to reach the failure.
//
// Usage: worst_case [--repetitions N] [--megabytes M] [--trace-file PATH]
//                   [--trace-buffer BYTES] [--warm] [--check] [--write DIR]
//
// Every engine decodes every case once to be checked, then N times (default
// 5) with the other engines, in an order that rotates by one engine every
// repetition (bench_support.h); the figure is the median. A case of many
// small streams is decoded as one call per stream, and its time is that of
// all the calls. The caches are flushed before each run (--warm leaves
// them). mird's trace goes to PATH (default /tmp/worst_case.PID.trace)
// through a buffer of BYTES (default the tool's, the CMake variable
// MIRD_TRACE_BUFFER_SIZE), emptied before each run outside the timed region, and its
// content is checked after every run against the checked run's.
//
// --check only builds and checks the cases (a quick test with a small M);
// --write DIR writes each case's first stream to DIR/NAME.deflate, for
// running the tool on it (profiling, whole-process timing).
#include "bench_support.h"
#include "mird.h"
#include "worst_case_streams.h"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef MIRD_TRACE_BUFFER_SIZE
#error "bench/CMakeLists.txt passes the tool's trace buffer size as MIRD_TRACE_BUFFER_SIZE"
#endif

namespace {

// ---- Engines ----

enum engine : int { ZLIB, LIBDEFLATE, MIRD_TRACE_FILE, MIRD_TRACE_OFF, MIRD_INFLATE, ENGINE_COUNT };

constexpr std::array<const char*, ENGINE_COUNT> engine_name = {
    "zlib", "libdeflate", "mird trace to file", "mird trace off", "mird inflate"};

constexpr bool stores_output(int id) {
    return id != MIRD_TRACE_FILE && id != MIRD_TRACE_OFF;
}

// What one engine made of every stream of a case. `consumed` adds up the
// input taken by the accepted streams; `crc` chains the CRC-32 of their
// output, computed only in the checked run of an engine that stores it.
struct tally {
    std::uint64_t accepted = 0; // decoded to the end of the final block
    std::uint64_t refused = 0;  // refused as malformed: for mird, with the expected code
    std::uint64_t other = 0;    // anything else (for mird, another code): a failed check
    std::uint64_t produced = 0; // bytes produced, by all the streams
    std::uint64_t consumed = 0;
    unsigned long crc = 0;
};

// What the engines share: the decoder states, kept from run to run, the
// output buffer and the trace.
struct bench_context {
    const worst_case* current = nullptr;
    bool check = false; // the checked run: compute the CRC of the output
    z_stream zlib{};
    libdeflate_decompressor* libdeflate = nullptr;
    std::vector<unsigned char> output; // the largest decoded size and room to spare
    mird_trace_writer trace{};
    std::vector<char> trace_buffer;
    trace_file trace_out;
};

// A peer has room to spare, so that its fast loop, which wants a few hundred
// bytes of room ahead, runs to the end of the stream.
constexpr std::size_t OUTPUT_SLACK = std::size_t{1} << 16;

const unsigned char* stream_at(const worst_case& c, std::size_t i) {
    return c.input.data() + c.starts[i];
}
std::size_t stream_size(const worst_case& c, std::size_t i) {
    return c.starts[i + 1] - c.starts[i];
}

void add_output(bench_context& x, tally& t, std::uint64_t produced) {
    t.produced += produced;
    if (x.check) {
        t.crc = crc32(t.crc, x.output.data(), static_cast<uInt>(produced));
    }
}

tally run_zlib(bench_context& x) {
    const worst_case& c = *x.current;
    tally t;
    t.crc = crc32(0, nullptr, 0);
    for (std::size_t i = 0; i < c.stream_count(); ++i) {
        z_stream& z = x.zlib;
        if (inflateReset(&z) != Z_OK) {
            fail("%s: zlib inflateReset failed", c.name.c_str());
        }
        z.next_in = const_cast<unsigned char*>(stream_at(c, i));
        z.avail_in = static_cast<uInt>(stream_size(c, i));
        z.next_out = x.output.data();
        z.avail_out = static_cast<uInt>(x.output.size());
        const int status = inflate(&z, Z_FINISH);
        if (status == Z_STREAM_END) {
            ++t.accepted;
            t.consumed += z.total_in;
            add_output(x, t, z.total_out);
        } else if (status == Z_DATA_ERROR) {
            ++t.refused;
            t.produced += z.total_out;
        } else {
            ++t.other;
        }
    }
    return t;
}

tally run_libdeflate(bench_context& x) {
    const worst_case& c = *x.current;
    tally t;
    t.crc = crc32(0, nullptr, 0);
    for (std::size_t i = 0; i < c.stream_count(); ++i) {
        std::size_t in_used = 0;
        std::size_t out_made = 0;
        const libdeflate_result status =
            libdeflate_deflate_decompress_ex(x.libdeflate, stream_at(c, i), stream_size(c, i),
                                             x.output.data(), x.output.size(), &in_used, &out_made);
        if (status == LIBDEFLATE_SUCCESS) {
            ++t.accepted;
            t.consumed += in_used;
            add_output(x, t, out_made);
        } else if (status == LIBDEFLATE_BAD_DATA) {
            // libdeflate says nothing of what it produced before the fault.
            ++t.refused;
            t.produced += c.decoded;
        } else {
            ++t.other;
        }
    }
    return t;
}

tally run_mird(bench_context& x, unsigned char* dst, mird_trace_writer* trace) {
    const worst_case& c = *x.current;
    tally t;
    t.crc = crc32(0, nullptr, 0);
    for (std::size_t i = 0; i < c.stream_count(); ++i) {
        // In measuring mode the tool passes 0 as the capacity, and so does
        // this.
        std::uint64_t produced = dst != nullptr ? x.output.size() : 0;
        std::uint64_t consumed = stream_size(c, i);
        const int status = mird(dst, &produced, stream_at(c, i), &consumed, trace);
        if (status != c.expected) {
            ++t.other;
        } else if (status == MIRD_OK) {
            ++t.accepted;
            t.consumed += consumed;
            if (dst != nullptr) {
                add_output(x, t, produced);
            } else {
                t.produced += produced;
            }
        } else {
            ++t.refused;
            t.produced += produced;
        }
    }
    if (trace != nullptr && mird_trace_flush(trace) != 0) {
        fail("%s: writing the trace failed: %s", c.name.c_str(), std::strerror(trace->error));
    }
    return t;
}

// Untimed work before a run: the trace starts empty, in a fresh writer.
void prepare(bench_context& x, int id) {
    if (id == MIRD_TRACE_FILE) {
        reset_trace_file(x.trace_out);
        mird_trace_init(&x.trace, x.trace_out.fd, x.trace_buffer.data(), x.trace_buffer.size());
    }
}

tally run_engine(bench_context& x, int id) {
    switch (id) {
    case ZLIB:
        return run_zlib(x);
    case LIBDEFLATE:
        return run_libdeflate(x);
    case MIRD_TRACE_FILE:
        return run_mird(x, nullptr, &x.trace);
    case MIRD_TRACE_OFF:
        return run_mird(x, nullptr, nullptr);
    default:
        return run_mird(x, x.output.data(), nullptr);
    }
}

// ---- Checking ----

// Every engine must end every stream as the case says (zlib's tally is the
// reference, and it must match the case), with the same counts, and in the
// checked run the inflating ones with the same bytes.
void check_tally(const worst_case& c, int id, const tally& got, const tally& reference,
                 bool checked_run) {
    const char* name = engine_name[static_cast<std::size_t>(id)];
    const std::uint64_t streams = c.stream_count();
    const bool ok = c.expected == MIRD_OK;
    if (got.other != 0 || got.accepted != (ok ? streams : 0) || got.refused != (ok ? 0 : streams)) {
        fail("%s: %s accepted %llu, refused %llu and did otherwise with %llu of %llu streams; "
             "every one should be %s",
             c.name.c_str(), name, static_cast<unsigned long long>(got.accepted),
             static_cast<unsigned long long>(got.refused),
             static_cast<unsigned long long>(got.other), static_cast<unsigned long long>(streams),
             ok ? "accepted" : "refused");
    }
    if (got.produced != c.decoded * streams) {
        fail("%s: %s produced %llu bytes, the case %llu", c.name.c_str(), name,
             static_cast<unsigned long long>(got.produced),
             static_cast<unsigned long long>(c.decoded * streams));
    }
    if (got.consumed != reference.consumed) {
        fail("%s: %s consumed %llu bytes, zlib %llu", c.name.c_str(), name,
             static_cast<unsigned long long>(got.consumed),
             static_cast<unsigned long long>(reference.consumed));
    }
    if (checked_run && stores_output(id) && got.crc != reference.crc) {
        fail("%s: %s decoded other bytes than zlib", c.name.c_str(), name);
    }
}

// ---- Measuring ----

struct case_result {
    const worst_case* c = nullptr;
    trace_digest trace;
    std::array<timing, ENGINE_COUNT> time{};

    double ns_per_input_byte(int id) const {
        return time[static_cast<std::size_t>(id)].median * 1e9 /
               static_cast<double>(c->input.size());
    }
    // mird's time as a multiple of another engine's (above 1: mird slower).
    double time_ratio(int id, int other) const {
        return time[static_cast<std::size_t>(id)].median /
               time[static_cast<std::size_t>(other)].median;
    }
};

case_result measure(const worst_case& c, int repetitions, bench_context& x,
                    cache_flusher& flusher) {
    case_result r;
    r.c = &c;
    x.current = &c;
    // One zlib call counts its input and output in 32 bits.
    if (c.input.size() > 0xFFFFFFFFu || c.decoded + OUTPUT_SLACK > 0xFFFFFFFFu) {
        fail("%s: %zu input bytes decoding to %llu are too many for one zlib call", c.name.c_str(),
             c.input.size(), static_cast<unsigned long long>(c.decoded));
    }
    x.output.assign(c.decoded + OUTPUT_SLACK, 0); // touched now, not in a timed run

    // The checked runs, which also warm the branch predictors.
    x.check = true;
    tally reference;
    for (int id = 0; id < ENGINE_COUNT; ++id) {
        prepare(x, id);
        const tally got = run_engine(x, id);
        if (id == ZLIB) {
            reference = got;
        }
        check_tally(c, id, got, reference, true);
        if (id == MIRD_TRACE_FILE && x.trace_out.regular) {
            r.trace = digest_trace_file(x.trace_out);
        }
    }
    x.check = false;

    std::array<std::vector<double>, ENGINE_COUNT> seconds;
    for (int rep = 0; rep < repetitions; ++rep) {
        for (int k = 0; k < ENGINE_COUNT; ++k) {
            const int id = engine_in_turn(rep, k, ENGINE_COUNT);
            flusher.flush(rep * ENGINE_COUNT + k);
            prepare(x, id);
            const auto start = std::chrono::steady_clock::now();
            const tally got = run_engine(x, id);
            const auto stop = std::chrono::steady_clock::now();
            check_tally(c, id, got, reference, false);
            if (id == MIRD_TRACE_FILE && x.trace_out.regular &&
                !(digest_trace_file(x.trace_out) == r.trace)) {
                fail("%s: the trace of a repetition differs from the checked run's",
                     c.name.c_str());
            }
            seconds[static_cast<std::size_t>(id)].push_back(
                std::chrono::duration<double>(stop - start).count());
        }
    }
    for (std::size_t id = 0; id < ENGINE_COUNT; ++id) {
        r.time[id] = summarise(seconds[id]);
    }
    return r;
}

// ---- Reporting ----

constexpr double GOAL = 3.0; // mird trace to file at most this many times zlib's time

void print_tables(const std::vector<case_result>& results, int repetitions, const char* trace_path,
                  std::size_t trace_buffer, bool warm) {
    std::printf("### Hostile streams: time per input byte (ns/B, median of %d repetitions)\n\n",
                repetitions);
    std::printf("zlib %s, libdeflate %s; mird's trace written to %s through a %zu KiB buffer; "
                "caches %s before each run.\n\n",
                zlibVersion(), LIBDEFLATE_VERSION_STRING, trace_path, trace_buffer >> 10,
                warm ? "not flushed" : "flushed");
    std::printf("| case | streams | input MB | decoded MB | trace MB |");
    for (const char* name : engine_name) {
        std::printf(" %s |", name);
    }
    std::printf("\n|---|--:|--:|--:|--:|");
    for (std::size_t i = 0; i < ENGINE_COUNT; ++i) {
        std::printf("--:|");
    }
    std::printf("\n");
    for (const case_result& r : results) {
        const worst_case& c = *r.c;
        std::printf("| %s | %zu | %.2f | %.1f | %.1f |", c.name.c_str(), c.stream_count(),
                    static_cast<double>(c.input.size()) / 1e6,
                    static_cast<double>(c.decoded * c.stream_count()) / 1e6,
                    static_cast<double>(r.trace.bytes) / 1e6);
        for (int id = 0; id < ENGINE_COUNT; ++id) {
            std::printf(" %.2f |", r.ns_per_input_byte(id));
        }
        std::printf("\n");
    }

    std::printf("\n### mird's time as a multiple of zlib's and libdeflate's (above 1: mird "
                "slower)\n\n");
    std::printf("| case | trace to file ÷ zlib | ÷ libdeflate | trace off ÷ zlib | ÷ libdeflate "
                "| inflate ÷ zlib | ÷ libdeflate | trace to file ≤ %.0f× zlib |\n",
                GOAL);
    std::printf("|---|--:|--:|--:|--:|--:|--:|---|\n");
    for (const case_result& r : results) {
        std::printf("| %s |", r.c->name.c_str());
        for (int id : {MIRD_TRACE_FILE, MIRD_TRACE_OFF, MIRD_INFLATE}) {
            std::printf(" %.2f× | %.2f× |", r.time_ratio(id, ZLIB), r.time_ratio(id, LIBDEFLATE));
        }
        std::printf(" %s |\n", r.time_ratio(MIRD_TRACE_FILE, ZLIB) <= GOAL ? "yes" : "**no**");
    }

    std::printf("\n| case | what it is |\n|---|---|\n");
    for (const case_result& r : results) {
        std::printf("| %s | %s |\n", r.c->name.c_str(), r.c->description.c_str());
    }
}

void write_cases(const std::vector<worst_case>& cases, const std::string& dir) {
    for (const worst_case& c : cases) {
        const std::string path = dir + "/" + c.name + ".deflate";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            fail("cannot create %s", path.c_str());
        }
        const std::size_t size = stream_size(c, 0);
        if (std::fwrite(stream_at(c, 0), 1, size, f) != size || std::fclose(f) != 0) {
            fail("cannot write %s", path.c_str());
        }
        std::fprintf(stderr, "%s: %zu bytes\n", path.c_str(), size);
    }
}

int usage() {
    std::fputs("usage: worst_case [--repetitions N] [--megabytes M] [--trace-file PATH]\n"
               "                  [--trace-buffer BYTES] [--warm] [--check] [--write DIR]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bench_program = "worst_case";
    int repetitions = 5;
    double megabytes = 2;
    std::string default_trace = "/tmp/worst_case." + std::to_string(::getpid()) + ".trace";
    const char* trace_path = default_trace.c_str();
    long long trace_buffer = MIRD_TRACE_BUFFER_SIZE;
    bool warm = false;
    bool check_only = false;
    const char* write_dir = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--repetitions" && has_value) {
            repetitions = std::atoi(argv[++i]);
        } else if (arg == "--megabytes" && has_value) {
            megabytes = std::atof(argv[++i]);
        } else if (arg == "--trace-file" && has_value) {
            trace_path = argv[++i];
        } else if (arg == "--trace-buffer" && has_value) {
            trace_buffer = std::atoll(argv[++i]);
        } else if (arg == "--warm") {
            warm = true;
        } else if (arg == "--check") {
            check_only = true;
        } else if (arg == "--write" && has_value) {
            write_dir = argv[++i];
        } else {
            return usage();
        }
    }
    // Above 16 MB the match-heavy cases decode past what zlib's 32-bit
    // counts of one call can hold.
    if (repetitions < 1 || !(megabytes > 0.001 && megabytes <= 16) ||
        trace_buffer < MIRD_TRACE_MIN_BUFFER) {
        return usage();
    }

    const std::vector<worst_case> cases =
        make_worst_cases(static_cast<std::size_t>(megabytes * 1e6));
    if (write_dir != nullptr) {
        write_cases(cases, write_dir);
        return 0;
    }

    bench_context x;
    if (inflateInit2(&x.zlib, -15) != Z_OK) {
        fail("zlib inflateInit2 failed");
    }
    x.libdeflate = libdeflate_alloc_decompressor();
    if (x.libdeflate == nullptr) {
        fail("libdeflate_alloc_decompressor failed");
    }
    x.trace_buffer.assign(static_cast<std::size_t>(trace_buffer), 0);
    x.trace_out = open_trace_file(trace_path);
    cache_flusher flusher(!warm && !check_only);

    std::vector<case_result> results;
    for (const worst_case& c : cases) {
        results.push_back(measure(c, check_only ? 0 : repetitions, x, flusher));
        const case_result& r = results.back();
        std::fprintf(stderr, "%-20s", c.name.c_str());
        if (check_only) {
            std::fprintf(stderr, " checked: %zu streams, every engine agrees\n", c.stream_count());
            continue;
        }
        for (std::size_t id = 0; id < ENGINE_COUNT; ++id) {
            std::fprintf(stderr, " %s %.2f ns/B (±%.0f%%);", engine_name[id],
                         r.ns_per_input_byte(static_cast<int>(id)), 50 * r.time[id].spread);
        }
        std::fprintf(stderr, "\n");
    }
    ::close(x.trace_out.fd);
    if (trace_path == default_trace) {
        ::unlink(trace_path);
    }
    inflateEnd(&x.zlib);
    libdeflate_free_decompressor(x.libdeflate);

    if (!check_only) {
        print_tables(results, repetitions, trace_path, static_cast<std::size_t>(trace_buffer),
                     warm);
    }
    return 0;
}
