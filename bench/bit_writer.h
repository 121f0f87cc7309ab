// A bit writer for building DEFLATE streams in memory (RFC 1951 §3.1.1): data
// elements are packed from the least significant bit of each byte up, header
// fields and extra bits least significant bit first, Huffman codes most
// significant bit first. Used by the worst-case benchmark's stream builders.
#ifndef MIRD_BENCH_BIT_WRITER_H
#define MIRD_BENCH_BIT_WRITER_H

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
    void bits(std::uint32_t value, int count) {
        assert(count >= 0 && count <= 32);
        for (int i = 0; i < count; ++i) {
            put(value >> i & 1);
        }
    }

    // A Huffman code of `length` bits, most significant first.
    void code(std::uint32_t value, int length) {
        assert(length >= 1 && length <= 15);
        for (int i = length - 1; i >= 0; --i) {
            put(value >> i & 1);
        }
    }

    // Pads with zero bits to the next byte boundary.
    void align() { used = 8; }

    // A whole byte at the next byte boundary.
    void byte(unsigned char value) {
        align();
        out.push_back(value);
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

#endif
