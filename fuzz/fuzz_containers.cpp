// libFuzzer target: the container readers over arbitrary bytes. The input,
// placed flush against an unmapped page, goes through detection, the walk of
// every container kind and the scan; each stream is decoded with
// mird_with_events, measured and then inflated into a bounded buffer.
//
// Invariants, each a crash when broken:
// - nothing reads past the input (the page after it is unmapped, and the
//   decode reads every byte it is given);
// - every offset reported (problems, streams, verdicts, finds, the summary's
//   end) is at most the input's size, and the DEFLATE bytes handed to the
//   decode lie inside the input (or, for PNG, in the walk's joined copy, no
//   larger than the input);
// - every problem belongs to a stream the walk reported, or to none;
// - the summary's counts are those of the calls made, and its result follows
//   from them;
// - a walk reports at most one stream per byte, and scan finds come in file
//   order without overlapping, the same with the scan's memo of block starts
//   and without it, over the input and over fixed-code blocks written from
//   it (whose symbol boundaries the memo keeps too);
// - where mird decodes a stream at the start of the input, the scan's sieve
//   lets that offset through;
// - a walk or a scan that loops without progress shows as a timeout.
#include "fuzz_support.h"
#include "scan_decode.h"
#include "sieve.h"

#include <mird_containers.h>

#include <vector>

