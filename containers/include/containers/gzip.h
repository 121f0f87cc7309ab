// gzip members (RFC 1952 §2.3): the fields of a member header, and the reader
// of one header. The walk over a file's members is walk_gzip (walk.h).
#ifndef MIRD_CONTAINERS_GZIP_H
#define MIRD_CONTAINERS_GZIP_H

#include "containers/problem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mird_containers {

// One subfield of FEXTRA: SI1, SI2, LEN, then LEN bytes.
struct gzip_subfield {
    unsigned id1;         // SI1
    unsigned id2;         // SI2
    std::uint64_t offset; // file offset of its data, just after LEN
    std::uint32_t length; // LEN
};

// What a member header says. A field whose flag is clear is empty or 0.
struct gzip_fields {
    unsigned flags;      // FLG as sent, reserved bits included
    bool text;           // FTEXT: the compressor thought the data text
    std::uint32_t mtime; // MTIME: Unix time of the original, 0 when none
    unsigned xfl;        // XFL: 2 for the slowest compression, 4 for the fastest
    unsigned os;         // OS: the file system the member was made on (gzip_os_name)

    bool has_extra;                       // FEXTRA
    std::vector<unsigned char> extra;     // its XLEN bytes
    std::vector<gzip_subfield> subfields; // as many as parse whole from the front
    bool subfields_fit;                   // the subfields fill the XLEN bytes exactly
    bool has_name;                        // FNAME (the name is stream_info::name)
    bool has_comment;                     // FCOMMENT
    // FCOMMENT's bytes without the terminating zero: ISO 8859-1 by the RFC,
    // any bytes here.
    std::string comment;
    bool has_header_crc;               // FHCRC
    std::uint32_t header_crc;          // CRC16 as sent
    std::uint32_t header_crc_computed; // low 16 bits of the CRC-32 of the header up to CRC16
};

// Reads the member header at `at` in the `size` bytes of `file`. On ok,
// `fields` and `name` hold what it says, `*data_offset` is the offset of the
// first DEFLATE byte, and `problems` has what was wrong that did not stop
// the reading (reserved flags, a header CRC that does not match, FEXTRA
// subfields that do not fit). Reads nothing outside the buffer.
header_result read_gzip_header(const unsigned char* file, std::uint64_t size, std::uint64_t at,
                               gzip_fields& fields, std::string& name, std::uint64_t* data_offset,
                               std::vector<found_problem>& problems);

// "FAT filesystem (MS-DOS, OS/2, NT/Win32)" for 0, ..., "Unix" for 3,
// "unknown" for 255 and for the values RFC 1952 does not list.
const char* gzip_os_name(unsigned os);

} // namespace mird_containers

#endif
