// mird: an in-memory inflater for raw DEFLATE streams (RFC 1951, no zlib or
// gzip wrapper) that also traces the stream's LZ77 structure.
//
// This is the whole public interface: the entry point `mird`, its result
// codes, and the buffered trace writer that receives the token trace.
#ifndef MIRD_MIRD_H
#define MIRD_MIRD_H

#include <cstddef>
#include <cstdint>

// Result codes of `mird`. Every routine of the decoder returns one of these
// and passes a non-zero code from below up unchanged.
inline constexpr int MIRD_OK = 0;                 // the final block was decoded
inline constexpr int MIRD_NO_ROOM = 1;            // the output buffer is too small
inline constexpr int MIRD_NO_INPUT = 2;           // the input ran out
inline constexpr int MIRD_RESERVED_BLOCK = -1;    // block type 3
inline constexpr int MIRD_STORED_LENGTH = -2;     // stored LEN does not match NLEN
inline constexpr int MIRD_TOO_MANY_CODES = -3;    // HLIT > 29 or HDIST > 29
inline constexpr int MIRD_BAD_CODELEN_CODE = -4;  // code-length code not complete
inline constexpr int MIRD_REPEAT_FIRST = -5;      // code 16 before any length
inline constexpr int MIRD_REPEAT_TOO_LONG = -6;   // a repeat runs past HLIT + HDIST
inline constexpr int MIRD_BAD_LITLEN_CODE = -7;   // literal/length code unusable
inline constexpr int MIRD_BAD_DISTANCE_CODE = -8; // distance code unusable
inline constexpr int MIRD_BAD_SYMBOL = -9;        // no code matched, or symbol 286/287
inline constexpr int MIRD_DISTANCE_TOO_FAR = -10; // a match reaches before the output

// Size of the trace writer's buffer: the trace reaches its file descriptor in
// writes of about this size, one system call per 64 KiB (some 8000 lines).
inline constexpr std::size_t TRACE_BUFFER_SIZE = std::size_t{1} << 16;

// A buffered writer of trace text to a file descriptor. A plain record: set it
// up with `trace_init`, let `mird` append to it, and call `trace_flush` when
// done. The first failed write is remembered in `error` (an errno value); from
// then on the writer drops its text, and `trace_flush` reports the failure.
struct trace_writer {
    int fd;                       // destination; written with write(2)
    int error;                    // errno of the first failed write, 0 while none failed
    std::size_t used;             // bytes of `text` holding unwritten output
    char text[TRACE_BUFFER_SIZE]; // the unwritten output, text[0 .. used)
};

// Prepares `writer` to write to the open file descriptor `fd`.
void trace_init(trace_writer& writer, int fd);

// Appends `size` bytes of text; they reach the descriptor at the latest with
// the next `trace_flush`.
void trace_write(trace_writer& writer, const char* text, std::size_t size);

// Writes out everything buffered. Returns true when every write so far has
// succeeded; otherwise `writer.error` holds the errno of the first failure.
bool trace_flush(trace_writer& writer);

// Decodes the raw DEFLATE stream of `*src_len` bytes at `src`, up to and
// including its final block, and writes the token trace to standard output.
//
// `dst` is the output buffer of `*dst_len` bytes, or null for measuring mode,
// in which nothing is stored but every byte is counted and every match
// distance is checked against that count. `*dst_len` is read in both modes.
//
// On a result of 0 or below, `*dst_len` receives the number of bytes produced
// and `*src_len` the number of bytes consumed (a byte whose bits were only
// partly used counts as consumed). On 1 (no room) or 2 (input ran out), both
// are left as they were.
int mird(unsigned char* dst, std::uint64_t* dst_len, const unsigned char* src,
         std::uint64_t* src_len);

// The same, writing the trace to `trace` (flushed only when its buffer fills;
// the caller flushes it at the end), or no trace at all if `trace` is null.
int mird(unsigned char* dst, std::uint64_t* dst_len, const unsigned char* src,
         std::uint64_t* src_len, trace_writer* trace);

#endif
