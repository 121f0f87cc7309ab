// The note mird-inspect (and the Python module, which gives its records)
// adds to a file that detection left to raw DEFLATE and whose raw reading
// was not clean: that the first bytes look like a zlib header but for its
// check, or that no container's signature was found, with the format the
// first bytes are those of when they are a known other one.
#ifndef MIRD_STREAMS_RAW_READING_NOTE_H
#define MIRD_STREAMS_RAW_READING_NOTE_H

#include "containers/walk.h"

#include <cstdint>
#include <string>

namespace mird_streams {

// The name of the format whose signature the `size` bytes at `file` carry,
// with its article ("an ELF file"), or null when none of those known does.
const char* known_format_name(const unsigned char* file, std::uint64_t size);

// The note's text for the `size` bytes at `file`, read as raw because
// detection chose it, whose walk gave `summary` and decoded `produced`
// bytes in all; "" when there is none to give (a clean reading among them).
std::string raw_reading_note(const unsigned char* file, std::uint64_t size,
                             const mird_containers::walk_summary& summary, std::uint64_t produced);

} // namespace mird_streams

#endif
