/* mird: an in-memory inflater for raw DEFLATE streams (RFC 1951, no zlib or
 * gzip wrapper) that also reports the stream's structure: a token trace, one
 * line per literal run and per match, or events for every block, header,
 * token and failure with its bit offset.
 *
 * This is the whole public interface. It compiles as C (C11) and as C++, and
 * every name in it other than `mird` starts with mird_ or MIRD_. */
#ifndef MIRD_H
#define MIRD_H

#include "mird_version.h"

#include <stddef.h>
#include <stdint.h>

/* The functions libmird.so exports; everything else in it is hidden. */
#if defined(__GNUC__)
#define MIRD_API __attribute__((visibility("default")))
#else
#define MIRD_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ----
 *
 * What every decoding function returns. 0 is success; 1 and 2 mean that the
 * output or the input ran short, and then no count is written back; 3 means
 * that an event function asked to stop; -1 to -10 mean that the stream is
 * malformed, and the counts written back show how far decoding got. */
#define MIRD_OK 0                   /* the final block was decoded */
#define MIRD_NO_ROOM 1              /* the output buffer is too small */
#define MIRD_NO_INPUT 2             /* the input ran out */
#define MIRD_STOPPED 3              /* an event function asked to stop */
#define MIRD_RESERVED_BLOCK (-1)    /* block type 3 */
#define MIRD_STORED_LENGTH (-2)     /* a stored block's LEN does not match NLEN */
#define MIRD_TOO_MANY_CODES (-3)    /* more than 286 literal/length or 30 distance codes */
#define MIRD_BAD_CODELEN_CODE (-4)  /* the code-length code is over-subscribed or incomplete */
#define MIRD_REPEAT_FIRST (-5)      /* repeat code 16 before any length */
#define MIRD_REPEAT_TOO_LONG (-6)   /* a repeat runs past the lengths declared */
#define MIRD_BAD_LITLEN_CODE (-7)   /* the literal/length code is unusable */
#define MIRD_BAD_DISTANCE_CODE (-8) /* the distance code is unusable */
#define MIRD_BAD_SYMBOL (-9)        /* no code matched, or symbol 286 or 287 */
#define MIRD_DISTANCE_TOO_FAR (-10) /* a match reaches back before the output */
#define MIRD_BAD_START (-11)        /* mird_resume's start record is unusable */

/* A short fixed English phrase for a result code, such as "the input ran
 * out" for 2; "unknown result code" for a number that is none of the above.
 * The text is static: never freed, never changed. */
MIRD_API const char* mird_result_text(int code);

/* ---- Decoding ----
 *
 * Each function decodes the raw DEFLATE stream of `*src_len` bytes at `src`
 * up to and including its final block.
 *
 * `dst` is the output buffer of `*dst_len` bytes, or null for measuring
 * mode, in which nothing is stored but every byte is counted and every match
 * distance is checked against that count. `*dst_len` is read in both modes,
 * but measuring mode sets no limit by it. `dst` and `src` must not overlap.
 *
 * On a result of 0, 3 or below 0, `*dst_len` receives the number of bytes
 * produced and `*src_len` the number of bytes consumed (a byte whose bits
 * were only partly used counts as consumed). On 1 (no room) or 2 (input ran
 * out), both are left as they were.
 *
 * MIRD_BAD_START (mird_resume only) leaves both counts as they were too.
 *
 * The decoder allocates no memory of its own, and nothing outlives a call, so
 * calls on different threads share nothing. (When the input runs out it
 * leaves its nested routines through a C++ exception, whose object the C++
 * runtime allocates, from an emergency pool if need be.) */

/* Decodes and writes the token trace to standard output (file descriptor 1),
 * after flushing stdio's stdout. Write errors there cannot be reported; to
 * see them, use mird_traced. */
MIRD_API int mird(unsigned char* dst, uint64_t* dst_len, const unsigned char* src,
                  uint64_t* src_len);

/* A buffered writer of trace text to a file descriptor, on a buffer the
 * caller owns. A plain record: set it up with mird_trace_init, let the
 * decoder append to it, and call mird_trace_flush when done. The first failed
 * write is remembered in `error` (an errno value); from then on the writer
 * drops its text. */
