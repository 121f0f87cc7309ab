// The PNG walk over files built chunk by chunk: the zlib stream split over
// several IDAT chunks (also inside its header), the map from the joined data
// back to the file, the image size IHDR implies, and damaged chunk lists.
#include "container_support.h"

#include <gtest/gtest.h>

namespace {

using namespace container_test;

// A chunk: LENGTH, TYPE, DATA, CRC over TYPE and DATA (flipped when asked).
bytes chunk(const std::string& type, const bytes& data, std::uint32_t crc_flip = 0) {
    byte_writer w;
    w.be32(static_cast<std::uint32_t>(data.size())); // LENGTH
    w.text(type);                                    // TYPE
    w.append(data);                                  // DATA
    bytes covered = to_bytes(type);
    covered.insert(covered.end(), data.begin(), data.end());
    w.be32(zlib_crc32(covered) ^ crc_flip); // CRC
    return w.out;
}

// The chunk_crc_wrong that chunk(type, data, crc_flip) gives when it is the
// file's chunk `index`: the CRC computed over type and data, and the one sent.
recorded_problem crc_wrong(std::uint64_t offset, std::uint64_t stream, std::uint64_t index,
                           const std::string& type, const bytes& data, std::uint32_t crc_flip) {
    bytes covered = to_bytes(type);
    covered.insert(covered.end(), data.begin(), data.end());
    const std::uint32_t crc = zlib_crc32(covered);
    return {problem_code::chunk_crc_wrong,
            offset,
            stream,
            true,
            crc,
            crc ^ crc_flip,
            true,
            index,
            type};
}

bytes ihdr_data(std::uint32_t width, std::uint32_t height, unsigned depth, unsigned color,
                unsigned interlace = 0) {
    byte_writer w;
    w.be32(width);   // width
    w.be32(height);  // height
    w.u8(depth);     // bit depth
    w.u8(color);     // colour type
    w.u8(0);         // compression method: zlib
    w.u8(0);         // filter method
    w.u8(interlace); // interlace method
    return w.out;
}

const bytes SIGNATURE = from_hex("89 50 4E 47 0D 0A 1A 0A");

// A greyscale image of `width` x `height` 8-bit pixels: each scanline a
// filter-type byte 0 and its pixels.
bytes grey_image(std::uint32_t width, std::uint32_t height) {
    bytes image;
    for (std::uint32_t y = 0; y < height; ++y) {
        image.push_back(0);
        for (std::uint32_t x = 0; x < width; ++x) {
            image.push_back(static_cast<unsigned char>((x * 7 + y * 13) % 256));
        }
    }
    return image;
}

struct built_png {
    bytes file;
    bytes zlib;                          // the zlib stream the IDATs hold
    std::vector<std::uint64_t> idat_at;  // file offset of each IDAT chunk
    std::vector<std::uint64_t> chunk_at; // of every chunk
};

// Signature, IHDR, the zlib stream cut into IDATs at `cuts`, then IEND.
built_png build_png(std::uint32_t width, std::uint32_t height, const bytes& image,
                    const std::vector<std::size_t>& cuts) {
    built_png p;
    p.zlib = zlib_stream(image);
    byte_writer w;
    w.append(SIGNATURE);
    p.chunk_at.push_back(w.size());
    w.append(chunk("IHDR", ihdr_data(width, height, 8, 0)));
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(p.zlib.size());
    for (const std::size_t to : ends) {
        p.chunk_at.push_back(w.size());
        p.idat_at.push_back(w.size());
        w.append(chunk("IDAT", bytes(p.zlib.begin() + static_cast<long>(from),
                                     p.zlib.begin() + static_cast<long>(to))));
        from = to;
    }
    p.chunk_at.push_back(w.size());
    w.append(chunk("IEND", {}));
    p.file = w.out;
    return p;
}

TEST(Png, ZlibStreamSplitOverIdats) {
    const bytes image = grey_image(40, 30);
    // The first IDAT holds one byte: the zlib header is split in two.
    const built_png p = build_png(40, 30, image, {1, 2, 100, 101, 300});
    const walk_record r = walk(p.file, container_kind::png);
    EXPECT_EQ(r.problems, problem_list{});
    EXPECT_EQ(r.summary.result, walk_result::clean);
    EXPECT_EQ(r.summary.end_offset, p.file.size());
    ASSERT_EQ(r.streams.size(), 1u);
    const recorded_stream& s = r.streams[0];
    const png_fields& png = s.info.png;

    ASSERT_EQ(png.chunks.size(), 8u);
    const char* const types[] = {"IHDR", "IDAT", "IDAT", "IDAT", "IDAT", "IDAT", "IDAT", "IEND"};
    for (std::size_t i = 0; i < png.chunks.size(); ++i) {
        EXPECT_STREQ(png.chunks[i].type, types[i]);
        EXPECT_EQ(png.chunks[i].offset, p.chunk_at[i]);
        EXPECT_TRUE(png.chunks[i].crc_ok);
    }
    EXPECT_EQ(png.chunks[1].length, 1u);
    EXPECT_EQ(png.idat_count, 6u);
    EXPECT_TRUE(png.ihdr_read);
    EXPECT_EQ(png.width, 40u);
    EXPECT_EQ(png.height, 30u);
    EXPECT_EQ(png.bit_depth, 8u);
    EXPECT_EQ(png.color_type, 0u);
    EXPECT_EQ(png.interlace, 0u);
    EXPECT_TRUE(png.image_size_known);
    EXPECT_EQ(png.image_size, image.size());

    // One segment per IDAT, each the IDAT's data.
    EXPECT_EQ(png.joined_size, p.zlib.size());
    const std::uint64_t lengths[] = {1, 1, 98, 1, 199, p.zlib.size() - 300};
    ASSERT_EQ(png.segments.size(), 6u);
    std::uint64_t joined = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(png.segments[i].joined_offset, joined);
        EXPECT_EQ(png.segments[i].file_offset, p.idat_at[i] + 8);
        EXPECT_EQ(png.segments[i].length, lengths[i]);
        joined += lengths[i];
    }
    // Every byte of the joined stream maps back to the same byte in the file.
    for (std::uint64_t i = 0; i < p.zlib.size(); ++i) {
        ASSERT_EQ(p.file[png_file_offset(png, i)], p.zlib[i]) << "joined offset " << i;
    }
    EXPECT_EQ(png_file_offset(png, p.zlib.size()), p.idat_at[5] + 8 + lengths[5]);

