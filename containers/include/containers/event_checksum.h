// The checksum of a stream's decoded bytes, rebuilt from mird's literal,
// match and stored-block events (RFC 1951 §3.2.3) when the decoder keeps no
// output: CRC-32 for gzip, zip and PNG or Adler-32 for zlib, over a ring of
// the last 64 KiB.
//
// Every byte goes into the checksum in pieces of 32 KiB before the ring
// comes round to it again, and the ring still holds the 32768 bytes a match
// may reach back to. After 100000 bytes of tokens, 98304 are summed (three
// pieces of 32768) and ring[i & MASK] is byte i for i in 34464..99999.
//
//   event_checksum sum{};
//   event_checksum_start(sum, check_kind::crc32);
//   ... event_checksum_literal / _match / _stored from the events ...
//   std::uint32_t crc = event_checksum_finish(sum);
#ifndef MIRD_CONTAINERS_EVENT_CHECKSUM_H
#define MIRD_CONTAINERS_EVENT_CHECKSUM_H

#include "containers/checksum.h"

#include <cstdint>

namespace mird_containers {

struct event_checksum {
    static constexpr std::uint64_t SIZE = std::uint64_t{1} << 16;
    static constexpr std::uint64_t MASK = SIZE - 1;
    static constexpr std::uint64_t PIECE = SIZE / 2;
    static_assert(PIECE >= 32768, "a match reaches back 32768 bytes at most");
    static_assert(PIECE + 258 <= SIZE, "a token never overwrites a byte not yet summed");

    check_kind kind;
    std::uint32_t sum;        // the checksum of bytes [0, summed)
    std::uint64_t produced;   // bytes rebuilt; summed <= produced < summed + PIECE + 258
    std::uint64_t summed;     // bytes in `sum`
    std::uint64_t history;    // bytes before the first, at ring[-1 & MASK] back, not summed
    unsigned char ring[SIZE]; // byte i at ring[i & MASK], for the last SIZE bytes
};

void event_checksum_start(event_checksum& c, check_kind kind);

// Right after the start: the `size` bytes (at most 32 KiB) that come before
// the stream's first byte, which matches may copy but the checksum leaves out
// (a preset dictionary's, say).
void event_checksum_history(event_checksum& c, const unsigned char* bytes, std::uint64_t size);

// A literal byte, and a match. A match that reaches back past the first
// byte (and the history) adds nothing: mird reports it before it refuses it, and it produces
// nothing.
void event_checksum_literal(event_checksum& c, unsigned char byte);
void event_checksum_match(event_checksum& c, unsigned length, unsigned distance);

// A stored block's `size` bytes at `data`, taken straight from the input
// once the block has ended: summed there, and only the last 32 KiB copied
// into the ring for the matches that follow.
void event_checksum_stored(event_checksum& c, const unsigned char* data, std::uint64_t size);

// The checksum of every byte so far.
std::uint32_t event_checksum_finish(event_checksum& c);

} // namespace mird_containers

#endif
