// CRC-32 by slicing-by-8 over tables built at compile time, and Adler-32 with
// the modulo taken once per 5552 bytes, also put together from (and taken
// apart into) the values of two pieces (RFC 1950 §8.2, RFC 1952 §8).
#include "containers/checksum.h"

#include "byte_reader.h"

#include <array>
#include <cstddef>

namespace mird_containers {

namespace {

// The reflected CRC-32 polynomial x^32 + x^26 + ... + 1, bit 0 holding x^31.
constexpr std::uint32_t CRC32_POLYNOMIAL = 0xEDB88320;

// table[0][b] is the CRC register after shifting the byte b through it.
// table[k][b] is the same byte followed by k zero bytes: it lets one step
// fold eight input bytes, each through its own table, into the register.
// Worked case: the byte 0x80 has one bit set, which reaches the low end of
// the register on the eighth shift and brings in the polynomial then, so
// table[0][0x80] is the polynomial itself.
using crc_tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr crc_tables make_crc_tables() {
    crc_tables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? crc >> 1 ^ CRC32_POLYNOMIAL : crc >> 1;
        }
        tables[0][byte] = crc;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t previous = tables[k - 1][byte];
            tables[k][byte] = previous >> 8 ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr crc_tables crc_table = make_crc_tables();
static_assert(crc_table[0][0x80] == CRC32_POLYNOMIAL);
static_assert(crc_table[0][1] == 0x77073096);
static_assert(crc_table[0][255] == 0x2D02EF8D);

// The Adler-32 modulus, the largest prime below 2^16.
constexpr std::uint32_t ADLER_BASE = 65521;

// The most bytes whose sums fit in 32 bits before the modulo: with A and B
// below BASE at the start, after n bytes of 255 B has grown by at most
// 255 n (n + 1) / 2 + (n + 1) (BASE - 1).
constexpr std::uint64_t ADLER_NMAX = 5552;
static_assert(255 * ADLER_NMAX * (ADLER_NMAX + 1) / 2 + (ADLER_NMAX + 1) * (ADLER_BASE - 1) <=
              0xFFFFFFFFu);
static_assert(255 * (ADLER_NMAX + 1) * (ADLER_NMAX + 2) / 2 + (ADLER_NMAX + 2) * (ADLER_BASE - 1) >
                  0xFFFFFFFFu,
              "NMAX is the largest such n");

} // namespace

std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::uint64_t size) {
    std::uint32_t reg = ~crc;
    // Eight bytes a step: the register is XORed into the first four, and
    // each byte's contribution comes from the table for the number of bytes
    // that follow it in the step.
    while (size >= 8) {
        const std::uint32_t low = load_le32(data) ^ reg;
        const std::uint32_t high = load_le32(data + 4);
        reg = crc_table[7][low & 0xFF] ^ crc_table[6][low >> 8 & 0xFF] ^
              crc_table[5][low >> 16 & 0xFF] ^ crc_table[4][low >> 24] ^ crc_table[3][high & 0xFF] ^
              crc_table[2][high >> 8 & 0xFF] ^ crc_table[1][high >> 16 & 0xFF] ^
              crc_table[0][high >> 24];
        data += 8;
        size -= 8;
    }
    while (size > 0) {
        reg = reg >> 8 ^ crc_table[0][(reg ^ *data) & 0xFF];
        ++data;
        --size;
    }
    return ~reg;
}

std::uint32_t adler32_update(std::uint32_t adler, const unsigned char* data, std::uint64_t size) {
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    while (size > 0) {
        const std::uint32_t chunk =
            static_cast<std::uint32_t>(size < ADLER_NMAX ? size : ADLER_NMAX);
        // Over n bytes x_0 .. x_(n-1), A gains their sum and B gains n A plus
        // the sum of (n - i) x_i: each byte is added into B once for every
        // running sum from its own on. Written as two independent sums, the
        // loop has no chain from one byte to the next and vectorizes.
        std::uint32_t sum = 0;
        std::uint32_t weighted = 0;
        for (std::uint32_t i = 0; i < chunk; ++i) {
            sum += data[i];
            weighted += (chunk - i) * std::uint32_t{data[i]};
        }
        b += chunk * a + weighted;
        a += sum;
        a %= ADLER_BASE;
        b %= ADLER_BASE;
        data += chunk;
        size -= chunk;
    }
    return b << 16 | a;
}

std::uint32_t adler32_combine(std::uint32_t first, std::uint32_t second,
                              std::uint64_t second_size) {
    const std::uint32_t a1 = first & 0xFFFF;
    const std::uint32_t b1 = first >> 16;
    const std::uint32_t a2 = second & 0xFFFF;
    const std::uint32_t b2 = second >> 16;
    const auto n = static_cast<std::uint32_t>(second_size % ADLER_BASE);
    // Every term is below BASE, and BASE is added where a difference could
    // go below zero: nothing reaches 2^32.
    static_assert(std::uint64_t{ADLER_BASE} * ADLER_BASE < std::uint64_t{1} << 32);
    const std::uint32_t a = (a1 + a2 + ADLER_BASE - 1) % ADLER_BASE;
    const std::uint32_t shift = n * ((a1 + ADLER_BASE - 1) % ADLER_BASE) % ADLER_BASE;
    const std::uint32_t b = (b1 + b2 + shift) % ADLER_BASE;
    return b << 16 | a;
}

std::uint32_t adler32_of_second(std::uint32_t whole, std::uint32_t first,
                                std::uint64_t second_size) {
    const std::uint32_t a = whole & 0xFFFF;
    const std::uint32_t b = whole >> 16;
    const std::uint32_t a1 = first & 0xFFFF;
    const std::uint32_t b1 = first >> 16;
    const auto n = static_cast<std::uint32_t>(second_size % ADLER_BASE);
    const std::uint32_t a2 = (a + ADLER_BASE - a1 + 1) % ADLER_BASE;
    const std::uint32_t shift = n * ((a1 + ADLER_BASE - 1) % ADLER_BASE) % ADLER_BASE;
    const std::uint32_t b2 = (b + 2 * ADLER_BASE - b1 - shift) % ADLER_BASE;
    return b2 << 16 | a2;
}

std::uint32_t checksum_initial(check_kind kind) {
    switch (kind) {
    case check_kind::crc32:
        return crc32_initial;
    case check_kind::adler32:
        return adler32_initial;
    case check_kind::none:
        break;
    }
    return 0;
}

std::uint32_t checksum_update(check_kind kind, std::uint32_t value, const unsigned char* data,
                              std::uint64_t size) {
    switch (kind) {
    case check_kind::crc32:
        return crc32_update(value, data, size);
    case check_kind::adler32:
        return adler32_update(value, data, size);
    case check_kind::none:
        break;
    }
    return value;
}

const char* check_name(check_kind kind) {
    switch (kind) {
    case check_kind::crc32:
        return "CRC-32";
    case check_kind::adler32:
        return "Adler-32";
    case check_kind::none:
        break;
    }
    return "none";
}

} // namespace mird_containers
