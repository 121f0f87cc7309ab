// Names and comments of a stream as text (stream_text.h).
#include "streams/stream_text.h"

#include "name_text.h"

namespace mird_streams {

using namespace mird_containers;

// The same test as stream_has_name in stream_select.cpp; keep the two in step, or a listed name
// could be one that no pattern matches.
bool has_stream_name(const stream_info& info) {
    return info.kind == container_kind::zip ||
           (info.kind == container_kind::gzip && info.gzip.has_name);
}

std::string stream_name_text(const stream_info& info) {
    if (!has_stream_name(info)) {
        return "";
    }
    if (info.kind == container_kind::gzip) {
        return mird_text::gzip_text(info.name);
    }
    // A matching Unicode path wins over the entry's own name, whatever its `utf8` flag says;
    // otherwise that flag decides whether the name needs converting.
    if (info.zip.unicode_path == zip_unicode_path::path_matches) {
        return info.zip.unicode_name;
    }
    return info.zip.utf8 ? info.name : mird_text::zip_text(info.name);
}

std::string stream_comment_text(const stream_info& info) {
    if (info.kind == container_kind::gzip) {
        return mird_text::gzip_text(info.gzip.comment);
    }
    if (info.kind == container_kind::zip) {
        return info.zip.utf8 ? info.zip.comment : mird_text::zip_text(info.zip.comment);
    }
    return "";
}

// Always converted: `utf8` is read for an entry's name and comment, but not for the archive's
// comment.
std::string archive_comment_text(const stream_info& info) {
    return info.kind == container_kind::zip ? mird_text::zip_text(info.zip.archive_comment) : "";
}

} // namespace mird_streams
