// PNG files (ISO/IEC 15948, the W3C PNG: §5.2-5.3 signature and chunks, §11.2
// IHDR, IDAT, IEND): the chunk list checked chunk by chunk, the IHDR fields,
// and the walk over the one zlib stream the IDAT chunks hold between them.
//
// A file: the 8-byte signature, then chunks of
//   LENGTH(4)  TYPE(4)  DATA(LENGTH)  CRC(4)     integers big-endian; the CRC
//                                                covers TYPE and DATA
// IHDR first, the IDATs one after another, IEND last. The IDAT data joined
// is a zlib stream, which may be split anywhere, even inside its header.
#include "containers/png.h"

#include "byte_reader.h"
#include "containers/checksum.h"
#include "mird.h"
#include "trailer.h"
#include "walk_context.h"

#include <algorithm>
#include <cstring>

namespace mird_containers {

std::uint64_t png_file_offset(const png_fields& fields, std::uint64_t joined_offset) {
    const std::vector<png_segment>& segments = fields.segments;
    if (segments.empty()) {
        return 0;
    }
    // The last segment that starts at or before the offset.
    const auto after = std::upper_bound(
        segments.begin(), segments.end(), joined_offset,
        [](std::uint64_t offset, const png_segment& s) { return offset < s.joined_offset; });
    const png_segment& segment = after == segments.begin() ? segments.front() : *(after - 1);
    const std::uint64_t within = joined_offset - segment.joined_offset;
    if (within >= segment.length) {
        // Only the last segment can be passed: the next one starts where
        // this one ends.
        return segment.file_offset + segment.length;
    }
    return segment.file_offset + within;
}

namespace {

constexpr std::uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFF;
constexpr std::uint32_t IHDR_LENGTH = 13;

bool is_type(const png_chunk& chunk, const char* type) {
    return std::memcmp(chunk.type, type, 4) == 0;
}

// Channels per pixel of each colour type (§11.2.2), 0 for the types that do
// not exist.
unsigned channels(unsigned color_type) {
    switch (color_type) {
    case 0: // greyscale
    case 3: // indexed
        return 1;
    case 2: // truecolour
        return 3;
    case 4: // greyscale with alpha
        return 2;
    case 6: // truecolour with alpha
        return 4;
    default:
        break;
    }
    return 0;
}

// Whether the bit depth is one the colour type allows (§11.2.2, Table 11.1).
bool depth_allowed(unsigned color_type, unsigned depth) {
    switch (color_type) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        break;
    }
    return false;
}

// Adds `part` to `total`; false when the sum does not fit.
bool add_size(std::uint64_t& total, std::uint64_t part) {
    if (part > ~std::uint64_t{0} - total) {
        return false;
    }
    total += part;
    return true;
}

// The bytes of image data a pass of `width` x `height` pixels takes: a
// filter-type byte and the packed pixels per scanline (§7.2), none at all for
// an empty pass. False when it does not fit in 64 bits.
bool pass_size(std::uint64_t width, std::uint64_t height, std::uint64_t bits_per_pixel,
               std::uint64_t& total) {
    if (width == 0 || height == 0) {
        return true;
    }
    // width < 2^31 and bits_per_pixel <= 64: no overflow here.
    const std::uint64_t row = 1 + (width * bits_per_pixel + 7) / 8;
    if (row > ~std::uint64_t{0} / height) {
        return false;
    }
    return add_size(total, row * height);
}

// The decompressed size IHDR implies: one pass, or the seven passes of Adam7
// (§8.2), each starting at (x0, y0) and taking every dx-th pixel of every
// dy-th row.
void compute_image_size(png_fields& png) {
    const std::uint64_t bits = std::uint64_t{channels(png.color_type)} * png.bit_depth;
    std::uint64_t total = 0;
    bool fits = true;
    if (png.interlace == 0) {
        fits = pass_size(png.width, png.height, bits, total);
    } else {
        struct pass {
            unsigned x0, y0, dx, dy;
        };
        static constexpr pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const pass& p : adam7) {
            const std::uint64_t w = png.width > p.x0 ? (png.width - p.x0 + p.dx - 1) / p.dx : 0;
            const std::uint64_t h = png.height > p.y0 ? (png.height - p.y0 + p.dy - 1) / p.dy : 0;
            fits = fits && pass_size(w, h, bits, total);
        }
    }
    png.image_size_known = fits;
    png.image_size = fits ? total : 0;
}

