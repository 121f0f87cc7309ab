// libFuzzer target: mird-inspect's analysis of one raw DEFLATE stream over
// arbitrary bytes, by both of its ways: decoded into a buffer of the size a
// wrapper states (checksummed there on a second thread), and in measuring
// mode with the bytes rebuilt from the events. fuzz_inspect_window (this
// source with MIRD_FUZZ_INSPECT_WINDOW) adds the way of a stream with no
// stated size and no histograms, inflated into a buffer reused as it goes:
// apart, since its buffer and thread per input halve the rate. The first
// input byte picks the checksum and how far the stated size is off.
//
// Invariants, each a crash when broken:
// - every way gives the same result, counts, blocks, failure and header
//   lengths, and the first two the same histograms, whatever size the
//   wrapper states (too small, exact, too large);
// - a checksum is known exactly when the stream decodes, and it is the
//   checksum of the bytes mird inflates;
// - nothing reads past the input (flush against an unmapped page).
#include "fuzz_support.h"
#include "streams/stream_analysis.h"

#include <mird_containers.h>

#include <cstring>
#include <deque>
#include <vector>

namespace {

using namespace mird_containers;
using namespace mird_streams;

// Streams that decode to more than this are left to the measuring way only,
// so that an input stays quick.
constexpr std::uint64_t MAX_OUTPUT = std::uint64_t{1} << 20;

guarded_buffer input_area;

#ifdef MIRD_FUZZ_INSPECT_WINDOW
constexpr bool WINDOW = true;
#else
constexpr bool WINDOW = false;
#endif

bool same_blocks(const std::deque<block_summary>& a, const std::deque<block_summary>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const block_summary& x = a[i];
        const block_summary& y = b[i];
        if (x.index != y.index || x.bit != y.bit || x.header_bits != y.header_bits ||
            x.out != y.out || x.type != y.type || x.final != y.final || x.ended != y.ended ||
            x.len != y.len || x.nlen != y.nlen || x.data_byte != y.data_byte || x.hlit != y.hlit ||
            x.hdist != y.hdist || x.hclen != y.hclen) {
            return false;
        }
        if (x.ended &&
            (x.end_bit != y.end_bit || x.out_bytes != y.out_bytes || x.literals != y.literals ||
             x.matches != y.matches || x.end_bits != y.end_bits)) {
            return false;
        }
    }
    return true;
}

bool same_headers(const std::vector<header_lengths>& a, const std::vector<header_lengths>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].block != b[i].block || a[i].codelen != b[i].codelen ||
            a[i].litlen != b[i].litlen || a[i].dist != b[i].dist) {
            return false;
        }
    }
    return true;
}

bool same_stats(const stream_stats& a, const stream_stats& b) {
    return a.match_lengths == b.match_lengths && a.match_distances == b.match_distances &&
           a.literal_bytes == b.literal_bytes && a.literal_bits == b.literal_bits &&
           a.match_bits == b.match_bits && a.match_bytes == b.match_bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const unsigned choice = data[0];
    const std::uint64_t length = size - 1;
    const unsigned char* const stream = place_input(input_area, data + 1, length);

    // The stream's size, from an inflate into a bounded buffer.
    // Kept from input to input: a fresh 1 MiB buffer cost more than the rest.
    static std::vector<unsigned char> inflated(MAX_OUTPUT);
    std::uint64_t produced = inflated.size();
    std::uint64_t consumed = length;
    const int inflate_result = mird_traced(inflated.data(), &produced, stream, &consumed, nullptr);
    if (inflate_result == MIRD_NO_ROOM) {
        return 0;
    }

    analysis_options options;
    options.checksum = choice & 1 ? check_kind::crc32 : check_kind::adler32;
    options.headers = true;
    options.stats = true;
    const stream_analysis measured = analyse_stream(stream, length, options, nullptr);

    // A stated size that is right, one short, one over, or 1.
    const std::uint64_t exact = inflate_result == MIRD_OK ? produced : measured.produced;
    const std::uint64_t stated[] = {exact, exact > 1 ? exact - 1 : 1, exact + 1 + (choice >> 1), 1};
    options.size_hint = stated[choice >> 1 & 3];
    options.max_buffer = MAX_OUTPUT + 256;
    const stream_analysis buffered = analyse_stream(stream, length, options, nullptr);

    FUZZ_CHECK(measured.result == buffered.result);
    FUZZ_CHECK(measured.produced == buffered.produced);
    FUZZ_CHECK(measured.result > 0 || measured.consumed == buffered.consumed);
    FUZZ_CHECK(measured.failed == buffered.failed);
    if (measured.failed) {
        FUZZ_CHECK(std::memcmp(&measured.failure, &buffered.failure, sizeof measured.failure) == 0);
    }
    FUZZ_CHECK(same_blocks(measured.blocks, buffered.blocks));
    FUZZ_CHECK(same_headers(measured.headers, buffered.headers));
    FUZZ_CHECK(same_stats(measured.stats, buffered.stats));

    if (WINDOW) {
        analysis_options plain;
        plain.checksum = options.checksum;
        plain.headers = true;
        const stream_analysis windowed = analyse_stream(stream, length, plain, nullptr);
        FUZZ_CHECK(windowed.result == measured.result);
        FUZZ_CHECK(windowed.produced == measured.produced);
        FUZZ_CHECK(windowed.consumed == measured.consumed);
        FUZZ_CHECK(windowed.failed == measured.failed);
        if (measured.failed) {
            FUZZ_CHECK(std::memcmp(&windowed.failure, &measured.failure, sizeof measured.failure) ==
                       0);
        }
        FUZZ_CHECK(same_blocks(windowed.blocks, measured.blocks));
        FUZZ_CHECK(same_headers(windowed.headers, measured.headers));
        FUZZ_CHECK(windowed.checksum_known == measured.checksum_known);
        FUZZ_CHECK(!measured.checksum_known || windowed.checksum == measured.checksum);
    }

    FUZZ_CHECK(measured.result == inflate_result);
    FUZZ_CHECK(measured.checksum_known == (inflate_result == MIRD_OK));
    FUZZ_CHECK(buffered.checksum_known == measured.checksum_known);
    if (measured.checksum_known) {
        const std::uint32_t expected = checksum_update(
            options.checksum, checksum_initial(options.checksum), inflated.data(), produced);
        FUZZ_CHECK(measured.checksum == expected);
        FUZZ_CHECK(buffered.checksum == expected);
        FUZZ_CHECK(measured.produced == produced && measured.consumed == consumed);
    }
    return 0;
}
