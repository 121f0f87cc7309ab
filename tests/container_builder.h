// Builders for the files DEFLATE streams come wrapped in, written field by
// field with a byte writer: gzip members (RFC 1952 §2.3), zlib streams (RFC
// 1950 §2.2), zip archives (PKWARE's APPNOTE §4.3-4.4) and PNG files (PNG
// §5 and §11). Each record holds what a fixture may want to get wrong; left
// as it is, every field is right, and the checksums are zlib's (crc32,
// adler32) over the decoded bytes. Everything is deterministic: fixed times,
// fixed names, nothing taken from the machine.
#ifndef MIRD_CONTAINER_BUILDER_H
#define MIRD_CONTAINER_BUILDER_H

#include "byte_writer.h"
#include "test_support.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

inline std::uint32_t crc32_of(const bytes& data, std::size_t from = 0,
                              std::size_t to = std::size_t(-1)) {
    if (to > data.size()) {
        to = data.size();
    }
    return static_cast<std::uint32_t>(crc32(0, data.data() + from, static_cast<uInt>(to - from)));
}

inline std::uint32_t adler32_of(const bytes& data) {
    return static_cast<std::uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size())));
}

inline bytes concat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The first `size` bytes of `data`: a file cut short.
inline bytes cut(const bytes& data, std::size_t size) {
    return bytes(data.begin(), data.begin() + static_cast<long>(size));
}

// ---- gzip ----

inline constexpr unsigned GZIP_FTEXT = 1u << 0;
inline constexpr unsigned GZIP_FHCRC = 1u << 1;
inline constexpr unsigned GZIP_FEXTRA = 1u << 2;
inline constexpr unsigned GZIP_FNAME = 1u << 3;
inline constexpr unsigned GZIP_FCOMMENT = 1u << 4;

// One member. FEXTRA, FNAME and FCOMMENT are set in FLG when their fields
// are given; `flags` adds to them (FTEXT, FHCRC, reserved bits).
struct gzip_member {
    bytes deflate; // the DEFLATE data
    bytes decoded; // what it decodes to, for CRC32 and ISIZE
    unsigned flags = 0;
    std::uint32_t mtime = 1700000000; // 2023-11-14 22:13:20 UTC
    unsigned xfl = 0;
    unsigned os = 3; // Unix
    std::optional<bytes> extra;
    std::optional<std::string> name;
    std::optional<std::string> comment;
    std::optional<std::uint32_t> header_crc; // CRC16 to send instead of the right one
    std::optional<std::uint32_t> crc;        // CRC32 to send instead of the right one
    std::optional<std::uint32_t> isize;      // ISIZE to send instead of the right one
};

// The offset of the DEFLATE data in build_gzip's output.
inline std::size_t gzip_data_offset(const gzip_member& m) {
    std::size_t size = 10;
    size += m.extra ? 2 + m.extra->size() : 0;
    size += m.name ? m.name->size() + 1 : 0;
    size += m.comment ? m.comment->size() + 1 : 0;
    size += (m.flags & GZIP_FHCRC) != 0 ? 2 : 0;
    return size;
}

inline bytes build_gzip(const gzip_member& m) {
    const unsigned flags = m.flags | (m.extra ? GZIP_FEXTRA : 0) | (m.name ? GZIP_FNAME : 0) |
                           (m.comment ? GZIP_FCOMMENT : 0);
    byte_writer w;
    w.u8(0x1F).u8(0x8B); // ID1, ID2
    w.u8(8);             // CM: DEFLATE
    w.u8(flags);         // FLG
    w.le32(m.mtime);     // MTIME
    w.u8(m.xfl);         // XFL
    w.u8(m.os);          // OS
    if (m.extra) {
        w.le16(static_cast<unsigned>(m.extra->size())); // XLEN
        w.append(*m.extra);                             // the subfields
    }
    if (m.name) {
        w.text(*m.name).u8(0); // FNAME, zero-terminated
    }
    if (m.comment) {
        w.text(*m.comment).u8(0); // FCOMMENT, zero-terminated
    }
    if ((flags & GZIP_FHCRC) != 0) {
        // CRC16: the low 16 bits of the CRC-32 of the header so far.
        w.le16(m.header_crc.value_or(crc32_of(w.out) & 0xFFFF));
    }
    w.append(m.deflate);                                                    // compressed blocks
    w.le32(m.crc.value_or(crc32_of(m.decoded)));                            // CRC32
    w.le32(m.isize.value_or(static_cast<std::uint32_t>(m.decoded.size()))); // ISIZE
    return w.out;
}

// ---- zlib ----

