// The salvage's resync rules measured (streams/salvage.h): each input is
// compressed with zlib at level 9 (raw DEFLATE), then damaged at 200
// positions drawn with a fixed seed, one at a time, and salvaged with its
// decoded size stated: 16 bytes wiped to 00 (a wiped span: the damage's
// start is known), or 64 bytes overwritten with random bytes (the decoder
// has to fail first). Per kind: cases whose exact bytes hold a wrong one
// (a false resync, or a suspect rule too short), the bits from the damage's
// end to where the decode was taken up, and the share of bytes exact.
//
// Usage: resync_rate FILE...   (docs/salvage.md gives the figures)
#include "streams/salvage.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

bytes deflate_raw(const bytes& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct figures {
    unsigned cases = 0;
    unsigned wrong_cases = 0;
    unsigned no_resync = 0;
    std::vector<std::uint64_t> distances; // bits from the damage's end to the resumed decode
    std::uint64_t exact = 0;
    std::uint64_t total = 0;
    double seconds = 0;
};

void run_case(const bytes& original, const bytes& stream, bool wipe, std::uint32_t& seed,
              figures& f) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t span = wipe ? 16 : 64;
    const std::size_t at = 64 + (seed >> 8) % (stream.size() - 128 - span);
    bytes damaged = stream;
    for (std::size_t i = at; i < at + span; ++i) {
        seed = seed * 1103515245u + 12345u;
        damaged[i] = wipe ? 0 : static_cast<unsigned char>(seed >> 24);
    }
    mird_streams::salvage_input in;
    in.data = damaged.data();
    in.size = damaged.size();
    in.size_stated = true;
    in.stated_size = original.size();
    in.unverified = true;
    const auto t0 = std::chrono::steady_clock::now();
    const mird_streams::salvage_result r = mird_streams::salvage_stream(in, 0);
    f.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++f.cases;
    bool wrong = false;
    bool resumed = false;
    bool after_lost = false;
    for (const mird_streams::salvage_piece& p : r.pieces) {
        if (p.status == mird_streams::piece_status::exact) {
            for (std::uint64_t i = p.out_offset; i < p.out_offset + p.length; ++i) {
                const bool right = i < original.size() && r.bytes[i] == original[i];
                wrong = wrong || !right;
                f.exact += right ? 1 : 0;
            }
        }
        if (after_lost && !resumed && p.status != mird_streams::piece_status::lost) {
            resumed = true;
            const std::uint64_t end = (at + span) * 8;
            f.distances.push_back(p.bit > end ? p.bit - end : 0);
        }
        after_lost = after_lost || p.status == mird_streams::piece_status::lost;
    }
    f.total += original.size();
    f.wrong_cases += wrong ? 1 : 0;
    f.no_resync += resumed ? 0 : 1;
}

std::uint64_t quantile(std::vector<std::uint64_t> v, double q) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: resync_rate FILE...\n");
        return 2;
    }
    figures wiped;
    figures overwritten;
    for (int a = 1; a < argc; ++a) {
        std::ifstream file(argv[a], std::ios::binary);
        const bytes original((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
        const bytes stream = deflate_raw(original);
        if (stream.size() < 512) {
            continue;
        }
        std::uint32_t seed = 2026;
        for (int i = 0; i < 200; ++i) {
            run_case(original, stream, true, seed, wiped);
            run_case(original, stream, false, seed, overwritten);
        }
    }
    const figures* all[] = {&wiped, &overwritten};
    const char* names[] = {"wiped 16 bytes", "overwritten 64 bytes"};
    std::printf(
        "| damage | cases | with a wrong exact byte | no resync | resync bits median | 90 %% "
        "| 99 %% | exact | ms per case |\n|---|---|---|---|---|---|---|---|---|\n");
    for (int k = 0; k < 2; ++k) {
        const figures& f = *all[k];
        std::printf(
            "| %s | %u | %u | %u | %llu | %llu | %llu | %.2f %% | %.1f |\n", names[k], f.cases,
            f.wrong_cases, f.no_resync, static_cast<unsigned long long>(quantile(f.distances, 0.5)),
            static_cast<unsigned long long>(quantile(f.distances, 0.9)),
            static_cast<unsigned long long>(quantile(f.distances, 0.99)),
            f.total == 0 ? 0.0
                         : 100.0 * static_cast<double>(f.exact) / static_cast<double>(f.total),
            f.cases == 0 ? 0.0 : 1000.0 * f.seconds / f.cases);
    }
    return 0;
}
