// libFuzzer target: the scan (scan.h) over arbitrary bytes. The first input
// byte picks what is scanned: bit 0 clear, the rest of the input; set,
// blocks written from it, fixed-code ones with bit 1 clear and dynamic-code
// ones with it set. Each placed flush against an unmapped page. (Each costs about as much as
// everything else an input does, so an input pays for one.)
//
// Invariants, each a crash when broken:
// - nothing reads past the input;
// - every find lies inside the input, and the finds come in file order
//   without overlapping; a zlib find's Adler-32 matches; a find is verified
//   exactly when its check is ok; only a PNG find has IDAT chunks;
// - the progress reports grow up to the input's size, and the summary counts
//   the finds reported;
// - the finds are the same with the scan's memo of block starts and without
//   it, over the input and over fixed-code and dynamic-code blocks written
//   from it (whose symbol boundaries the memo keeps too);
// - where mird decodes a stream at the start of the input, the scan's sieve
//   lets that offset through, and the offset where it ends;
// - a scan that loops without progress shows as a timeout.
#include "fuzz_support.h"
#include "scan_decode.h"
#include "sieve.h"

#include <mird_containers.h>

#include <vector>

namespace {

using namespace mird_containers;

guarded_buffer input_area;
guarded_buffer written_area;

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
           a.actual_check == b.actual_check && a.verified == b.verified &&
           a.idat_chunks == b.idat_chunks && a.name == b.name;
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
                   f.kind == container_kind::gzip || f.kind == container_kind::zip ||
                   f.kind == container_kind::png);
        FUZZ_CHECK(f.kind != container_kind::zlib || f.check == check_status::ok);
        FUZZ_CHECK(f.verified == (f.check == check_status::ok));
        FUZZ_CHECK((f.kind == container_kind::png) == (f.idat_chunks > 0));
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

// A dynamic block header (RFC 1951 §3.2.7), its code lengths sent with a
// code-length code of 4 bits for 0-12 and 5 for 13-18. With `ends`, the
// literals 0-254 get 8-bit codes, 255 and the end of block 9-bit ones (the
// end of block is nine 1 bits); without, all 256 literals get 8-bit codes
// and nothing else one: every bit string after it decodes as literals.
void write_dynamic_header(bit_out& w, bool final, bool ends) {
    static constexpr unsigned ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
    w.bits(final ? 1 : 0, 1); // BFINAL
    w.bits(2, 2);             // BTYPE 10
    w.bits(0, 5);             // HLIT: 257 literal/length codes
    w.bits(0, 5);             // HDIST: 1 distance code
    w.bits(15, 4);            // HCLEN: 19 code-length code lengths
    for (const unsigned symbol : ORDER) {
        w.bits(symbol < 13 ? 4 : 5, 3);
    }
    // The canonical code-length codes: 0-12 are 0000-1100, 13-18 11010-11111.
    const auto length_code = [&w](unsigned symbol) {
        if (symbol < 13) {
            w.code(symbol, 4);
        } else {
            w.code(0x1A + symbol - 13, 5);
        }
    };
    length_code(8); // literal 0
    for (int i = 0; i < 42; ++i) {
        length_code(16); // the last length 6 more times: literals 1-252
        w.bits(3, 2);
    }
    if (ends) {
        length_code(8); // literals 253 and 254
        length_code(8);
        length_code(9); // literal 255
        length_code(9); // the end of block
    } else {
        length_code(16); // 3 more: literals 253-255
        w.bits(0, 2);
        length_code(0); // the end of block: none
    }
    length_code(0); // distance code 0: none
}

// Dynamic blocks written from the input, for the scan's starts inside them:
//   F0-F3  a copy of a header at the next byte boundary: without an end and
//          not final, without an end and final, with an end (and not
//          final, or final)
//   others that byte, at the next byte boundary
// after a first header chosen by the first byte's low 2 bits. Everything
// after a header without an end decodes as its literals, and a copy of a
// header of the same code is in step with the block it is in; a block with
// an end ends wherever nine 1 bits come at a symbol boundary.
void write_dynamic_blocks(const unsigned char* data, std::size_t size, bit_out& w) {
    const unsigned first = size > 0 ? data[0] & 3 : 0;
    write_dynamic_header(w, (first & 1) != 0, (first & 2) != 0);
    for (std::size_t i = 1; i < size && w.bytes.size() < MAX_WRITTEN; ++i) {
        const unsigned v = data[i];
        w.used = 8; // the next byte boundary
        if (v >= 0xF0 && v <= 0xF3) {
            write_dynamic_header(w, (v & 1) != 0, (v & 2) != 0);
        } else {
            w.bits(v, 8);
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
    if (size < 1) {
        return 0;
    }
    const bool write_blocks = (data[0] & 1) != 0;
    const unsigned char* const file = place_input(input_area, data + 1, size - 1);
    if (!write_blocks) {
        check_scans(file, size - 1);
        check_sieve(file, size - 1);
        return 0;
    }
    static bit_out written;
    written.bytes.clear();
    written.used = 8;
    if ((data[0] & 2) != 0) {
        write_dynamic_blocks(file, size - 1, written);
    } else {
        write_fixed_blocks(file, size - 1, written);
    }
    const unsigned char* const blocks =
        place_input(written_area, written.bytes.data(), written.bytes.size());
    check_scans(blocks, written.bytes.size());
    return 0;
}