typedef struct mird_trace_writer {
    int fd;          /* destination, written with write(2) */
    int error;       /* errno of the first failed write; 0 while none failed */
    char* text;      /* the caller's buffer */
    size_t capacity; /* its size; at least MIRD_TRACE_MIN_BUFFER */
    size_t used;     /* bytes of text[0 .. used) not yet written */
} mird_trace_writer;

/* The smallest buffer a trace writer accepts (the longest line is 26 bytes). */
#define MIRD_TRACE_MIN_BUFFER 64

/* Prepares `writer` to write to the open file descriptor `fd` through the
 * `capacity` bytes at `buffer`. The trace reaches the descriptor in writes of
 * about `capacity` bytes. A null buffer, or one of fewer than
 * MIRD_TRACE_MIN_BUFFER bytes, takes no text: the writer's error is EINVAL
 * from the start, and it writes nothing. */
MIRD_API void mird_trace_init(mird_trace_writer* writer, int fd, char* buffer, size_t capacity);

/* Appends `size` bytes of text; they reach the descriptor at the latest with
 * the next mird_trace_flush. */
MIRD_API void mird_trace_write(mird_trace_writer* writer, const char* text, size_t size);

/* Writes out everything buffered. Returns 0 when every write so far has
 * succeeded, and otherwise the errno of the first failure. */
MIRD_API int mird_trace_flush(mird_trace_writer* writer);

/* Decodes and appends the token trace to `trace` (written out only when its
 * buffer fills: the caller flushes it at the end), or traces nothing if
 * `trace` is null. The trace has one line per run of literals within a block,
 * "(L, n)", and one per match, "(M, length, distance)", in stream order. */
MIRD_API int mird_traced(unsigned char* dst, uint64_t* dst_len, const unsigned char* src,
                         uint64_t* src_len, mird_trace_writer* trace);

/* ---- Decoding with events ----
 *
 * mird_with_events decodes as the functions above do and calls the caller's
 * functions as it goes. Bit offsets are 64-bit and count from the first bit
 * of `src` in RFC 1951 order: bit j (from the least significant) of byte k is
 * offset 8k + j. Every function is optional; one left null costs nothing.
 * Every function but `failure` may return non-zero to stop decoding at once:
 * mird_with_events then returns MIRD_STOPPED with the counts written back
 * as they stand. The records passed are valid only during the call.
 *
 * The records only grow: a later version adds fields at their end and
 * never moves or changes one, so a caller built against an earlier mird.h
 * reads the same fields it always did. Each added field says since when. */

/* Block types, BTYPE of RFC 1951 §3.2.3. */
#define MIRD_BLOCK_STORED 0
#define MIRD_BLOCK_FIXED 1
#define MIRD_BLOCK_DYNAMIC 2
#define MIRD_BLOCK_RESERVED 3

/* A block whose header has been read in full: for stored blocks up to NLEN,
 * for dynamic blocks up to the last code length. It is reported before the
 * header is checked as a whole, so a block that then fails with
 * MIRD_STORED_LENGTH, MIRD_BAD_LITLEN_CODE or MIRD_BAD_DISTANCE_CODE has been
 * reported too. A header that fails while it is read is not. */
typedef struct mird_block {
    uint64_t index;       /* 0 for the stream's first block */
    uint64_t bit;         /* offset of the block's BFINAL bit */
    uint64_t header_bits; /* from BFINAL to the first bit of the body: 3 for a
                             fixed block; for a stored block the 3 header
                             bits, the padding to the byte boundary and the
                             32 bits of LEN and NLEN; for a dynamic block up to
                             the end of the last code length */
    uint64_t out;         /* bytes produced by the blocks before this one */
    int final;            /* BFINAL: 1 for the last block of the stream */
    int type;             /* MIRD_BLOCK_STORED, _FIXED or _DYNAMIC */

    /* Stored blocks only (otherwise 0). */
    unsigned len;       /* LEN, the number of data bytes */
    unsigned nlen;      /* NLEN as sent; the one's complement of LEN if valid */
    uint64_t data_byte; /* byte offset in `src` of the first data byte */

    /* Dynamic blocks only (otherwise 0). The fields as sent: the code
     * counts are HLIT + 257, HDIST + 1 and HCLEN + 4. */
    unsigned hlit;
    unsigned hdist;
    unsigned hclen;
    /* Lengths of the code-length code, by code-length symbol 0 to 18 (those
     * not sent are 0). */
    unsigned char codelen_lengths[19];
    /* Literal/length code lengths of symbols 0 to HLIT + 256, and distance
     * code lengths of symbols 0 to HDIST; the entries beyond are 0. */
    unsigned char litlen_lengths[286];
    unsigned char dist_lengths[30];
} mird_block;

