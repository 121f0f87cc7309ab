// libFuzzer target: one container reader over arbitrary bytes, the whole
// input walked as the kind MIRD_FUZZ_KIND names (gzip, zlib, zip or png; one
// executable each, fuzz/CMakeLists.txt), with the checks of walk_checks.h.
// One reader per target keeps the input small and the coverage the fuzzer
// steers by that reader's alone.
#include "walk_checks.h"

#ifndef MIRD_FUZZ_KIND
#error "MIRD_FUZZ_KIND names the container kind this target walks"
#endif

namespace {

guarded_buffer input_area;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned char* const file = place_input(input_area, data, size);
    walk_checks::check_walk(file, size, mird_containers::container_kind::MIRD_FUZZ_KIND);
    return 0;
}
