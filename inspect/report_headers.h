// The wrapper's header fields in words (report_headers.cpp), printed by the
// text report with --headers under each stream's line.
#ifndef MIRD_INSPECT_REPORT_HEADERS_H
#define MIRD_INSPECT_REPORT_HEADERS_H

#include "containers/walk.h"

namespace mird_inspect {

// Lines of two-space indent, one per field group; none for raw DEFLATE.
void put_wrapper_fields(const mird_containers::stream_info& info);

} // namespace mird_inspect

#endif
