// The checksum of a stream's decoded bytes rebuilt from mird's events in a
// ring of 64 KiB (event_checksum.h).
#include "containers/event_checksum.h"

#include <cassert>

namespace mird_containers {

namespace {

// Sums the bytes [c.summed, upto), all still in the ring.
void sum_to(event_checksum& c, std::uint64_t upto) {
    while (c.summed < upto) {
        const std::uint64_t at = c.summed & event_checksum::MASK;
        std::uint64_t n = upto - c.summed;
        if (n > event_checksum::SIZE - at) {
            n = event_checksum::SIZE - at; // to the end of the ring, then from its start
        }
        c.sum = checksum_update(c.kind, c.sum, c.ring + at, n);
        c.summed += n;
    }
}

// After each token: a piece summed once one is waiting, so that the ring
// never comes round to a byte not yet summed.
void keep_up(event_checksum& c) {
    if (c.produced - c.summed >= event_checksum::PIECE) {
        sum_to(c, c.summed + event_checksum::PIECE);
    }
}

} // namespace

void event_checksum_start(event_checksum& c, check_kind kind) {
    c.kind = kind;
    c.sum = checksum_initial(kind);
    c.produced = 0;
    c.summed = 0;
    c.history = 0;
}

void event_checksum_history(event_checksum& c, const unsigned char* bytes, std::uint64_t size) {
    assert(c.produced == 0 && size <= event_checksum::PIECE);
    // Byte -k at ring[(0 - k) & MASK], where byte SIZE - k will go: by then
    // matches reach back only PIECE bytes, never to it.
    for (std::uint64_t k = 1; k <= size; ++k) {
        c.ring[(0 - k) & event_checksum::MASK] = bytes[size - k];
    }
    c.history = size;
}

void event_checksum_literal(event_checksum& c, unsigned char byte) {
    c.ring[c.produced & event_checksum::MASK] = byte;
    ++c.produced;
    keep_up(c);
}

void event_checksum_match(event_checksum& c, unsigned length, unsigned distance) {
    assert(distance >= 1 && length <= 258);
    if (distance > c.produced + c.history) {
        return; // reported before mird refuses it: it produces nothing
    }
    // Byte by byte: a match may copy bytes it has just made (distance below
    // length).
    for (unsigned i = 0; i < length; ++i) {
        c.ring[c.produced & event_checksum::MASK] =
            c.ring[(c.produced - distance) & event_checksum::MASK];
        ++c.produced;
    }
    keep_up(c);
}

void event_checksum_stored(event_checksum& c, const unsigned char* data, std::uint64_t size) {
    sum_to(c, c.produced);
    c.sum = checksum_update(c.kind, c.sum, data, size);
    const std::uint64_t keep = size < event_checksum::PIECE ? size : event_checksum::PIECE;
    for (std::uint64_t i = size - keep; i < size; ++i) {
        c.ring[(c.produced + i) & event_checksum::MASK] = data[i];
    }
    c.produced += size;
    c.summed = c.produced;
}

std::uint32_t event_checksum_finish(event_checksum& c) {
    sum_to(c, c.produced);
    return c.sum;
}

} // namespace mird_containers
