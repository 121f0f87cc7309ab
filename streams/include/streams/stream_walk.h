// The walk over a file's streams, the same for every front end: the
// container walk of mird_containers (walk.h) calls one per-stream decode,
// checks what it gave against the wrapper, and hands each stream, with its
// outcome and verdict, and each wrapper problem to the front end as they
// come, or collects them (list_streams) with each stream's record
// (records.h).
//
// The per-stream decode is one function, the front end's: mird-inspect's
// analysis with its listings, or the page's checked decode and, for the
// stream it shows, its analysis. Detection's trial walks decode through a
// function of their own, which reports nothing.
#ifndef MIRD_STREAMS_STREAM_WALK_H
#define MIRD_STREAMS_STREAM_WALK_H

#include "containers/walk.h"
#include "streams/records.h"
#include "streams/stream_select.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mird_streams {

// Decodes info.data[0 .. info.data_size) as one raw DEFLATE stream, with a
// checksum of the kind info.check, and fills `outcome`, which is all zero
// before the call (the result MIRD_NO_INPUT). Returns 0 to go on, anything
// else to stop the walk.
using stream_decoder = int (*)(void* context, const mird_containers::stream_info& info,
                               stream_outcome& outcome);

// The front end's functions; each may be null (with no decode, no stream
// is decoded; see walk.h).
struct stream_handler {
    void* context = nullptr;
    stream_decoder decode = nullptr;
    // After each stream's checks; `outcome` is the decode's, or null when
    // the stream was not decoded. Returns 0 to go on, anything else to stop
    // the walk.
    int (*stream)(void* context, const mird_containers::stream_info& info,
                  const stream_outcome* outcome,
                  const mird_containers::stream_verdict& verdict) = nullptr;
    // Each wrapper problem, as it is found (walk.h says when).
    void (*problem)(void* context, const mird_containers::wrapper_problem& problem) = nullptr;
    // A preset dictionary for zlib streams with FDICT and raw streams (walk.h).
    mird_containers::preset_dictionary dictionary;
    // The streams to report, or null for all. A stream not chosen is walked
    // only as far as the walk needs: a gzip member is measured (its end is
    // where the next starts), a zip entry whose size the directory gives is
    // not decoded at all. Neither it nor its problems reach the functions
    // above, and walk_streams' summary counts the chosen streams only, their
    // problems and the file's own (those of no stream, such as trailing
    // bytes), so that its result speaks for what was reported.
    const stream_selection* selection = nullptr;
};

// The container detection chooses for the file (detect.h), its trial walks
// decoding with `trial` (called with `context`), which must compute the
// checksums for a mismatch to count.
mird_containers::container_kind choose_stream_container(const unsigned char* file,
                                                        std::uint64_t size, stream_decoder trial,
                                                        void* context);

// Walks the `size` bytes at `file` as a container of kind `kind`.
mird_containers::walk_summary walk_streams(const unsigned char* file, std::uint64_t size,
                                           mird_containers::container_kind kind,
                                           const stream_handler& handler);

// One stream of a file, after its checks, as list_streams keeps it.
struct listed_stream {
    std::uint64_t index;                  // 0 for the file's first stream
    mird_containers::container_kind kind; // its container
    bool has_name;                        // a zip entry, or a gzip member with FNAME
    std::string name;                     // that name as text (stream_text.h)
    std::uint64_t offset;                 // file offset of its first DEFLATE byte
    std::uint64_t header_offset;          // file offset of its wrapper's first byte
    std::uint64_t data_size;              // DEFLATE bytes the wrapper allows it
    bool decodable;                       // false for zip entries stored, encrypted or of
                                          // another method: listed, not decoded
    // The decode, when decodable:
    int result;                           // the mird result code
    std::uint64_t consumed;               // bytes the stream used, when result == MIRD_OK
    std::uint64_t produced;               // bytes decoded up to the end or the failure
    mird_containers::check_kind checksum; // the checksum its wrapper carries
    mird_containers::check_status check;  // that checksum against the decoded bytes
    std::string record;                   // its stream record, with no "file"
};

// A file's streams and problems, collected. Invariant: streams[i].index == i.
struct stream_list {
    std::vector<listed_stream> streams;
    std::vector<mird_containers::wrapper_problem> problems; // in the order found
    // Its result is no_memory when an allocation failed: the walk stopped
    // there, and the streams after are not listed.
    mird_containers::walk_summary summary;
};

// Walks the file as walk_streams does, decoding with `decode` (called with
// `context`), and keeps every stream and problem. Throws nothing: memory
// that runs out while a stream is kept ends the walk as no_memory.
stream_list list_streams(const unsigned char* file, std::uint64_t size,
                         mird_containers::container_kind kind, stream_decoder decode,
                         void* context);

} // namespace mird_streams

#endif
