// Times mird against zlib, libdeflate and ISA-L on raw DEFLATE files, all in
// one process, and prints decoded MB/s and mird's speed ratios as Markdown.
//
// Usage: mird_bench [--repetitions N] [--trace-file PATH] [--trace-buffer BYTES]
//                   [--warm] FILE...
//
// Each file is one stream. Every engine decodes the whole stream once to be
// checked (decoded size, consumed size, and the bytes for the inflating
// engines, against zlib's output), then N times with the other engines, in
// an order that starts one engine further on every repetition
// (bench_support.h), so that a drift of the machine's speed is spread over
// all of them and no engine always runs first. The figure per engine is the
// median of its N wall-clock times, each taken with the caches flushed
// beforehand (--warm leaves them as the previous engine left them).
//
// mird's trace goes to a real file (PATH, default /tmp/mird_bench.PID.trace,
// so that two runs at once do not share it) through a buffer of BYTES
// (default the tool's, the CMake variable MIRD_TRACE_BUFFER_SIZE),
// truncated before every repetition, outside the timed region; after every
// repetition its size, lines and CRC-32 are checked against the checked
// run's, also outside the timed region. A PATH that is not a regular file (/dev/null) is
// written as it is.
#include "bench_support.h"
#include "mird.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#ifndef MIRD_TRACE_BUFFER_SIZE
#error "bench/CMakeLists.txt passes the tool's trace buffer size as MIRD_TRACE_BUFFER_SIZE"
#endif

namespace {

// ---- Engines ----

enum engine : int {
    ZLIB,
    LIBDEFLATE,
    ISAL,
    MIRD_TRACE_FILE,
    MIRD_TRACE_OFF,
    MIRD_INFLATE,
    ENGINE_COUNT
};

constexpr std::array<const char*, ENGINE_COUNT> engine_name = {
    "zlib", "libdeflate", "ISA-L", "mird trace to file", "mird trace off", "mird inflate"};

// Whether the engine writes the decoded bytes, which are then compared.
constexpr bool stores_output(int id) {
    return id != MIRD_TRACE_FILE && id != MIRD_TRACE_OFF;
}

// What one decoding reports. `consumed` is left at UINT64_MAX where it is not
// compared: ISA-L's state does not say how much of the input the stream
// itself took.
struct outcome {
    std::uint64_t produced = 0;
    std::uint64_t consumed = UINT64_MAX;
};

// Everything the engines share for one stream: the input, the buffer they
// decode into (its size is the reference's decoded size, so an engine that
// would produce more fails), and the reusable decoder states.
struct bench_context {
    std::vector<unsigned char> input;
    std::vector<unsigned char> output;
    libdeflate_decompressor* libdeflate = nullptr;
    inflate_state* isal = nullptr;
    mird_trace_writer* trace = nullptr;
    std::vector<char> trace_buffer;
    trace_file trace_out;
    const char* stream_name = "";
};

outcome run_zlib(bench_context& c) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) {
        fail("%s: zlib inflateInit2 failed", c.stream_name);
    }
    stream.next_in = c.input.data();
    stream.avail_in = static_cast<uInt>(c.input.size());
    stream.next_out = c.output.data();
    stream.avail_out = static_cast<uInt>(c.output.size());
    const int status = inflate(&stream, Z_FINISH);
    if (status != Z_STREAM_END) {
        fail("%s: zlib inflate returned %d (%s)", c.stream_name, status,
             stream.msg != nullptr ? stream.msg : "no message");
    }
    const outcome result{stream.total_out, stream.total_in};
    inflateEnd(&stream);
    return result;
}

outcome run_libdeflate(bench_context& c) {
    std::size_t in_used = 0;
    std::size_t out_made = 0;
    const libdeflate_result status =
        libdeflate_deflate_decompress_ex(c.libdeflate, c.input.data(), c.input.size(),
                                         c.output.data(), c.output.size(), &in_used, &out_made);
    if (status != LIBDEFLATE_SUCCESS) {
        fail("%s: libdeflate_deflate_decompress_ex returned %d", c.stream_name,
             static_cast<int>(status));
    }
    return {out_made, in_used};
}

