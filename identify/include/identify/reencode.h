// Re-encoding a stream's decoded bytes with the encoders linked here (zlib,
// libdeflate, ISA-L, through their public interfaces) at each of their
// levels, and comparing with the stream: its first bytes token by token,
// and for the closest settings the whole stream bit for bit, where an exact
// match leaves no doubt of who made it. Built only with
// MIRD_IDENTIFY_REENCODE; without it there are no trials.
#ifndef MIRD_IDENTIFY_REENCODE_H
#define MIRD_IDENTIFY_REENCODE_H

#include "identify/features.h"

#include <cstdint>
#include <vector>

namespace mird_identify {

// One library at one level against the stream.
struct reencode_trial {
    const char* family; // "zlib", "libdeflate" or "isa-l"
    int level;
    // Of the stream's tokens in its first TOKEN_PREFIX bytes (less the last
    // few hundred when the prefix was cut), the share the re-encode has
    // too, at the same offset with the same length and distance.
    double agreement;
    bool compared; // the whole stream was re-encoded and compared
    bool exact;    // ... and was the same bytes
};

// Whether this build re-encodes.
bool reencode_available();

// The trials for the stream whose first `consumed` bytes are at `stream`
// (its features `f`, decoded): every level of every library, token by token,
// then the whole stream for those that agreed on every token. With
// `stop_at_exact`, the libraries after the first one that gave the stream's
// bytes are not tried: when every family is known that library's answer is
// final, and the next ones would only cost time (most of all on long streams,
// where libdeflate's slow levels are tried too). Empty when this build does
// not re-encode.
std::vector<reencode_trial> reencode_trials(const stream_features& f, const unsigned char* stream,
                                            bool stop_at_exact);

} // namespace mird_identify

#endif