    EXPECT_EQ(s.info.zlib.cmf, 0x78u);
    EXPECT_EQ(s.info.header_offset, p.idat_at[0]);
    // The first DEFLATE byte is joined byte 2, the third IDAT's first.
    EXPECT_EQ(s.info.data_offset, p.idat_at[2] + 8);
    EXPECT_EQ(stream_file_offset(s.info, 0), p.idat_at[2] + 8);
    EXPECT_EQ(stream_file_offset(s.info, 98), p.idat_at[3] + 8);
    EXPECT_EQ(s.info.data_size, p.zlib.size() - 2);
    EXPECT_EQ(s.info.check, check_kind::adler32);
    EXPECT_EQ(s.output, image);
    EXPECT_EQ(s.verdict.checksum,
              check(check_status::ok, zlib_adler32(image), zlib_adler32(image)));
    EXPECT_EQ(s.verdict.size, check(check_status::ok, image.size(), image.size()));
    EXPECT_EQ(s.verdict.slack, 0u);
    EXPECT_EQ(s.verdict.end_offset, p.chunk_at[7]);
}

// The image data size IHDR implies: a filter byte per scanline, and for
// Adam7 per scanline of each pass that is not empty.
TEST(Png, ImageSizeFromIhdr) {
    struct size_case {
        std::uint32_t width, height;
        unsigned depth, color, interlace;
        std::uint64_t size;
    };
    const size_case cases[] = {
        {40, 30, 8, 0, 0, 30 * 41},
        {9, 2, 1, 0, 0, 2 * (1 + 2)},   // 9 one-bit pixels: 2 bytes a row
        {3, 2, 16, 6, 0, 2 * (1 + 24)}, // RGBA, 16 bits a channel
        {5, 4, 4, 3, 0, 4 * (1 + 3)},   // palette, 4 bits a pixel
        // Adam7 on 5 x 3: passes of 1x1, 1x1, none, 1x1, 3x1, 2x2 and 5x1 pixels.
        {5, 3, 8, 0, 1, 2 + 2 + 0 + 2 + 4 + 2 * 3 + 6},
        {1, 1, 8, 2, 1, 1 + 3}, // Adam7, one RGB pixel: only the first pass
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth
                                        << " colour " << c.color << " interlace " << c.interlace);
        const bytes image(c.size, 0);
        byte_writer w;
        w.append(SIGNATURE);
        w.append(chunk("IHDR", ihdr_data(c.width, c.height, c.depth, c.color, c.interlace)));
        w.append(chunk("IDAT", zlib_stream(image)));
        w.append(chunk("IEND", {}));
        const walk_record r = walk(w.out, container_kind::png);
        EXPECT_EQ(r.problems, problem_list{});
        ASSERT_EQ(r.streams.size(), 1u);
        EXPECT_EQ(r.streams[0].info.png.image_size, c.size);
        EXPECT_EQ(r.streams[0].verdict.size, check(check_status::ok, c.size, c.size));

        // One byte fewer than IHDR implies is a mismatch.
        byte_writer shorter;
        shorter.append(SIGNATURE);
        shorter.append(chunk("IHDR", ihdr_data(c.width, c.height, c.depth, c.color, c.interlace)));
        shorter.append(chunk("IDAT", zlib_stream(bytes(c.size - 1, 0))));
        shorter.append(chunk("IEND", {}));
        const walk_record s = walk(shorter.out, container_kind::png);
        EXPECT_EQ(s.streams.at(0).verdict.size, check(check_status::mismatch, c.size, c.size - 1));
        EXPECT_EQ(s.summary.result, walk_result::faults);
    }
}