outcome run_isal(bench_context& c) {
    inflate_state& state = *c.isal;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE; // raw DEFLATE, no checksum
    state.next_in = c.input.data();
    state.avail_in = static_cast<std::uint32_t>(c.input.size());
    state.next_out = c.output.data();
    state.avail_out = static_cast<std::uint32_t>(c.output.size());
    const int status = isal_inflate(&state);
    if (status != ISAL_DECOMP_OK || state.block_state != ISAL_BLOCK_FINISH) {
        fail("%s: isal_inflate returned %d with block state %d", c.stream_name, status,
             static_cast<int>(state.block_state));
    }
    return {state.total_out, UINT64_MAX};
}

outcome run_mird(bench_context& c, unsigned char* dst, mird_trace_writer* trace) {
    // In measuring mode the capacity is not read as a limit; the tool passes
    // 0 there, and so does this.
    std::uint64_t produced = dst != nullptr ? c.output.size() : 0;
    std::uint64_t consumed = c.input.size();
    const int status = mird(dst, &produced, c.input.data(), &consumed, trace);
    if (trace != nullptr && mird_trace_flush(trace) != 0) {
        fail("%s: writing the trace failed: %s", c.stream_name, std::strerror(trace->error));
    }
    if (status != MIRD_OK) {
        fail("%s: mird returned %d", c.stream_name, status);
    }
    return {produced, consumed};
}

// Untimed work before a run: the trace file starts empty each time, as a
// fresh `mird FILE > trace` would find it, and the writer starts afresh.
void prepare(bench_context& c, int id) {
    if (id == MIRD_TRACE_FILE) {
        reset_trace_file(c.trace_out);
        mird_trace_init(c.trace, c.trace_out.fd, c.trace_buffer.data(), c.trace_buffer.size());
    }
}

outcome run_engine(bench_context& c, int id) {
    switch (id) {
    case ZLIB:
        return run_zlib(c);
    case LIBDEFLATE:
        return run_libdeflate(c);
    case ISAL:
        return run_isal(c);
    case MIRD_TRACE_FILE:
        return run_mird(c, nullptr, c.trace);
    case MIRD_TRACE_OFF:
        return run_mird(c, nullptr, nullptr);
    default:
        return run_mird(c, c.output.data(), nullptr);
    }
}

// ---- Loading and checking ----

std::vector<unsigned char> read_whole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot open %s", path);
    }
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) {
        fail("cannot read %s", path);
    }
    return data;
}

// zlib's output, decoded in pieces into a growing buffer since the decoded
// size is not known yet. It is the reference every engine is checked against.
std::vector<unsigned char> reference_output(const std::vector<unsigned char>& input,
                                            const char* name, std::uint64_t& consumed) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) {
        fail("%s: zlib inflateInit2 failed", name);
    }
    std::vector<unsigned char> out;
    stream.next_in = const_cast<unsigned char*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    int status = Z_OK;
    while (status == Z_OK) {
        const std::size_t old_size = out.size();
        out.resize(old_size + (std::size_t{1} << 24));
        stream.next_out = out.data() + old_size;
        stream.avail_out = 1u << 24;
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(old_size + (std::size_t{1} << 24) - stream.avail_out);
    }
    if (status != Z_STREAM_END) {
        fail("%s: not a complete raw DEFLATE stream for zlib (inflate returned %d)", name, status);
    }
    consumed = stream.total_in;
    inflateEnd(&stream);
    return out;
}

// ---- Measuring ----

struct stream_result {
    std::string name;
    std::uint64_t compressed = 0;
    std::uint64_t decoded = 0;
    trace_digest trace; // of the checked run
    std::array<double, ENGINE_COUNT> median_seconds{};
    std::array<double, ENGINE_COUNT> spread{}; // (slowest - fastest) / median
    double mb_per_s(int id) const {
        return static_cast<double>(decoded) / 1e6 / median_seconds[static_cast<std::size_t>(id)];
    }
    // mird's speed as a multiple of another engine's (above 1: mird faster).
    double ratio(int id, int other) const {
        return median_seconds[static_cast<std::size_t>(other)] /
               median_seconds[static_cast<std::size_t>(id)];
    }
};

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind(".deflate");
    if (dot != std::string::npos && dot + 8 == name.size()) {
        name.resize(dot);
    }
    return name;
}

