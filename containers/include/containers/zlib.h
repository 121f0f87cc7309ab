// zlib streams (RFC 1950 §2.2): the fields of the two-byte header and the
// optional DICTID, and the reader of one header. Also the wrapper of the
// image data joined from a PNG's IDAT chunks. The walk is walk_zlib (walk.h).
#ifndef MIRD_CONTAINERS_ZLIB_H
#define MIRD_CONTAINERS_ZLIB_H

#include "containers/problem.h"

#include <cstdint>
#include <vector>

namespace mird_containers {

// What a zlib header says.
//
// Worked example: 78 9C is CMF 0x78 (CM 8, CINFO 7: a 32 KiB window) and
// FLG 0x9C (FLEVEL 2, the default; FDICT 0; FCHECK 28, since
// 0x789C = 30876 = 31 * 996).
struct zlib_fields {
    unsigned cmf;                // CMF as sent
    unsigned flg;                // FLG as sent
    unsigned method;             // CM, the low 4 bits of CMF: 8 for DEFLATE
    unsigned cinfo;              // CINFO, the high 4 bits: the window is 2^(CINFO + 8)
    std::uint32_t window_size;   // 2^(CINFO + 8) bytes (even for CINFO above 7)
    unsigned level;              // FLEVEL, bits 6-7 of FLG: 0 fastest to 3 slowest
    bool fcheck_ok;              // CMF * 256 + FLG is a multiple of 31
    bool has_dictionary;         // FDICT, bit 5 of FLG
    std::uint32_t dictionary_id; // DICTID, the dictionary's Adler-32, when FDICT
    std::uint64_t header_size;   // 2, or 6 with DICTID
};

// Reads a zlib header from the `size` bytes at `bytes`. On ok, `fields` holds
// it, and `problems` what was wrong without stopping the reading (FCHECK,
// CINFO above 7, FDICT), with offsets counted from `bytes`. unknown_method
// for a CM other than 8 (fields are still filled).
header_result read_zlib_header(const unsigned char* bytes, std::uint64_t size, zlib_fields& fields,
                               std::vector<found_problem>& problems);

// True for the two bytes that begin a zlib stream the way detection and the
// scan want it: CM 8, CINFO at most 7, FCHECK right.
bool is_zlib_header(unsigned cmf, unsigned flg);

// "fastest", "fast", "default", "maximum" for FLEVEL 0 to 3.
const char* zlib_level_name(unsigned level);

} // namespace mird_containers

#endif
