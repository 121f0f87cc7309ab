// The scan for DEFLATE streams at every byte offset of a file (scan.h): a
// quick sieve, a decode in measuring mode, and for zlib and gzip the
// checksum of the decoded bytes. The decodes, and what they learn so that
// no stretch of the file is decoded again and again, are scan_decode.cpp's.
//
// How often random bytes pass for a raw stream, per offset, by the first
// block's type (bits 1-2 of the first byte):
//   BTYPE 3 (1/4)  never.
//   stored (1/4)   LEN = ~NLEN holds one time in 2^16, and a final stored
//                  block then decodes whenever LEN bytes follow: 1/8 x 2^-16
//                  = 2^-19 per offset, 2 per MiB, too often to take them all.
//                  Requiring the five padding bits to be zero, as every
//                  compressor writes them (first byte 00 or 01), leaves
//                  2^-8 x 2^-16 = 2^-24: 1/16 per MiB.
//   fixed (1/4)    about 78% of random codes are literals and 20% lengths,
//                  and the first match fails unless its distance reaches no
//                  further back than the literals before it. Yet a block
//                  that meets its end-of-block code first decodes: 0.5% of
//                  offsets, almost all shorter than 64 bytes.
//   dynamic (1/4)  the code-length code is complete for 0.36% of random
//                  headers, and then the literal/length and distance codes
//                  must be usable too: not one whole stream in the run below.
// Measured over 1536 MiB of random bytes (six seeds of 256 MiB), streams
// that decode and have a block that is not stored, by bytes consumed:
//   1-64: 8.1 million   65-128: 2538 (1.65 per MiB)   129-256: 10 (0.007 per MiB)
// and above 256 only a non-final stored block followed by a short fixed one
// (26, 0.017 per MiB); stored-only streams with zero padding: 87 (0.057 per
// MiB, as computed). Hence scan_min_coded_raw = 128: about 0.08 false finds
// per MiB in all, against a bound of one. A zlib candidate must also match
// its Adler-32 (2^-32), and a gzip one has a 27-bit signature (1F 8B 08 and
// three reserved flag bits clear), so neither adds a measurable rate.
//
// A first stored block with padding bits set. Over the same 1536 MiB, the
// offsets that begin with one start 3016 streams of stored blocks only (1.96
// per MiB, as computed): never taken. 94 more (0.061 per MiB) go on with a
// block that is not stored and are 128 bytes or more in all: a long stored
// block, then a short fixed-code one whose random matches find bytes to
// reach back to in the stored data. Only 9 of these (0.006 per MiB) are 128
// bytes long from that block on. So such a stream is taken, from its first
// byte, when it is scan_min_coded_raw bytes long from its first block that
// is not stored: the streams that would otherwise be found at that block
// (their first blocks missed) or not at all. The whole scan finds 115
// streams in those bytes, 0.075 per MiB.
//
// Real files are not random bytes. In the ELF shared objects of a Debian
// system the empty final stored block 01 00 00 FF FF is common (329 finds
// in libLLVM-15 alone), hence scan_min_stored_raw; and text, symbol tables
// and tables of repeated words decode as long fixed-code blocks of
// literals, about a byte for a byte, and sometimes as stored blocks of
// 64 KiB. Their bytes are plain where compressor output is not: the order-0
// entropy of the first 256 bytes was at most 5.11 bits per byte for every
// such find in libLLVM-15, and at least 5.42 over 69,101 raw streams of 128
// bytes or more that zlib made of documentation and libraries (levels 1, 6
// and 9, default and fixed-code strategies; 5.92 without fixed codes
// forced; `scan_false_finds.py entropy`). Only very repetitive input (a MiB
// of zeros) compresses to plainer bytes, and then to a 16th of its size or
// less. Hence scan_min_raw_entropy and scan_dense_ratio.
#include "containers/scan.h"

#include "byte_reader.h"
#include "containers/gzip.h"
#include "containers/zlib.h"
#include "gzip_format.h"
#include "mird.h"
#include "scan_decode.h"
#include "scan_wrapped.h"
#include "sieve.h"
#include "zlib_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace mird_containers {

