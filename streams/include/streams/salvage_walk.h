// The walk of mird-inspect --salvage over a file's streams (stream_walk.h):
// each stream decoded and checked as usual; one that decodes and passes its
// wrapper's checks is handed on whole as one exact piece, any other is
// salvaged (salvage.h) with the decoded size its wrapper states, its pieces'
// bits counted from the first bit of the file. A damaged gzip member ends
// at the next member header in its data, and the walk goes on from there.
#ifndef MIRD_STREAMS_SALVAGE_WALK_H
#define MIRD_STREAMS_SALVAGE_WALK_H

#include "containers/walk.h"
#include "streams/salvage.h"

#include <cstdint>

namespace mird_streams {

// One stream of the file, salvaged or decoded whole.
struct salvaged_stream {
    // What the wrapper says; after a damaged gzip member the walk goes on
    // at the next member header, and its offsets count from there.
    const mird_containers::stream_info* info;
    std::uint64_t index; // in the file (info->index counts from where the walk went on)
    bool decoded;        // false for a zip entry not passed to the decode: no pieces, no bytes
    bool clean;          // decoded to its end and every check of its wrapper passed
    // The pieces, with `bit` counted from the file's first bit, and the bytes.
    salvage_result result;
};

struct salvage_handler {
    void* context = nullptr;
    unsigned char fill = 0;
    // Each stream once it is salvaged; returns 0 to go on.
    int (*stream)(void* context, const salvaged_stream& stream) = nullptr;
    // Each wrapper problem, as the walk finds it.
    void (*problem)(void* context, const mird_containers::wrapper_problem& problem) = nullptr;
    mird_containers::preset_dictionary dictionary;
};

// Walks the `size` bytes at `file` as a container of kind `kind`, salvaging
// each stream that does not come back whole.
mird_containers::walk_summary salvage_file(const unsigned char* file, std::uint64_t size,
                                           mird_containers::container_kind kind,
                                           const salvage_handler& handler);

} // namespace mird_streams

#endif
