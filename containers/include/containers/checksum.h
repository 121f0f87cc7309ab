// The two checksums DEFLATE's wrappers carry: CRC-32 (gzip RFC 1952 §8, zip,
// PNG; the reflected polynomial 0xEDB88320) and Adler-32 (zlib RFC 1950
// §8.2). Both are incremental: start from the initial value, pass the running
// value back in with each further piece, in order.
//
//   std::uint32_t crc = crc32_initial;
//   crc = crc32_update(crc, first, first_size);
//   crc = crc32_update(crc, second, second_size); // same as one call over both
#ifndef MIRD_CONTAINERS_CHECKSUM_H
#define MIRD_CONTAINERS_CHECKSUM_H

#include <cstdint>

namespace mird_containers {

// Which checksum a wrapper carries over the decoded bytes.
enum class check_kind {
    none,    // raw streams, zip entries without a CRC
    crc32,   // gzip, zip
    adler32, // zlib, PNG
};

// The value of each checksum over no bytes at all.
inline constexpr std::uint32_t crc32_initial = 0;
inline constexpr std::uint32_t adler32_initial = 1;

// The CRC-32 of the bytes seen so far (`crc`) extended by `size` bytes at
// `data`. The pre- and post-inversion happen inside, so the value passed and
// returned is the CRC itself, as a gzip trailer stores it.
std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::uint64_t size);

// The Adler-32 of the bytes seen so far (`adler`) extended by `size` bytes at
// `data`: the sum B of the running sums in the high 16 bits, the sum A of
// the bytes plus one in the low 16 bits, both modulo 65521.
std::uint32_t adler32_update(std::uint32_t adler, const unsigned char* data, std::uint64_t size);

// Adler-32 over two pieces from the values over each, and the second piece's
// value from the whole's and the first's, for pieces whose bytes are not at
// hand; `second_size` is the second piece's length. With A the sum of the
// bytes plus one and B the sum of the running values of A:
//   A = A1 + A2 - 1   and   B = B1 + B2 + second_size (A1 - 1),   modulo 65521.
std::uint32_t adler32_combine(std::uint32_t first, std::uint32_t second, std::uint64_t second_size);
std::uint32_t adler32_of_second(std::uint32_t whole, std::uint32_t first,
                                std::uint64_t second_size);

// The initial value of `kind` (0 for none), and the update by kind (which
// returns `value` unchanged for none).
std::uint32_t checksum_initial(check_kind kind);
std::uint32_t checksum_update(check_kind kind, std::uint32_t value, const unsigned char* data,
                              std::uint64_t size);

// "none", "CRC-32", "Adler-32".
const char* check_name(check_kind kind);

} // namespace mird_containers

#endif
