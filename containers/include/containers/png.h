// PNG images (ISO/IEC 15948, the W3C PNG: §5 chunks, §11 IHDR and IDAT): the chunk
// list, the IHDR fields, and where the bytes of the zlib stream joined from
// the IDAT chunks lie in the file. The walk is walk_png (walk.h).
#ifndef MIRD_CONTAINERS_PNG_H
#define MIRD_CONTAINERS_PNG_H

#include <cstdint>
#include <vector>

namespace mird_containers {

// The eight bytes every PNG file starts with.
inline constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// One chunk: length (4 bytes, big-endian), type (4), data, CRC (4) over type
// and data.
struct png_chunk {
    std::uint64_t offset; // file offset of its length field
    std::uint32_t length; // of the data
    char type[5];         // the four type bytes as sent, and a terminating zero
    std::uint32_t crc;    // as sent
    bool crc_ok;          // matches the CRC-32 of type and data
};

// A run of the joined image data that lies in one IDAT chunk: bytes
// [joined_offset, joined_offset + length) of the zlib stream are the file's
// bytes from file_offset on. Segments are in order, cover the zlib stream
// from its first byte without gaps, and none is empty.
struct png_segment {
    std::uint64_t joined_offset;
    std::uint64_t file_offset;
    std::uint64_t length;
};

// What a PNG file says.
struct png_fields {
    std::vector<png_chunk> chunks;     // every chunk read, in file order
    std::uint64_t idat_count;          // IDAT chunks among them
    std::vector<png_segment> segments; // the IDAT data, as joined
    std::uint64_t joined_size;         // bytes of IDAT data in all

    // IHDR, when the first chunk is an IHDR of 13 bytes (ihdr_read); its
    // values may still be invalid (image_size_known says whether they are
    // usable).
    bool ihdr_read;
    std::uint32_t width;
    std::uint32_t height;
    unsigned bit_depth;
    unsigned color_type;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    unsigned compression; // 0: zlib/DEFLATE, the only method
    unsigned filter;      // 0, the only method
    unsigned interlace;   // 0 none, 1 Adam7
    // The size of the decompressed image data, a filter-type byte per
    // scanline included (per pass when interlaced); known when IHDR was read
    // and the size fits in 64 bits.
    bool image_size_known;
    std::uint64_t image_size;
};

// The file offset of byte `joined_offset` of the joined zlib stream. An
// offset at or past the end maps to the end of the last segment (0 when there
// is none).
std::uint64_t png_file_offset(const png_fields& fields, std::uint64_t joined_offset);

} // namespace mird_containers

#endif
