// Runs mird-inspect on hostile files built in memory, in each of its modes,
// as a child process, and checks what each run costs against the bounds the
// tool states: its peak resident memory (wait4's ru_maxrss) under 64 MiB
// plus the file itself plus the mode's cost per block times the blocks of a
// stream, and its CPU time within a constant factor of what mird, the
// plain tracer, takes on the same machine in the same run for the file's
// DEFLATE data or for a stream of the file's size, whichever is more. The
// files: gzip members (RFC 1952), zip archives (PKWARE's APPNOTE) and raw
// DEFLATE streams (RFC 1951) built field by field to make a reader hold or
// walk much for little input.
//
// Usage: hostile_inputs [--only NAME] [--scale N] [--keep DIR]
//                       [--inspect PATH] [--mird PATH]
//
// --scale multiplies every size (default 1, a run of some seconds);
// --only runs one case; --keep writes the files to DIR and leaves them
// there (otherwise they go to a temporary folder, removed at the end).
// A run over a bound fails the benchmark (status 1) unless its case and
// mode are in KNOWN_OVER_BOUND below: those are printed as KNOWN.
#include "container_builder.h"
#include "stream_builder.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifndef MIRD_INSPECT_PATH
#error "bench/CMakeLists.txt passes mird-inspect's path as MIRD_INSPECT_PATH"
#endif
#ifndef MIRD_TOOL_PATH
#error "bench/CMakeLists.txt passes mird's path as MIRD_TOOL_PATH"
#endif

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "hostile_inputs: FAILED: %s\n", message.c_str());
    std::exit(1);
}

// ---- The cases ----

// One hostile file, and where its DEFLATE data lies (of its first stream),
// for mird's run on it and for the count of blocks the modes that hold a
// record per block may hold (the whole file when it has no stream mird can
// start at).
struct hostile_case {
    std::string name;
    std::string description;
    bytes file;
    std::size_t deflate_from = 0;
    std::size_t deflate_to = 0; // 0: the end of the file
};

bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937_64 g(seed);
    bytes out(size);
    for (unsigned char& b : out) {
        b = static_cast<unsigned char>(g());
    }
    return out;
}

// Words in a varying order: text that zlib shrinks to about a third.
bytes sample_text(std::size_t size, unsigned seed) {
    static const char* const words[] = {"deflate", "stream",  "block ", "the ",    "of ",
                                        "match",   "literal", "\n",     "huffman", "code "};
    std::mt19937 g(seed);
    bytes out;
    out.reserve(size + 16);
    while (out.size() < size) {
        const char* word = words[g() % 10];
        out.insert(out.end(), word, word + std::strlen(word));
        out.push_back(static_cast<unsigned char>('a' + g() % 26));
    }
    out.resize(size);
    return out;
}

// zlib's raw DEFLATE (window bits -15) of `data` at `level`.
bytes raw_deflate(const bytes& data, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        fail("deflateInit2");
    }
    bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
        fail("deflate");
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// `count` empty fixed-code blocks, the last one final: 10 bits a block.
hostile_case empty_blocks(std::uint64_t count) {
    bit_writer w;
    for (std::uint64_t i = 0; i < count; ++i) {
        fixed_header(w, i + 1 == count);
        fixed_symbol(w, mird_format::END_OF_BLOCK);
    }
    return {"empty-blocks", "empty fixed-code blocks, 10 bits each", w.out, 0, 0};
}

// A final dynamic block that decodes to `decoded` zero bytes or a few more:
// literal 0 (code 0), then matches of 258 at distance 1 (11, and distance
// code 0: 0), 3 bits each, and the end of block (10).
bytes zeros_deflate(std::uint64_t decoded) {
    std::vector<length_item> items;
    items.push_back({1});       // literal 0: 1 bit
    items.push_back({18, 127}); // literals 1-138: none
    items.push_back({18, 106}); // 139-255: none
    items.push_back({2});       // 256, the end of block: 2 bits
    items.push_back({18, 17});  // 257-284: none
    items.push_back({2});       // 285, length 258: 2 bits
    items.push_back({1});       // distance code 0, distance 1: the only one
    bit_writer w;
    dynamic_header(w, true, 286, 1, items);
    w.code(0, 1); // literal 0
    for (std::uint64_t out = 1; out < decoded; out += 258) {
        w.code(3, 2).code(0, 1); // length 258, distance 1
    }
    w.code(2, 2); // end of block
    return w.out;
}

