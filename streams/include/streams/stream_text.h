// A stream's name and comments as UTF-8 text, decoded as its container says
// (name_text.h), for the text report and the JSON records alike: gzip FNAME
// and FCOMMENT as ISO 8859-1 unless they read as UTF-8, zip names and
// comments as UTF-8 with general purpose bit 11 and as code page 437
// without it unless they read as UTF-8, and a zip entry's Info-ZIP Unicode
// path (0x7075) in place of its name when the field's CRC is that of the
// name.
#ifndef MIRD_STREAMS_STREAM_TEXT_H
#define MIRD_STREAMS_STREAM_TEXT_H

#include "containers/walk.h"

#include <string>

namespace mird_streams {

// Whether the stream has a name: a gzip member with FNAME, any zip entry.
bool has_stream_name(const mird_containers::stream_info& info);

// Its name as text ("" when it has none). Bytes that are no UTF-8 are left
// as they are where the container says UTF-8 (bit 11, a Unicode path):
// the JSON writer and the terminal escape each do what they do with them.
std::string stream_name_text(const mird_containers::stream_info& info);

// The gzip FCOMMENT or the zip entry comment as text ("" when none).
std::string stream_comment_text(const mird_containers::stream_info& info);

// A zip archive's comment as text: as an entry's without bit 11, since no
// flag speaks for it.
std::string archive_comment_text(const mird_containers::stream_info& info);

} // namespace mird_streams

#endif