struct zlib_stream {
    bytes deflate;
    bytes decoded;
    unsigned cmf = 0x78; // CM 8 (DEFLATE), CINFO 7 (a 32 KiB window)
    unsigned flg = 0x9C; // FLEVEL 2 (default), FDICT 0, FCHECK 28: 0x789C = 31 x 996
    std::optional<std::uint32_t> dictid; // DICTID, when FLG has FDICT
    std::optional<std::uint32_t> adler;  // ADLER32 to send instead of the right one
};

inline bytes build_zlib(const zlib_stream& z) {
    byte_writer w;
    w.u8(z.cmf); // CMF
    w.u8(z.flg); // FLG
    if (z.dictid) {
        w.be32(*z.dictid); // DICTID
    }
    w.append(z.deflate);                             // compressed blocks
    w.be32(z.adler.value_or(adler32_of(z.decoded))); // ADLER32, most significant byte first
    return w.out;
}

// ---- zip ----

inline constexpr std::uint32_t ZIP_LOCAL_SIGNATURE = 0x04034B50;      // PK\3\4
inline constexpr std::uint32_t ZIP_CENTRAL_SIGNATURE = 0x02014B50;    // PK\1\2
inline constexpr std::uint32_t ZIP_END_SIGNATURE = 0x06054B50;        // PK\5\6
inline constexpr std::uint32_t ZIP_DESCRIPTOR_SIGNATURE = 0x08074B50; // PK\7\8
inline constexpr unsigned ZIP_FLAG_DESCRIPTOR = 1u << 3;
inline constexpr unsigned ZIP_FLAG_UTF8 = 1u << 11;

// One entry: local header, data, optional data descriptor, and its central
// directory record. The local_ fields, when set, make the local header say
// something other than the central directory.
struct zip_entry {
    std::string name = "a.txt";
    bytes data;                 // as stored: the DEFLATE data, or the bytes themselves for method 0
    bytes decoded;              // for the CRC-32 and the uncompressed size
    unsigned method = 8;        // deflated
    unsigned flags = 0;         // general purpose bits; bit 3 writes a data descriptor
    unsigned mod_time = 0x6000; // 12:00:00
    unsigned mod_date = 0x5781; // 2023-12-01
    std::optional<std::uint32_t> crc;               // the CRC-32 everywhere
    std::optional<std::uint32_t> uncompressed_size; // everywhere
    std::optional<std::uint32_t> local_crc;
    std::optional<std::string> local_name;
    bytes central_extra; // the central directory record's extra field
    std::string comment; // the entry comment
};

struct zip_archive {
    std::vector<zip_entry> entries;
    std::string comment;                         // the end record's
    std::optional<std::uint32_t> central_size{}; // to record instead of the right one
};

// The file offset of entry 0's data in build_zip's output.
inline std::size_t zip_data_offset(const zip_archive& a) {
    const zip_entry& e = a.entries.at(0);
    return 30 + e.local_name.value_or(e.name).size();
}