void check_outcome(const bench_context& c, int id, const outcome& got,
                   std::uint64_t reference_consumed) {
    if (got.produced != c.output.size()) {
        fail("%s: %s decoded %llu bytes, zlib %zu", c.stream_name,
             engine_name[static_cast<std::size_t>(id)],
             static_cast<unsigned long long>(got.produced), c.output.size());
    }
    if (got.consumed != UINT64_MAX && got.consumed != reference_consumed) {
        fail("%s: %s consumed %llu bytes, zlib %llu", c.stream_name,
             engine_name[static_cast<std::size_t>(id)],
             static_cast<unsigned long long>(got.consumed),
             static_cast<unsigned long long>(reference_consumed));
    }
}

// Every repetition must write the trace of the checked run again, byte for
// byte; anything else means the trace changed, or that something else is
// writing the file.
void check_trace(const bench_context& c, const trace_digest& expected) {
    const trace_digest got = digest_trace_file(c.trace_out);
    if (!(got == expected)) {
        fail("%s: the trace file holds %llu bytes in %llu lines (CRC-32 %08lx) after a "
             "repetition, %llu bytes in %llu lines (CRC-32 %08lx) after the checked run",
             c.stream_name, static_cast<unsigned long long>(got.bytes),
             static_cast<unsigned long long>(got.lines), got.crc,
             static_cast<unsigned long long>(expected.bytes),
             static_cast<unsigned long long>(expected.lines), expected.crc);
    }
}

stream_result measure(const char* path, int repetitions, bench_context& c, cache_flusher& flusher) {
    stream_result r;
    r.name = base_name(path);
    c.stream_name = r.name.c_str();
    c.input = read_whole(path);
    if (c.input.size() > 0xFFFFFFFFu) {
        fail("%s: streams above 4 GiB are not supported", path);
    }
    std::uint64_t reference_consumed = 0;
    const std::vector<unsigned char> reference =
        reference_output(c.input, c.stream_name, reference_consumed);
    if (reference.size() > 0xFFFFFFFFu) {
        fail("%s: decoded sizes above 4 GiB are not supported", path);
    }
    r.compressed = c.input.size();
    r.decoded = reference.size();
    // Filled now, so that no engine pays for first touching its pages.
    c.output.assign(reference.size(), 0);

    // The checked runs, which also warm the caches and the branch predictors.
    for (int id = 0; id < ENGINE_COUNT; ++id) {
        if (stores_output(id)) {
            std::memset(c.output.data(), 0xA5, c.output.size());
        }
        prepare(c, id);
        check_outcome(c, id, run_engine(c, id), reference_consumed);
        if (stores_output(id) && c.output != reference) {
            const auto where = std::mismatch(c.output.begin(), c.output.end(), reference.begin());
            fail("%s: %s decoded other bytes than zlib, first at offset %zu", c.stream_name,
                 engine_name[static_cast<std::size_t>(id)],
                 static_cast<std::size_t>(where.first - c.output.begin()));
        }
        if (id == MIRD_TRACE_FILE && c.trace_out.regular) {
            r.trace = digest_trace_file(c.trace_out);
        }
    }

    std::array<std::vector<double>, ENGINE_COUNT> seconds;
    for (int rep = 0; rep < repetitions; ++rep) {
        for (int k = 0; k < ENGINE_COUNT; ++k) {
            const int id = engine_in_turn(rep, k, ENGINE_COUNT);
            flusher.flush(rep * ENGINE_COUNT + k);
            prepare(c, id);
            const auto start = std::chrono::steady_clock::now();
            const outcome got = run_engine(c, id);
            const auto stop = std::chrono::steady_clock::now();
            check_outcome(c, id, got, reference_consumed);
            if (id == MIRD_TRACE_FILE && c.trace_out.regular) {
                check_trace(c, r.trace);
            }
            seconds[static_cast<std::size_t>(id)].push_back(
                std::chrono::duration<double>(stop - start).count());
        }
    }
    for (std::size_t id = 0; id < ENGINE_COUNT; ++id) {
        const timing t = summarise(seconds[id]);
        r.median_seconds[id] = t.median;
        r.spread[id] = t.spread;
    }
    return r;
}

