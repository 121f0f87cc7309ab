// A stream of a walked file as one JSON object, with the keys and meanings
// of mird-inspect's stream records (`mird-inspect --json`), for the page:
//
//   {"kind":"stream","index":0,"container":"gzip","name":"a.txt","offset":16,
//    "header_offset":0,"in_bytes":4096,"out_bytes":10000,"decodable":true,
//    "decoded":true,"result":0,"text":"the stream decoded","check":"ok",
//    "checksum":"CRC-32","checksum_status":"ok"}
//
// "name" is null when the container gives none; "in_bytes" is the bytes
// the stream used when it decoded, and otherwise all the wrapper allows it;
// "result" is null for a zip entry that is not decoded (and then there is
// no "text", the result in words); "check" is "ok", "mismatch", or "none"
// when there is no checksum or none could be compared; "checksum_status"
// tells those two apart: "absent" when the wrapper carries no checksum
// (raw), "unchecked" when there was nothing to compare it with (the decode
// failed, or the trailer is cut short). "out_bytes" counts every byte
// decoded before a failure, the bytes of a block cut short included.
#ifndef MIRD_WEB_STREAM_RECORDS_H
#define MIRD_WEB_STREAM_RECORDS_H

#include "file_walk.h"

#include <string>

std::string stream_record(const walked_stream& stream);

// {"stream":N|null,"offset":N,"code":"...","severity":"fault"|"notice","text":"..."},
// with "found":N,"claimed":N after "text" for a problem that has them.
std::string problem_record(const mird_containers::wrapper_problem& problem);

#endif
