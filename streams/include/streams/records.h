// The JSON records of a file's streams, written once for every front end:
// `mird-inspect --json` prints them one per line, and the page's module
// answers with them, so that the same stream has the same keys and values
// in both. Each function appends one JSON object (no newline) to `out`;
// the keys are listed in mird-inspect.1 (JSON OUTPUT). `file` is the name
// the file goes by, or null for a writer with one file only (the page),
// whose records then have no "file" key.
#ifndef MIRD_STREAMS_RECORDS_H
#define MIRD_STREAMS_RECORDS_H

#include "containers/walk.h"
#include "mird.h"
#include "streams/checked_stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mird_streams {

// The version of the records' keys and meanings, in the file record's
// "schema": raised when a key changes meaning or goes away (not when one is
// added).
inline constexpr std::uint64_t RECORD_SCHEMA = 1;

// What a stream's decode gave, for the walk's checks and for its record.
struct stream_outcome {
    mird_containers::stream_decode decode; // result, bytes used and produced, checksum
    bool blocks_known;                     // the decode counted the blocks
    std::uint64_t blocks;                  // blocks whose header was read, when known
};

// Whether the size check compared only the low 32 bits of the bytes the
// decode produced: gzip's ISIZE holds the size modulo 2^32 (RFC 1952 §2.3.1),
// which a stream past 4 GiB outgrows.
bool size_is_modulo(const mird_containers::stream_info& info, const stream_outcome* outcome,
                    const mird_containers::stream_verdict& verdict);

// {"kind":"stream",...}: the wrapper's fields, the decode's outcome (null
// when the stream was not decoded) and the checks against the wrapper.
void append_stream_record(std::string& out, const std::string* file,
                          const mird_containers::stream_info& info, const stream_outcome* outcome,
                          const mird_containers::stream_verdict& verdict);

// {"kind":"problem",...}: a fault or notice of the wrapper.
void append_problem_record(std::string& out, const std::string* file,
                           const mird_containers::wrapper_problem& problem);

// {"kind":"error",...}: where and why the decode of stream `info` failed.
void append_failure_record(std::string& out, const std::string* file,
                           const mird_containers::stream_info& info, const mird_failure& failure);

// A dynamic block's code lengths, in the order they are sent: 19 for the
// code-length code (in symbol order), HLIT + 257, HDIST + 1.
struct block_code_lengths {
    const unsigned char* codelen;
    std::size_t codelen_count;
    const unsigned char* litlen;
    std::size_t litlen_count;
    const unsigned char* dist;
    std::size_t dist_count;
};

// {"kind":"block",...} for block `block` of stream `stream`; `lengths` adds
// a dynamic block's code lengths, or is null.
void append_block_record(std::string& out, const std::string* file, std::uint64_t stream,
                         const block_summary& block, const block_code_lengths* lengths);

// {"kind":"identity",...}: which encoder made stream `stream`, as
// mird-inspect --identify says: `encoder` its family's identifier or null
// for unknown, the level as a number (low == high), a [low, high] range, or
// null (both -1), the confidence (0 to 1) and the evidence in words.
void append_identity_record(std::string& out, const std::string* file, std::uint64_t stream,
                            const char* encoder, int level_low, int level_high, double confidence,
                            const std::vector<std::string>& evidence);

// {"kind":"file",...}: the end of a file, its container and
// what the walk found in it, with the records' "schema" (RECORD_SCHEMA).
void append_file_record(std::string& out, const std::string* file,
                        mird_containers::container_kind kind,
                        const mird_containers::walk_summary& summary, std::uint64_t file_size);

} // namespace mird_streams

#endif
