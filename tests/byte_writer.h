// A writer of byte-oriented fixtures, for the containers' tests: integers in
// either byte order, as the formats send them (gzip, zlib trailers aside,
// and zip are little-endian; PNG and zlib's Adler-32 big-endian), and byte
// strings.
#ifndef MIRD_TESTS_BYTE_WRITER_H
#define MIRD_TESTS_BYTE_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

struct byte_writer {
    std::vector<unsigned char> out;

    byte_writer& u8(unsigned value) {
        out.push_back(static_cast<unsigned char>(value & 0xFF));
        return *this;
    }
    byte_writer& le16(unsigned value) { return u8(value & 0xFF).u8(value >> 8 & 0xFF); }
    byte_writer& le32(std::uint32_t value) { return le16(value & 0xFFFF).le16(value >> 16); }
    byte_writer& le64(std::uint64_t value) {
        return le32(static_cast<std::uint32_t>(value))
            .le32(static_cast<std::uint32_t>(value >> 32));
    }
    byte_writer& be16(unsigned value) { return u8(value >> 8 & 0xFF).u8(value & 0xFF); }
    byte_writer& be32(std::uint32_t value) { return be16(value >> 16).be16(value & 0xFFFF); }
    byte_writer& append(const std::vector<unsigned char>& data) {
        out.insert(out.end(), data.begin(), data.end());
        return *this;
    }
    byte_writer& text(const std::string& data) {
        out.insert(out.end(), data.begin(), data.end());
        return *this;
    }
    std::uint64_t size() const { return out.size(); }
};

#endif