inline bytes build_zip(const zip_archive& a) {
    byte_writer w;
    std::vector<std::uint32_t> offsets;
    for (const zip_entry& e : a.entries) {
        offsets.push_back(static_cast<std::uint32_t>(w.size()));
        const std::uint32_t crc = e.crc.value_or(crc32_of(e.decoded));
        const std::uint32_t size =
            e.uncompressed_size.value_or(static_cast<std::uint32_t>(e.decoded.size()));
        const bool deferred = (e.flags & ZIP_FLAG_DESCRIPTOR) != 0;
        const std::string local_name = e.local_name.value_or(e.name);
        w.le32(ZIP_LOCAL_SIGNATURE);                                      // signature
        w.le16(20);                                                       // version needed: 2.0
        w.le16(e.flags);                                                  // general purpose flags
        w.le16(e.method);                                                 // compression method
        w.le16(e.mod_time);                                               // last mod time
        w.le16(e.mod_date);                                               // last mod date
        w.le32(deferred ? 0 : e.local_crc.value_or(crc));                 // CRC-32
        w.le32(deferred ? 0 : static_cast<std::uint32_t>(e.data.size())); // compressed size
        w.le32(deferred ? 0 : size);                                      // uncompressed size
        w.le16(static_cast<unsigned>(local_name.size()));                 // file name length
        w.le16(0);                                                        // extra field length
        w.text(local_name);                                               // file name
        w.append(e.data);                                                 // file data
        if (deferred) {
            w.le32(ZIP_DESCRIPTOR_SIGNATURE);                  // optional signature
            w.le32(crc);                                       // CRC-32
            w.le32(static_cast<std::uint32_t>(e.data.size())); // compressed size
            w.le32(size);                                      // uncompressed size
        }
    }
    const auto central_start = static_cast<std::uint32_t>(w.size());
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const zip_entry& e = a.entries[i];
        w.le32(ZIP_CENTRAL_SIGNATURE);                     // signature
        w.le16(0x031E);                                    // made by: Unix, 3.0
        w.le16(20);                                        // version needed: 2.0
        w.le16(e.flags);                                   // general purpose flags
        w.le16(e.method);                                  // compression method
        w.le16(e.mod_time);                                // last mod time
        w.le16(e.mod_date);                                // last mod date
        w.le32(e.crc.value_or(crc32_of(e.decoded)));       // CRC-32
        w.le32(static_cast<std::uint32_t>(e.data.size())); // compressed size
        w.le32(e.uncompressed_size.value_or(static_cast<std::uint32_t>(e.decoded.size()))); // size
        w.le16(static_cast<unsigned>(e.name.size()));          // file name length
        w.le16(static_cast<unsigned>(e.central_extra.size())); // extra field length
        w.le16(static_cast<unsigned>(e.comment.size()));       // file comment length
        w.le16(0);                                             // disk number start
        w.le16(0);                                             // internal attributes
        w.le32(0100644u << 16);                                // external: -rw-r--r--
        w.le32(offsets[i]);                                    // local header offset
        w.text(e.name);                                        // file name
        w.append(e.central_extra);                             // extra field
        w.text(e.comment);                                     // file comment
    }
    const auto central_size = static_cast<std::uint32_t>(w.size() - central_start);
    w.le32(ZIP_END_SIGNATURE);                       // end of central directory
    w.le16(0);                                       // number of this disk
    w.le16(0);                                       // disk with the central directory
    w.le16(static_cast<unsigned>(a.entries.size())); // entries on this disk
    w.le16(static_cast<unsigned>(a.entries.size())); // entries in all
    w.le32(a.central_size.value_or(central_size));   // size of the central directory
    w.le32(central_start);                           // its offset
    w.le16(static_cast<unsigned>(a.comment.size())); // comment length
    w.text(a.comment);                               // comment
    return w.out;
}

// ---- PNG ----

inline const bytes png_signature_bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct png_chunk_fields {
    std::string type;
    bytes data;
    std::optional<std::uint32_t> crc; // to send instead of the right one
};

// A chunk: LENGTH, TYPE, DATA, then the CRC of TYPE and DATA.
inline bytes png_chunk_bytes(const png_chunk_fields& c) {
    byte_writer w;
    w.be32(static_cast<std::uint32_t>(c.data.size())); // length
    w.text(c.type);                                    // chunk type
    w.append(c.data);                                  // chunk data
    w.be32(c.crc.value_or(crc32_of(w.out, 4)));        // CRC over type and data
    return w.out;
}

// IHDR's 13 bytes for a greyscale image of 8 bits a pixel, not interlaced:
// its image data is `height` rows of a filter byte and `width` bytes.
inline bytes png_ihdr_grey8(std::uint32_t width, std::uint32_t height) {
    byte_writer w;
    w.be32(width);  // width
    w.be32(height); // height
    w.u8(8);        // bit depth
    w.u8(0);        // colour type: greyscale
    w.u8(0);        // compression method: zlib/DEFLATE
    w.u8(0);        // filter method
    w.u8(0);        // interlace method: none
    return w.out;
}

// A PNG file: the signature and the chunks in order.
inline bytes build_png(const std::vector<png_chunk_fields>& chunks) {
    byte_writer w;
    w.append(png_signature_bytes); // signature
    for (const png_chunk_fields& c : chunks) {
        w.append(png_chunk_bytes(c));
    }
    return w.out;
}

// The zlib stream `z` as IDAT chunks, cut after each of the sizes in `split`
// (the rest going into the last chunk), between IHDR and IEND.
inline std::vector<png_chunk_fields> png_chunks(const bytes& ihdr, const bytes& zlib_data,
                                                const std::vector<std::size_t>& split = {}) {
    std::vector<png_chunk_fields> chunks = {{"IHDR", ihdr, {}}};
    std::size_t at = 0;
    for (const std::size_t size : split) {
        chunks.push_back({"IDAT",
                          bytes(zlib_data.begin() + static_cast<long>(at),
                                zlib_data.begin() + static_cast<long>(at + size)),
                          {}});
        at += size;
    }
    chunks.push_back(
        {"IDAT", bytes(zlib_data.begin() + static_cast<long>(at), zlib_data.end()), {}});
    chunks.push_back({"IEND", {}, {}});
    return chunks;
}

#endif
