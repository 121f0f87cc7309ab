// The --salvage walk over a file's streams (salvage_walk.h).
#include "streams/salvage_walk.h"

#include "containers/checksum.h"
#include "streams/checked_stream.h"
#include "streams/stream_walk.h"
#include "streams/walk_decode.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace mird_streams {

namespace {

using mird_containers::check_status;
using mird_containers::container_kind;
using mird_containers::stream_info;
using mird_containers::stream_verdict;

// DEFLATE's largest ratio is 258 bytes from one match of 1 bit and a bit
// more: a stated size beyond this many bytes per compressed byte (and a
// window's worth besides) is no size the stream can have.
constexpr std::uint64_t MAX_RATIO = 1032;

struct salvage_run {
    const salvage_handler* handler;
    const unsigned char* file; // the part of the file being walked
    std::uint64_t size;
    checked_stream last;      // the stream just decoded
    std::uint64_t base = 0;   // file offset of `file`
    std::uint64_t first = 0;  // index in the file of the part's first stream
    std::uint64_t resume = 0; // file offset where the walk goes on, or 0
};

// A gzip member header's first four bytes, as a later member in a damaged
// one's data shows it: ID1, ID2, CM 8 and FLG with its reserved bits clear
// (RFC 1952 §2.3.1).
bool member_header_at(const unsigned char* data, std::uint64_t size, std::uint64_t at) {
    return at + 10 <= size && data[at] == 0x1F && data[at + 1] == 0x8B && data[at + 2] == 8 &&
           (data[at + 3] & 0xE0) == 0;
}

salvage_run& run_of(void* context) {
    return *static_cast<salvage_run*>(context);
}

int decode(void* context, const stream_info& info, stream_outcome& outcome) {
    salvage_run& run = run_of(context);
    const stream_expectations expect = expectations_of(info, run.file, run.size);
    decode_wants wants;
    wants.blocks = false;
    wants.bytes = true;
    run.last = decode_checked(info.data, info.data_size, expect, wants, nullptr);
    outcome.decode = walk_record(run.last);
    return 0;
}

// The file bit of stream bit `bit`.
std::uint64_t file_bit(const stream_info& info, std::uint64_t bit) {
    return mird_containers::stream_file_offset(info, bit / 8) * 8 + bit % 8;
}

// The spans of a PNG's joined image data, counted from the first byte
// after the zlib header, that lie in IDAT chunks whose CRC fails.
std::vector<std::pair<std::uint64_t, std::uint64_t>> damaged_idat(const stream_info& info) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    const std::uint64_t header =
        info.png.joined_size - std::min(info.png.joined_size, info.data_size);
    for (const mird_containers::png_chunk& chunk : info.png.chunks) {
        if (chunk.crc_ok || std::string_view(chunk.type) != "IDAT") {
            continue;
        }
        for (const mird_containers::png_segment& s : info.png.segments) {
            if (s.file_offset == chunk.offset + 8 && s.joined_offset + s.length > header) {
                const std::uint64_t first = s.joined_offset > header ? s.joined_offset - header : 0;
                spans.emplace_back(first, s.joined_offset + s.length - header);
            }
        }
    }
    return spans;
}