namespace {

using namespace mird_containers;

guarded_buffer input_area;

// Decoded streams larger than this are only measured.
constexpr std::uint64_t MAX_INFLATE = std::uint64_t{1} << 20;

struct walk_check {
    const unsigned char* file;
    std::uint64_t size;
    inflate_decoder decoder;
    std::uint64_t decodes = 0;
    std::uint64_t decoded_ok = 0;
    std::uint64_t streams = 0;
    std::uint64_t faults = 0;
    std::uint64_t notices = 0;
    std::uint64_t mismatches = 0;
    // One past the highest stream a problem was reported for (0 for none).
    std::uint64_t problem_streams = 0;
};

void check_info(const walk_check& c, const stream_info& info) {
    FUZZ_CHECK(info.header_offset <= c.size);
    FUZZ_CHECK(info.data_offset <= c.size);
    if (info.kind == container_kind::png) {
        // The joined IDAT data: never more bytes than the file has.
        FUZZ_CHECK(info.data_size <= c.size);
        FUZZ_CHECK(info.png.joined_size <= c.size);
    } else if (info.decodable || info.data != nullptr) {
        FUZZ_CHECK(info.data >= c.file);
        FUZZ_CHECK(static_cast<std::uint64_t>(info.data - c.file) == info.data_offset);
        FUZZ_CHECK(info.data_size <= c.size - info.data_offset);
    }
    for (const png_segment& s : info.png.segments) {
        FUZZ_CHECK(s.file_offset <= c.size && s.length <= c.size - s.file_offset);
    }
    for (const gzip_subfield& s : info.gzip.subfields) {
        FUZZ_CHECK(s.offset <= c.size && s.length <= c.size - s.offset);
    }
}

int check_decode(void* context, const stream_info& info, stream_decode& decode) {
    auto& c = *static_cast<walk_check*>(context);
    check_info(c, info);
    FUZZ_CHECK(info.decodable);
    ++c.decodes;
    // The walk's data ends where the input does (or is the PNG copy), so
    // reading every byte shows an overrun at once.
    volatile unsigned sum = 0;
    for (std::uint64_t i = 0; i < info.data_size; ++i) {
        sum = sum + info.data[i];
    }
    mird_events events{};
    std::uint64_t produced = 0;
    std::uint64_t consumed = info.data_size;
    const int measured = mird_with_events(nullptr, &produced, info.data, &consumed, &events);
    FUZZ_CHECK(known_result(measured));
    inflate_decode(&c.decoder, info, decode);
    FUZZ_CHECK(decode.result == measured);
    if (measured == MIRD_OK) {
        ++c.decoded_ok;
        FUZZ_CHECK(decode.consumed == consumed && decode.produced == produced);
        FUZZ_CHECK(decode.consumed <= info.data_size);
        FUZZ_CHECK(decode.checksum_known ==
                   (info.check != check_kind::none && produced <= MAX_INFLATE));
    }
    return 0;
}

void check_value(walk_check& c, const value_check& v) {
    if (v.status == check_status::mismatch) {
        FUZZ_CHECK(v.expected != v.actual);
        ++c.mismatches;
    }
    if (v.status == check_status::ok) {
        FUZZ_CHECK(v.expected == v.actual);
    }
}

int check_stream(void* context, const stream_info& info, const stream_decode* decode,
                 const stream_verdict& verdict) {
    auto& c = *static_cast<walk_check*>(context);
    check_info(c, info);
    FUZZ_CHECK(info.index == c.streams);
    ++c.streams;
    FUZZ_CHECK(verdict.end_offset <= c.size);
    FUZZ_CHECK(verdict.trailer_offset <= c.size);
    FUZZ_CHECK(!verdict.decoded || (decode != nullptr && decode->result == MIRD_OK));
    FUZZ_CHECK(decode == nullptr || info.decodable);
    if (verdict.decoded) {
        FUZZ_CHECK(verdict.slack <= info.data_size - decode->consumed);
    }
    check_value(c, verdict.checksum);
    check_value(c, verdict.size);
    return 0;
}

void check_problem(void* context, const wrapper_problem& problem) {
    auto& c = *static_cast<walk_check*>(context);
    FUZZ_CHECK(problem.offset <= c.size);
    FUZZ_CHECK(problem.level == problem_severity(problem.code));
    FUZZ_CHECK(problem.text == problem_text(problem.code));
    // Two numbers come only with a contradiction between them.
    FUZZ_CHECK(problem.has_values ? problem.found != problem.claimed
                                  : problem.found == 0 && problem.claimed == 0);
    // A stream's header problems come before it is reported, so one past
    // those reported so far is allowed here; after the walk, none is.
    FUZZ_CHECK(problem.stream == no_stream || problem.stream <= c.streams);
    if (problem.stream != no_stream && problem.stream >= c.problem_streams) {
        c.problem_streams = problem.stream + 1;
    }
    if (problem.level == severity::fault) {
        ++c.faults;
    } else {
        ++c.notices;
    }
}

void check_walk(const unsigned char* file, std::uint64_t size, container_kind kind) {
    walk_check c{file, size, {}};
    c.decoder.max_output = MAX_INFLATE;
    walk_callbacks callbacks;
    callbacks.context = &c;
    callbacks.decode = check_decode;
    callbacks.stream_done = check_stream;
    callbacks.problem = check_problem;
    const walk_summary summary = walk_file(file, size, kind, callbacks);
    FUZZ_CHECK(summary.result != walk_result::stopped);
    FUZZ_CHECK(summary.streams == c.streams);
    FUZZ_CHECK(summary.streams <= size + 1);
    FUZZ_CHECK(summary.decoded == c.decoded_ok);
    FUZZ_CHECK(summary.decoded + summary.failed == c.decodes);
    FUZZ_CHECK(summary.faults == c.faults && summary.notices == c.notices);
    FUZZ_CHECK(summary.mismatches == c.mismatches);
    FUZZ_CHECK(summary.end_offset <= size);
    FUZZ_CHECK(c.problem_streams <= summary.streams);
    const bool clean = summary.faults == 0 && summary.failed == 0 && summary.mismatches == 0;
    FUZZ_CHECK((summary.result == walk_result::clean) == clean);
}

struct scan_check {
    std::uint64_t size;
    std::uint64_t next = 0; // where the next find may start
    std::uint64_t finds = 0;
    std::uint64_t progress = 0;
    std::vector<scan_find> found;
};

bool same_find(const scan_find& a, const scan_find& b) {
    return a.kind == b.kind && a.offset == b.offset && a.data_offset == b.data_offset &&
           a.deflate_size == b.deflate_size && a.size == b.size && a.produced == b.produced &&
           a.check == b.check && a.expected_check == b.expected_check &&
           a.actual_check == b.actual_check && a.name == b.name;
}

// The finds of the scan, checked as they come, with the memo of block starts
// or without it.
std::vector<scan_find> check_scan(const unsigned char* file, std::uint64_t size, bool remember) {
    scan_check c{size, 0, 0, 0, {}};
    scan_callbacks callbacks;
    callbacks.context = &c;
    callbacks.found = [](void* context, const scan_find& f) {
        auto& c = *static_cast<scan_check*>(context);
        FUZZ_CHECK(f.offset >= c.next);
        FUZZ_CHECK(f.size >= 1 && f.size <= c.size - f.offset);
        FUZZ_CHECK(f.data_offset >= f.offset && f.data_offset <= f.offset + f.size);
        FUZZ_CHECK(f.deflate_size <= f.offset + f.size - f.data_offset);
        FUZZ_CHECK(f.kind == container_kind::raw || f.kind == container_kind::zlib ||
                   f.kind == container_kind::gzip);
        FUZZ_CHECK(f.kind != container_kind::zlib || f.check == check_status::ok);
        c.next = f.offset + f.size;
        ++c.finds;
        c.found.push_back(f);
        return 0;
    };
    callbacks.progress = [](void* context, std::uint64_t done, std::uint64_t total) {
        auto& c = *static_cast<scan_check*>(context);
        FUZZ_CHECK(total == c.size && done <= total && done >= c.progress);
        c.progress = done;
        return 0;
    };
    const scan_summary summary = scan_file_with(file, size, callbacks, remember);
    FUZZ_CHECK(!summary.stopped);
    FUZZ_CHECK(summary.finds == c.finds);
    FUZZ_CHECK(c.progress == size);
    return c.found;
}

// The memo changes no find.
void check_scans(const unsigned char* file, std::uint64_t size) {
    const std::vector<scan_find> with = check_scan(file, size, true);
    const std::vector<scan_find> without = check_scan(file, size, false);
    FUZZ_CHECK(with.size() == without.size());
    for (std::size_t i = 0; i < with.size(); ++i) {
        FUZZ_CHECK(same_find(with[i], without[i]));
    }
}

// Fixed-code blocks written from the input (RFC 1951 §3.2.6), for decodes
// that meet inside them: from the second byte on, each byte is
//   00-F7  a literal of that value (8- or 9-bit code)
//   F8-FD  a match of length 3 to 8, distance code (next byte mod 30) and
//          its extra bits from the two bytes after that
//   FE     the end of the block, and a new one whose BFINAL is the next
//          byte's bit 0
//   FF     the next byte as 8 bits as they stand, out of step with the code
// and the first byte's bit 0 is the first block's BFINAL. At most
// MAX_WRITTEN bytes, so that the scan without the memo stays quick.
constexpr std::size_t MAX_WRITTEN = 4096;

struct bit_out {
    std::vector<unsigned char> bytes;
    unsigned used = 8; // bits of bytes.back() in use