/* A literal byte, reported once it has been produced. */
typedef struct mird_literal {
    uint64_t bit;   /* offset of the first bit of its code */
    uint64_t out;   /* its offset in the output */
    unsigned bits;  /* size of its code in bits */
    unsigned value; /* the byte, 0 to 255 */
} mird_literal;

/* A match, reported once its distance has been read and before it is
 * checked, so that a match reaching back too far (MIRD_DISTANCE_TOO_FAR) or
 * finding no room (MIRD_NO_ROOM) has been reported too, as the trace prints
 * it. */
typedef struct mird_match {
    uint64_t bit;                 /* offset of the first bit of its length code */
    uint64_t out;                 /* output offset of its first byte */
    unsigned length;              /* 3 to 258 */
    unsigned distance;            /* 1 to 32768 */
    unsigned bits;                /* the four sizes below added up */
    unsigned length_code_bits;    /* the literal/length code */
    unsigned length_extra_bits;   /* 0 to 5 */
    unsigned distance_code_bits;  /* the distance code */
    unsigned distance_extra_bits; /* 0 to 13 */
} mird_match;

/* The end of a block that decoded without fault. */
typedef struct mird_block_end {
    uint64_t index;     /* as in mird_block */
    uint64_t bit;       /* offset just past the end-of-block code, or past a
                           stored block's data */
    uint64_t out_bytes; /* bytes the block produced */
    uint64_t literals;  /* literal bytes among them (0 in stored blocks) */
    uint64_t matches;   /* matches in the block */
    int final;          /* BFINAL of the block */
    unsigned end_bits;  /* size of the end-of-block code (0 for stored) */

    /* Since 0.3. Stored blocks only (otherwise 0): where the block's data
     * lies in `src`, so that a caller that does not keep the output can
     * take the bytes from the input. */
    uint64_t data_byte; /* byte offset in `src` of the first data byte */
    uint64_t data_len;  /* LEN: the data bytes, also counted in out_bytes */
} mird_block_end;

/* Why decoding stopped, for every result but MIRD_OK and MIRD_STOPPED. */
typedef struct mird_failure {
    int code;           /* the result code */
    int block_type;     /* BTYPE of the failing block, or -1 when the input
                           ran out inside its three header bits */
    uint64_t block;     /* index of the failing block */
    uint64_t block_bit; /* offset of that block's BFINAL bit */
    uint64_t bit;       /* how many bits the decoder had read when it found
                           the fault: for MIRD_NO_INPUT from the bit reader,
                           every bit of the input */

    /* Since 0.3. */
    uint64_t out; /* bytes produced before the fault: every literal and
                     match reported and accepted, and the stored blocks that
                     ended (a stored block cut short adds none); what
                     *dst_len receives on the results that write it back */
} mird_failure;

/* The caller's functions, and the context pointer passed to each. */
typedef struct mird_events {
    void* context;
    int (*block)(void* context, const mird_block* block);
    int (*literal)(void* context, const mird_literal* literal);
    int (*match)(void* context, const mird_match* match);
    int (*block_end)(void* context, const mird_block_end* end);
    void (*failure)(void* context, const mird_failure* failure);
} mird_events;

/* Decodes as mird_traced does without a trace, calling the functions of
 * `events` (which may be null, or hold only nulls). */
MIRD_API int mird_with_events(unsigned char* dst, uint64_t* dst_len, const unsigned char* src,
                              uint64_t* src_len, const mird_events* events);

