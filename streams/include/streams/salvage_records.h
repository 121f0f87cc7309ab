// The map of a salvaged stream as mird-inspect --salvage prints it: one
// JSON record per piece, and the same in text, one line per piece, written
// once here so that every front end says it alike.
#ifndef MIRD_STREAMS_SALVAGE_RECORDS_H
#define MIRD_STREAMS_SALVAGE_RECORDS_H

#include "streams/salvage.h"

#include <cstdint>
#include <string>

namespace mird_streams {

// {"kind":"piece","stream":N,"out_offset":...,"bytes":...,"status":...,
// "bit":...} with "copies":[[lo,hi],...] for an unknown piece; "bytes" is
// null for a lost span whose length is not known. No newline.
void append_piece_record(std::string& out, std::uint64_t stream, const salvage_piece& piece);

// "  at OFFSET: N bytes STATUS, from bit B" (lost: "after bit B"; unknown
// adds ", copying LO-HI ..."), and a newline.
void append_piece_line(std::string& out, const salvage_piece& piece);

} // namespace mird_streams

#endif
