// What a wrapper leads one to expect of its stream, and the checked decode
// as a walk's decode function (walk_decode.h).
#include "streams/walk_decode.h"

namespace mird_streams {

using mird_containers::container_kind;

stream_expectations expectations_of(const mird_containers::stream_info& info,
                                    const unsigned char* file, std::uint64_t size) {
    stream_expectations expect;
    expect.checksum = info.check;
    expect.history = info.history;
    expect.history_size = info.history_size;
    switch (info.kind) {
    case container_kind::zip:
        expect.stated_size = info.zip.uncompressed_size;
        break;
    case container_kind::png:
        expect.stated_size = info.png.image_size_known ? info.png.image_size : 0;
        break;
    case container_kind::gzip:
        // ISIZE, RFC 1952 §2.3.1: the last four bytes of a one-member file.
        if (info.index == 0 && size >= 8) {
            const unsigned char* isize = file + size - 4;
            expect.stated_size = isize[0] | std::uint64_t{isize[1]} << 8 |
                                 std::uint64_t{isize[2]} << 16 | std::uint64_t{isize[3]} << 24;
        }
        break;
    default:
        break;
    }
    return expect;
}

int decode_for_checks(void*, const mird_containers::stream_info& info,
                      mird_containers::stream_decode& decode) {
    stream_expectations expect;
    expect.checksum = info.check;
    decode_wants wants;
    wants.blocks = false;
    decode = walk_record(decode_checked(info.data, info.data_size, expect, wants, nullptr));
    return 0;
}

} // namespace mird_streams