// Reads IHDR's 13 bytes at `data` (§11.2.2). Reports what the format does not
// allow; the image size is known only when every field is allowed.
void read_ihdr(walk_context& walk, png_fields& png, std::uint64_t data, std::uint32_t length,
               std::uint64_t chunk_offset) {
    if (length != IHDR_LENGTH) {
        report(walk, problem_code::ihdr_bad, chunk_offset, no_stream);
        return;
    }
    byte_reader r = reader_at(walk.file, walk.size, data);
    png.ihdr_read = true;
    png.width = read_be32(r);
    png.height = read_be32(r);
    png.bit_depth = read_u8(r);
    png.color_type = read_u8(r);
    png.compression = read_u8(r);
    png.filter = read_u8(r);
    png.interlace = read_u8(r);
    bool allowed = true;
    if (png.width == 0 || png.width > MAX_CHUNK_LENGTH || png.height == 0 ||
        png.height > MAX_CHUNK_LENGTH) {
        report(walk, problem_code::ihdr_bad, data, no_stream);
        allowed = false;
    }
    if (!depth_allowed(png.color_type, png.bit_depth)) {
        report(walk, problem_code::ihdr_bad, data + 8, no_stream);
        allowed = false;
    }
    if (png.compression != 0) {
        report(walk, problem_code::unknown_method, data + 10, no_stream);
    }
    if (png.filter != 0) {
        report(walk, problem_code::ihdr_bad, data + 11, no_stream);
    }
    if (png.interlace > 1) {
        report(walk, problem_code::ihdr_bad, data + 12, no_stream);
        allowed = false;
    }
    if (allowed) {
        compute_image_size(png);
    }
}

// What the chunk walk leaves for the stream.
struct chunk_walk {
    std::vector<unsigned char> joined; // the IDAT data
    std::uint64_t first_idat;          // file offset of the first IDAT chunk
    std::uint64_t idat_end;            // file offset just past the last IDAT chunk
    std::uint64_t end;                 // just past IEND, or where the chunks stopped
    bool iend;                         // IEND was read
    bool cut;                          // the chunks stopped at a fault
    // Faults of IDAT chunks (cut short, CRC wrong), with file offsets. They
    // belong to the stream, which exists only if the joined data holds a
    // zlib header: known once every IDAT has been read, so they wait.
    std::vector<found_problem> idat_problems;
};

void add_idat(png_fields& png, chunk_walk& chunks, std::uint64_t data, std::uint64_t length,
              const unsigned char* file) {
    if (png.idat_count == 0) {
        chunks.first_idat = data - 8;
    }
    ++png.idat_count;
    if (length > 0) {
        png.segments.push_back({chunks.joined.size(), data, length});
        chunks.joined.insert(chunks.joined.end(), file + data, file + data + length);
    }
    png.joined_size = chunks.joined.size();
}

// Reads the chunks after the signature up to IEND or to the first fault that
// leaves no next chunk to find.
void read_chunks(walk_context& walk, png_fields& png, chunk_walk& chunks) {
    std::uint64_t at = sizeof png_signature;
    bool previous_idat = false;
    for (;;) {
        byte_reader r = reader_at(walk.file, walk.size, at);
        if (left(r) == 0) {
            break;
        }
        if (!has(r, 8)) {
            report(walk, problem_code::chunk_truncated, at, no_stream);
            chunks.cut = true;
            break;
        }
        png_chunk chunk{};
        chunk.offset = at;
        chunk.length = read_be32(r);
        std::memcpy(chunk.type, here(r), 4);
        skip(r, 4);
        const bool idat = is_type(chunk, "IDAT");
        if (chunk.length > MAX_CHUNK_LENGTH) {
            report(walk, problem_code::chunk_too_long, at, no_stream);
            chunks.cut = true;
            break;
        }
        const std::uint64_t data = r.at;
        if (!has(r, chunk.length) || left(r) - chunk.length < 4) {
            if (idat) {
                // What there is of a cut IDAT still goes to the decode, which
                // then runs out of input where the file does.
                chunks.idat_problems.push_back({problem_code::chunk_truncated, at});
                add_idat(png, chunks, data, std::min<std::uint64_t>(chunk.length, left(r)),
                         walk.file);
                chunks.idat_end = walk.size;
            } else {
                report(walk, problem_code::chunk_truncated, at, no_stream);
            }
            chunks.cut = true;
            break;
        }
        skip(r, chunk.length);
        const std::uint64_t crc_at = r.at;
        chunk.crc = read_be32(r);
        const std::uint32_t computed_crc =
            crc32_update(crc32_initial, walk.file + at + 4, 4 + std::uint64_t{chunk.length});
        chunk.crc_ok = computed_crc == chunk.crc;
        png.chunks.push_back(chunk);
        if (!chunk.crc_ok) {
            found_problem problem{problem_code::chunk_crc_wrong, crc_at};
            problem.has_values = true;
            problem.found = computed_crc;
            problem.claimed = chunk.crc;
            problem.has_chunk = true;
            problem.chunk_index = png.chunks.size() - 1;
            std::memcpy(problem.chunk_type, chunk.type, sizeof problem.chunk_type);
            if (idat) {
                chunks.idat_problems.push_back(problem);
            } else {
                report_problem(walk, problem, no_stream);
            }
        }
        if (png.chunks.size() == 1) {
            if (is_type(chunk, "IHDR")) {
                read_ihdr(walk, png, data, chunk.length, at);
            } else {
                report(walk, problem_code::ihdr_missing, at, no_stream);
            }
        }
        if (idat) {
            if (png.idat_count > 0 && !previous_idat) {
                report(walk, problem_code::idat_not_consecutive, at, no_stream);
            }
            add_idat(png, chunks, data, chunk.length, walk.file);
            chunks.idat_end = r.at;
        }
        previous_idat = idat;
        at = r.at;
        if (is_type(chunk, "IEND")) {
            chunks.iend = true;
            break;
        }
    }
    chunks.end = at;
}

