// Which encoder made a DEFLATE stream: its family, its level or a range of
// levels, how sure the answer is and why, from the parse's features
// (features.h) and, where the encoder's library is linked here, from
// re-encoding the stream's bytes (reencode.h). "Unknown" is an answer: no
// family is named when the evidence fits none well.
#ifndef MIRD_IDENTIFY_IDENTITY_H
#define MIRD_IDENTIFY_IDENTITY_H

#include "containers/walk.h"
#include "identify/features.h"
#include "identify/reencode.h"

#include <string>
#include <string_view>
#include <vector>

namespace mird_identify {

// The families named, as their identifiers; mird-inspect.1 says what each
// one covers and cannot be told from.
inline constexpr const char* FAMILIES[] = {"zlib", "gnu-gzip", "libdeflate", "zopfli", "7-zip",
                                           "go",   "busybox",  "isa-l",      "fflate"};

// Whether `name` is one of FAMILIES.
inline bool is_family(std::string_view name) {
    for (const char* family : FAMILIES) {
        if (name == family) {
            return true;
        }
    }
    return false;
}

// The confidence above which an answer is meant to be relied on
// (mird-inspect.1 states it).
inline constexpr double CONFIDENT = 0.7;

struct identity {
    const char* encoder; // one of FAMILIES, or null for unknown
    // The level, as a range: low == high for one level; both -1 for none
    // (unknown, or a family without levels). Invariant: low <= high.
    int level_low;
    int level_high;
    double confidence;                 // 0 to 1; 1 only when a re-encode matched bit for bit
    bool exact;                        // a re-encode matched bit for bit
    std::vector<std::string> evidence; // in words, the strongest first
};

// What the identification may leave out: `held_out` is a family the rules
// pretend not to know (null for none), to measure how often a family
// nobody described comes out unknown; `reencode` false skips re-encoding.
struct identify_options {
    const char* held_out = nullptr;
    bool reencode = true;
};

// The answer for one stream from its features and trials.
identity classify(const stream_features& features, const std::vector<reencode_trial>& trials,
                  const identify_options& options);

// Re-encodes the stream at `stream` whose features are `features` as the
// options and this build allow, and classifies it.
identity identify_stream(const stream_features& features, const unsigned char* stream,
                         const identify_options& options);

} // namespace mird_identify

#endif
