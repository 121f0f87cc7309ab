// Times the container readers' own parts: CRC-32 and Adler-32 against zlib's
// and libdeflate's in the same run, and the scan for DEFLATE streams over
// random bytes. Prints Markdown tables.
//
// Usage: containers_bench [--repetitions N] [--mib M]
//
// Every figure is the median of N runs (default 5) over M MiB (default 64)
// of random bytes from a fixed seed; each checksum's result is checked
// against zlib's first. MB/s is bytes / 10^6 / seconds.
#include <mird_containers.h>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace mird_containers;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "containers_bench: FAILED: %s\n", what);
    std::exit(1);
}

template <typename Run>
double median_seconds(int repetitions, Run run) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Keeps a result alive so that the work is not optimized away.
volatile std::uint32_t sink;

} // namespace

int main(int argc, char** argv) {
    int repetitions = 5;
    std::size_t mib = 64;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) {
            repetitions = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
            mib = static_cast<std::size_t>(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: containers_bench [--repetitions N] [--mib M]\n");
            return 2;
        }
    }
    if (repetitions < 1 || mib < 1) {
        fail("the repetitions and the size must be at least 1");
    }
    const std::size_t size = mib << 20;
    std::vector<unsigned char> data(size);
    std::mt19937_64 random(20240317);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(data.data() + i, &word, 8);
    }
    const auto z_size = static_cast<uInt>(size);
    if (size != z_size) {
        fail("the size must fit zlib's uInt");
    }
    if (crc32_update(crc32_initial, data.data(), size) != crc32(0, data.data(), z_size) ||
        adler32_update(adler32_initial, data.data(), size) != adler32(1, data.data(), z_size)) {
        fail("a checksum differs from zlib's");
    }

    const double mb = static_cast<double>(size) / 1e6;
    struct row {
        const char* name;
        double ours, zlib, libdeflate;
    };
    const row rows[] = {
        {"CRC-32", median_seconds(repetitions, [&] { sink = crc32_update(0, data.data(), size); }),
         median_seconds(repetitions,
                        [&] { sink = static_cast<std::uint32_t>(crc32(0, data.data(), z_size)); }),
         median_seconds(repetitions, [&] { sink = libdeflate_crc32(0, data.data(), size); })},
        {"Adler-32",
         median_seconds(repetitions, [&] { sink = adler32_update(1, data.data(), size); }),
         median_seconds(
             repetitions,
             [&] { sink = static_cast<std::uint32_t>(adler32(1, data.data(), z_size)); }),
         median_seconds(repetitions, [&] { sink = libdeflate_adler32(1, data.data(), size); })},
    };
    std::printf("| checksum | mird_containers MB/s | zlib MB/s | libdeflate MB/s | ÷ zlib | "
                "÷ libdeflate |\n|---|--:|--:|--:|--:|--:|\n");
    for (const row& r : rows) {
        std::printf("| %s | %.0f | %.0f | %.0f | %.2f× | %.2f× |\n", r.name, mb / r.ours,
                    mb / r.zlib, mb / r.libdeflate, r.zlib / r.ours, r.libdeflate / r.ours);
    }

    std::uint64_t finds = 0;
    const double scan = median_seconds(repetitions, [&] {
        scan_callbacks callbacks;
        finds = scan_file(data.data(), size, callbacks).finds;
    });
    std::printf("\n| scan | MiB | finds | MiB/s |\n|---|--:|--:|--:|\n");
    std::printf("| random bytes | %zu | %llu | %.1f |\n", mib,
                static_cast<unsigned long long>(finds), static_cast<double>(mib) / scan);
    return 0;
}