std::uint64_t zeros_size(std::uint64_t decoded) {
    return 1 + (decoded - 1 + 257) / 258 * 258;
}

std::uint32_t zeros_crc(std::uint64_t size) {
    const bytes zeros(std::size_t{1} << 20, 0);
    uLong crc = crc32(0, nullptr, 0);
    for (std::uint64_t done = 0; done < size;) {
        const std::uint64_t step = std::min<std::uint64_t>(zeros.size(), size - done);
        crc = crc32(crc, zeros.data(), static_cast<uInt>(step));
        done += step;
    }
    return static_cast<std::uint32_t>(crc);
}

hostile_case gzip_of_zeros(std::uint64_t decoded) {
    gzip_member m;
    m.deflate = zeros_deflate(decoded);
    const std::uint64_t size = zeros_size(decoded);
    m.crc = zeros_crc(size);
    m.isize = static_cast<std::uint32_t>(size);
    const bytes file = build_gzip(m);
    return {"gzip-zeros", "a gzip member of zeros, 1032 bytes out per byte in", file,
            gzip_data_offset(m), file.size() - 8};
}

// One entry whose sizes claim 1 GiB, its data a short deflated text.
hostile_case zip_claiming(std::size_t text_size) {
    zip_archive a;
    zip_entry e;
    e.decoded = sample_text(text_size, 3);
    e.data = raw_deflate(e.decoded, 6);
    e.uncompressed_size = std::uint32_t{1} << 30;
    a.entries.push_back(e);
    const std::size_t from = zip_data_offset(a);
    const bytes file = build_zip(a);
    return {"zip-claims-1GiB", "a zip entry whose sizes claim 1 GiB", file, from,
            from + e.data.size()};
}

// `count` entries (at most 65535, the end record's count), each claiming
// 1 GiB when `claiming`.
hostile_case zip_of_many(std::size_t count, bool claiming) {
    count = std::min<std::size_t>(count, 0xFFFF);
    zip_archive a;
    for (std::size_t i = 0; i < count; ++i) {
        zip_entry e;
        char name[32];
        std::snprintf(name, sizeof name, "f%06zu.txt", i);
        e.name = name;
        e.decoded = sample_text(100, static_cast<unsigned>(i));
        e.data = raw_deflate(e.decoded, 6);
        if (claiming) {
            e.uncompressed_size = std::uint32_t{1} << 30;
        }
        a.entries.push_back(e);
    }
    const std::size_t from = zip_data_offset(a);
    const std::size_t to = from + a.entries[0].data.size();
    if (claiming) {
        return {"zip-many-claiming", "zip entries of 100 bytes, each claiming 1 GiB", build_zip(a),
                from, to};
    }
    return {"zip-many", "zip entries of 100 bytes", build_zip(a), from, to};
}

// One non-final fixed-code block of random literals that never ends.
hostile_case endless_fixed(std::size_t size) {
    bit_writer w;
    fixed_header(w, false);
    const bytes literals = random_bytes(size + 1, 5);
    for (std::size_t i = 0; w.out.size() < size; ++i) {
        fixed_symbol(w, literals[i]);
    }
    w.out.resize(size);
    return {"endless-fixed", "a fixed-code block of random literals without an end", w.out, 0, 0};
}