// ---- Reporting ----

// The stream's kind, from the corpus's file names: text-*, binary-*,
// repeats-*, random-*.
std::string kind_of(const std::string& name) {
    for (const char* kind : {"text", "binary", "repeats", "random"}) {
        if (name.rfind(std::string(kind) + "-", 0) == 0) {
            return kind;
        }
    }
    return "";
}

struct target {
    const char* description;
    const char* kind;
    int engine;
    int other;    // -1: the figure is a time ratio trace file / trace off
    double bound; // speed ratio at least this, or time ratio at most this
};

constexpr std::array<target, 9> targets = {{
    {"trace to file vs zlib, text", "text", MIRD_TRACE_FILE, ZLIB, 0.5},
    {"trace to file vs zlib, binary", "binary", MIRD_TRACE_FILE, ZLIB, 0.45},
    {"time trace to file / trace off, text", "text", MIRD_TRACE_FILE, -1, 1.2},
    {"time trace to file / trace off, binary", "binary", MIRD_TRACE_FILE, -1, 1.2},
    {"time trace to file / trace off, long repeats", "repeats", MIRD_TRACE_FILE, -1, 1.2},
    {"time trace to file / trace off, random", "random", MIRD_TRACE_FILE, -1, 1.2},
    {"trace off vs zlib, text", "text", MIRD_TRACE_OFF, ZLIB, 0.65},
    {"trace to file vs libdeflate, random (stored)", "random", MIRD_TRACE_FILE, LIBDEFLATE, 10.0},
    {"trace to file vs libdeflate, long repeats", "repeats", MIRD_TRACE_FILE, LIBDEFLATE, 0.8},
}};

void print_targets(const std::vector<stream_result>& results) {
    std::printf("\n### Targets (worst stream of each kind)\n\n");
    std::printf("| target | bound | worst | stream | met |\n|---|---|---|---|---|\n");
    for (const target& t : targets) {
        const stream_result* worst = nullptr;
        double worst_value = 0;
        for (const stream_result& r : results) {
            const std::string kind = kind_of(r.name);
            if (kind != t.kind) {
                continue;
            }
            const double value =
                t.other < 0 ? r.median_seconds[MIRD_TRACE_FILE] / r.median_seconds[MIRD_TRACE_OFF]
                            : r.ratio(t.engine, t.other);
            const bool worse = t.other < 0 ? value > worst_value : value < worst_value;
            if (worst == nullptr || worse) {
                worst = &r;
                worst_value = value;
            }
        }
        if (worst == nullptr) {
            continue;
        }
        const bool met = t.other < 0 ? worst_value <= t.bound : worst_value >= t.bound;
        std::printf("| %s | %s %.2f× | %.2f× | %s | %s |\n", t.description, t.other < 0 ? "≤" : "≥",
                    t.bound, worst_value, worst->name.c_str(), met ? "yes" : "**no**");
    }
}

