// The signatures of known_formats.h: ELF (its e_ident magic), the Unix ar
// archive (a .deb is one), POSIX tar (the "ustar" magic of its first
// header), PDF, and the compressed formats xz, bzip2 and Zstandard.
#include "known_formats.h"

#include <cstring>

namespace mird_inspect {

namespace {

// One signature: `size` bytes of `bytes` at byte `offset` of the file.
struct signature {
    std::uint64_t offset;
    const char* bytes; // not NUL-terminated in meaning: `size` counts them
    std::size_t size;
    const char* name;
};

constexpr signature signatures[] = {
    {0,
     "\x7f"
     "ELF",
     4, "an ELF file (a program or library)"},
    {0, "!<arch>\n", 8, "an ar archive (such as a .deb package)"},
    {257, "ustar", 5, "a tar archive"},
    {0, "%PDF", 4, "a PDF document"},
    {0,
     "\xfd"
     "7zXZ\0",
     6, "an xz file"},
    {0, "BZh", 3, "a bzip2 file"},
    {0, "\x28\xb5\x2f\xfd", 4, "a Zstandard frame"},
};

} // namespace

const char* known_format_name(const unsigned char* file, std::uint64_t size) {
    for (const signature& s : signatures) {
        if (size < s.offset || size - s.offset < s.size) {
            continue;
        }
        if (std::memcmp(file + s.offset, s.bytes, s.size) == 0) {
            return s.name;
        }
    }
    return nullptr;
}

} // namespace mird_inspect