namespace {

// The entropy of the `size` bytes at `data` as their own frequencies give
// it, in hundredths of a bit per byte.
unsigned plain_entropy(const unsigned char* data, std::uint64_t size) {
    std::array<std::uint32_t, 256> counts{};
    for (std::uint64_t i = 0; i < size; ++i) {
        ++counts[data[i]];
    }
    const double n = static_cast<double>(size);
    double bits = 0;
    for (const std::uint32_t c : counts) {
        if (c != 0) {
            const double share = static_cast<double>(c) / n;
            bits -= share * std::log2(share);
        }
    }
    return static_cast<unsigned>(bits * 100);
}

// Whether a raw stream of `consumed` bytes at `at` that decodes to
// `produced` is too plain to be compressor output (scan.h).
bool too_plain(const scan_decoder& d, std::uint64_t at, std::uint64_t consumed,
               std::uint64_t produced) {
    if (consumed < scan_min_coded_raw || produced / scan_dense_ratio >= consumed) {
        return false;
    }
    const std::uint64_t window = consumed < scan_entropy_window ? consumed : scan_entropy_window;
    return plain_entropy(d.file + at, window) < scan_min_raw_entropy;
}

} // namespace

bool measure_wrapped(scan_decoder& d, std::uint64_t data, measured& m) {
    if (data >= d.size || !may_start_stream(d.file + data, d.size - data, 0)) {
        return false;
    }
    return measure(d, data, m);
}

scan_find wrapped_find(container_kind kind, std::uint64_t at, std::uint64_t data,
                       const measured& m) {
    scan_find find{};
    find.kind = kind;
    find.offset = at;
    find.data_offset = data;
    find.deflate_size = m.consumed;
    find.produced = m.produced;
    return find;
}

