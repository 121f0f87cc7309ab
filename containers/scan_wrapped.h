// The scan's tries of the wrappers that take more than a header to know: a
// zip entry from its local file header (scan_zip.cpp) and a PNG image from
// its signature and chunks (scan_png.cpp). Internal to the container readers.
#ifndef MIRD_CONTAINERS_SCAN_WRAPPED_H
#define MIRD_CONTAINERS_SCAN_WRAPPED_H

#include "scan_decode.h"

#include <cstdint>

namespace mird_containers {

// The zip entry whose local file header is at `at`, by the rules of scan.h.
bool try_zip_entry(scan_decoder& d, std::uint64_t at, scan_find& find);

// The PNG image whose signature is at `at`, by the rules of scan.h.
bool try_png_image(scan_decoder& d, std::uint64_t at, scan_find& find);

} // namespace mird_containers

#endif