TEST(Png, ChunkFaults) {
    const bytes image = grey_image(20, 10);
    const bytes zlib = zlib_stream(image);
    bytes longer = zlib; // one byte after the Adler-32
    longer.push_back(0);
    const bytes ihdr = chunk("IHDR", ihdr_data(20, 10, 8, 0));
    const bytes idat = chunk("IDAT", zlib);
    const bytes text = chunk("tEXt", to_bytes("Comment"));
    const bytes iend = chunk("IEND", {});
    const std::uint64_t after_ihdr = 8 + ihdr.size();
    const std::uint64_t after_idat = after_ihdr + idat.size();

    struct fault_case {
        const char* name;
        std::vector<bytes> chunks; // after the signature
        problem_list problems;
        bool decodes;
    };
    const fault_case cases[] = {
        {"IDAT CRC wrong",
         {ihdr, chunk("IDAT", zlib, 1), iend},
         {crc_wrong(after_ihdr + 8 + zlib.size(), 0, 1, "IDAT", zlib, 1)},
         true},
        {"other CRC wrong",
         {ihdr, chunk("tEXt", to_bytes("x"), 1), idat, iend},
         {crc_wrong(after_ihdr + 9, no_stream, 1, "tEXt", to_bytes("x"), 1)},
         true},
        {"no IEND", {ihdr, idat}, {{problem_code::iend_missing, after_idat, no_stream}}, true},
        {"IDATs apart",
         {ihdr, chunk("IDAT", bytes(zlib.begin(), zlib.begin() + 30)), text,
          chunk("IDAT", bytes(zlib.begin() + 30, zlib.end())), iend},
         {{problem_code::idat_not_consecutive, after_ihdr + 12 + 30 + text.size(), no_stream}},
         true},
        {"IHDR not first", {idat, ihdr, iend}, {{problem_code::ihdr_missing, 8, no_stream}}, true},
        {"IHDR of 12 bytes",
         {chunk("IHDR", bytes(12, 1)), idat, iend},
         {{problem_code::ihdr_bad, 8, no_stream}},
         true},
        {"no IDAT",
         {ihdr, iend},
         {{problem_code::idat_missing, after_ihdr + iend.size(), no_stream}},
         false},
        {"bytes after IEND",
         {ihdr, idat, iend, to_bytes("more")},
         {{problem_code::trailing_bytes, after_idat + iend.size(), no_stream, true, 4, 0}},
         true},
        {"bytes after the Adler-32",
         {ihdr, chunk("IDAT", longer), iend},
         {{problem_code::image_data_trailing, after_ihdr + 8 + zlib.size(), 0}},
         true},
        // Image data too short for a zlib header, or not DEFLATE: no stream,
        // so the problems belong to none, the IDAT's own among them.
        {"zlib header cut short",
         {ihdr, chunk("IDAT", from_hex("78")), iend},
         {{problem_code::image_data_short, after_ihdr + 8, no_stream}},
         false},
        {"zlib header cut short, its IDAT's CRC wrong",
         {ihdr, chunk("IDAT", from_hex("78"), 1), iend},
         {crc_wrong(after_ihdr + 9, no_stream, 1, "IDAT", from_hex("78"), 1),
          {problem_code::image_data_short, after_ihdr + 8, no_stream}},
         false},
        {"no room for DICTID", // CMF 78, FLG 20: FDICT, FCHECK right
         {ihdr, chunk("IDAT", from_hex("78 20 00 00")), iend},
         {{problem_code::image_data_short, after_ihdr + 8, no_stream}},
         false},
        {"IDAT cut inside the zlib header",
         {ihdr, bytes(idat.begin(), idat.begin() + 9)}, // LENGTH, TYPE, CMF
         {{problem_code::chunk_truncated, after_ihdr, no_stream},
          {problem_code::image_data_short, after_ihdr + 8, no_stream}},
         false},
        {"CM 7, not DEFLATE",
         {ihdr, chunk("IDAT", from_hex("77 01 02 03 04 05")), iend},
         {{problem_code::unknown_method, after_ihdr + 8, no_stream}},
         false},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        byte_writer w;
        w.append(SIGNATURE);
        for (const bytes& piece : c.chunks) {
            w.append(piece);
        }
        const walk_record r = walk(w.out, container_kind::png);
        EXPECT_EQ(r.problems, c.problems);
        EXPECT_EQ(r.summary.result, walk_result::faults);
        ASSERT_EQ(r.streams.size(), c.decodes ? 1u : 0u);
        if (c.decodes) {
            EXPECT_EQ(r.streams[0].output, image);
            EXPECT_EQ(r.streams[0].verdict.checksum.status, check_status::ok);
        }
    }
}

