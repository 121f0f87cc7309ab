// Choosing the container of a file (`--format auto`): from its first bytes,
// and when those leave a doubt, from which reading decodes.
#ifndef MIRD_CONTAINERS_DETECT_H
#define MIRD_CONTAINERS_DETECT_H

#include "containers/walk.h"

#include <cstdint>

namespace mird_containers {

// How it decides.
//
// The first bytes name the container when they are a signature:
//   1F 8B                    gzip
//   89 50 4E 47 0D 0A 1A 0A  PNG
//   50 4B 03 04 (PK\3\4)     zip: a local header
//   50 4B 05 06 (PK\5\6)     zip: an empty archive's end record
// No raw DEFLATE stream and no zlib stream starts with any of these.
// Otherwise, when the first two bytes are a zlib header (compression method
// 8, a window of at most 32 KiB, that is CINFO <= 7, and FCHECK right: the
// two bytes, read as a big-endian number, a multiple of 31), zlib. After
// that comes zip when the file ends with an end of central directory record
// whose comment reaches exactly to the end of the file, and last raw, unless
// a signature matched. The first of these candidates is the choice, unless
// its walk is not clean (a fault in the wrapper, a decode that fails, or a
// checksum or size that does not match) and a later candidate's walk is:
// then the first such one wins. So a raw stream that begins with bytes that
// read as a zlib header, or ends with bytes that read as a zip end record, is
// still read as raw, and a file with a zip archive appended to it is read as
// the archive when only that reading is clean.
//
// The first bytes alone: the first candidate above.
container_kind detect_container(const unsigned char* file, std::uint64_t size);

// The choice as described, decoding with `decode` (called with `context`)
// for the walks it needs: none when there is only one candidate. For the
// checksums to count, the decode must compute them (the stream layer's
// decode_for_checks does). The caller then walks the file with the kind chosen.
container_kind choose_container(const unsigned char* file, std::uint64_t size,
                                decode_function decode, void* context);

} // namespace mird_containers

#endif
