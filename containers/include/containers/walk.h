// The walk over a file held in memory: for each DEFLATE stream the file's
// container holds, what its wrapper says (stream_info), a call of the
// caller's decode, and the checks of what the wrapper expects against what
// the decode gave (stream_verdict); faults in the wrapper itself come as
// problems (problem.h). One walk per container, and walk_file to pick one.
//
// The streams of each container:
//   raw   one stream, the whole file
//   gzip  one per member (RFC 1952 §2.2); the next member starts after the
//         previous one's trailer, which the previous decode locates
//   zlib  one (RFC 1950 §2.2)
//   zip   one per entry (APPNOTE §4.3.6), in central directory order; stored,
//         encrypted and other-method entries are listed but not decoded, and
//         so are entries whose data overlaps an earlier entry's
//   png   one: the IDAT chunks' data joined into one zlib stream
//
// A walk reads nothing outside [file, file + size), whatever the bytes, and
// throws nothing; it allocates (names, extra fields, the joined PNG data)
// and keeps nothing after it returns. The records it passes are valid only
// during the call they are passed to.
#ifndef MIRD_CONTAINERS_WALK_H
#define MIRD_CONTAINERS_WALK_H

#include "containers/checksum.h"
#include "containers/gzip.h"
#include "containers/png.h"
#include "containers/problem.h"
#include "containers/zip.h"
#include "containers/zlib.h"

#include <cstdint>
#include <string>

namespace mird_containers {

enum class container_kind { raw, gzip, zlib, zip, png };

// "raw", "gzip", "zlib", "zip", "png".
const char* container_name(container_kind kind);

// What the wrapper says about one stream, before it is decoded. Of the
// per-format records only the one for `kind` is filled (for png, also
// `zlib`, the joined stream's header); the others are zero.
struct stream_info {
    container_kind kind;
    std::uint64_t index; // 0 for the file's first stream
    // gzip FNAME, zip entry name; "" otherwise. Raw bytes: any byte but 0
    // for gzip, any byte for zip.
    std::string name;
    // File offset of the first byte of its wrapper (png: of the first IDAT
    // chunk).
    std::uint64_t header_offset;
    // File offset of the first DEFLATE byte (png: of the first byte after
    // the zlib header).
    std::uint64_t data_offset;
    // The DEFLATE bytes, and how many there may be: zip, the compressed size
    // (less what lies past the end of the file); gzip and zlib, up to the end
    // of the file; raw, the file; png, the joined IDAT data after the zlib
    // header, which the walk holds as a copy. The stream ends where the decode
    // says; whatever follows is the wrapper's trailer.
    const unsigned char* data;
    std::uint64_t data_size;
    check_kind check; // the checksum the wrapper carries over the decoded bytes
    // The bytes that come before the stream's first decoded byte, which its
    // matches may reach into: the last 32 KiB (at most) of the caller's
    // dictionary (walk_callbacks::dictionary) for a raw stream, or a zlib
    // stream whose DICTID is that dictionary's Adler-32; else none (0).
    const unsigned char* history;
    std::uint64_t history_size;
    // False for zip entries that are stored, encrypted or of another method,
    // or whose data overlaps an earlier entry's: listed, not passed to the
    // decode.
    bool decodable;

