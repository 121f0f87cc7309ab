// The scan for DEFLATE streams at every byte offset of a file (scan.h): a
// quick sieve, a decode in measuring mode, and for zlib and gzip the
// checksum of the inflated bytes.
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
#include "containers/scan.h"

#include "byte_reader.h"
#include "containers/checksum.h"
#include "containers/gzip.h"
#include "containers/zlib.h"
#include "mird.h"
#include "sieve.h"

#include <bit>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace mird_containers {

namespace {

// Block starts that cannot begin a stream. A decode that fails has passed
// through its later blocks' starts; a decode begun at one of those, where it
// lies on a byte boundary, takes the same path from there with less output
// behind it, so it fails too (at the same place, or earlier at a match that
// reaches back further than its shorter output). Marking them spares the
// scan from decoding a chain of blocks again from each of its blocks, which
// a file of many small stored blocks without a final one would make
// quadratic.
//
// The marks are a bitmap over the file, made on the first failure that has
// any; a decode records at most MAX_PENDING starts, which bounds its memory
// and leaves only very long chains to be walked again (from every 65537th
// block on).
constexpr std::size_t MAX_PENDING = 65536;

struct scanner {
    const unsigned char* file;
    std::uint64_t size;
    std::vector<unsigned char> output;  // reused for every inflate
    std::vector<std::uint64_t> dead;    // one bit per file offset, once needed
    std::vector<std::uint64_t> pending; // the later block starts of the decode under way
    std::uint64_t base;                 // file offset where that decode began
    std::uint64_t decodes;              // candidates decoded
    std::uint64_t decoded_bytes;        // bytes mird read in all
};

// Counts the bytes a call of mird read: those consumed, or all of the
// `given` bytes when it ran out of input (and wrote no count back).
void count_read(scanner& s, int result, std::uint64_t consumed, std::uint64_t given) {
    s.decoded_bytes += result == MIRD_NO_INPUT ? given : consumed;
}

bool is_dead(const scanner& s, std::uint64_t at) {
    // The file is in memory, so its offsets fit in std::size_t.
    return !s.dead.empty() && (s.dead[static_cast<std::size_t>(at / 64)] >> (at % 64) & 1) != 0;
}

int note_block(void* context, const mird_block* block) {
    auto& s = *static_cast<scanner*>(context);
    if (block->index > 0 && block->bit % 8 == 0 && s.pending.size() < MAX_PENDING) {
        s.pending.push_back(s.base + block->bit / 8);
    }
    return 0;
}

void mark_dead(scanner& s) {
    if (s.pending.empty()) {
        return;
    }
    if (s.dead.empty()) {
        s.dead.assign(static_cast<std::size_t>(s.size / 64 + 1), 0);
    }
    for (const std::uint64_t at : s.pending) {
        s.dead[static_cast<std::size_t>(at / 64)] |= std::uint64_t{1} << (at % 64);
    }
}

// What a decode in measuring mode gave.
struct measured {
    std::uint64_t consumed;
    std::uint64_t produced;
};

// Decodes the DEFLATE data at `at` without storing it. False unless mird
// returns MIRD_OK; a failure marks the block starts it passed as dead.
bool measure(scanner& s, std::uint64_t at, measured& m) {
    if (is_dead(s, at)) {
        return false;
    }
    ++s.decodes;
    mird_events events{};
    events.context = &s;
    events.block = note_block;
    s.pending.clear();
    s.base = at;
    std::uint64_t produced = 0;
    std::uint64_t consumed = s.size - at;
    const int result = mird_with_events(nullptr, &produced, s.file + at, &consumed, &events);
    count_read(s, result, consumed, s.size - at);
    if (result != MIRD_OK) {
        try {
            mark_dead(s);
        } catch (const std::bad_alloc&) {
            // Without the marks the scan is only slower.
        }
        return false;
    }
    m = {consumed, produced};
    return true;
}

// Inflates the DEFLATE data at `at`, which measured as `m`, and returns its
// checksum of `kind`. False when the bytes cannot be held.
bool inflated_checksum(scanner& s, std::uint64_t at, const measured& m, check_kind kind,
                       std::uint32_t* checksum) {
    if (m.produced > std::numeric_limits<std::size_t>::max()) {
        return false;
    }
    try {
        if (s.output.size() < m.produced) {
            s.output.resize(static_cast<std::size_t>(m.produced));
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    std::uint64_t produced = m.produced;
    std::uint64_t consumed = m.consumed;
    const int result = mird_traced(s.output.data(), &produced, s.file + at, &consumed, nullptr);
    count_read(s, result, consumed, m.consumed);
    if (result != MIRD_OK) {
        return false;
    }
    *checksum = checksum_update(kind, checksum_initial(kind), s.output.data(), produced);
    return true;
}

int on_block(void* context, const mird_block* block) {
    if (block->type != MIRD_BLOCK_STORED) {
        *static_cast<bool*>(context) = false;
        return 1; // no need to go on
    }
    return 0;
}

// Whether the stream at `at`, which decoded, is made of stored blocks only.
bool stored_only(scanner& s, std::uint64_t at, const measured& m) {
    bool stored = true;
    mird_events events{};
    events.context = &stored;
    events.block = on_block;
    std::uint64_t produced = 0;
    std::uint64_t consumed = m.consumed;
    const int result = mird_with_events(nullptr, &produced, s.file + at, &consumed, &events);
    count_read(s, result, consumed, m.consumed);
    return stored;
}

// A raw stream at `at`, whose first block has passed the sieve.
bool try_raw(scanner& s, std::uint64_t at, scan_find& find) {
    measured m{};
    if (!measure(s, at, m)) {
        return false;
    }
    // A first block that is not stored settles it without a second decode.
    if (m.consumed < scan_min_coded_raw &&
        ((s.file[at] >> 1 & 3) != MIRD_BLOCK_STORED || !stored_only(s, at, m))) {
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

bool try_zlib(scanner& s, std::uint64_t at, scan_find& find) {
    const std::uint64_t left = s.size - at;
    if (left < 2 + 1 + zlib_trailer_size) {
        return false;
    }
    const unsigned cmf = s.file[at];
    const unsigned flg = s.file[at + 1];
    // FDICT streams need a dictionary the file does not hold.
    if (!is_zlib_header(cmf, flg) || (flg & 0x20) != 0) {
        return false;
    }
    const std::uint64_t data = at + 2;
    if (!may_start_stream(s.file + data, s.size - data, false, 0)) {
        return false;
    }
    measured m{};
    if (!measure(s, data, m)) {
        return false;
    }
    if (s.size - data - m.consumed < zlib_trailer_size) {
        return false;
    }
    const std::uint32_t expected = load_be32(s.file + data + m.consumed);
    std::uint32_t actual = 0;
    if (!inflated_checksum(s, data, m, check_kind::adler32, &actual) || actual != expected) {
        return false;
    }
    find = scan_find{};
    find.kind = container_kind::zlib;
    find.offset = at;
    find.data_offset = data;
    find.deflate_size = m.consumed;
    find.size = 2 + m.consumed + zlib_trailer_size;
    find.produced = m.produced;
    find.check = check_status::ok;
    find.expected_check = expected;
    find.actual_check = actual;
    return true;
}

// The most header bytes a gzip candidate may have. Every offset with the
// three bytes 1F 8B 08 is a candidate, and its FNAME, FCOMMENT and FEXTRA
// are read to their ends: without a bound, a file of such triples and no
// zero byte would be read to its end from each of them. A member with a
// longer header is not taken for one; its DEFLATE data is still found raw.
constexpr std::uint64_t MAX_GZIP_HEADER = 4096;

bool try_gzip(scanner& s, std::uint64_t at, scan_find& find) {
    if (s.size - at < 18 || s.file[at + 1] != 0x8B || s.file[at + 2] != 8) {
        return false;
    }
    gzip_fields fields{};
    std::string name;
    std::uint64_t data = 0;
    std::vector<found_problem> problems;
    const std::uint64_t view = s.size - at < MAX_GZIP_HEADER ? s.size : at + MAX_GZIP_HEADER;
    if (read_gzip_header(s.file, view, at, fields, name, &data, problems) != header_result::ok) {
        return false;
    }
    if ((fields.flags & 0xE0) != 0) {
        return false;
    }
    if (!may_start_stream(s.file + data, s.size - data, false, 0)) {
        return false;
    }
    measured m{};
    if (!measure(s, data, m)) {
        return false;
    }
    find = scan_find{};
    find.kind = container_kind::gzip;
    find.offset = at;
    find.data_offset = data;
    find.deflate_size = m.consumed;
    find.produced = m.produced;
    find.name = name;
    const std::uint64_t trailer = data + m.consumed;
    find.check = check_status::unchecked;
    find.size = s.size - at;
    if (s.size - trailer < gzip_trailer_size) {
        return true;
    }
    find.size = trailer + gzip_trailer_size - at;
    find.expected_check = load_le32(s.file + trailer);
    const std::uint32_t isize = load_le32(s.file + trailer + 4);
    std::uint32_t actual = 0;
    if (!inflated_checksum(s, data, m, check_kind::crc32, &actual)) {
        return true;
    }
    find.actual_check = actual;
    const bool matches = actual == find.expected_check && isize == (m.produced & 0xFFFFFFFF);
    find.check = matches ? check_status::ok : check_status::mismatch;
    return true;
}

// Offsets are sieved 64 at a time: first a mask per kind of first byte, then
// the sieve for every offset of each kind, one kind after the other, which
// keeps the branches on the byte's kind out of the loop. What is left (one
// offset in a hundred or so, in random data) is then tried in file order.
constexpr std::uint64_t WINDOW = 64;

// The offsets in [at, at + count) where a stream may start, as bits from
// bit 0 for `at`.
std::uint64_t sieve_window(const scanner& s, std::uint64_t at, std::uint64_t count) {
    std::uint64_t stored = 0;
    std::uint64_t fixed = 0;
    std::uint64_t dynamic = 0;
    std::uint64_t wrapped = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned byte = s.file[at + i];
        const unsigned type = byte >> 1 & 3;
        // A stored block is taken only with zero padding: first byte 0 or 1.
        stored |= std::uint64_t{byte <= 1} << i;
        fixed |= std::uint64_t{type == MIRD_BLOCK_FIXED} << i;
        dynamic |= std::uint64_t{type == MIRD_BLOCK_DYNAMIC} << i;
        // gzip's first byte, or a zlib CMF: CM 8 and CINFO at most 7.
        wrapped |= std::uint64_t{byte == 0x1F || ((byte & 0x0F) == 8 && byte < 0x80)} << i;
    }
    std::uint64_t passed = wrapped;
    for (; stored != 0; stored &= stored - 1) {
        const std::uint64_t p = at + static_cast<unsigned>(std::countr_zero(stored));
        passed |= std::uint64_t{stored_block_may_start(s.file + p, s.size - p, true)} << (p - at);
    }
    for (; fixed != 0; fixed &= fixed - 1) {
        const std::uint64_t p = at + static_cast<unsigned>(std::countr_zero(fixed));
        passed |= std::uint64_t{fixed_block_may_start(s.file + p, s.size - p, scan_min_coded_raw)}
                  << (p - at);
    }
    for (; dynamic != 0; dynamic &= dynamic - 1) {
        const std::uint64_t p = at + static_cast<unsigned>(std::countr_zero(dynamic));
        passed |= std::uint64_t{dynamic_block_may_start(s.file + p, s.size - p)} << (p - at);
    }
    return passed;
}

// The stream at `at`, an offset the sieve kept, if there is one.
bool try_offset(scanner& s, std::uint64_t at, scan_find& find) {
    const unsigned byte = s.file[at];
    try {
        if (byte == 0x1F && try_gzip(s, at, find)) {
            return true;
        }
        if ((byte & 0x0F) == 8 && try_zlib(s, at, find)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        // A gzip name or extra field too large to hold: not a find.
    }
    // The wrapped kinds' first bytes are never raw candidates (BTYPE 3, or
    // a stored block with padding bits set), so the sieve kept this offset
    // for a raw stream exactly when the byte is none of them.
    const bool raw = byte != 0x1F && (byte & 0x0F) != 8;
    return raw && try_raw(s, at, find);
}

} // namespace

scan_summary scan_file(const unsigned char* file, std::uint64_t size,
                       const scan_callbacks& callbacks) {
    scan_summary summary{0, 0, 0, false};
    scanner s{file, size, {}, {}, {}, 0, 0, 0};
    std::uint64_t next_progress = scan_progress_interval;
    std::uint64_t at = 0;
    scan_find find{};
    while (at < size) {
        if (at >= next_progress) {
            next_progress = (at / scan_progress_interval + 1) * scan_progress_interval;
            if (callbacks.progress != nullptr &&
                callbacks.progress(callbacks.context, at, size) != 0) {
                summary.stopped = true;
                summary.decodes = s.decodes;
                summary.decoded_bytes = s.decoded_bytes;
                return summary;
            }
        }
        const std::uint64_t count = size - at < WINDOW ? size - at : WINDOW;
        std::uint64_t passed = sieve_window(s, at, count);
        std::uint64_t next = at + count;
        for (; passed != 0; passed &= passed - 1) {
            const std::uint64_t p = at + static_cast<unsigned>(std::countr_zero(passed));
            if (!try_offset(s, p, find)) {
                continue;
            }
            ++summary.finds;
            if (callbacks.found != nullptr && callbacks.found(callbacks.context, find) != 0) {
                summary.stopped = true;
                summary.decodes = s.decodes;
                summary.decoded_bytes = s.decoded_bytes;
                return summary;
            }
            // No find inside a find: the next window starts after it (every
            // find is at least one byte long).
            next = p + find.size;
            break;
        }
        at = next;
    }
    if (callbacks.progress != nullptr && callbacks.progress(callbacks.context, size, size) != 0) {
        summary.stopped = true;
    }
    summary.decodes = s.decodes;
    summary.decoded_bytes = s.decoded_bytes;
    return summary;
}

} // namespace mird_containers