namespace {

// A raw stream at `at`, whose first block has passed the sieve, by the
// rules of scan.h, whose numbers are above.
bool try_raw(scan_decoder& d, std::uint64_t at, scan_find& find) {
    measured m{};
    if (!measure(d, at, m)) {
        return false;
    }
    const unsigned first = d.file[at];
    const bool padded = (first >> 1 & 3) == MIRD_BLOCK_STORED && first >> 3 != 0;
    if (m.coded_from == all_stored && padded) {
        return false;
    }
    // After stored blocks the first block that is not stored starts on a
    // byte boundary.
    const std::uint64_t counted_from = padded ? m.coded_from / 8 : at;
    if (m.coded_from != all_stored && at + m.consumed - counted_from < scan_min_coded_raw) {
        return false;
    }
    if (m.coded_from == all_stored && m.produced < scan_min_stored_raw) {
        return false;
    }
    if (too_plain(d, at, m.consumed, m.produced)) {
        return false;
    }
    find = scan_find{};
    find.kind = container_kind::raw;
    find.offset = at;
    find.data_offset = at;
    find.deflate_size = m.consumed;
    find.size = m.consumed;
    find.produced = m.produced;
    find.check = check_status::absent;
    return true;
}

bool try_zlib(scan_decoder& d, std::uint64_t at, scan_find& find) {
    const std::uint64_t left = d.size - at;
    if (left < zlib_format::HEADER_SIZE + 1 + zlib_format::TRAILER_SIZE) {
        return false;
    }
    const unsigned cmf = d.file[at];
    const unsigned flg = d.file[at + 1];
    // FDICT streams need a dictionary the file does not hold.
    if (!is_zlib_header(cmf, flg) || (flg & zlib_format::FDICT) != 0) {
        return false;
    }
    const std::uint64_t data = at + zlib_format::HEADER_SIZE;
    measured m{};
    if (!measure_wrapped(d, data, m)) {
        return false;
    }
    if (d.size - data - m.consumed < zlib_format::TRAILER_SIZE) {
        return false;
    }
    const std::uint32_t expected = load_be32(d.file + data + m.consumed);
    std::uint32_t actual = 0;
    if (!inflated_adler32(d, data, m, &actual) || actual != expected) {
        return false;
    }
    find = wrapped_find(container_kind::zlib, at, data, m);
    find.size = zlib_format::HEADER_SIZE + m.consumed + zlib_format::TRAILER_SIZE;
    find.check = check_status::ok;
    find.verified = true;
    find.expected_check = expected;
    find.actual_check = actual;
    return true;
}

// The most header bytes a gzip candidate may have. Every offset with the
// three bytes 1F 8B 08 (ID1, ID2, CM) is a candidate, and its FNAME,
// FCOMMENT and FEXTRA are read to their ends: without a bound, a file of
// such triples and no zero byte would be read to its end from each of them. A member with a
// longer header is not taken for one; its DEFLATE data is still found raw.
constexpr std::uint64_t MAX_GZIP_HEADER = 4096;

bool try_gzip(scan_decoder& d, std::uint64_t at, scan_find& find) {
    if (d.size - at < gzip_format::MIN_MEMBER || d.file[at + 1] != gzip_format::ID2 ||
        d.file[at + gzip_format::CM_OFFSET] != gzip_format::CM_DEFLATE) {
        return false;
    }
    gzip_fields fields{};
    std::string name;
    std::uint64_t data = 0;
    std::vector<found_problem> problems;
    const std::uint64_t view = d.size - at < MAX_GZIP_HEADER ? d.size : at + MAX_GZIP_HEADER;
    if (read_gzip_header(d.file, view, at, fields, name, &data, problems) != header_result::ok) {
        return false;
    }
    if ((fields.flags & gzip_format::RESERVED_FLAGS) != 0) {
        return false;
    }
    measured m{};
    if (!measure_wrapped(d, data, m)) {
        return false;
    }
    find = wrapped_find(container_kind::gzip, at, data, m);
    find.has_name = fields.has_name;
    find.name = name;
    const std::uint64_t trailer = data + m.consumed;
    find.check = check_status::unchecked;
    find.size = d.size - at;
    if (d.size - trailer < gzip_format::TRAILER_SIZE) {
        return true;
    }
    find.size = trailer + gzip_format::TRAILER_SIZE - at;
    find.expected_check = load_le32(d.file + trailer);
    const std::uint32_t isize = load_le32(d.file + trailer + 4);
    std::uint32_t actual = 0;
    if (!inflated_crc32(d, data, m, &actual)) {
        return true;
    }
    find.actual_check = actual;
    const bool matches = actual == find.expected_check && isize == (m.produced & 0xFFFFFFFF);
    find.check = matches ? check_status::ok : check_status::mismatch;
    find.verified = matches;
    return true;
}

// Offsets are sieved 64 at a time: first a mask per kind of first byte, then
// the sieve for every offset of each kind, one kind after the other, which
// keeps the branches on the byte's kind out of the loop. What is left (one
// offset in a hundred or so, in random data) is then tried in file order.
constexpr std::uint64_t WINDOW = 64;

// The first byte of a zip local file header, 'P' of PK 03 04.
constexpr unsigned ZIP_FIRST = 0x50;

// The offsets in a window where a raw stream, or a gzip member, zip entry,
// PNG image or zlib stream, may start, as bits from bit 0 for the window's
// first offset.
struct sieved {
    std::uint64_t raw;
    std::uint64_t wrapped;
};

sieved sieve_window(const scan_decoder& d, std::uint64_t at, std::uint64_t count) {
    std::uint64_t stored = 0;
    std::uint64_t fixed = 0;
    std::uint64_t dynamic = 0;
    std::uint64_t wrapped = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned byte = d.file[at + i];
        const unsigned type = byte >> 1 & 3;
        stored |= std::uint64_t{type == MIRD_BLOCK_STORED} << i;
        fixed |= std::uint64_t{type == MIRD_BLOCK_FIXED} << i;
        dynamic |= std::uint64_t{type == MIRD_BLOCK_DYNAMIC} << i;
        // gzip's, a zip local header's or PNG's first byte, or a zlib CMF:
        // CM 8 and CINFO at most 7, which is a byte below 0x80 (compared
        // so, GCC keeps this loop free of the branch it makes of the
        // shifted form).
        constexpr unsigned CMF_LIMIT = (zlib_format::MAX_CINFO + 1) << zlib_format::CINFO_SHIFT;
        wrapped |=
            std::uint64_t{
                byte == gzip_format::ID1 || byte == ZIP_FIRST || byte == png_signature[0] ||
                ((byte & zlib_format::CM_MASK) == zlib_format::CM_DEFLATE && byte < CMF_LIMIT)}
            << i;
    }
    std::uint64_t raw = 0;
    for (; stored != 0; stored &= stored - 1) {
        const std::uint64_t p = at + static_cast<unsigned>(std::countr_zero(stored));
        raw |= std::uint64_t{stored_block_may_start(d.file + p, d.size - p)} << (p - at);
    }
    for (; fixed != 0; fixed &= fixed - 1) {
        const std::uint64_t p = at + static_cast<unsigned>(std::countr_zero(fixed));
        raw |= std::uint64_t{fixed_block_may_start(d.file + p, d.size - p, scan_min_coded_raw)}
               << (p - at);
    }
    for (; dynamic != 0; dynamic &= dynamic - 1) {
        const std::uint64_t p = at + static_cast<unsigned>(std::countr_zero(dynamic));
        raw |= std::uint64_t{dynamic_block_may_start(d.file + p, d.size - p)} << (p - at);
    }
    return {raw, wrapped};
}

