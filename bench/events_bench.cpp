// The cost of decoding with events (mird_with_events), against decoding with
// no trace at all, on raw DEFLATE files, in measuring mode and in one
// process; prints a Markdown table.
//
// Usage: events_bench [--repetitions N] FILE...
//
// The modes, each run N times in turns with the others (the order rotating
// from one repetition to the next) with the caches flushed before each run;
// the figure is the median:
//   trace off        mird_traced with no trace writer
//   events, null     mird_with_events with a record whose functions are all null
//   failure only     only the failure function set: the events path, no tokens
//   blocks, matches  block, block-end and match functions that count
//   every token      the same and a literal function: an event per literal
// Each run's counts are checked against the first: every mode must decode
// the same bytes, and the counting modes must count every token.
#include "mird.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

enum mode : int { TRACE_OFF, EVENTS_NULL, FAILURE_ONLY, BLOCKS_MATCHES, EVERY_TOKEN, MODE_COUNT };

constexpr std::array<const char*, MODE_COUNT> mode_name = {
    "trace off", "events, null", "failure only", "blocks, matches", "every token"};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "events_bench: FAILED: %s\n", message.c_str());
    std::exit(1);
}

// What the counting functions saw.
struct counts {
    std::uint64_t blocks = 0;
    std::uint64_t literals = 0;
    std::uint64_t matches = 0;
    std::uint64_t match_bytes = 0;
    std::uint64_t ends = 0;
    std::uint64_t end_literals = 0; // the literals the block ends count
};

counts& of(void* context) {
    return *static_cast<counts*>(context);
}
int count_block(void* context, const mird_block*) {
    ++of(context).blocks;
    return 0;
}
int count_literal(void* context, const mird_literal*) {
    ++of(context).literals;
    return 0;
}
int count_match(void* context, const mird_match* match) {
    ++of(context).matches;
    of(context).match_bytes += match->length;
    return 0;
}
int count_end(void* context, const mird_block_end* end) {
    ++of(context).ends;
    of(context).end_literals += end->literals;
    return 0;
}
void ignore_failure(void*, const mird_failure*) {}

struct run_result {
    double seconds;
    std::uint64_t produced;
    counts seen;
};

run_result run(int id, const std::vector<unsigned char>& input) {
    counts seen;
    mird_events events{};
    events.context = &seen;
    if (id == FAILURE_ONLY) {
        events.failure = ignore_failure;
    }
    if (id == BLOCKS_MATCHES || id == EVERY_TOKEN) {
        events.block = count_block;
        events.match = count_match;
        events.block_end = count_end;
    }
    if (id == EVERY_TOKEN) {
        events.literal = count_literal;
    }
    std::uint64_t produced = 0;
    std::uint64_t consumed = input.size();
    const auto start = std::chrono::steady_clock::now();
    const int result = id == TRACE_OFF
                           ? mird_traced(nullptr, &produced, input.data(), &consumed, nullptr)
                           : mird_with_events(nullptr, &produced, input.data(), &consumed, &events);
    const auto stop = std::chrono::steady_clock::now();
    if (result != MIRD_OK) {
        fail(std::string(mode_name[static_cast<std::size_t>(id)]) + ": result " +
             std::to_string(result));
    }
    return {std::chrono::duration<double>(stop - start).count(), produced, seen};
}

std::vector<unsigned char> read_whole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(std::string("cannot open ") + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int repetitions = 5;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) {
            repetitions = std::atoi(argv[++i]);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty() || repetitions < 1) {
        std::fprintf(stderr, "usage: events_bench [--repetitions N] FILE...\n");
        return 2;
    }
    // Four times this machine class's 16 MiB of last-level cache.
    std::vector<unsigned char> scratch(std::size_t{64} << 20);

    std::printf("| stream | decoded MB | trace off MB/s |");
    for (int id = 1; id < MODE_COUNT; ++id) {
        std::printf(" %s / trace off |", mode_name[static_cast<std::size_t>(id)]);
    }
    std::printf("\n|---|--:|--:|");
    for (int id = 1; id < MODE_COUNT; ++id) {
        std::printf("--:|");
    }
    std::printf("\n");
    for (const char* path : files) {
        const std::vector<unsigned char> input = read_whole(path);
        const run_result first = run(EVERY_TOKEN, input);
        const counts& all = first.seen;
        if (all.literals != all.end_literals || all.blocks != all.ends) {
            fail(std::string(path) + ": the events and the block ends count differently");
        }
        std::array<std::vector<double>, MODE_COUNT> times;
        for (int r = 0; r < repetitions; ++r) {
            for (int k = 0; k < MODE_COUNT; ++k) {
                const int id = (r + k) % MODE_COUNT;
                std::memset(scratch.data(), r + k, scratch.size());
                const run_result got = run(id, input);
                if (got.produced != first.produced) {
                    fail(std::string(path) + ": " + mode_name[static_cast<std::size_t>(id)] +
                         " decoded another size");
                }
                if ((id == BLOCKS_MATCHES || id == EVERY_TOKEN) &&
                    (got.seen.matches != all.matches || got.seen.blocks != all.blocks)) {
                    fail(std::string(path) + ": the events counted differently");
                }
                times[static_cast<std::size_t>(id)].push_back(got.seconds);
            }
        }
        std::string name = path;
        name = name.substr(name.find_last_of('/') + 1);
        const double base = median(times[TRACE_OFF]);
        std::printf("| %s | %.1f | %.0f |", name.c_str(), static_cast<double>(first.produced) / 1e6,
                    static_cast<double>(first.produced) / 1e6 / base);
        for (int id = 1; id < MODE_COUNT; ++id) {
            std::printf(" %.2f× |", median(times[static_cast<std::size_t>(id)]) / base);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
