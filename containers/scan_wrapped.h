// The scan's tries of the wrappers that take more than a header to know: a
// zip entry from its local file header (scan_zip.cpp) and a PNG image from
// its signature and chunks (scan_png.cpp), and what every wrapper's try
// shares (scan.cpp). Internal to the container readers.
#ifndef MIRD_CONTAINERS_SCAN_WRAPPED_H
#define MIRD_CONTAINERS_SCAN_WRAPPED_H

#include "scan_decode.h"

#include <cstdint>

namespace mird_containers {

// Whether the DEFLATE data at file offset `data`, inside a wrapper, passes
// the sieve and decodes in measuring mode, as `m`.
bool measure_wrapped(scan_decoder& d, std::uint64_t data, measured& m);

// The find of `kind` whose wrapper starts at file offset `at` and whose
// DEFLATE data at `data` measured as `m`; its size, check and name are the
// caller's to fill in.
scan_find wrapped_find(container_kind kind, std::uint64_t at, std::uint64_t data,
                       const measured& m);

// The zip entry whose local file header is at `at`, by the rules of scan.h.
bool try_zip_entry(scan_decoder& d, std::uint64_t at, scan_find& find);

// The PNG image whose signature is at `at`, by the rules of scan.h.
bool try_png_image(scan_decoder& d, std::uint64_t at, scan_find& find);

} // namespace mird_containers

#endif