// A stream in a wrapper at `at`, if there is one.
bool try_wrapped(scan_decoder& d, std::uint64_t at, scan_find& find) {
    const unsigned byte = d.file[at];
    try {
        if (byte == gzip_format::ID1 && try_gzip(d, at, find)) {
            return true;
        }
        if (byte == ZIP_FIRST && try_zip_entry(d, at, find)) {
            return true;
        }
        if (byte == png_signature[0] && try_png_image(d, at, find)) {
            return true;
        }
        if ((byte & zlib_format::CM_MASK) == zlib_format::CM_DEFLATE && try_zlib(d, at, find)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        // A gzip or zip name, extra field or PNG image too large to hold: not a find.
    }
    return false;
}

// The stream at `at`, an offset the sieve kept (for a raw stream when `raw`),
// if there is one.
bool try_offset(scan_decoder& d, std::uint64_t at, bool raw, scan_find& find) {
    forget_before(d, at);
    return try_wrapped(d, at, find) || (raw && try_raw(d, at, find));
}

// What the search for verified finds inside raw finds has seen. Raw finds
// come in file order, and the search from one covers the bytes after it: no
// verified find starts in (the first raw find's offset, `to`), and when
// `found`, `find` is one at `to`.
struct verified_ahead {
    std::uint64_t to = 0;
    bool found = false;
    scan_find find{};
};

// Whether a verified find starts in (at, end), inside the raw find at `at`
// of end - at bytes. Reads on from where an earlier search stopped, so that
// the raw finds before one verified find cost one search in all.
bool verified_inside(scan_decoder& d, std::uint64_t at, std::uint64_t end, verified_ahead& ahead) {
    if (ahead.found && ahead.to > at) {
        return ahead.to < end;
    }
    // The scan has reached the one found before, if any, and gone past it.
    ahead.found = false;
    for (std::uint64_t q = std::max(at + 1, ahead.to); q < end; ++q) {
        if (try_wrapped(d, q, ahead.find) && ahead.find.verified) {
            ahead.to = q;
            ahead.found = true;
            return true;
        }
    }
    ahead.to = std::max(ahead.to, end);
    return false;
}

} // namespace

scan_summary scan_file_with(const unsigned char* file, std::uint64_t size,
                            const scan_callbacks& callbacks, bool remember) {
    scan_summary summary{0, 0, 0, false};
    scan_decoder d = start_decoder(file, size, remember);
    std::uint64_t next_progress = scan_progress_interval;
    std::uint64_t at = 0;
    scan_find find{};
    verified_ahead ahead;
    while (at < size && !summary.stopped) {
        if (at >= next_progress) {
            next_progress = (at / scan_progress_interval + 1) * scan_progress_interval;
            if (callbacks.progress != nullptr &&
                callbacks.progress(callbacks.context, at, size) != 0) {
                summary.stopped = true;
                break;
            }
        }
        const std::uint64_t count = size - at < WINDOW ? size - at : WINDOW;
        const sieved kept = sieve_window(d, at, count);
        std::uint64_t next = at + count;
        for (std::uint64_t passed = kept.raw | kept.wrapped; passed != 0; passed &= passed - 1) {
            const unsigned bit = static_cast<unsigned>(std::countr_zero(passed));
            const std::uint64_t p = at + bit;
            if (!try_offset(d, p, (kept.raw >> bit & 1) != 0, find)) {
                continue;
            }
            if (!find.verified && find.kind == container_kind::raw &&
                verified_inside(d, p, p + find.size, ahead)) {
                continue; // the verified find wins; the scan reaches it
            }
            ++summary.finds;
            if (callbacks.found != nullptr && callbacks.found(callbacks.context, find) != 0) {
                summary.stopped = true;
            }
            // No find inside a find: the next window starts after it (every
            // find is at least one byte long).
            next = p + find.size;
            break;
        }
        at = next;
    }
    if (!summary.stopped && callbacks.progress != nullptr &&
        callbacks.progress(callbacks.context, size, size) != 0) {
        summary.stopped = true;
    }
    summary.decodes = d.decodes;
    summary.decoded_bytes = d.decoded_bytes;
    return summary;
}

scan_summary scan_file(const unsigned char* file, std::uint64_t size,
                       const scan_callbacks& callbacks) {
    return scan_file_with(file, size, callbacks, true);
}

} // namespace mird_containers
