// Finding DEFLATE streams anywhere in a file (`--scan`): raw streams, zlib
// streams, gzip members, zip entries and PNG images, at any byte offset,
// with their sizes. Decodes
// with mird itself (measuring, then measuring the wrapped streams again with
// their bytes rebuilt from the events to check their checksums, in constant
// memory); the caller only collects what is found.
#ifndef MIRD_CONTAINERS_SCAN_H
#define MIRD_CONTAINERS_SCAN_H

#include "containers/walk.h"

#include <cstdint>
#include <string>

namespace mird_containers {

// One stream found.
struct scan_find {
    container_kind kind;        // raw, zlib, gzip, zip (one entry) or png
    std::uint64_t offset;       // file offset of its first byte (of the wrapper's header)
    std::uint64_t data_offset;  // file offset of its first DEFLATE byte (png: in the first IDAT)
    std::uint64_t deflate_size; // bytes of DEFLATE data (png: as joined from the IDAT chunks)
    std::uint64_t size;         // bytes in all, wrapper included; the search goes on after them
    std::uint64_t produced;     // decoded bytes
    // zlib: always ok (a zlib stream whose Adler-32 does not match is not
    // taken for one). gzip and zip: ok or mismatch (CRC-32, and ISIZE or the
    // uncompressed size), or unchecked when the trailer is cut short by the
    // end of the file or there was no memory for the 64 KiB that compute
    // it. png: the joined stream's Adler-32, ok or mismatch. raw: absent.
    check_status check;
    std::uint32_t expected_check; // the trailer's (zip: the header's) CRC-32 or Adler-32
    std::uint32_t actual_check;   // the decoded bytes'
    // The check is ok: the wrapper's checksum vouches for the find. Nothing
    // vouches for a raw find, nor for a wrapped one whose check failed.
    bool verified;
    bool has_name;             // gzip with FNAME; every zip entry
    std::string name;          // gzip FNAME, zip entry name, raw bytes; "" otherwise
    std::uint64_t idat_chunks; // png: the IDAT chunks its image data spans; 0 otherwise
};

struct scan_callbacks {
    void* context = nullptr;
    // Each stream, in file order. Returns 0 to go on, anything else to stop.
    int (*found)(void* context, const scan_find& find) = nullptr;
    // After each further scan_progress_interval bytes, and once at the end
    // with done == size. Returns 0 to go on, anything else to stop.
    int (*progress)(void* context, std::uint64_t done, std::uint64_t size) = nullptr;
};

inline constexpr std::uint64_t scan_progress_interval = std::uint64_t{4} << 20;

// A raw stream with a block that is not stored is taken only when it is at
// least this many bytes long (from its first such block, when its first
// block is stored with padding bits set; scan.cpp works the numbers out):
// shorter ones come from random bytes too often.
inline constexpr std::uint64_t scan_min_coded_raw = 128;

// A raw stream of stored blocks only is taken when it holds at least this
// many bytes: shorter ones, the empty final block 01 00 00 FF FF above all,
// are common in binaries (scan.cpp).
inline constexpr std::uint64_t scan_min_stored_raw = 32;

// A raw stream of scan_min_coded_raw bytes or more is dropped when the
// entropy of its first scan_entropy_window bytes is below
// scan_min_raw_entropy bits per byte (in hundredths), unless it decodes to
// scan_dense_ratio times its size or more: text and tables in binaries
// decode as DEFLATE that way, and compressor output is never so plain
// (scan.cpp has the figures). Shorter ones hold too few bytes to tell.
inline constexpr std::uint64_t scan_entropy_window = 256;
inline constexpr unsigned scan_min_raw_entropy = 525;
inline constexpr std::uint64_t scan_dense_ratio = 16;

struct scan_summary {
    std::uint64_t finds; // streams reported
    // Offsets that passed the sieve and whose data was decoded (what earlier
    // decodes learnt settles many without one).
    std::uint64_t decodes;
    // Bytes the decoder read over every decode: the scan's work. (Measuring
    // skips a stored block's data; a decode for a checksum sums it.)
    std::uint64_t decoded_bytes;
    bool stopped; // a callback asked to stop
};

// Scans the `size` bytes at `file`, reporting every stream found; a stream
// inside one found is not looked for. Reads nothing outside the buffer.
//
// What is taken for a stream at an offset, tried in this order:
//   gzip  a member header (1F 8B 08, no reserved flag set) followed by DEFLATE
//         data that decodes; reported with its CRC-32 and ISIZE checked
//   zip   a local file header (PK 03 04, method 8, not encrypted) followed
//         by DEFLATE data that decodes; reported with its CRC-32 and size
//         checked against the header's or, with general purpose bit 3, the
//         data descriptor's after the data
//   png   the PNG signature, then whole chunks: IHDR first, the IDAT chunks
//         one after another, whose data joined is a zlib stream (no FDICT)
//         that decodes; reported with its Adler-32 checked
//   zlib  a zlib header without FDICT followed by DEFLATE data that decodes
//         and the Adler-32 of the decoded bytes
//   raw   DEFLATE data that decodes, and is either made of stored blocks
//         only, the first of which has zero padding bits in its header, as
//         every compressor writes it, holding at least scan_min_stored_raw
//         bytes, or has a block that is not stored and is at least
//         scan_min_coded_raw bytes long (counted from the first such block
//         when the first header has padding bits set); and whose first bytes
//         are not plain (scan_min_raw_entropy)
// A raw stream that overlaps a verified find, one that starts inside it,
// is not reported: the scan goes on from the raw stream's next byte, and so
// reaches the verified one. A gzip header longer than 4 KiB (FEXTRA, FNAME
// and FCOMMENT together) is not taken for one; its DEFLATE data is then
// found as a raw stream.
//
// The time is linear in the file's size, on files built against it too:
// chains of blocks and coded blocks that never end, entered from many
// offsets (scan_decode.cpp), but for two kinds: many different dynamic
// headers, each of whose blocks runs on far into the file, are each
// decoded that far; and PNG signatures nested in the IDAT data of images
// that do not decode each copy and decode the IDAT data after them. The
// search for a verified find inside raw finds tries each offset once.
// Compressors write none of these.
scan_summary scan_file(const unsigned char* file, std::uint64_t size,
                       const scan_callbacks& callbacks);

} // namespace mird_containers

#endif
