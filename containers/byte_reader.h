// Reads of the fixed-size integer fields the wrappers are made of, little-
// endian (gzip, zip) and big-endian (zlib's DICTID and Adler-32, PNG), and a
// bounded cursor over the file that never reads past its end. Internal to
// the container readers.
#ifndef MIRD_CONTAINERS_BYTE_READER_H
#define MIRD_CONTAINERS_BYTE_READER_H

#include <cassert>
#include <cstdint>

namespace mird_containers {

inline std::uint32_t load_le16(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
}
inline std::uint32_t load_le32(const unsigned char* p) {
    return load_le16(p) | load_le16(p + 2) << 16;
}
inline std::uint64_t load_le64(const unsigned char* p) {
    return std::uint64_t{load_le32(p)} | std::uint64_t{load_le32(p + 4)} << 32;
}
inline std::uint32_t load_be32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

// A position in a buffer. Every read is preceded by `has(n)`; the reads
// assert it, and callers check it on their own line so that each shortfall
// gets its own report.
//
// Invariant: at <= size. Bounds are compared as `n <= size - at`, which
// cannot wrap, never as `at + n <= size`, which can for an n read from the
// file.
struct byte_reader {
    const unsigned char* data; // the whole buffer
    std::uint64_t size;        // its length
    std::uint64_t at;          // offset of the next byte to read
};

inline byte_reader reader_at(const unsigned char* data, std::uint64_t size, std::uint64_t at) {
    assert(at <= size);
    return {data, size, at};
}

inline std::uint64_t left(const byte_reader& r) {
    return r.size - r.at;
}
inline bool has(const byte_reader& r, std::uint64_t n) {
    return n <= r.size - r.at;
}
inline const unsigned char* here(const byte_reader& r) {
    return r.data + r.at;
}

inline void skip(byte_reader& r, std::uint64_t n) {
    assert(has(r, n));
    r.at += n;
}
inline std::uint32_t read_u8(byte_reader& r) {
    assert(has(r, 1));
    return r.data[r.at++];
}
inline std::uint32_t read_le16(byte_reader& r) {
    assert(has(r, 2));
    const std::uint32_t value = load_le16(here(r));
    r.at += 2;
    return value;
}
inline std::uint32_t read_le32(byte_reader& r) {
    assert(has(r, 4));
    const std::uint32_t value = load_le32(here(r));
    r.at += 4;
    return value;
}
inline std::uint64_t read_le64(byte_reader& r) {
    assert(has(r, 8));
    const std::uint64_t value = load_le64(here(r));
    r.at += 8;
    return value;
}
inline std::uint32_t read_be32(byte_reader& r) {
    assert(has(r, 4));
    const std::uint32_t value = load_be32(here(r));
    r.at += 4;
    return value;
}

// True when every byte of [from, to) is zero.
inline bool all_zero_bytes(const unsigned char* data, std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t i = from; i < to; ++i) {
        if (data[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace mird_containers

#endif
