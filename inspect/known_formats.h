// Names the format of a file that is none of mird-inspect's containers, from
// its signature (the fixed bytes the format puts at a fixed offset), so that
// a file read as raw DEFLATE for want of a container can say what it looks
// like instead.
#ifndef MIRD_INSPECT_KNOWN_FORMATS_H
#define MIRD_INSPECT_KNOWN_FORMATS_H

#include <cstdint>

namespace mird_inspect {

// The name of the format whose signature the `size` bytes at `file` carry,
// with its article ("an ELF file"), or null when none of those known does.
const char* known_format_name(const unsigned char* file, std::uint64_t size);

} // namespace mird_inspect

#endif
