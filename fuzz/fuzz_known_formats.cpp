// libFuzzer target: the signatures mird-inspect names other formats by
// (streams/raw_reading_note.h), over arbitrary bytes flush against an unmapped
// page, so that a read past the input crashes.
//
// Invariants, each a crash when broken:
// - a name comes back only for an input at least as long as the shortest
//   signature (3 bytes, bzip2's "BZh");
// - the answer is the same for the same bytes wherever they are placed.
#include "fuzz_support.h"
#include "streams/raw_reading_note.h"

namespace {

guarded_buffer input_area;
guarded_buffer second_area;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned char* in = place_input(input_area, data, size);
    const char* name = mird_streams::known_format_name(in, size);
    FUZZ_CHECK(name == nullptr || size >= 3);
    const unsigned char* again = place_input(second_area, data, size);
    FUZZ_CHECK(mird_streams::known_format_name(again, size) == name);
    return 0;
}