// The stream in the joined IDAT data.
void walk_image_data(walk_context& walk, stream_info& info, const chunk_walk& chunks) {
    const std::vector<unsigned char>& joined = chunks.joined;
    std::vector<found_problem> found;
    const header_result header = read_zlib_header(joined.data(), joined.size(), info.zlib, found);
    // Without a zlib header for DEFLATE there is no stream for the problems
    // to belong to. (The file may go on after the image data.)
    const bool stream = header == header_result::ok;
    report_found(walk, chunks.idat_problems, stream ? 0 : no_stream, 0);
    if (header == header_result::truncated) {
        report(walk, problem_code::image_data_short,
               joined.empty() ? chunks.first_idat : png_file_offset(info.png, 0), no_stream);
        return;
    }
    if (header == header_result::unknown_method) {
        report(walk, problem_code::unknown_method, png_file_offset(info.png, 0), no_stream);
        return;
    }
    for (const found_problem& problem : found) {
        report(walk, problem.code, png_file_offset(info.png, problem.offset), 0);
    }
    const std::uint64_t start = info.zlib.header_size;
    info.data_offset = png_file_offset(info.png, start);
    info.data = joined.data() + start;
    info.data_size = joined.size() - start;
    info.check = check_kind::adler32;
    info.decodable = true;

    stream_decode decode{};
    const bool decoded = call_decode(walk, info, decode);
    if (walk.stopped) {
        return;
    }
    stream_verdict verdict = undecided_verdict(chunks.idat_end);
    if (!info.png.image_size_known) {
        verdict.size.status = check_status::unchecked;
    }
    verdict.size.expected = info.png.image_size;
    if (!decoded || decode.result != MIRD_OK) {
        finish_stream(walk, info, decoded ? &decode : nullptr, verdict);
        return;
    }
    verdict.decoded = true;
    if (info.png.image_size_known) {
        verdict.size = compare_values(walk, info.png.image_size, decode.produced);
    } else {
        verdict.size.actual = decode.produced;
    }
    const std::uint64_t trailer = start + decode.consumed;
    const trailer_place place{joined.data(), joined.size(), trailer,
                              png_file_offset(info.png, trailer)};
    std::uint64_t end = 0;
    if (!read_trailer(walk, info, decode, trailer_layout::zlib, place, verdict, &end)) {
        finish_stream(walk, info, &decode, verdict);
        return;
    }
    verdict.slack = joined.size() - end;
    if (verdict.slack > 0) {
        report(walk, problem_code::image_data_trailing, png_file_offset(info.png, end), 0);
    }
    finish_stream(walk, info, &decode, verdict);
}

void png_steps(walk_context& walk) {
    const std::uint64_t signature = sizeof png_signature;
    const std::uint64_t compared = walk.size < signature ? walk.size : signature;
    if (compared == 0) {
        report(walk, problem_code::truncated_header, 0, no_stream);
        return;
    }
    if (std::memcmp(walk.file, png_signature, static_cast<std::size_t>(compared)) != 0) {
        report(walk, problem_code::bad_magic, 0, no_stream);
        return;
    }
    if (compared < signature) {
        report(walk, problem_code::truncated_header, 0, no_stream);
        return;
    }
    stream_info info = new_stream(container_kind::png, 0, signature);
    chunk_walk chunks{};
    read_chunks(walk, info.png, chunks);
    if (info.png.idat_count == 0) {
        report(walk, problem_code::idat_missing, chunks.end, no_stream);
    } else {
        info.header_offset = chunks.first_idat;
        walk_image_data(walk, info, chunks);
        if (walk.stopped) {
            return;
        }
    }
    if (!chunks.iend && !chunks.cut) {
        report(walk, problem_code::iend_missing, walk.size, no_stream);
    }
    if (chunks.end > walk.summary.end_offset) {
        walk.summary.end_offset = chunks.end;
    }
    if (chunks.iend) {
        report_trailing(walk, chunks.end);
    }
}

} // namespace

walk_summary walk_png(const unsigned char* file, std::uint64_t size,
                      const walk_callbacks& callbacks) {
    return run_walk(file, size, callbacks, png_steps);
}

} // namespace mird_containers