int stream_done(void* context, const stream_info& info, const stream_outcome* outcome,
                const stream_verdict& verdict) {
    salvage_run& run = run_of(context);
    salvaged_stream s{&info, run.first + info.index, outcome != nullptr, false, {}};
    if (outcome == nullptr) {
        // A zip entry stored (method 0) and not encrypted is its own bytes:
        // written whole, exact when its CRC-32 and size agree, else suspect.
        const bool stored =
            info.kind == container_kind::zip && info.zip.method == 0 && (info.zip.flags & 1u) == 0;
        if (stored) {
            s.decoded = true;
            s.result.bytes.assign(info.data, info.data + info.data_size);
            const std::uint32_t crc = mird_containers::crc32_update(mird_containers::crc32_initial,
                                                                    info.data, info.data_size);
            s.clean = crc == info.zip.crc32 && info.data_size == info.zip.uncompressed_size;
            s.result.all_exact = s.clean;
            if (!s.result.bytes.empty()) {
                s.result.pieces.push_back({0,
                                           true,
                                           s.result.bytes.size(),
                                           s.clean ? piece_status::exact : piece_status::suspect,
                                           file_bit(info, 0) + run.base * 8,
                                           {}});
                if (!s.clean) {
                    std::fill(s.result.bytes.begin(), s.result.bytes.end(), run.handler->fill);
                }
            }
        }
        return run.handler->stream != nullptr ? run.handler->stream(run.handler->context, s) : 0;
    }
    const bool ended = run.last.result == MIRD_OK;
    s.clean = ended && verdict.checksum.status != check_status::mismatch &&
              verdict.size.status != check_status::mismatch;
    if (s.clean) {
        s.result.bytes = std::move(run.last.bytes);
        s.result.all_exact = true;
        if (!s.result.bytes.empty()) {
            s.result.pieces.push_back({0, true, s.result.bytes.size(), piece_status::exact, 0, {}});
        }
    } else {
        salvage_input input;
        input.data = info.data;
        input.size = info.data_size;
        input.history = info.history;
        input.history_size = info.history_size;
        input.unverified = ended;
        if (info.kind == container_kind::png) {
            input.damaged_spans = damaged_idat(info);
        }
        const stream_expectations expect = expectations_of(info, run.file, run.size);
        // gzip's ISIZE sits in the file's last bytes, which are the trailer
        // only when the stream ends there; zip's and PNG's sizes are in
        // headers of their own.
        const bool size_ok = info.kind == container_kind::zip ||
                             (info.kind == container_kind::png && info.png.image_size_known) ||
                             (info.kind == container_kind::gzip && info.index == 0);
        input.size_needs_end = info.kind == container_kind::gzip;
        input.trailer_size = 8;
        input.size_stated = size_ok && expect.stated_size <= MAX_RATIO * info.data_size + 65536;
        input.stated_size = input.size_stated ? expect.stated_size : 0;
        // A damaged gzip member's data runs to the end of the file, through
        // the members after it: it ends at the next member header, whose
        // 8 bytes before are its trailer, and the walk goes on from there.
        if (info.kind == container_kind::gzip) {
            // At least a byte of DEFLATE data and the 8 of the trailer.
            for (std::uint64_t at = 9; at < info.data_size; ++at) {
                if (member_header_at(info.data, info.data_size, at)) {
                    input.size = at;
                    const unsigned char* isize = info.data + at - 4;
                    const std::uint64_t size = isize[0] | std::uint64_t{isize[1]} << 8 |
                                               std::uint64_t{isize[2]} << 16 |
                                               std::uint64_t{isize[3]} << 24;
                    input.size_stated = size <= MAX_RATIO * at + 65536;
                    input.stated_size = input.size_stated ? size : 0;
                    run.resume = run.base + info.data_offset + at;
                    break;
                }
            }
        }
        // A raw stream that ends 8 bytes before the end of the file is a
        // gzip member cut at its head (its header gone, its trailer there):
        // the last four bytes are its ISIZE, counted only if the salvaged
        // decode ends right there.
        if (info.kind == container_kind::raw && info.data_size >= 8) {
            const unsigned char* isize = info.data + info.data_size - 4;
            const std::uint64_t size = isize[0] | std::uint64_t{isize[1]} << 8 |
                                       std::uint64_t{isize[2]} << 16 |
                                       std::uint64_t{isize[3]} << 24;
            input.size_stated = size <= MAX_RATIO * info.data_size + 65536;
            input.stated_size = input.size_stated ? size : 0;
            input.size_needs_end = true;
        }
        s.result = salvage_stream(input, run.handler->fill);
    }
    for (salvage_piece& piece : s.result.pieces) {
        piece.bit = file_bit(info, piece.bit) + run.base * 8;
    }
    s.index = run.first + info.index;
    run.last = checked_stream{};
    return run.handler->stream != nullptr ? run.handler->stream(run.handler->context, s) : 0;
}

void problem(void* context, const mird_containers::wrapper_problem& p) {
    salvage_run& run = run_of(context);
    if (run.handler->problem != nullptr) {
        run.handler->problem(run.handler->context, p);
    }
}

} // namespace

mird_containers::walk_summary salvage_file(const unsigned char* file, std::uint64_t size,
                                           container_kind kind, const salvage_handler& handler) {
    salvage_run run{&handler, file, size, {}};
    stream_handler walk;
    walk.context = &run;
    walk.decode = decode;
    walk.stream = stream_done;
    walk.problem = problem;
    walk.dictionary = handler.dictionary;
    mird_containers::walk_summary summary = walk_streams(file, size, kind, walk);
    // Each part after a damaged member, walked as a gzip file of its own;
    // every part starts past the one before, so this ends.
    while (run.resume > run.base && run.resume < size &&
           summary.result != mird_containers::walk_result::stopped &&
           summary.result != mird_containers::walk_result::no_memory) {
        run.first += summary.streams;
        run.base = run.resume;
        run.file = file + run.base;
        run.size = size - run.base;
        run.resume = 0;
        const mird_containers::walk_summary part =
            walk_streams(run.file, run.size, container_kind::gzip, walk);
        const auto failed_result = summary.result;
        summary.streams += part.streams;
        summary.decoded += part.decoded;
        summary.failed += part.failed;
        summary.mismatches += part.mismatches;
        summary.faults += part.faults;
        summary.notices += part.notices;
        summary.unchecked += part.unchecked;
        summary.end_offset = run.base + part.end_offset;
        summary.result =
            part.result == mird_containers::walk_result::clean ? failed_result : part.result;
    }
    return summary;
}

} // namespace mird_streams
