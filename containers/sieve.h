// The scan's quick test of an offset: a look at the first block's header and,
// for a fixed-code block, its first symbols, which rejects almost every
// offset of random data before the decoder is called. Internal to the
// container readers.
#ifndef MIRD_CONTAINERS_SIEVE_H
#define MIRD_CONTAINERS_SIEVE_H

#include <cstdint>

namespace mird_containers {

// False only when mird, decoding the `size` bytes at `data`, cannot return
// MIRD_OK, or when the stream is a single fixed-code block that ends within
// fewer than `min_coded_size` bytes (0 or 1: any size). The test follows
// mird's rules exactly as far as it reads (RFC 1951 §3.2.3-3.2.7):
//   - BTYPE 3 fails;
//   - a stored block needs LEN = ~NLEN and LEN bytes of data;
//   - a dynamic block needs HLIT <= 29, HDIST <= 29 and a complete
//     code-length code (all zero lengths fail once the first length is
//     decoded);
//   - a fixed block's first 32 symbols must not hold literal/length 286 or
//     287, distance code 30 or 31, or a match reaching back past the start.
// Running out of input anywhere fails too.
bool may_start_stream(const unsigned char* data, std::uint64_t size, std::uint64_t min_coded_size);

// The same test for a first byte already known to hold BTYPE 0, 1 or 2
// (`size` at least 1), without looking at BTYPE again.
bool stored_block_may_start(const unsigned char* data, std::uint64_t size);
bool fixed_block_may_start(const unsigned char* data, std::uint64_t size,
                           std::uint64_t min_coded_size);
bool dynamic_block_may_start(const unsigned char* data, std::uint64_t size);

} // namespace mird_containers

#endif
