// zlib streams (RFC 1950 §2.2): the two header bytes CMF and FLG, DICTID when
// FLG.FDICT is set, the DEFLATE data, then the Adler-32 of the decoded bytes,
// most significant byte first; and the walk over a file that is one.
#include "containers/zlib.h"

#include "byte_reader.h"
#include "mird.h"
#include "walk_context.h"

namespace mird_containers {

namespace {

constexpr unsigned CM_DEFLATE = 8;
constexpr unsigned MAX_CINFO = 7; // a 32 KiB window, DEFLATE's largest
constexpr unsigned FDICT = 1u << 5;

} // namespace

bool is_zlib_header(unsigned cmf, unsigned flg) {
    return (cmf & 0x0F) == CM_DEFLATE && cmf >> 4 <= MAX_CINFO && (cmf * 256 + flg) % 31 == 0;
}

header_result read_zlib_header(const unsigned char* bytes, std::uint64_t size, zlib_fields& fields,
                               std::vector<found_problem>& problems) {
    fields = zlib_fields{};
    byte_reader r = reader_at(bytes, size, 0);
    if (!has(r, 2)) {
        return header_result::truncated;
    }
    fields.cmf = read_u8(r);
    fields.flg = read_u8(r);
    fields.method = fields.cmf & 0x0F;
    fields.cinfo = fields.cmf >> 4;
    // CINFO is 4 bits, so the shift is at most 23.
    static_assert(15 + 8 < 32);
    fields.window_size = std::uint32_t{1} << (fields.cinfo + 8);
    fields.level = fields.flg >> 6;
    fields.fcheck_ok = (fields.cmf * 256 + fields.flg) % 31 == 0;
    fields.has_dictionary = (fields.flg & FDICT) != 0;
    fields.header_size = 2;
    if (fields.method != CM_DEFLATE) {
        return header_result::unknown_method;
    }
    if (fields.cinfo > MAX_CINFO) {
        problems.push_back({problem_code::window_too_large, 0});
    }
    if (!fields.fcheck_ok) {
        problems.push_back({problem_code::fcheck_wrong, 1});
    }
    if (fields.has_dictionary) {
        if (!has(r, 4)) {
            return header_result::truncated;
        }
        fields.dictionary_id = read_be32(r);
        fields.header_size = 6;
        problems.push_back({problem_code::preset_dictionary, 1});
    }
    return header_result::ok;
}

const char* zlib_level_name(unsigned level) {
    // RFC 1950 §2.2, FLEVEL.
    switch (level) {
    case 0:
        return "fastest";
    case 1:
        return "fast";
    case 2:
        return "default";
    case 3:
        return "maximum";
    default:
        break;
    }
    return "unknown";
}

namespace {

void zlib_steps(walk_context& walk) {
    stream_info info = new_stream(container_kind::zlib, 0, 0);
    std::vector<found_problem> found;
    const header_result header = read_zlib_header(walk.file, walk.size, info.zlib, found);
    if (header == header_result::truncated) {
        report(walk, problem_code::truncated_header, 0, no_stream);
        return;
    }
    if (header == header_result::unknown_method) {
        report(walk, problem_code::unknown_method, 0, no_stream);
        return;
    }
    report_found(walk, found, 0, 0);

    info.data_offset = info.zlib.header_size;
    info.data = walk.file + info.data_offset;
    info.data_size = walk.size - info.data_offset;
    info.check = check_kind::adler32;
    info.decodable = true;
    stream_decode decode{};
    const bool decoded = call_decode(walk, info, decode);
    if (walk.stopped) {
        return;
    }
    stream_verdict verdict = undecided_verdict(walk.size);
    verdict.size.status = check_status::absent;
    if (!decoded || decode.result != MIRD_OK) {
        finish_stream(walk, info, decoded ? &decode : nullptr, verdict);
        return;
    }
    verdict.decoded = true;
    const std::uint64_t trailer = info.data_offset + decode.consumed;
    verdict.trailer_offset = trailer;
    byte_reader r = reader_at(walk.file, walk.size, trailer);
    if (!has(r, zlib_trailer_size)) {
        report(walk, problem_code::truncated_trailer, trailer, 0);
        finish_stream(walk, info, &decode, verdict);
        return;
    }
    const std::uint32_t adler = read_be32(r);
    verdict.trailer_complete = true;
    verdict.end_offset = r.at;
    verdict.checksum = compare_checksum(walk, adler, decode);
    if (!finish_stream(walk, info, &decode, verdict)) {
        return;
    }
    report_trailing(walk, verdict.end_offset);
}

} // namespace

walk_summary walk_zlib(const unsigned char* file, std::uint64_t size,
                       const walk_callbacks& callbacks) {
    return run_walk(file, size, callbacks, zlib_steps);
}

} // namespace mird_containers