    void bit(unsigned value) {
        if (used == 8) {
            bytes.push_back(0);
            used = 0;
        }
        bytes.back() = static_cast<unsigned char>(bytes.back() | (value & 1) << used);
        ++used;
    }
    void bits(unsigned value, unsigned count) { // least significant first
        for (unsigned i = 0; i < count; ++i) {
            bit(value >> i);
        }
    }
    void code(unsigned value, unsigned length) { // most significant first
        for (unsigned i = length; i-- > 0;) {
            bit(value >> i);
        }
    }
};

void fixed_literal(bit_out& w, unsigned value) {
    if (value < 144) {
        w.code(0x30 + value, 8);
    } else {
        w.code(0x190 + value - 144, 9);
    }
}

void write_fixed_blocks(const unsigned char* data, std::size_t size, bit_out& w) {
    w.bits(size > 0 ? data[0] : 0, 1); // BFINAL
    w.bits(1, 2);                      // BTYPE 01
    for (std::size_t i = 1; i < size && w.bytes.size() < MAX_WRITTEN; ++i) {
        const unsigned v = data[i];
        const unsigned next = i + 1 < size ? data[i + 1] : 0;
        if (v < 0xF8) {
            fixed_literal(w, v);
        } else if (v < 0xFE) {
            w.code(v - 0xF8 + 1, 7); // symbols 257-262: lengths 3-8
            const unsigned distance_code = next % 30;
            w.code(distance_code, 5);
            const unsigned extra = distance_code < 4 ? 0 : distance_code / 2 - 1;
            const unsigned after =
                (i + 2 < size ? data[i + 2] : 0) | (i + 3 < size ? unsigned{data[i + 3]} << 8 : 0);
            w.bits(after, extra);
            i += 3;
        } else if (v == 0xFE) {
            w.code(0, 7); // end of block
            w.bits(next, 1);
            w.bits(1, 2);
            ++i;
        } else {
            w.bits(next, 8);
            ++i;
        }
    }
}

// The sieve turns an offset away only where mird cannot decode.
void check_sieve(const unsigned char* data, std::uint64_t size) {
    std::uint64_t produced = 0;
    std::uint64_t consumed = size;
    if (mird_traced(nullptr, &produced, data, &consumed, nullptr) != MIRD_OK) {
        return;
    }
    FUZZ_CHECK(may_start_stream(data, size, 0));
    FUZZ_CHECK(may_start_stream(data, size, consumed));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned char* const file = place_input(input_area, data, size);
    const container_kind guess = detect_container(file, size);
    walk_check chooser{file, size, {}};
    chooser.decoder.max_output = MAX_INFLATE;
    const container_kind chosen = choose_container(file, size, inflate_decode, &chooser.decoder);
    // Only the weak first choices give way, to zip (an archive at the end) or
    // to raw.
    FUZZ_CHECK(chosen == guess || chosen == container_kind::zip ||
               (chosen == container_kind::raw && guess != container_kind::gzip &&
                guess != container_kind::png));
    for (const container_kind kind :
         {container_kind::raw, container_kind::gzip, container_kind::zlib, container_kind::zip,
          container_kind::png}) {
        check_walk(file, size, kind);
    }
    check_scans(file, size);
    static bit_out written;
    written.bytes.clear();
    written.used = 8;
    write_fixed_blocks(file, size, written);
    check_scans(written.bytes.data(), written.bytes.size());
    check_sieve(file, size);
    return 0;
}