/* ---- Decoding from any bit, with history ----
 *
 * mird_resume decodes as mird_with_events does, but begins where a start
 * record says: at a block header, or inside a block whose code the caller
 * knows (from the block event of an earlier decode, say), at any bit of
 * `src`. The bytes that precede the start are its history, up to 32 KiB:
 * either given (a preset dictionary, or output known to come before) or
 * unknown, when only their number is known.
 *
 * Matches may reach back through the bytes produced in the call and then
 * through the history: a distance up to the bytes produced before the match
 * plus `history_size` is valid, one beyond fails with MIRD_DISTANCE_TOO_FAR.
 * In inflating mode a match copies what it reaches in the history; bytes
 * copied from an unknown history are written as 0 (the match events say
 * which: a match whose distance exceeds its `out` reaches into the history).
 * In measuring mode nothing is copied, so given and unknown history decode
 * alike.
 *
 * Everything counts from the start: `out` in the event records and
 * `*dst_len` count the bytes produced from it (the history is not copied to
 * `dst`), and the first block decoded is block 0. Bit offsets, and
 * `*src_len` on return, still count from the first bit of `src`, so
 * `*src_len` includes the bytes before the start. Started inside a block,
 * that block has no block event (its header was not read); its block-end
 * event counts the bytes, literals and matches from the start on, and a
 * failure in it gives the start's bit as `block_bit`.
 *
 * A start record that cannot be followed returns MIRD_BAD_START before
 * anything is decoded: no event is called and no count written back.
 *
 * Records in this interface only grow at the end: a later version may add
 * fields after the last one, never move or change one. */

/* Where a start record begins. */
#define MIRD_START_HEADER 0  /* at the BFINAL bit of a block header */
#define MIRD_START_STORED 1  /* inside a stored block's data, at a byte boundary */
#define MIRD_START_FIXED 2   /* at a symbol of a fixed-code block */
#define MIRD_START_DYNAMIC 3 /* at a symbol of a dynamic block, whose code lengths it holds */

/* The most history a start may have: DEFLATE's largest distance. */
#define MIRD_MAX_HISTORY 32768

/* Where and how mird_resume begins. Fields a kind does not use are ignored;
 * zero-initialise the record and set those it needs. */
typedef struct mird_start {
    uint64_t bit; /* offset of the first bit to read, at most 8 * *src_len; a
                     multiple of 8 for MIRD_START_STORED */
    int kind;     /* MIRD_START_HEADER, _STORED, _FIXED or _DYNAMIC */

    /* Inside a block (every kind but MIRD_START_HEADER): its BFINAL, 0 or 1. */
    int final;
    /* MIRD_START_STORED: data bytes of the block still to come, 0 to 65535. */
    unsigned stored_left;
    /* MIRD_START_DYNAMIC: the code as in mird_block, HLIT 0 to 29 and HDIST
     * 0 to 29, and code lengths 0 to 15 of symbols 0 to HLIT + 256 and 0 to
     * HDIST (the entries beyond are ignored). The codes must be ones a block
     * header may send: each complete, or holding a single code, or none. */
    unsigned hlit;
    unsigned hdist;
    unsigned char litlen_lengths[286];
    unsigned char dist_lengths[30];

    /* The history: `history_size` bytes, 0 to MIRD_MAX_HISTORY, that come
     * just before the start, oldest first, at `history`; or, with `history`
     * null, that many bytes that are unknown. The bytes are read during the
     * call only, and must not overlap `dst`. */
    const unsigned char* history;
    uint64_t history_size;
} mird_start;

/* Decodes from `start` (see above) to the end of the final block, calling
 * the functions of `events` (which may be null, or hold only nulls).
 *
 * Example: go on from the second block of a stream, whose first block
 * produced `first_out` bytes into `out`, and whose second block begins at
 * bit `second_bit` (from the block event of an earlier decode):
 *
 *     mird_start start = {0};
 *     start.bit = second_bit;
 *     start.kind = MIRD_START_HEADER;
 *     start.history = first_out > MIRD_MAX_HISTORY
 *                         ? out + first_out - MIRD_MAX_HISTORY : out;
 *     start.history_size = first_out > MIRD_MAX_HISTORY ? MIRD_MAX_HISTORY : first_out;
 *     uint64_t rest_len = sizeof rest;
 *     uint64_t used = stream_len;
 *     int result = mird_resume(rest, &rest_len, stream, &used, &start, NULL);
 *
 * On MIRD_OK, `rest` holds the bytes the stream decodes to after its first
 * block, `rest_len` of them. */
MIRD_API int mird_resume(unsigned char* dst, uint64_t* dst_len, const unsigned char* src,
                         uint64_t* src_len, const mird_start* start, const mird_events* events);

#ifdef __cplusplus
} /* extern "C" */

/* C++ callers may also name the traced form mird. */
inline int mird(unsigned char* dst, uint64_t* dst_len, const unsigned char* src, uint64_t* src_len,
                mird_trace_writer* trace) {
    return mird_traced(dst, dst_len, src, src_len, trace);
}
#endif

#endif