void print_tables(const std::vector<stream_result>& results, int repetitions,
                  const char* trace_path, std::size_t trace_buffer, bool trace_is_file, bool warm) {
    char cpu[256] = "unknown CPU";
    if (std::FILE* info = std::fopen("/proc/cpuinfo", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, info) != nullptr) {
            if (std::strncmp(line, "model name", 10) == 0) {
                const char* value = std::strchr(line, ':');
                if (value != nullptr) {
                    std::snprintf(cpu, sizeof cpu, "%s", value + 2);
                    cpu[std::strcspn(cpu, "\n")] = '\0';
                }
                break;
            }
        }
        std::fclose(info);
    }

    std::printf("### Decoded MB/s (median of %d repetitions; MB = 10^6 bytes)\n\n", repetitions);
    std::printf("%s, zlib %s, libdeflate %s; mird's trace written to %s through a %zu KiB "
                "buffer; caches %s before each run.\n\n",
                cpu, zlibVersion(), LIBDEFLATE_VERSION_STRING, trace_path, trace_buffer >> 10,
                warm ? "not flushed" : "flushed");
    std::printf("| stream | compressed MB | decoded MB | trace lines |");
    for (const char* name : engine_name) {
        std::printf(" %s |", name);
    }
    std::printf("\n|---|--:|--:|--:|");
    for (std::size_t i = 0; i < ENGINE_COUNT; ++i) {
        std::printf("--:|");
    }
    std::printf("\n");
    for (const stream_result& r : results) {
        std::printf("| %s | %.1f | %.1f | %s |", r.name.c_str(),
                    static_cast<double>(r.compressed) / 1e6, static_cast<double>(r.decoded) / 1e6,
                    trace_is_file ? std::to_string(r.trace.lines).c_str() : "n/a");
        for (int id = 0; id < ENGINE_COUNT; ++id) {
            std::printf(" %.0f |", r.mb_per_s(id));
        }
        std::printf("\n");
    }

    std::printf("\n### mird's speed as a multiple of zlib's and libdeflate's\n\n");
    std::printf("| stream | trace to file ÷ zlib | ÷ libdeflate | trace off ÷ zlib | ÷ libdeflate "
                "| inflate ÷ zlib | ÷ libdeflate | time trace to file / trace off |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const stream_result& r : results) {
        std::printf("| %s |", r.name.c_str());
        for (int id : {MIRD_TRACE_FILE, MIRD_TRACE_OFF, MIRD_INFLATE}) {
            std::printf(" %.2f× | %.2f× |", r.ratio(id, ZLIB), r.ratio(id, LIBDEFLATE));
        }
        std::printf(" %.2f× |\n",
                    r.median_seconds[MIRD_TRACE_FILE] / r.median_seconds[MIRD_TRACE_OFF]);
    }
    print_targets(results);
}

int usage() {
    std::fputs("usage: mird_bench [--repetitions N] [--trace-file PATH] [--trace-buffer BYTES]\n"
               "                  [--warm] FILE...\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bench_program = "mird_bench";
    int repetitions = 5;
    std::string default_trace = "/tmp/mird_bench." + std::to_string(::getpid()) + ".trace";
    const char* trace_path = default_trace.c_str();
    long long trace_buffer = MIRD_TRACE_BUFFER_SIZE;
    bool warm = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repetitions" && i + 1 < argc) {
            repetitions = std::atoi(argv[++i]);
        } else if (arg == "--trace-file" && i + 1 < argc) {
            trace_path = argv[++i];
        } else if (arg == "--trace-buffer" && i + 1 < argc) {
            trace_buffer = std::atoll(argv[++i]);
        } else if (arg == "--warm") {
            warm = true;
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty() || repetitions < 1 || trace_buffer < MIRD_TRACE_MIN_BUFFER) {
        return usage();
    }

    bench_context c;
    cache_flusher flusher(!warm);
    c.libdeflate = libdeflate_alloc_decompressor();
    const auto isal_state = std::make_unique<inflate_state>();
    c.isal = isal_state.get();
    const auto writer = std::make_unique<mird_trace_writer>();
    c.trace = writer.get();
    c.trace_buffer.assign(static_cast<std::size_t>(trace_buffer), 0);
    if (c.libdeflate == nullptr) {
        fail("libdeflate_alloc_decompressor failed");
    }
    c.trace_out = open_trace_file(trace_path);

    std::vector<stream_result> results;
    for (const char* path : files) {
        results.push_back(measure(path, repetitions, c, flusher));
        const stream_result& r = results.back();
        std::fprintf(stderr, "%-24s", r.name.c_str());
        for (std::size_t id = 0; id < ENGINE_COUNT; ++id) {
            std::fprintf(stderr, " %s %.0f MB/s (±%.0f%%);", engine_name[id],
                         r.mb_per_s(static_cast<int>(id)), 50 * r.spread[id]);
        }
        std::fprintf(stderr, "\n");
    }
    ::close(c.trace_out.fd);
    if (trace_path == default_trace) {
        ::unlink(trace_path);
    }
    libdeflate_free_decompressor(c.libdeflate);

    print_tables(results, repetitions, trace_path, static_cast<std::size_t>(trace_buffer),
                 c.trace_out.regular, warm);
    return 0;
}
