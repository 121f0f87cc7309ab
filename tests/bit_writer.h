// Writing DEFLATE streams bit by bit, for the tests' fixtures and the
// worst-case benchmark's streams (RFC 1951 §3.1.1, §3.2.2): data elements
// are packed from the least significant bit of each byte up, header fields
// and extra bits least significant bit first, Huffman codes most significant
// bit first; and the canonical codes for a list of code lengths.
#ifndef MIRD_TEST_BIT_WRITER_H
#define MIRD_TEST_BIT_WRITER_H

#include <cassert>
#include <cstdint>
#include <vector>

// The stream built so far. Invariant: 0 < used <= 8 whenever `out` is not
// empty; the bits of out.back() above `used` are 0.
//
// Example: bits(1, 1) then bits(1, 2) then code(0b0000000, 7) gives the one
// byte 0b011 with 7 more bits in a second byte: an empty final fixed block
// (BFINAL 1, BTYPE 01, end-of-block 0000000), the bytes 03 00.
struct bit_writer {
    std::vector<unsigned char> out;
    int used = 8; // bits of out.back() already used; 8 before the first byte

    // `count` bits of `value`, least significant first (header fields, extra
    // bits).
    bit_writer& bits(std::uint32_t value, int count) {
        assert(count >= 0 && count <= 32);
        for (int i = 0; i < count; ++i) {
            put(value >> i & 1);
        }
        return *this;
    }

    // A Huffman code of `length` bits, most significant first.
    bit_writer& code(std::uint32_t value, int length) {
        assert(length >= 1 && length <= 15);
        for (int i = length - 1; i >= 0; --i) {
            put(value >> i & 1);
        }
        return *this;
    }

    // Pads with zero bits to the next byte boundary.
    bit_writer& align() {
        used = 8;
        return *this;
    }

    // A whole byte at the next byte boundary.
    bit_writer& byte(unsigned char value) {
        align();
        out.push_back(value);
        return *this;
    }

    // Bits written so far, padding included.
    std::uint64_t bit_count() const {
        return out.empty() ? 0 : (out.size() - 1) * 8 + static_cast<std::uint64_t>(used);
    }

  private:
    void put(std::uint32_t bit) {
        if (used == 8) {
            out.push_back(0);
            used = 0;
        }
        out.back() = static_cast<unsigned char>(out.back() | bit << used);
        ++used;
    }
};

// The canonical codes for a list of code lengths, 0 for no code (RFC 1951
// §3.2.2): the codes of each length are consecutive, in symbol order, and
// follow the last code of the length below, shifted left by one.
//
//   lengths {2, 1, 3, 3} -> codes {10, 0, 110, 111}
inline std::vector<std::uint32_t> canonical_codes(const std::vector<int>& lengths) {
    constexpr int max_bits = 15;
    int counts[max_bits + 1] = {};
    for (const int len : lengths) {
        assert(len >= 0 && len <= max_bits);
        ++counts[len];
    }
    counts[0] = 0;
    std::uint32_t next[max_bits + 1] = {};
    std::uint32_t code = 0;
    for (int len = 1; len <= max_bits; ++len) {
        code = (code + static_cast<std::uint32_t>(counts[len - 1])) << 1;
        next[len] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) {
            codes[s] = next[lengths[s]]++;
        }
    }
    return codes;
}

#endif