// A dynamic block header whose code gives the 256 literals 8-bit codes and
// no other symbol any: whatever follows decodes as literals, and a copy of
// the header at a byte offset inside the block is in step with it.
bytes eight_bit_header() {
    std::vector<length_item> items;
    items.push_back({8}); // literal 0: 8 bits
    for (int i = 0; i < 42; ++i) {
        items.push_back({16, 3}); // the last length 6 more times: literals 1-252
    }
    items.push_back({16, 0}); // 3 more: literals 253-255
    items.push_back({0});     // 256, the end of block: no code
    items.push_back({0});     // distance code 0: none
    bit_writer w;
    dynamic_header(w, false, 257, 1, items);
    return w.out;
}

// Copies of that header (`gap` 0), or the header and random literals with a
// copy of it after every `gap` of them.
hostile_case endless_dynamic(std::size_t size, std::size_t gap) {
    const bytes header = eight_bit_header();
    bytes out = header;
    for (unsigned i = 0; out.size() < size; ++i) {
        const bytes literals = random_bytes(gap, 100 + i);
        out.insert(out.end(), literals.begin(), literals.end());
        out.insert(out.end(), header.begin(), header.end());
    }
    out.resize(size);
    if (gap == 0) {
        return {"dynamic-copies", "copies of one dynamic header whose block never ends", out, 0, 0};
    }
    return {"dynamic-endless", "a dynamic block without an end, a copy of its header per KiB", out,
            0, 0};
}

hostile_case random_file(std::size_t size) {
    return {"random", "random bytes", random_bytes(size, 9), 0, 0};
}

// A plain stream: zlib's at level 6 of text, 32 KiB or so a block.
hostile_case text_stream(std::size_t size) {
    const bytes stream = raw_deflate(sample_text(size, 1), 6);
    return {"text", "zlib's raw DEFLATE of text, level 6 (the reference)", stream, 0, 0};
}

std::vector<hostile_case> make_cases(double scale) {
    const auto scaled = [scale](double size) {
        return static_cast<std::size_t>(std::max(1.0, size * scale));
    };
    std::vector<hostile_case> cases;
    cases.push_back(text_stream(scaled(4 << 20)));
    cases.push_back(empty_blocks(scaled(1 << 20)));
    cases.push_back(gzip_of_zeros(scaled(128 << 20)));
    cases.push_back(zip_claiming(scaled(64 << 10)));
    cases.push_back(zip_of_many(scaled(5000), false));
    cases.push_back(zip_of_many(scaled(256), true));
    cases.push_back(endless_fixed(scaled(1 << 20)));
    cases.push_back(endless_dynamic(scaled(1 << 20), 0));
    cases.push_back(endless_dynamic(scaled(1 << 20), 1024));
    cases.push_back(random_file(scaled(1 << 20)));
    return cases;
}

// The blocks mird reports decoding the DEFLATE data of `c`, to its end or
// its fault.
std::uint64_t count_blocks(const hostile_case& c) {
    const std::size_t to = c.deflate_to == 0 ? c.file.size() : c.deflate_to;
    std::uint64_t blocks = 0;
    mird_events events{};
    events.context = &blocks;
    events.block = [](void* context, const mird_block*) {
        ++*static_cast<std::uint64_t*>(context);
        return 0;
    };
    std::uint64_t produced = 0;
    std::uint64_t consumed = to - c.deflate_from;
    mird_with_events(nullptr, &produced, c.file.data() + c.deflate_from, &consumed, &events);
    return std::max<std::uint64_t>(blocks, 1);
}

// ---- The modes and their bounds ----

struct mode {
    const char* name;
    const char* option; // null for the default mode; "--diff" runs FILE FILE
    // The memory the man page says the mode takes per block of a stream.
    std::uint64_t bytes_per_block;
};

// The man page's 85 bytes a block, and what a deque's chunks add.
constexpr std::uint64_t BLOCK_RECORD = 90;

