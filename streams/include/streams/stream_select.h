// Choosing which of a file's streams a front end looks at: stream numbers
// and ranges ("3", "2-5", "1,4-6"; the first stream is 0, as the walk and
// every report number them) and a shell glob (fnmatch) matched against a
// stream's name (a zip entry's name, a gzip member's FNAME). A stream with
// no name never matches a glob. Used by the walk (stream_walk.h), --scan and
// --diff alike.
#ifndef MIRD_STREAMS_STREAM_SELECT_H
#define MIRD_STREAMS_STREAM_SELECT_H

#include "containers/walk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mird_streams {

// Streams first to last, both included. Invariant: first <= last.
struct index_range {
    std::uint64_t first;
    std::uint64_t last;
};

// What is chosen. A stream is chosen when it passes both tests that are
// given: its index lies in one of `ranges` (when any are given) and its
// name matches `pattern` (when has_pattern). With neither, every stream is.
struct stream_selection {
    std::vector<index_range> ranges; // empty: any index
    std::string ranges_text;         // the ranges as given, for messages
    bool has_pattern = false;
    std::string pattern; // a glob as fnmatch(3) reads it, with no flags
};

// True when the selection chooses some streams only.
bool selection_given(const stream_selection& selection);

// Reads a list of numbers and ranges, "N", "N-M" joined by commas, into
// `ranges`. False, with the reason in `error`, for anything else (a range
// whose end is before its start, a number past 64 bits, an empty item).
bool parse_stream_ranges(const std::string& text, std::vector<index_range>& ranges,
                         std::string& error);

// Whether the stream numbered `index`, with a name when has_name, is chosen.
bool stream_chosen(const stream_selection& selection, std::uint64_t index, bool has_name,
                   const std::string& name);

// Whether a walk's stream has a name: a zip entry, or a gzip member with
// FNAME.
bool stream_has_name(const mird_containers::stream_info& info);

// The same for a stream of a walk.
bool stream_chosen(const stream_selection& selection, const mird_containers::stream_info& info);

// The selection in words for messages: "--stream 1,4-6 and --entry '*.txt'".
std::string selection_words(const stream_selection& selection);

} // namespace mird_streams

#endif
