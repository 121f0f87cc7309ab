// libFuzzer target: choosing a file's container (detect.h) over arbitrary
// bytes, the input flush against an unmapped page, against the rule as
// detect.h states it, worked out here from the public pieces: the
// signatures, the zlib header check, the zip end record, the sieve's verdict
// on a raw stream at byte 0, and the walk of each candidate.
//
// Invariants, each a crash when broken:
// - the first choice is the first candidate of the rule: a signature's kind
//   (1F 8B gzip, the PNG signature png, PK\3\4 or PK\5\6 zip), else zlib
//   for a zlib header, then zip for an end record at the end of the file,
//   then raw where no signature is and the sieve lets byte 0 through (or
//   nothing else is left);
// - the choice is the first candidate whose walk is clean, or the first
//   when none is;
// - nothing reads past the input.
#include "sieve.h"
#include "walk_checks.h"

#include <cstring>

namespace {

using namespace mird_containers;

guarded_buffer input_area;

bool starts_with(const unsigned char* file, std::size_t size, const char* prefix,
                 std::size_t length) {
    return size >= length && std::memcmp(file, prefix, length) == 0;
}

// The candidates in order (at most three), as detect.h gives the rule.
struct candidate_list {
    container_kind kinds[3];
    int count = 0;

    void add(container_kind kind) {
        FUZZ_CHECK(count < 3);
        kinds[count++] = kind;
    }
};

candidate_list candidates_of(const unsigned char* file, std::size_t size) {
    candidate_list list;
    bool signature = true;
    if (starts_with(file, size, "\x1f\x8b", 2)) {
        list.add(container_kind::gzip);
    } else if (starts_with(file, size, "\x89PNG\r\n\x1a\n", 8)) {
        list.add(container_kind::png);
    } else if (starts_with(file, size, "PK\x03\x04", 4) ||
               starts_with(file, size, "PK\x05\x06", 4)) {
        list.add(container_kind::zip);
    } else {
        signature = false;
        if (size >= 2 && is_zlib_header(file[0], file[1])) {
            list.add(container_kind::zlib);
        }
    }
    const bool zip_first = list.count > 0 && list.kinds[0] == container_kind::zip;
    if (!zip_first && ends_with_zip_end_record(file, size)) {
        list.add(container_kind::zip);
    }
    if (!signature && (list.count == 0 || may_start_stream(file, size, 0))) {
        list.add(container_kind::raw);
    }
    return list;
}

bool walks_clean(const unsigned char* file, std::size_t size, container_kind kind) {
    walk_callbacks callbacks;
    callbacks.context = nullptr;
    callbacks.decode = mird_streams::decode_for_checks;
    return walk_file(file, size, kind, callbacks).result == walk_result::clean;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned char* const file = place_input(input_area, data, size);
    const candidate_list list = candidates_of(file, size);
    FUZZ_CHECK(list.count >= 1);
    FUZZ_CHECK(detect_container(file, size) == list.kinds[0]);
    const container_kind chosen =
        choose_container(file, size, mird_streams::decode_for_checks, nullptr);
    container_kind expected = list.kinds[0];
    if (list.count > 1) {
        for (int i = 0; i < list.count; ++i) {
            if (walks_clean(file, size, list.kinds[i])) {
                expected = list.kinds[i];
                break;
            }
        }
    }
    FUZZ_CHECK(chosen == expected);
    return 0;
}
