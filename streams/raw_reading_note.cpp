// The note of raw_reading_note.h, and the signatures it knows: ELF (its
// e_ident magic), the Unix ar archive (a .deb is one), POSIX tar (the
// "ustar" magic of its first header), PDF, and the compressed formats xz,
// bzip2 and Zstandard. The zlib header is read as RFC 1950 section 2.2 has it.
#include "streams/raw_reading_note.h"

#include "containers/zlib.h"

#include <cstring>
#include <vector>

namespace mird_streams {

using namespace mird_containers;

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

// True when the file begins with what detection would take for a zlib header
// (CM 8, CINFO at most 7) but for its check, FCHECK, as the zlib reader sees
// it: of the problems it finds in the header, fcheck_wrong and not
// window_too_large.
bool zlib_header_but_its_check(const unsigned char* file, std::uint64_t size) {
    zlib_fields fields;
    std::vector<found_problem> problems;
    const header_result header = read_zlib_header(file, size, fields, problems);
    // A CM other than 8. (A header cut short still has the problems of the
    // two bytes it has; fewer than two have none.)
    if (header == header_result::unknown_method) {
        return false;
    }
    bool check_wrong = false;
    bool window_too_large = false;
    for (const found_problem& p : problems) {
        check_wrong = check_wrong || p.code == problem_code::fcheck_wrong;
        window_too_large = window_too_large || p.code == problem_code::window_too_large;
    }
    return check_wrong && !window_too_large;
}

// The note for a file that has none of the containers' signatures and whose
// raw DEFLATE reading fails, before it produces a byte or on a file that
// has another format's signature (a bzip2 file's "BZh" begins a fixed
// block, which may decode a few bytes before it fails): such a file is most
// likely some other format, and a stream inside one is what --scan finds.
std::string no_container_note(const unsigned char* file, std::uint64_t size) {
    std::string text = "no gzip, zlib, zip or PNG signature was found, and the file does not "
                       "decode as raw DEFLATE";
    if (size == 0) {
        text += "; it is empty";
    } else if (const char* name = known_format_name(file, size)) {
        text += "; its first bytes are those of ";
        text += name;
    }
    if (size > 0) {
        text += "; --scan looks for streams at every offset";
    }
    return text;
}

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

std::string raw_reading_note(const unsigned char* file, std::uint64_t size,
                             const walk_summary& summary, std::uint64_t produced) {
    if (summary.result == walk_result::clean) {
        return "";
    }
    // A zlib header whose check is off is no zlib header to detection, which
    // then reads the file as raw DEFLATE, where it seldom decodes; but two
    // bytes pass for such a header by chance one time in 16 or so, and
    // another format's signature is the better word (a Zstandard frame's
    // 28 B5 is one).
    const bool other_format = known_format_name(file, size) != nullptr;
    if (!other_format && zlib_header_but_its_check(file, size)) {
        return "the first two bytes look like a zlib header whose check (FCHECK) is wrong; "
               "--format zlib reads the file as zlib";
    }
    if (summary.decoded == 0 && (produced == 0 || other_format)) {
        return no_container_note(file, size);
    }
    return "";
}

} // namespace mird_streams
