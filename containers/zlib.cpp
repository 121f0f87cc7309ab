// zlib streams (RFC 1950 §2.2): the two header bytes CMF and FLG, DICTID when
// FLG.FDICT is set, the DEFLATE data, then the Adler-32 of the decoded bytes,
// most significant byte first; and the walk over a file that is one.
#include "containers/zlib.h"

#include "byte_reader.h"
#include "containers/checksum.h"
#include "mird.h"
#include "trailer.h"
#include "walk_context.h"
#include "zlib_format.h"

namespace mird_containers {

using namespace zlib_format;

// Stricter than read_zlib_header, which records a bad window or check value as a problem and
// carries on: here each of the three tests must pass. For 0x78 0x9C, the method is 8, CINFO is 7,
// and 0x78 * 256 + 0x9C = 30876 = 31 * 996, so the pair is accepted.
bool is_zlib_header(unsigned cmf, unsigned flg) {
    return (cmf & CM_MASK) == CM_DEFLATE && cmf >> CINFO_SHIFT <= MAX_CINFO &&
           (cmf * 256 + flg) % FCHECK_DIVISOR == 0;
}

header_result read_zlib_header(const unsigned char* bytes, std::uint64_t size, zlib_fields& fields,
                               std::vector<found_problem>& problems) {
    // Clears what an earlier call left, so a truncated header gives default fields.
    fields = zlib_fields{};
    byte_reader r = reader_at(bytes, size, 0);
    if (!has(r, HEADER_SIZE)) {
        return header_result::truncated;
    }
    fields.cmf = read_u8(r);
    fields.flg = read_u8(r);
    fields.method = fields.cmf & CM_MASK;
    fields.cinfo = fields.cmf >> CINFO_SHIFT;
    // CINFO is 4 bits, so the shift is at most 23.
    static_assert(15 + WINDOW_BASE_BITS < 32);
    // CINFO 7 gives 1 << 15, a 32768-byte window. Values above MAX_CINFO are still computed, and
    // reported below.
    fields.window_size = std::uint32_t{1} << (fields.cinfo + WINDOW_BASE_BITS);
    fields.level = fields.flg >> FLEVEL_SHIFT;
    fields.fcheck_ok = (fields.cmf * 256 + fields.flg) % FCHECK_DIVISOR == 0;
    fields.has_dictionary = (fields.flg & FDICT) != 0;
    fields.header_size = HEADER_SIZE;
    // Tested before the other checks, so an unknown method returns with its fields filled in but
    // no problems added.
    if (fields.method != CM_DEFLATE) {
        return header_result::unknown_method;
    }
    if (fields.cinfo > MAX_CINFO) {
        // The second value is the offset of the byte at fault: CINFO sits in byte 0, FCHECK and
        // FDICT in byte 1.
        problems.push_back({problem_code::window_too_large, 0});
    }
    if (!fields.fcheck_ok) {
        problems.push_back({problem_code::fcheck_wrong, 1});
    }
    if (fields.has_dictionary) {
        // Problems may already have been added when this returns truncated; zlib_steps then drops
        // them and reports only the truncation.
        if (!has(r, DICTID_SIZE)) {
            return header_result::truncated;
        }
        fields.dictionary_id = read_be32(r);
        fields.header_size = HEADER_SIZE + DICTID_SIZE;
        problems.push_back({problem_code::preset_dictionary, 1});
    }
    return header_result::ok;
}

// FLEVEL is the top two bits of FLG, so a parsed header gives 0 to 3: 0x9C >> 6 is 2, "default".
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
    const preset_dictionary& dictionary = walk.callbacks.dictionary;
    // On a mismatch the dictionary is not used, yet the walk still goes on to decode.
    if (info.zlib.has_dictionary && dictionary.given) {
        // RFC 1950 §2.2: DICTID is the Adler-32 of the whole dictionary.
        const std::uint32_t adler =
            adler32_update(adler32_initial, dictionary.bytes, dictionary.size);
        if (adler == info.zlib.dictionary_id) {
            use_dictionary(info, dictionary);
        } else {
            // At DICTID's first byte.
            const found_and_claimed ids{adler, info.zlib.dictionary_id};
            report_values(walk, problem_code::dictionary_mismatch, 2, 0, &ids);
        }
    }

    info.data_offset = info.zlib.header_size;
    info.data = walk.file + info.data_offset;
    // Cannot wrap, as the header read has checked that header_size bytes exist. The count takes in
    // the trailer and whatever follows it.
    info.data_size = walk.size - info.data_offset;
    info.check = check_kind::adler32;
    info.decodable = true;
    stream_decode decode{};
    const bool decoded = call_decode(walk, info, decode);
    if (walk.stopped) {
        return;
    }
    stream_verdict verdict = undecided_verdict(walk.size);
    // The format stores no decoded length, so there is no size to compare.
    verdict.size.status = check_status::absent;
    // Without a decode there are no results to hand on, hence the null pointer.
    if (!decoded || decode.result != MIRD_OK) {
        finish_stream(walk, info, decoded ? &decode : nullptr, verdict);
        return;
    }
    verdict.decoded = true;
    // Nothing in the header gives the compressed length, so the trailer is located by what the
    // decoder consumed: a 2-byte header and 10 bytes of data put it at offset 12.
    const std::uint64_t trailer = info.data_offset + decode.consumed;
    const trailer_place place{walk.file, walk.size, trailer, trailer};
    std::uint64_t end = 0;
    if (!read_trailer(walk, info, decode, trailer_layout::zlib, place, verdict, &end)) {
        finish_stream(walk, info, &decode, verdict);
        return;
    }
    verdict.end_offset = end;
    // Bytes after the stream are reported only if finish_stream lets the walk continue.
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