constexpr mode MODES[] = {
    {"default", nullptr, BLOCK_RECORD},
    {"--json", "--json", BLOCK_RECORD},
    {"--tokens", "--tokens", BLOCK_RECORD},
    {"--stats", "--stats", BLOCK_RECORD},
    {"--headers", "--headers", BLOCK_RECORD},
    {"--scan", "--scan", 0},
    {"--diff", "--diff", 0},
};

constexpr std::uint64_t BASE_MEMORY = std::uint64_t{64} << 20;

// A run's CPU time may be this many times mird's on the same data (or on a
// stream of the file's size), and its startup. The modes that report every
// stream of a zip archive of small entries come to half of it (a constant
// cost per stream); a walk that grows with the square of the file passes it
// soon.
constexpr double TIME_FACTOR = 100;

// The runs over their bounds on the code as it stands, by case and mode,
// and why; each is reported as KNOWN instead of failing the benchmark.
// Remove a line once its run keeps within its bounds.
struct known_over {
    const char* case_name;
    const char* mode_name;
    const char* why;
};

// Every run keeps within its bounds now; a case that does not, and why,
// goes here.
constexpr std::array<known_over, 0> KNOWN_OVER_BOUND{};

const known_over* known(const std::string& case_name, const char* mode_name) {
    for (const known_over& k : KNOWN_OVER_BOUND) {
        if (case_name == k.case_name && std::strcmp(mode_name, k.mode_name) == 0) {
            return &k;
        }
    }
    return nullptr;
}

// ---- Child runs ----

struct child_cost {
    double seconds = 0;     // user + system CPU time
    std::uint64_t peak = 0; // bytes of peak resident memory
    int status = 0;         // as wait4 gives it
};

// Runs `argv` with its output thrown away, its CPU time limited to
// `cpu_limit` seconds (it is killed past that), and returns its cost.
child_cost run_child(char* const* argv, unsigned cpu_limit) {
    const pid_t pid = fork();
    if (pid < 0) {
        fail(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        const rlimit cpu{cpu_limit, cpu_limit};
        setrlimit(RLIMIT_CPU, &cpu);
        std::FILE* null_out = std::freopen("/dev/null", "w", stdout);
        std::FILE* null_err = std::freopen("/dev/null", "w", stderr);
        if (null_out == nullptr || null_err == nullptr) {
            _exit(127);
        }
        execv(argv[0], argv);
        _exit(127);
    }
    child_cost cost;
    rusage usage{};
    if (wait4(pid, &cost.status, 0, &usage) != pid) {
        fail(std::string("wait4: ") + std::strerror(errno));
    }
    cost.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.peak = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024; // KiB on Linux
    return cost;
}

// The children are started by a launcher forked before any case is built:
// a child forked from this process would start with its pages, and its
// peak memory would count them. The launcher reads requests from a pipe
// (the CPU limit, the count of arguments, and each argument's length and
// bytes) and answers each with the child_cost.
struct launcher {
    pid_t pid = -1;
    int requests = -1;
    int answers = -1;
};

void read_exactly(int fd, void* data, std::size_t size) {
    auto* p = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            fail("the launcher's pipe closed");
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void write_exactly(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            fail("the launcher's pipe closed");
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

[[noreturn]] void serve(int requests, int answers) {
    for (;;) {
        std::uint32_t limit = 0;
        const ssize_t n = read(requests, &limit, sizeof limit);
        if (n == 0) {
            _exit(0);
        }
        if (n != sizeof limit) {
            _exit(1);
        }
        std::uint32_t count = 0;
        read_exactly(requests, &count, sizeof count);
        std::vector<std::string> args(count);
        for (std::string& a : args) {
            std::uint32_t size = 0;
            read_exactly(requests, &size, sizeof size);
            a.resize(size);
            read_exactly(requests, a.data(), size);
        }
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const child_cost cost = run_child(argv.data(), limit);
        write_exactly(answers, &cost, sizeof cost);
    }
}

launcher start_launcher() {
    int requests[2];
    int answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0) {
        fail(std::string("pipe: ") + std::strerror(errno));
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        fail(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        close(requests[1]);
        close(answers[0]);
        serve(requests[0], answers[1]);
    }
    close(requests[0]);
    close(answers[1]);
    return {pid, requests[1], answers[0]};
}

launcher the_launcher;

child_cost run_child(const std::vector<std::string>& args, unsigned cpu_limit) {
    const std::uint32_t limit = cpu_limit;
    const auto count = static_cast<std::uint32_t>(args.size());
    write_exactly(the_launcher.requests, &limit, sizeof limit);
    write_exactly(the_launcher.requests, &count, sizeof count);
    for (const std::string& a : args) {
        const auto size = static_cast<std::uint32_t>(a.size());
        write_exactly(the_launcher.requests, &size, sizeof size);
        write_exactly(the_launcher.requests, a.data(), a.size());
    }
    child_cost cost;
    read_exactly(the_launcher.answers, &cost, sizeof cost);
    return cost;
}

// The least CPU time of `runs` runs: what the machine can do, without the
// moments it was busy with something else.
child_cost fastest(const std::vector<std::string>& args, int runs, unsigned cpu_limit) {
    child_cost best = run_child(args, cpu_limit);
    for (int i = 1; i < runs; ++i) {
        const child_cost c = run_child(args, cpu_limit);
        best.seconds = std::min(best.seconds, c.seconds);
    }
    return best;
}

void write_file(const std::string& path, const unsigned char* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        fail("cannot write " + path);
    }
}

struct options {
    std::string only;
    double scale = 1;
    std::string keep;
    std::string inspect = MIRD_INSPECT_PATH;
    std::string mird = MIRD_TOOL_PATH;
};

options parse(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--only" && has_value) {
            o.only = argv[++i];
        } else if (a == "--scale" && has_value) {
            o.scale = std::atof(argv[++i]);
            if (!(o.scale > 0)) {
                fail("--scale needs a positive number");
            }
        } else if (a == "--keep" && has_value) {
            o.keep = argv[++i];
        } else if (a == "--inspect" && has_value) {
            o.inspect = argv[++i];
        } else if (a == "--mird" && has_value) {
            o.mird = argv[++i];
        } else {
            std::fprintf(stderr, "usage: hostile_inputs [--only NAME] [--scale N] [--keep DIR] "
                                 "[--inspect PATH] [--mird PATH]\n");
            std::exit(2);
        }
    }
    return o;
}