    gzip_fields gzip;
    zlib_fields zlib;
    zip_fields zip;
    png_fields png;
};

// The file offset of byte `offset` of `info.data`: info.data_offset + offset,
// except for png, whose data is joined from several chunks.
std::uint64_t stream_file_offset(const stream_info& info, std::uint64_t offset);

// What the caller's decode gave. The walk sets every field to 0 (result to
// MIRD_NO_INPUT) before the call.
struct stream_decode {
    int result; // the mird result code
    // Bytes of `data` the DEFLATE stream used; read only when result is
    // MIRD_OK.
    std::uint64_t consumed;
    std::uint64_t produced; // decoded bytes
    // Of the decoded bytes, of the kind info.check says, when checksum_known.
    std::uint32_t checksum;
    bool checksum_known; // false when the decode only measured
};

// The outcome of one comparison of what the wrapper expects with what the
// decode gave.
enum class check_status {
    absent,    // the wrapper has no such value (raw streams; zlib has no size)
    unchecked, // it has one, but there is nothing to compare it with: the decode failed or
               // only measured, or the trailer holding it is cut short
    ok,
    mismatch,
};

// "absent", "unchecked", "ok", "mismatch".
const char* check_status_name(check_status status);

// The verdict in one word, as a stream's record gives it: "ok",
// "mismatch", or "none" for a value absent or unchecked.
const char* check_verdict_word(check_status status);

struct value_check {
    check_status status;
    std::uint64_t expected; // the wrapper's value, when it has one
    std::uint64_t actual;   // the decode's value, when it gave one
};

// The checks made after the decode.
struct stream_verdict {
    bool decoded; // the decode returned MIRD_OK (false also when it was not called)
    // CRC-32 or Adler-32 of the decoded bytes against the trailer's (gzip,
    // zlib, png), the central directory's (zip) or, with no central
    // directory, the data descriptor's or local header's.
    value_check checksum;
    // The decoded size against gzip's ISIZE (modulo 2^32, both values reduced
    // so), zip's uncompressed size, or the size IHDR implies for png.
    value_check size;
    // The trailer (gzip, zlib, png Adler-32, zip data descriptor) is all
    // there, or there is none.
    bool trailer_complete;
    // File offset where the DEFLATE data ends and the trailer starts (when
    // decoded).
    std::uint64_t trailer_offset;
    // File offset just past the stream's wrapper: where what follows starts.
    std::uint64_t end_offset;
    // Bytes between the end of the DEFLATE data and where the wrapper says the
    // stream ends: zip, the compressed size less the bytes consumed; png, the
    // image data after the Adler-32. 0 elsewhere, and when not decoded.
    std::uint64_t slack;
};

// Bytes the caller holds that a stream may have been compressed after: `size`
// bytes at `bytes` when `given` (even 0 bytes, whose Adler-32 is 1).
struct preset_dictionary {
    bool given = false;
    const unsigned char* bytes = nullptr;
    std::uint64_t size = 0;
};

// Decodes info.data[0 .. info.data_size) as the caller likes (mird_with_events,
// measuring or inflating) and fills `decode`. Returns 0 to go on, anything
// else to stop the walk.
using decode_function = int (*)(void* context, const stream_info& info, stream_decode& decode);

// The caller's functions; each may be null. With no decode, no stream is
// decoded, and a gzip walk stops after the first member, whose end it cannot
// know.
struct walk_callbacks {
    void* context = nullptr;
    decode_function decode = nullptr;
    // After each stream's checks; `decode` is null when the stream was not
    // decoded. Returns 0 to go on, anything else to stop the walk.
    int (*stream_done)(void* context, const stream_info& info, const stream_decode* decode,
                       const stream_verdict& verdict) = nullptr;
    // Each wrapper problem, as it is found: those of a stream's header before
    // its decode, those of its trailer before its stream_done.
    void (*problem)(void* context, const wrapper_problem& problem) = nullptr;
    // A preset dictionary for zlib streams with FDICT, and the bytes that
    // precede a raw stream (its last 32 KiB are the history). Not used for
    // the other containers.
    preset_dictionary dictionary;
};

enum class walk_result {
    clean,     // every stream decoded (or was not meant to be), every check passed, no fault
    faults,    // at least one fault, failed decode or mismatch
    stopped,   // a callback asked to stop
    no_memory, // an allocation failed; the walk stopped there
};

// What a walk found, in counts.
struct walk_summary {
    walk_result result;
    std::uint64_t streams;    // streams reported to stream_done
    std::uint64_t decoded;    // decodes that returned MIRD_OK
    std::uint64_t failed;     // decodes that returned anything else
    std::uint64_t mismatches; // checksum and size checks that failed
    std::uint64_t faults;     // problems of severity fault
    std::uint64_t notices;    // problems of severity notice
    std::uint64_t unchecked;  // streams not decoded whose checksum went unchecked
                              // (a zip entry encrypted or of another method)
    // Bytes of the file the walk accounted for: up to the end of the last
    // stream's wrapper (or the container's end record). Trailing bytes start here.
    std::uint64_t end_offset;
};

// Walks the `size` bytes at `file` as a container of the given kind.
walk_summary walk_file(const unsigned char* file, std::uint64_t size, container_kind kind,
                       const walk_callbacks& callbacks);

// The walk of each kind (what walk_file calls).
walk_summary walk_raw(const unsigned char* file, std::uint64_t size,
                      const walk_callbacks& callbacks);
walk_summary walk_gzip(const unsigned char* file, std::uint64_t size,
                       const walk_callbacks& callbacks);
walk_summary walk_zlib(const unsigned char* file, std::uint64_t size,
                       const walk_callbacks& callbacks);
walk_summary walk_zip(const unsigned char* file, std::uint64_t size,
                      const walk_callbacks& callbacks);
walk_summary walk_png(const unsigned char* file, std::uint64_t size,
                      const walk_callbacks& callbacks);

} // namespace mird_containers

#endif
