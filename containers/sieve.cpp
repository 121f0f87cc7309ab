// The scan's quick test (sieve.h): the first block's header, and the first
// symbols of a fixed-code block, checked the way mird checks them, with a
// bit buffer and table look-ups of its own. It runs at about every other
// offset of a file, so it is built for speed: one 9-bit look-up per fixed
// symbol, one per distance code.
#include "sieve.h"

#include "byte_reader.h"
#include "format/deflate_constants.h"

#include <array>
#include <cassert>

namespace mird_containers {

using namespace mird_format;

namespace {

// Bits of the input, least significant first (RFC 1951 §3.1.1), in a 64-bit
// buffer. Bits past the end of the input read as zeros; `count` says how
// many are real, and a code or field longer than that fails, as the
// decoder's would for want of input.
struct sieve_bits {
    const unsigned char* start;
    const unsigned char* next;
    const unsigned char* end;
    std::uint64_t buffer; // the `count` bits held, next bit lowest
    unsigned count;
};

// Tops the buffer up to at least 56 bits, or to every bit the input has left.
inline void refill(sieve_bits& s) {
    if (s.end - s.next >= 8) {
        s.buffer |= load_le64(s.next) << s.count;
        s.next += (63 - s.count) >> 3;
        s.count |= 56;
        return;
    }
    while (s.count <= 56 && s.next != s.end) {
        s.buffer |= std::uint64_t{*s.next++} << s.count;
        s.count += 8;
    }
}

// Bits used so far, from the first bit of the input.
inline std::uint64_t bits_used(const sieve_bits& s) {
    return static_cast<std::uint64_t>(s.next - s.start) * 8 - s.count;
}

inline std::uint32_t peek(const sieve_bits& s, unsigned n) {
    return static_cast<std::uint32_t>(s.buffer & ((std::uint64_t{1} << n) - 1));
}

// Drops `n` bits; false when fewer than that were real.
inline bool drop(sieve_bits& s, unsigned n) {
    if (n > s.count) {
        return false;
    }
    s.buffer >>= n;
    s.count -= n;
    return true;
}

// A symbol and the length of its code.
struct table_entry {
    std::int16_t symbol;
    std::uint8_t length;
};

// `bits` of `code`, most significant first as Huffman codes are sent, in
// the order the buffer holds them (first bit lowest).
constexpr std::uint32_t reversed(std::uint32_t code, unsigned bits) {
    std::uint32_t out = 0;
    for (unsigned i = 0; i < bits; ++i) {
        out = out << 1 | (code >> i & 1);
    }
    return out;
}

// The fixed literal/length code (RFC 1951 §3.2.6) by the next 9 bits:
// 0-143 are 8-bit codes from 00110000, 144-255 9-bit codes from 110010000,
// 256-279 7-bit codes from 0000000, 280-287 8-bit codes from 11000000.
using fixed_table = std::array<table_entry, 512>;

constexpr fixed_table make_fixed_table() {
    fixed_table table{};
    for (int symbol = 0; symbol < 288; ++symbol) {
        std::uint32_t code = 0;
        unsigned length = 0;
        if (symbol < 144) {
            code = 0x30 + static_cast<std::uint32_t>(symbol);
            length = 8;
        } else if (symbol < 256) {
            code = 0x190 + static_cast<std::uint32_t>(symbol - 144);
            length = 9;
        } else if (symbol < 280) {
            code = static_cast<std::uint32_t>(symbol - 256);
            length = 7;
        } else {
            code = 0xC0 + static_cast<std::uint32_t>(symbol - 280);
            length = 8;
        }
        const std::uint32_t low = reversed(code, length);
        for (std::uint32_t high = 0; high < 512u >> length; ++high) {
            table[low | high << length] = {static_cast<std::int16_t>(symbol),
                                           static_cast<std::uint8_t>(length)};
        }
    }
    return table;
}

constexpr fixed_table FIXED = make_fixed_table();
static_assert(FIXED[0].symbol == 256 && FIXED[0].length == 7, "0000000: end of block");
static_assert(FIXED[reversed(0x30, 8)].symbol == 0, "00110000: literal 0");
static_assert(FIXED[511].symbol == 255 && FIXED[511].length == 9, "111111111: literal 255");

// The fixed distance codes are the 5-bit codes 0-31, sent most significant
// bit first: by the next 5 bits, the code.
using distance_table = std::array<std::uint8_t, 32>;
constexpr distance_table make_distance_table() {
    distance_table table{};
    for (std::uint32_t code = 0; code < 32; ++code) {
        table[reversed(code, 5)] = static_cast<std::uint8_t>(code);
    }
    return table;
}
constexpr distance_table FIXED_DISTANCE = make_distance_table();

// Symbols of a fixed block looked at before the decoder takes over. Random
// bits fail within a few symbols (about one symbol in five is a match, whose
// distance must not reach past the few bytes produced), so more would
// hardly reject more.
constexpr int FIXED_SYMBOLS = 32;

// A literal/length code is at most 9 bits, and its extra bits and the
// distance at most 5 + 5 + 13: after a refill to 56 bits both fit.
static_assert(9 + 5 + 5 + 13 <= 56);

bool fixed_block_may_decode(sieve_bits& s, bool final, std::uint64_t min_size) {
    std::uint64_t produced = 0;
    for (int i = 0; i < FIXED_SYMBOLS; ++i) {
        // A refill only when the next symbol could need more than is held
        // keeps the buffer off the chain from one literal to the next.
        if (s.count < 32) {
            refill(s);
        }
        const table_entry entry = FIXED[peek(s, 9)];
        if (!drop(s, entry.length)) {
            return false;
        }
        const int symbol = entry.symbol;
        if (symbol < 256) {
            ++produced;
            continue;
        }
        if (symbol == END_OF_BLOCK) {
            // The end of the block: of a final one, the end of the stream,
            // which may be too short; otherwise the rest is the decoder's.
            return !final || bits_used(s) > 8 * (min_size - 1);
        }
        if (symbol >= MAX_LITLEN_CODES) {
            return false; // literal/length 286 or 287
        }
        if (produced == 0) {
            return false; // a match with nothing before it
        }
        refill(s);
        const auto index = static_cast<std::size_t>(symbol - FIRST_LENGTH_SYMBOL);
        const auto length_bits = static_cast<unsigned>(length_extra[index]);
        const std::uint32_t length =
            static_cast<std::uint32_t>(length_base[index]) + peek(s, length_bits);
        if (!drop(s, length_bits)) {
            return false;
        }
        const std::uint32_t code = FIXED_DISTANCE[peek(s, FIXED_DIST_LENGTH)];
        if (!drop(s, FIXED_DIST_LENGTH)) {
            return false;
        }
        if (code >= MAX_DIST_CODES) {
            return false;
        }
        const auto distance_bits = static_cast<unsigned>(distance_extra[code]);
        const std::uint32_t distance =
            static_cast<std::uint32_t>(distance_base[code]) + peek(s, distance_bits);
        if (!drop(s, distance_bits)) {
            return false;
        }
        if (distance > produced) {
            return false;
        }
        produced += length;
    }
    return true;
}

// Kraft's sum of one code-length code length, in units of 2^-7: a complete
// code of lengths up to 7 adds up to exactly 128; 0 means no code.
constexpr std::array<std::uint32_t, 8> KRAFT = {0, 64, 32, 16, 8, 4, 2, 1};

// HLIT, HDIST and the code-length code of a dynamic block (RFC 1951 §3.2.7).
bool dynamic_header_may_decode(sieve_bits& s) {
    refill(s);
    const std::uint32_t hlit = peek(s, 5);
    const std::uint32_t hdist = peek(s, 10) >> 5;
    const std::uint32_t hclen = peek(s, 14) >> 10;
    if (!drop(s, 14)) {
        return false;
    }
    if (hlit > 29) {
        return false;
    }
    if (hdist > 29) {
        return false;
    }
    // Up to 19 lengths of 3 bits: 57 bits, taken in two refills.
    const unsigned lengths = hclen + 4;
    std::uint32_t kraft = 0;
    const unsigned first = lengths < 14 ? lengths : 14;
    refill(s);
    for (unsigned i = 0; i < first; ++i) {
        kraft += KRAFT[s.buffer >> (3 * i) & 7];
    }
    if (!drop(s, 3 * first)) {
        return false;
    }
    refill(s);
    for (unsigned i = 0; i < lengths - first; ++i) {
        kraft += KRAFT[s.buffer >> (3 * i) & 7];
    }
    if (!drop(s, 3 * (lengths - first))) {
        return false;
    }
    return kraft == 128;
}

} // namespace

bool stored_block_may_start(const unsigned char* data, std::uint64_t size) {
    assert(size > 0 && (data[0] >> 1 & 3) == 0);
    if (size < 5) {
        return false;
    }
    const std::uint32_t len = load_le16(data + 1);
    const std::uint32_t nlen = load_le16(data + 3);
    if ((len ^ nlen) != 0xFFFF) {
        return false;
    }
    return len <= size - 5;
}

bool fixed_block_may_start(const unsigned char* data, std::uint64_t size,
                           std::uint64_t min_coded_size) {
    assert(size > 0 && (data[0] >> 1 & 3) == 1);
    sieve_bits s{data, data, data + size, 0, 0};
    refill(s);
    drop(s, 3); // BFINAL and BTYPE
    return fixed_block_may_decode(s, (data[0] & 1) != 0, min_coded_size == 0 ? 1 : min_coded_size);
}

bool dynamic_block_may_start(const unsigned char* data, std::uint64_t size) {
    assert(size > 0 && (data[0] >> 1 & 3) == 2);
    // The header up to the last code-length code length is at most
    // 3 + 14 + 19 * 3 = 74 bits: with 16 bytes at hand, two loads hold it,
    // and the sum runs over all 19 slots with those not sent counted as 0,
    // which has no branch to mispredict.
    if (size >= 16) {
        const std::uint64_t low = load_le64(data);
        const std::uint64_t high = load_le64(data + 8);
        const auto hlit = static_cast<std::uint32_t>(low >> 3 & 31);
        const auto hdist = static_cast<std::uint32_t>(low >> 8 & 31);
        const auto sent = static_cast<std::uint32_t>(low >> 13 & 15) + 4;
        static_assert(3 + 14 + 19 * 3 <= 17 + 64, "every length lies in the 64 bits from bit 17");
        const std::uint64_t lengths = low >> 17 | high << 47; // bits 17 to 80
        std::uint32_t kraft = 0;
        for (std::uint32_t i = 0; i < 19; ++i) {
            const std::uint32_t counted = i < sent ? ~0u : 0u;
            kraft += KRAFT[lengths >> (3 * i) & 7] & counted;
        }
        if (hlit > 29) {
            return false;
        }
        if (hdist > 29) {
            return false;
        }
        return kraft == 128;
    }
    sieve_bits s{data, data, data + size, 0, 0};
    refill(s);
    drop(s, 3);
    return dynamic_header_may_decode(s);
}

bool may_start_stream(const unsigned char* data, std::uint64_t size, std::uint64_t min_coded_size) {
    if (size == 0) {
        return false;
    }
    switch (data[0] >> 1 & 3) {
    case 0:
        return stored_block_may_start(data, size);
    case 1:
        return fixed_block_may_start(data, size, min_coded_size);
    case 2:
        return dynamic_block_may_start(data, size);
    default:
        break;
    }
    return false; // BTYPE 3
}

} // namespace mird_containers
