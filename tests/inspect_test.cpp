// mird-inspect run as a user runs it: exact standard output, standard error
// and exit status for every container (valid, cut short in its header, its
// DEFLATE data and its trailer, with a damaged header, with a bad checksum),
// for every output mode, for usage errors and for files that cannot be read;
// every line printed with --json is checked by a strict JSON parser.
#include "container_builder.h"
#include "inspect_support.h"
#include "mird_version.h"

#include <gtest/gtest.h>

namespace {

// One run: the file `name` holding `file`, given to mird-inspect after
// `options`, and what it must print. A text that starts with a newline is
// compared without it, so that a golden text can begin on a line of its own.
struct golden_case {
    std::string name;
    bytes file;
    std::vector<std::string> options;
    std::string out;
    std::string err;
    int status;
};

std::string golden_text(const std::string& text) {
    return !text.empty() && text.front() == '\n' ? text.substr(1) : text;
}

class Inspect : public InspectFiles {
  protected:
    static void expect_golden(const std::vector<golden_case>& cases) {
        for (const golden_case& c : cases) {
            SCOPED_TRACE(c.name);
            fixture(c.name, c.file);
            std::vector<std::string> args = c.options;
            args.push_back(c.name);
            const program_output r = inspect(args);
            if (std::getenv("MIRD_GOLDEN_DUMP") != nullptr) {
                std::printf("==== %s\nR\"(%s)\",\nR\"(%s)\", %d\n", c.name.c_str(), r.out.c_str(),
                            r.err.c_str(), r.status);
            }
            EXPECT_EQ(r.out, golden_text(c.out));
            EXPECT_EQ(r.err, golden_text(c.err));
            EXPECT_EQ(r.status, c.status);
        }
    }
};

// ---- Fixtures ----

// A stored block of "ab", not final, then a final fixed block whose first
// token is a match reaching 5 bytes back when 2 have been produced:
//   bit  0  BFINAL 0, BTYPE 00; padding to bit 8; LEN 2, NLEN ~2; "ab"
//   bit 56  BFINAL 1, BTYPE 01
//   bit 59  length symbol 257 (length 3), 7 bits
//   bit 66  distance symbol 4, 5 bits, and 1 extra bit 0: distance 5
//   bit 72  the decoder has read the match and refuses it (-10)
bytes too_far_stream() {
    bit_writer w;
    stored_block(w, false, {'a', 'b'});
    fixed_header(w, true);
    fixed_symbol(w, 257); // length 3
    w.code(4, 5);         // distance symbol 4: distances 5-6
    w.bits(0, 1);         // extra bit: distance 5
    fixed_symbol(w, END_OF_BLOCK);
    return w.out;
}

gzip_member abc_member() {
    gzip_member m;
    m.deflate = abc_stream();
    m.decoded = abc_decoded;
    m.name = "a.txt";
    return m;
}

zlib_stream abc_zlib() {
    zlib_stream z;
    z.deflate = abc_stream();
    z.decoded = abc_decoded;
    return z;
}

zip_entry abc_entry() {
    zip_entry e;
    e.data = abc_stream();
    e.decoded = abc_decoded;
    return e;
}

// The zlib stream of abc_zlib() as a 2 x 3 greyscale image (3 rows of a
// filter byte and 2 pixels: 9 bytes), its IDAT data cut into chunks of 1, 4
// and the rest, so that the zlib header and the DEFLATE data straddle chunks.
std::vector<png_chunk_spec> abc_png_chunks() {
    return png_chunks(png_ihdr_grey8(2, 3), build_zlib(abc_zlib()), {1, 4});
}

// ---- Containers ----

TEST_F(Inspect, Raw) {
    std::vector<golden_case> cases;
    cases.push_back({"raw-valid.raw", abc_stream(), {}, R"(
raw-valid.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 6 -> 9 bytes (ratio 1.50), decoded
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)", "", 0});
    cases.push_back({"raw-cut.raw", cut(abc_stream(), 4), {}, R"(
raw-cut.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 4 -> 0 bytes, truncated (2)
raw-cut.raw: stream 0, block 0 (fixed) at bit 32 (byte 4, bit 0; file byte 4): the input ran out (2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
raw-cut.raw: raw, 4 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)", "", 1});
    cases.push_back({"raw-too-far.raw", too_far_stream(), {}, R"(
raw-too-far.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 10 -> 2 bytes, malformed (-10)
raw-too-far.raw: stream 0, block 1 (fixed) at bit 72 (byte 9, bit 0; file byte 9): a match reaches back before the first byte produced (-10)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  stored   no         40     -     -     -           16          0          0            2      28.00
      1           56  fixed    yes         3     -     -     -            -          -          -            -          -
raw-too-far.raw: raw, 10 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)", "", 1});
    cases.push_back({"raw-trailing.raw", concat({abc_stream(), {'X', 'Y'}}), {}, R"(
raw-trailing.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 6 -> 9 bytes (ratio 1.50), decoded
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
raw-trailing.raw: at byte 6: bytes after the end that are not part of the container (trailing_bytes)
raw-trailing.raw: raw, 8 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)", "", 1});
    cases.push_back({"raw-zeros.raw", concat({abc_stream(), {0, 0}}), {}, R"(
raw-zeros.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 6 -> 9 bytes (ratio 1.50), decoded
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
raw-zeros.raw: at byte 6: notice: zero bytes after the end: padding (trailing_zeros)
raw-zeros.raw: raw, 8 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 0 faults
)", "", 0});
    expect_golden(cases);
}

TEST_F(Inspect, Gzip) {
    gzip_member hcrc = abc_member();
    hcrc.flags = GZIP_FHCRC;
    gzip_member hcrc_wrong = hcrc;
    hcrc_wrong.header_crc = 0x1234;
    gzip_member reserved = abc_member();
    reserved.flags = 0x20;
    gzip_member crc_wrong = abc_member();
    crc_wrong.crc = 0x01020304;
    gzip_member isize_wrong = abc_member();
    isize_wrong.isize = 10;
    gzip_member unnamed = abc_member();
    unnamed.name.reset();
    const bytes valid = build_gzip(abc_member());
    const std::size_t data = gzip_data_offset(abc_member());

    std::vector<golden_case> cases;
    cases.push_back({"gzip-valid.gz", valid, {}, R"(
gzip-valid.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)", "", 0});
    cases.push_back({"gzip-fhcrc.gz", build_gzip(hcrc), {}, R"(
gzip-fhcrc.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 18: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)", "", 0});
    // Cut inside FNAME, inside the DEFLATE data, inside ISIZE.
    cases.push_back({"gzip-cut-header.gz", cut(valid, 13), {}, R"(
gzip-cut-header.gz: at byte 0: the header is cut short by the end of the file (truncated_header)
gzip-cut-header.gz: gzip, 13 bytes: 0 streams, 0 decoded, 0 failed, 0 mismatches, 1 fault
)", "", 1});
    cases.push_back({"gzip-cut-data.gz", cut(valid, data + 4), {}, R"(
gzip-cut-data.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 4 -> 0 bytes, truncated (2); CRC-32 unchecked; size unchecked
gzip-cut-data.gz: stream 0, block 0 (fixed) at bit 32 (byte 4, bit 0; file byte 20): the input ran out (2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
gzip-cut-data.gz: gzip, 20 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)", "", 1});
    cases.push_back({"gzip-cut-trailer.gz", cut(valid, valid.size() - 2), {}, R"(
gzip-cut-trailer.gz: stream 0: at byte 22: the trailer is cut short by the end of the file (truncated_trailer)
gzip-cut-trailer.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 unchecked; size unchecked
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-cut-trailer.gz: gzip, 28 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)", "", 1});
    cases.push_back({"gzip-fhcrc-wrong.gz", build_gzip(hcrc_wrong), {}, R"(
gzip-fhcrc-wrong.gz: stream 0: at byte 16: the header CRC (FHCRC) does not match the header (header_crc_mismatch)
gzip-fhcrc-wrong.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 18: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-fhcrc-wrong.gz: gzip, 32 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)", "", 1});
    cases.push_back({"gzip-reserved.gz", build_gzip(reserved), {}, R"(
gzip-reserved.gz: stream 0: at byte 3: reserved flag bits are set (reserved_flags)
gzip-reserved.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-reserved.gz: gzip, 30 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)", "", 1});
    cases.push_back({"gzip-crc-wrong.gz", build_gzip(crc_wrong), {}, R"(
gzip-crc-wrong.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 mismatch: the wrapper says 01020304, the data gives 462d4818; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-crc-wrong.gz: gzip, 30 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)", "", 1});
    cases.push_back({"gzip-isize-wrong.gz", build_gzip(isize_wrong), {}, R"(
gzip-isize-wrong.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size mismatch: the wrapper says 10, the data gives 9
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-isize-wrong.gz: gzip, 30 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)", "", 1});
    // Two members, then zero padding: a notice, not a fault.
    cases.push_back({"gzip-two.gz", concat({valid, build_gzip(unnamed), {0, 0, 0}}), {}, R"(
gzip-two.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-two.gz: stream 1: gzip member, DEFLATE data at byte 40: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-two.gz: at byte 54: notice: zero bytes after the end: padding (trailing_zeros)
gzip-two.gz: gzip, 57 bytes: 2 streams, 2 decoded, 0 failed, 0 mismatches, 0 faults
)",
                     "", 0});
    cases.push_back({"gzip-trailing.gz", concat({valid, {'j', 'u', 'n', 'k'}}), {}, R"(
gzip-trailing.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-trailing.gz: at byte 30: bytes after the end that are not part of the container (trailing_bytes)
gzip-trailing.gz: gzip, 34 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)", "", 1});
    expect_golden(cases);
}

TEST_F(Inspect, Zlib) {
    zlib_stream fcheck_wrong = abc_zlib();
    fcheck_wrong.flg = 0x9D; // 0x789D is not a multiple of 31
    zlib_stream adler_wrong = abc_zlib();
    adler_wrong.adler = 0x01020304;
    const bytes valid = build_zlib(abc_zlib());

    std::vector<golden_case> cases;
    cases.push_back({"zlib-valid.zlib", valid, {}, R"(
zlib-valid.zlib: stream 0: zlib stream (default, window 32768), DEFLATE data at byte 2: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)", "", 0});
    // FLG 0xBB sets FDICT (and 0x78BB = 31 x 997), so DICTID must follow:
    // it is cut short. Read as raw DEFLATE it fails too, so zlib it is.
    cases.push_back({"zlib-cut-header.zlib", from_hex("78 BB 00 01"), {}, R"(
zlib-cut-header.zlib: at byte 0: the header is cut short by the end of the file (truncated_header)
zlib-cut-header.zlib: zlib, 4 bytes: 0 streams, 0 decoded, 0 failed, 0 mismatches, 1 fault
)", "", 1});
    cases.push_back({"zlib-cut-data.zlib", cut(valid, 2 + 4), {}, R"(
zlib-cut-data.zlib: stream 0: zlib stream (default, window 32768), DEFLATE data at byte 2: 4 -> 0 bytes, truncated (2); Adler-32 unchecked
zlib-cut-data.zlib: stream 0, block 0 (fixed) at bit 32 (byte 4, bit 0; file byte 6): the input ran out (2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
zlib-cut-data.zlib: zlib, 6 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)", "", 1});
    cases.push_back({"zlib-cut-trailer.zlib", cut(valid, valid.size() - 1), {}, R"(
zlib-cut-trailer.zlib: stream 0: at byte 8: the trailer is cut short by the end of the file (truncated_trailer)
zlib-cut-trailer.zlib: stream 0: zlib stream (default, window 32768), DEFLATE data at byte 2: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 unchecked
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zlib-cut-trailer.zlib: zlib, 11 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)", "", 1});
    // A wrong FCHECK makes the file no zlib stream to detection, which
    // reads it as raw DEFLATE and says why it may be zlib after all.
    cases.push_back({"zlib-fcheck.zlib", build_zlib(fcheck_wrong), {}, R"(
zlib-fcheck.zlib: stream 0: raw DEFLATE, DEFLATE data at byte 0: 12 -> 0 bytes, malformed (-2)
zlib-fcheck.zlib: stream 0, block 0 (stored) at bit 32 (byte 4, bit 0; file byte 4): a stored block's length does not match its complement (-2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  stored   no         40     -     -     -            -          -          -            -          -
zlib-fcheck.zlib: note: the first two bytes look like a zlib header whose check (FCHECK) is wrong; --format zlib reads the file as zlib
zlib-fcheck.zlib: raw, 12 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)", "", 1});
    cases.push_back(
        {"zlib-fcheck-forced.zlib", build_zlib(fcheck_wrong), {"--format", "zlib"}, R"(
zlib-fcheck-forced.zlib: stream 0: at byte 1: FCHECK is wrong: CMF and FLG are not a multiple of 31 (fcheck_wrong)
zlib-fcheck-forced.zlib: stream 0: zlib stream (default, window 32768), DEFLATE data at byte 2: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zlib-fcheck-forced.zlib: zlib, 12 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)", "", 1});
    cases.push_back({"zlib-adler-wrong.zlib", build_zlib(adler_wrong), {}, R"(
zlib-adler-wrong.zlib: stream 0: zlib stream (default, window 32768), DEFLATE data at byte 2: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 mismatch: the wrapper says 01020304, the data gives 113d0373
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zlib-adler-wrong.zlib: zlib, 12 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)", "", 1});
    expect_golden(cases);
}

TEST_F(Inspect, Zip) {
    zip_entry stored;
    stored.name = "b.txt";
    stored.method = 0;
    stored.data = {'x', 'y', 'z'};
    stored.decoded = stored.data;
    zip_entry described = abc_entry();
    described.flags = ZIP_FLAG_DESCRIPTOR;
    zip_entry local_differs = abc_entry();
    local_differs.local_crc = 0x01020304;
    local_differs.local_name = "A.txt";
    zip_entry crc_wrong = abc_entry();
    crc_wrong.crc = 0x01020304;
    zip_entry size_wrong = abc_entry();
    size_wrong.uncompressed_size = 10;
    const zip_archive one{{abc_entry()}, ""};
    const bytes valid = build_zip(one);
    const std::size_t data = zip_data_offset(one);
    const bytes with_descriptor = build_zip({{described}, ""});

    std::vector<golden_case> cases;
    cases.push_back(
        {"zip-valid.zip", build_zip({{abc_entry(), stored}, "comment"}), {}, R"(
zip-valid.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-valid.zip: stream 1: zip entry "b.txt" (stored), data at byte 76: 3 bytes, not decoded; CRC-32 eb8eba67 ok; size 3 ok
zip-valid.zip: zip, 210 bytes: 2 streams, 1 decoded, 0 failed, 0 mismatches, 0 faults
)", "", 0});
    // Cut inside the local header, inside the DEFLATE data, and inside the
    // data descriptor: the end record goes each time, so the local headers
    // are walked.
    cases.push_back({"zip-cut-header.zip", cut(valid, 20), {}, R"(
zip-cut-header.zip: at byte 20: no end of central directory record: the local headers are walked instead (no_end_record)
zip-cut-header.zip: at byte 0: the header is cut short by the end of the file (truncated_header)
zip-cut-header.zip: zip, 20 bytes: 0 streams, 0 decoded, 0 failed, 0 mismatches, 2 faults
)", "", 1});
    cases.push_back({"zip-cut-data.zip", cut(valid, data + 3), {}, R"(
zip-cut-data.zip: at byte 38: no end of central directory record: the local headers are walked instead (no_end_record)
zip-cut-data.zip: stream 0: at byte 35: the entry's data runs past the end of the file (entry_past_end)
zip-cut-data.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 3 -> 0 bytes, truncated (2); CRC-32 unchecked; size unchecked
zip-cut-data.zip: stream 0, block 0 (fixed) at bit 24 (byte 3, bit 0; file byte 38): the input ran out (2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
zip-cut-data.zip: zip, 38 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 2 faults
)", "", 1});
    cases.push_back({"zip-cut-descriptor.zip", cut(with_descriptor, data + 6 + 10), {}, R"(
zip-cut-descriptor.zip: at byte 51: no end of central directory record: the local headers are walked instead (no_end_record)
zip-cut-descriptor.zip: stream 0: at byte 41: the trailer is cut short by the end of the file (truncated_trailer)
zip-cut-descriptor.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 unchecked; size unchecked
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-cut-descriptor.zip: zip, 51 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 2 faults
)",
                     "", 1});
    cases.push_back({"zip-descriptor.zip", with_descriptor, {}, R"(
zip-descriptor.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)", "", 0});
    cases.push_back({"zip-local-differs.zip", build_zip({{local_differs}, ""}), {}, R"(
zip-local-differs.zip: stream 0: at byte 14: the local header and the central directory disagree on the CRC-32 (local_crc_differs)
zip-local-differs.zip: stream 0: at byte 30: the local header and the central directory disagree on the name (local_name_differs)
zip-local-differs.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-local-differs.zip: zip, 114 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 2 faults
)", "", 1});
    cases.push_back({"zip-crc-wrong.zip", build_zip({{crc_wrong}, ""}), {}, R"(
zip-crc-wrong.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 mismatch: the wrapper says 01020304, the data gives 462d4818; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-crc-wrong.zip: zip, 114 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)", "", 1});
    cases.push_back({"zip-size-wrong.zip", build_zip({{size_wrong}, ""}), {}, R"(
zip-size-wrong.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size mismatch: the wrapper says 10, the data gives 9
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-size-wrong.zip: zip, 114 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)", "", 1});
    expect_golden(cases);
}

TEST_F(Inspect, Png) {
    const bytes valid = build_png(abc_png_chunks());
    // The chunks: signature (8), IHDR (25) to byte 33, IDAT of 1 byte (13)
    // to 46, IDAT of 4 (16) to 62, IDAT of the rest from 62, its data at 70.
    std::vector<png_chunk_spec> crc_wrong = abc_png_chunks();
    crc_wrong[2].crc = 0x01020304;
    zlib_stream adler_wrong = abc_zlib();
    adler_wrong.adler = 0x01020304;
    // A zlib stream whose Adler-32 lacks its last two bytes, in whole chunks.
    bytes short_zlib = build_zlib(abc_zlib());
    short_zlib.resize(short_zlib.size() - 2);

    std::vector<golden_case> cases;
    cases.push_back({"png-valid.png", valid, {}, R"(
png-valid.png: stream 0: PNG image data (3 IDAT chunks), DEFLATE data at byte 55: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)", "", 0});
    cases.push_back({"png-cut-header.png", cut(valid, 8 + 10), {}, R"(
png-cut-header.png: at byte 8: a chunk is cut short by the end of the file (chunk_truncated)
png-cut-header.png: at byte 8: no IDAT chunk (idat_missing)
png-cut-header.png: png, 18 bytes: 0 streams, 0 decoded, 0 failed, 0 mismatches, 2 faults
)", "", 1});
    cases.push_back({"png-cut-data.png", cut(valid, 70 + 2), {}, R"(
png-cut-data.png: stream 0: at byte 62: a chunk is cut short by the end of the file (chunk_truncated)
png-cut-data.png: stream 0: PNG image data (3 IDAT chunks), DEFLATE data at byte 55: 5 -> 0 bytes, truncated (2); Adler-32 unchecked; size unchecked
png-cut-data.png: stream 0, block 0 (fixed) at bit 40 (byte 5, bit 0; file byte 72): the input ran out (2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
png-cut-data.png: png, 72 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 1 fault
)", "", 1});
    cases.push_back({"png-cut-trailer.png", build_png(png_chunks(png_ihdr_grey8(2, 3), short_zlib)),
                     {}, R"(
png-cut-trailer.png: stream 0: at byte 49: the trailer is cut short by the end of the file (truncated_trailer)
png-cut-trailer.png: stream 0: PNG image data (1 IDAT chunk), DEFLATE data at byte 43: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 unchecked; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
png-cut-trailer.png: png, 67 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)", "", 1});
    cases.push_back({"png-crc-wrong.png", build_png(crc_wrong), {}, R"(
png-crc-wrong.png: stream 0: at byte 58: the chunk's CRC does not match its type and data (chunk_crc_wrong)
png-crc-wrong.png: stream 0: PNG image data (3 IDAT chunks), DEFLATE data at byte 55: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
png-crc-wrong.png: png, 93 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)", "", 1});
    cases.push_back({"png-adler-wrong.png",
                     build_png(png_chunks(png_ihdr_grey8(2, 3), build_zlib(adler_wrong))), {},
                     R"(
png-adler-wrong.png: stream 0: PNG image data (1 IDAT chunk), DEFLATE data at byte 43: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 mismatch: the wrapper says 01020304, the data gives 113d0373; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
png-adler-wrong.png: png, 69 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)", "", 1});
    // IHDR says 3 x 3: 12 bytes of image data, not 9.
    cases.push_back({"png-size-wrong.png",
                     build_png(png_chunks(png_ihdr_grey8(3, 3), build_zlib(abc_zlib()))), {},
                     R"(
png-size-wrong.png: stream 0: PNG image data (1 IDAT chunk), DEFLATE data at byte 43: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok; size mismatch: the wrapper says 12, the data gives 9
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
png-size-wrong.png: png, 69 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)", "", 1});
    expect_golden(cases);
}

} // namespace
