// The records that describe a stream, its blocks and its failure as JSON
// objects, one per line (JSON Lines): the format of `mird-inspect --json`,
// written here from the page's own analysis.
//
//   {"kind":"stream","index":0,"container":"raw","name":null,"offset":0,
//    "in_bytes":15,"out_bytes":45,"result":0,"check":"none"}
//   {"kind":"block","stream":0,"index":0,"bit":0,"final":true,"type":"fixed",
//    "end_bit":117,"out_bytes":45,"literals":9,"matches":2,"header_bits":3}
//   {"kind":"error","stream":0,"block":0,"code":-10,"bit":30,
//    "text":"a match reaches back before the first byte produced"}
//
// Bit offsets count from the first bit of the stream's DEFLATE data. A
// block that did not end (the failing one) has "end_bit":null. Dynamic
// blocks add "hlit", "hdist" and "hclen" as sent; stored blocks add "len".
#ifndef MIRD_WEB_STREAM_RECORDS_H
#define MIRD_WEB_STREAM_RECORDS_H

#include "file_streams.h"
#include "stream_analysis.h"

#include <cstdint>
#include <string>

// How a stream's decoded bytes compare with the checksum its container
// carries: "ok", "bad", or "none" when there is none to compare (a raw
// stream, or one that did not decode).
struct stream_check {
    const char* verdict;
};

// Each returns one line, without the line feed.
std::string stream_record(std::uint64_t index, const found_stream& found, const stream_shape& shape,
                          stream_check check);
std::string block_record(std::uint64_t stream, const block_summary& block);
// For a shape whose decoding failed (shape.failed).
std::string error_record(std::uint64_t stream, const stream_shape& shape);

// All of them for one stream: its stream line, a line per block, and the
// error line if it failed, each ended by a line feed.
std::string stream_records(std::uint64_t index, const found_stream& found,
                           const stream_shape& shape, stream_check check);

#endif
