// libFuzzer target: the whole walk over arbitrary bytes, as mird-inspect
// reads a file: the container chosen, and the file walked as every kind, the
// input flush against an unmapped page. The checks of each walk are those of
// walk_checks.h; the targets of one reader each (fuzz_reader.cpp) and of the
// choice (fuzz_detect.cpp) go further into each.
//
// Invariants, each a crash when broken: those of walk_checks.h for every
// kind, and only the weak first choices give way, to zip (an archive at the
// end) or to raw.
#include "walk_checks.h"

namespace {

using namespace mird_containers;

guarded_buffer input_area;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned char* const file = place_input(input_area, data, size);
    const container_kind guess = detect_container(file, size);
    const container_kind chosen =
        choose_container(file, size, mird_streams::decode_for_checks, nullptr);
    FUZZ_CHECK(chosen == guess || chosen == container_kind::zip ||
               (chosen == container_kind::raw && guess != container_kind::gzip &&
                guess != container_kind::png));
    for (const container_kind kind :
         {container_kind::raw, container_kind::gzip, container_kind::zlib, container_kind::zip,
          container_kind::png}) {
        walk_checks::check_walk(file, size, kind);
    }
    // The zlib and raw walks with a preset dictionary: the input's last half
    // (a zlib stream's DICTID may name it), and the input whole, whose tail
    // may be the bytes before a raw stream at its start.
    const preset_dictionary halves[] = {{true, file + size / 2, size - size / 2},
                                        {true, file, size}};
    for (const preset_dictionary& dictionary : halves) {
        walk_checks::check_walk(file, size, container_kind::zlib, dictionary);
        walk_checks::check_walk(file, size, container_kind::raw, dictionary);
    }
    return 0;
}