double mib(std::uint64_t bytes) {
    return static_cast<double>(bytes) / (1 << 20);
}

} // namespace

int main(int argc, char** argv) {
    const options o = parse(argc, argv);
    the_launcher = start_launcher();
    std::vector<hostile_case> cases = make_cases(o.scale);
    if (!o.only.empty()) {
        std::erase_if(cases, [&o](const hostile_case& c) { return c.name != o.only; });
        if (cases.empty()) {
            fail("no case named " + o.only);
        }
    }
    std::string dir = o.keep;
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/hostile_inputs.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            fail("mkdtemp: " + std::string(std::strerror(errno)));
        }
        dir = pattern;
    } else if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        fail("mkdir " + dir + ": " + std::strerror(errno));
    }
    std::vector<std::string> written;

    // The unit of time: mird on the reference stream, per input byte, and
    // mird's startup on a stream of one empty block.
    const hostile_case reference =
        text_stream(static_cast<std::size_t>(std::max(1.0, (4 << 20) * o.scale)));
    const std::string reference_path = dir + "/reference.deflate";
    write_file(reference_path, reference.file.data(), reference.file.size());
    written.push_back(reference_path);
    const std::string tiny_path = dir + "/tiny.deflate";
    const unsigned char tiny[] = {0x03, 0x00}; // a final empty fixed-code block
    write_file(tiny_path, tiny, sizeof tiny);
    written.push_back(tiny_path);
    const double startup = fastest({o.mird, tiny_path}, 5, 60).seconds;
    const double per_byte =
        std::max(fastest({o.mird, reference_path}, 3, 600).seconds - startup, 1e-6) /
        static_cast<double>(reference.file.size());
    std::printf("mird: startup %.4f s, %.2f ns per input byte of the reference stream (%zu "
                "bytes); scale %g\n\n",
                startup, per_byte * 1e9, reference.file.size(), o.scale);
    std::printf("| case | mode | input MiB | CPU s | vs mird | bound | peak MiB | bound MiB | "
                "verdict |\n|---|---|---|---|---|---|---|---|---|\n");

    int failures = 0;
    int known_count = 0;
    for (const hostile_case& c : cases) {
        const std::string path = dir + "/" + c.name;
        write_file(path, c.file.data(), c.file.size());
        written.push_back(path);
        const std::size_t to = c.deflate_to == 0 ? c.file.size() : c.deflate_to;
        const std::string data_path = path + ".deflate";
        write_file(data_path, c.file.data() + c.deflate_from, to - c.deflate_from);
        written.push_back(data_path);
        const std::uint64_t blocks = count_blocks(c);
        const double by_size = per_byte * static_cast<double>(c.file.size());
        const double by_data = fastest({o.mird, data_path}, 3, 600).seconds - startup;
        const double unit = std::max(by_size, by_data) + startup;
        const double allowed = TIME_FACTOR * unit;
        for (const mode& m : MODES) {
            std::vector<std::string> args = {o.inspect};
            if (m.option != nullptr) {
                args.emplace_back(m.option);
            }
            args.push_back(path);
            if (m.option != nullptr && std::strcmp(m.option, "--diff") == 0) {
                args.push_back(path);
            }
            const auto limit = static_cast<unsigned>(std::max(10.0, 4 * allowed));
            const child_cost cost = run_child(args, limit);
            const std::uint64_t memory_bound =
                BASE_MEMORY +
                c.file.size() *
                    (m.option != nullptr && std::strcmp(m.option, "--diff") == 0 ? 2 : 1) +
                m.bytes_per_block * blocks;
            const bool exited = WIFEXITED(cost.status) &&
                                (WEXITSTATUS(cost.status) == 0 || WEXITSTATUS(cost.status) == 1);
            const bool in_time = cost.seconds <= allowed;
            const bool in_memory = cost.peak <= memory_bound;
            const known_over* k = known(c.name, m.name);
            std::string verdict = "ok";
            if (!exited) {
                verdict = WIFSIGNALED(cost.status)
                              ? "FAIL: killed by signal " + std::to_string(WTERMSIG(cost.status))
                              : "FAIL: status " + std::to_string(WEXITSTATUS(cost.status));
            } else if (!in_time || !in_memory) {
                const std::string over = !in_time && !in_memory ? "time and memory"
                                         : !in_time             ? "time"
                                                                : "memory";
                verdict = k != nullptr ? "KNOWN over bound (" + over + "): " + k->why
                                       : "FAIL: over bound (" + over + ")";
            } else if (k != nullptr) {
                verdict = "ok (listed as known over bound)";
            }
            if (verdict.rfind("FAIL", 0) == 0) {
                ++failures;
            } else if (verdict.rfind("KNOWN", 0) == 0) {
                ++known_count;
            }
            std::printf("| %s | %s | %.2f | %.3f | %.1f× | %.0f× | %.1f | %.0f | %s |\n",
                        c.name.c_str(), m.name, mib(c.file.size()), cost.seconds,
                        cost.seconds / unit, TIME_FACTOR, mib(cost.peak), mib(memory_bound),
                        verdict.c_str());
        }
    }
    if (o.keep.empty()) {
        for (const std::string& path : written) {
            std::remove(path.c_str());
        }
        rmdir(dir.c_str());
    }
    close(the_launcher.requests);
    int status = 0;
    waitpid(the_launcher.pid, &status, 0);
    std::printf("\n%d runs over their bounds that are not known, %d known\n", failures,
                known_count);
    return failures == 0 ? 0 : 1;
}
