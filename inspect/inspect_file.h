// The default mode of mird-inspect, for one file: choose its container,
// walk its streams, decode each with events, and report the streams, their
// blocks and failures, the wrapper's problems, and whatever --tokens,
// --headers and --stats add.
#ifndef MIRD_INSPECT_INSPECT_FILE_H
#define MIRD_INSPECT_INSPECT_FILE_H

#include "options.h"
#include "report.h"

#include <cstdint>
#include <string>

namespace mird_inspect {

// The container to read a file as: the one --format names, or the one
// detection chooses.
mird_containers::container_kind container_for(const unsigned char* file, std::uint64_t size,
                                              format_choice format);

// Inspects the `size` bytes of `file`, named `name`. Returns the exit status
// this file calls for: 0 when it is clean, 1 otherwise.
int inspect_file(const std::string& name, const unsigned char* file, std::uint64_t size,
                 const options& opts, const reporter& report);

} // namespace mird_inspect

#endif