// Cut anywhere: no clean walk; inside an IDAT, what there is of it is
// decoded and runs out.
TEST(Png, CutShort) {
    const built_png p = build_png(16, 16, grey_image(16, 16), {50});
    for (std::size_t cut = 0; cut < p.file.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        const bytes file(p.file.begin(), p.file.begin() + static_cast<long>(cut));
        const walk_record r = walk(file, container_kind::png);
        EXPECT_NE(r.summary.result, walk_result::clean);
        if (cut < 8) {
            EXPECT_EQ(r.problems, (problem_list{{problem_code::truncated_header, 0, no_stream}}));
        }
    }
    const std::uint64_t inside_second_idat = p.idat_at[1] + 8 + 10;
    const bytes file(p.file.begin(), p.file.begin() + static_cast<long>(inside_second_idat));
    const walk_record r = walk(file, container_kind::png);
    EXPECT_EQ(r.problems, (problem_list{{problem_code::chunk_truncated, p.idat_at[1], 0}}));
    ASSERT_EQ(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].info.png.joined_size, 60u);
    EXPECT_EQ(r.streams[0].decode.result, MIRD_NO_INPUT);
}

TEST(Png, NotAPng) {
    const walk_record r = walk(from_hex("89 50 4E 47 0D 0A 1A 0B 00"), container_kind::png);
    EXPECT_EQ(r.problems, (problem_list{{problem_code::bad_magic, 0, no_stream}}));
    EXPECT_TRUE(r.streams.empty());
}

} // namespace
