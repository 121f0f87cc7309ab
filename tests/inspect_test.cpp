// mird-inspect run as a user runs it: exact standard output, standard error
// and exit status for every container (valid, cut short in its header, its
// DEFLATE data and its trailer, with a damaged header, with a bad checksum),
// for every output mode, for usage errors and for files that cannot be read;
// every line printed with --json is checked by a strict JSON parser.
#include "container_builder.h"
#include "event_checks.h"
#include "inspect_support.h"
#include "mird_version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

namespace {

// One run: the file `name` holding `file`, given to mird-inspect after
// `options`, and what it must print. A text that starts with a newline is
// compared without it, so that a golden text can begin on a line of its own.
struct golden_case {
    // Serves both as the fixture's file name in the scratch directory and as the last argument of
    // the run, so the golden text repeats it at the start of its lines. Renaming a case means
    // changing its golden text as well, except in the token and code-length lines, which carry no
    // file name.
    std::string name;
    // May be empty: fixture() then creates a file of 0 bytes without writing anything, which is
    // how scan-none-json.bin tests an empty input.
    bytes file;
    // Placed before the file name on the command line. A list that ended in an option still
    // waiting for its value, such as a lone --format, would take the file name as that value, so
    // such options are given here together with their values.
    std::vector<std::string> options;
    // Compared as a whole, trailing newline included. golden_text() drops one leading newline and
    // no more, so a text that really began with an empty line would need two newlines here.
    std::string out;
    std::string err;
    // In these tables 0 goes with output that has no failure, fault, mismatch or unchecked stream;
    // notices alone do not change it. The cases with any of those expect 1. Usage and read errors
    // give 2 and are tested further down, in tables of their own.
    int status;
};

// The tests of this file share the one scratch directory that the base class makes before the
// first of them and removes after the last. A file written by one test is therefore still there
// for the next, and a test that reuses a name overwrites the earlier file. Names need to be unique
// only where two files must exist at the same time.
class Inspect : public InspectFiles {
  protected:
    // Runs a whole table with non-fatal checks, so that one wrong golden text does not hide the
    // others: a failing case reports its output, error text and status separately, and the loop
    // goes on. Each file is written just before its own run, so the cases do not depend on one
    // another or on their order.
    static void expect_golden(const std::vector<golden_case>& cases) {
        for (const golden_case& c : cases) {
            SCOPED_TRACE(c.name);
            // The returned name is not needed: fixture() gives back the name it was passed, and
            // the program runs inside the scratch directory, where that short name is enough.
            fixture(c.name, c.file);
            std::vector<std::string> args = c.options;
            args.push_back(c.name);
            // With --json or -j among the options, inspect() also parses each output line as one
            // JSON object before the text is compared, so a JSON golden text that matches but is
            // not valid JSON still fails the test.
            const program_output r = inspect(args);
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
    // Works out to 79 bits: 56 for the stored block, 3 for the fixed header, 7 for the length, 5
    // and 1 for the distance, 7 for the end of block. That is 10 bytes with one bit of padding,
    // the size that the golden texts give as "10 -> 2 bytes".
    bit_writer w;
    stored_block(w, false, {'a', 'b'});
    fixed_header(w, true);
    fixed_symbol(w, 257); // length 3
    // Distance symbol 4 is the smallest one that takes an extra bit, so the refused token has all
    // but one of the parts a match can have: length code, distance code and distance extra bit.
    // The token listing shows them as 7+0+5+1 bits, the 0 being length 3, which takes no extra
    // bits.
    w.code(4, 5);         // distance symbol 4: distances 5-6
    // Written with bits() and not code(): DEFLATE stores extra bits from the least significant bit
    // up, while Huffman codes go in from their most significant bit. With a single bit both orders
    // agree, but a distance with more extra bits would come out wrong through code().
    w.bits(0, 1);         // extra bit: distance 5
    // The decoder stops at the match and does not get here. The symbol still counts towards the 10
    // bytes of input that the reports show, so removing it would shorten the file to 9 bytes and
    // change the golden texts.
    fixed_symbol(w, mird_format::END_OF_BLOCK);
    return w.out;
}

// A stored block of "ab", not final, then abc_stream()'s block: "ababcabcabc".
//   bit  0  BFINAL 0, BTYPE 00; padding to bit 8; LEN 2 (bytes 1-2), NLEN
//           (bytes 3-4); "ab" (bytes 5-6)
//   bit 56  the fixed block of abc_stream(), 46 bits
bytes two_block_stream() {
    // The stream is 56 + 46 = 102 bits, or 13 bytes with 2 bits of padding, and gives 2 + 9 = 11
    // bytes, hence the ratio 0.85. Having a stored block in front puts the second block at a bit
    // and output position other than zero, which shows whether offsets are counted from the stream
    // or from the block.
    bit_writer w;
    stored_block(w, false, {'a', 'b'});
    fixed_header(w, true);
    fixed_symbol(w, 'a');
    fixed_symbol(w, 'b');
    fixed_symbol(w, 'c');
    // The match starts at output byte 5 and copies from byte 2, the 'a' of this block. It does not
    // reach into the stored "ab", so block 1 decodes to the same nine bytes as abc_stream() on its
    // own.
    fixed_symbol(w, 260); // length 6
    w.code(2, 5);         // distance 3
    fixed_symbol(w, mird_format::END_OF_BLOCK);
    return w.out;
}

// "abbbb" in one final dynamic block with codes as small as they come:
//   bit   0  BFINAL 1, BTYPE 10; HLIT 1 (258 codes), HDIST 0 (1 code),
//            HCLEN 15 (19 lengths); the code-length code of stream_builder.h
//            (symbols 0-12 4 bits, 13-18 5 bits), 57 bits
//   bit  74  literal/length lengths: 18 (97 zeros), 2 ('a'), 2 ('b'),
//            18 (138 zeros), 18 (19 zeros), 2 (256), 2 (257); distance
//            lengths: 1 (symbol 0)
//   bit 130  'a' 00, 'b' 01, length 3 (257) 11 and distance 1 (symbol 0) 0,
//            end of block 10: 9 bits, 139 in all
bytes dynamic_stream() {
    bit_writer w;
    // Each pair is a code-length symbol and its extra value. Symbol 18 stands for 11 to 138 zeros
    // and stores the count less 11, hence the subtractions. The gap from symbol 99 to 255 is 157
    // zeros, more than one symbol 18 can give, so it is split into 138 and 19. The counts must add
    // up to 258 + 1 lengths: 97 + 1 + 1 + 138 + 19 + 1 + 1 = 258, then one distance length.
    dynamic_header(w, true, 258, 1,
                   {{18, 97 - 11}, {2}, {2}, {18, 138 - 11}, {18, 19 - 11}, {2}, {2}, {1}});
    // The codes follow from the lengths by DEFLATE's canonical rule: symbols of equal length take
    // consecutive codes in symbol order. The four 2-bit symbols 97, 98, 256 and 257 therefore get
    // 00, 01, 10 and 11. Changing which symbols have a length in the header changes these numbers
    // too.
    w.code(0, 2); // 'a'
    w.code(1, 2); // 'b'
    w.code(3, 2); // 257: length 3
    // The only distance code is one bit long. DEFLATE allows a single distance code to be
    // incomplete in this way, with the 1 bit left unused. Distance 1 repeats the last byte, so the
    // match of length 3 turns "ab" into "abbbb".
    w.code(0, 1); // distance symbol 0: distance 1
    w.code(2, 2); // end of block
    return w.out;
}

// The base that the gzip cases copy and then spoil in one place. Its header is 10 bytes plus
// "a.txt" and a zero byte, so DEFLATE data starts at byte 16, the trailer at 22, and the member
// ends at 30. The offsets in the golden texts and the cut positions rest on this layout.
gzip_member abc_member() {
    gzip_member m;
    // `deflate` and `decoded` are set separately and must describe the same data: a pair that did
    // not agree would make the trailer checks fail in the cases that expect "CRC-32 462d4818 ok;
    // size 9 ok".
    m.deflate = abc_stream();
    m.decoded = abc_decoded;
    m.name = "a.txt";
    return m;
}

// 12 bytes in all: a 2-byte header, 6 bytes of DEFLATE data and the 4-byte Adler-32 at byte 8. The
// header fields are left at the builder's defaults, which come out as 0x78 0x9C: window 32768 and
// level 2, reported as "default".
zlib_stream abc_zlib() {
    zlib_stream z;
    z.deflate = abc_stream();
    z.decoded = abc_decoded;
    return z;
}

// The name is left at the builder's default, which the reports show as "a.txt". A local header is
// 30 bytes plus the name, so the data of a first entry starts at byte 35. Cases that need another
// name must keep the sum in mind when they state offsets.
zip_entry abc_entry() {
    zip_entry e;
    e.data = abc_stream();
    e.decoded = abc_decoded;
    return e;
}

// The zlib stream of abc_zlib() as a 2 x 3 greyscale image (3 rows of a
// filter byte and 2 pixels: 9 bytes), its IDAT data cut into chunks of 1, 4
// and the rest, so that the zlib header and the DEFLATE data straddle chunks.
std::vector<png_chunk_fields> abc_png_chunks() {
    // The zlib stream of 12 bytes becomes chunks of 1, 4 and 7. The first holds CMF alone, the
    // second FLG and 3 DEFLATE bytes, the third the other 3 and the Adler-32. A reader that
    // expected the zlib header or the DEFLATE data to be contiguous in the file would fail on it.
    // The first DEFLATE byte lies at byte 55: the second chunk's data starts at 54, and FLG comes
    // first.
    return png_chunks(png_ihdr_grey8(2, 3), build_zlib(abc_zlib()), {1, 4});
}

// ---- Containers ----

TEST_F(Inspect, Raw) {
    // The raw form has no wrapper and so no checksum or size to compare: a stream is either
    // decoded or failed, and what is left to report is what follows it. The five cases cover
    // success, running out of input, a refused match, and bytes after the end, both non-zero and
    // zero.
    std::vector<golden_case> cases;
    // A single stream with nothing to remark on gets no closing summary line; the failing and
    // remarked cases below do. Here 9 / 6 gives the ratio 1.50, and 46 bits over 9 bytes give 5.11
    // bits per byte.
    cases.push_back({"raw-valid.raw",
                     abc_stream(),
                     {},
                     R"(
raw-valid.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 6 -> 9 bytes (ratio 1.50), decoded
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)",
                     "",
                     0});
    // Four bytes hold 32 bits. The three literals end at bit 27, and the match needs 12 more, up
    // to 39, so 3 bytes are produced before the input runs out. The position printed in brackets
    // is that of the last bit read: bit 32 means 32 bits consumed, and bit number 31 is byte 3,
    // bit 7.
    cases.push_back({"raw-cut.raw",
                     cut(abc_stream(), 4),
                     {},
                     R"(
raw-cut.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 4 -> 3 bytes, truncated (2)
raw-cut.raw: stream 0, block 0 (fixed) at bit 32 (byte 3, bit 7; file byte 3): the input ran out (2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
raw-cut.raw: raw, 4 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)",
                     "",
                     1});
    // Shows that a block finished before the failure keeps its figures, while the failing block
    // shows only its header. For block 0 that is 40 bits of header and 16 of body over 2 bytes, or
    // 28.00 bits per byte. No ratio is printed for a stream that failed.
    cases.push_back({"raw-too-far.raw",
                     too_far_stream(),
                     {},
                     R"(
raw-too-far.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 10 -> 2 bytes, malformed (-10)
raw-too-far.raw: stream 0, block 1 (fixed) at bit 72 (byte 8, bit 7; file byte 8): a match reaches back before the first byte produced (-10)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  stored   no         40     -     -     -           16          0          0            2      28.00
      1           56  fixed    yes         3     -     -     -            -          -          -            -          -
raw-too-far.raw: raw, 10 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)",
                     "",
                     1});
    // The stream itself decodes, but two non-zero bytes follow it at byte 6. That counts as a
    // fault, which alone is enough for status 1 although the summary says 1 decoded and 0 failed.
    cases.push_back({"raw-trailing.raw",
                     concat({abc_stream(), {'X', 'Y'}}),
                     {},
                     R"(
raw-trailing.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 6 -> 9 bytes (ratio 1.50), decoded
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
raw-trailing.raw: at byte 6: bytes after the end that are not part of the container (trailing_bytes): 2 bytes
raw-trailing.raw: raw, 8 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // Same layout as the case before, with zero bytes in place of "XY". Zeros count as padding, so
    // they make a notice and the status stays 0. The two cases together fix where the line between
    // notice and fault runs.
    cases.push_back({"raw-zeros.raw",
                     concat({abc_stream(), {0, 0}}),
                     {},
                     R"(
raw-zeros.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 6 -> 9 bytes (ratio 1.50), decoded
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
raw-zeros.raw: at byte 6: notice: zero bytes after the end: padding (trailing_zeros): 2 bytes
raw-zeros.raw: raw, 8 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 0 faults, 1 notice
)",
                     "",
                     0});
    expect_golden(cases);
}

TEST_F(Inspect, Gzip) {
    // Each variant differs from abc_member() in one respect, so that a changed report can be put
    // down to that one field. The flags set here are only the extra ones: the builder adds the
    // bits for fields that are present, as the JSON golden text shows with "flags":8 for a member
    // that only has a name.
    gzip_member hcrc = abc_member();
    // Adds a 2-byte CRC16 after the name, which moves the DEFLATE data from byte 16 to byte 18 and
    // makes the file 32 bytes long.
    hcrc.flags = GZIP_FHCRC;
    // Copied after FHCRC is set. The flag has to be there: without it the header has no CRC field
    // in which a wrong value could be stored.
    gzip_member hcrc_wrong = hcrc;
    // Overrides the value the builder would compute, 0x987e for this header. Any other 16-bit
    // value would do.
    hcrc_wrong.header_crc = 0x1234;
    gzip_member reserved = abc_member();
    // Bit 5 of FLG, the lowest of the three bits that the gzip format reserves. FLG is byte 3 of
    // the header, which is the offset the fault is reported at.
    reserved.flags = 0x20;
    gzip_member crc_wrong = abc_member();
    crc_wrong.crc = 0x01020304;
    gzip_member isize_wrong = abc_member();
    // One more than the 9 bytes that are really decoded, so that only the size check fails and the
    // CRC-32 still agrees.
    isize_wrong.isize = 10;
    gzip_member unnamed = abc_member();
    // The name is optional, and resetting it drops both the field and its flag. The header shrinks
    // to 10 bytes and the member to 24. In the case of two members, the second one starts at 30,
    // so its data is at byte 40.
    unnamed.name.reset();
    const bytes valid = build_gzip(abc_member());
    // This is 16. The cut positions are written relative to it or to the end of `valid`, so they
    // keep falling inside the same field if the builder's default header changes; the offsets in
    // the golden texts would still have to be updated.
    const std::size_t data = gzip_data_offset(abc_member());

    std::vector<golden_case> cases;
    // All checks pass: the stored CRC-32 and ISIZE are compared with values taken from the decoded
    // bytes, and each is printed with its verdict on the stream's line.
    cases.push_back({"gzip-valid.gz",
                     valid,
                     {},
                     R"(
gzip-valid.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)",
                     "",
                     0});
    // A correct header CRC leaves no trace in the report except the data offset, now 18. Only
    // --headers prints the value, and a wrong one makes a fault, as the FHCRC case further down
    // shows.
    cases.push_back({"gzip-fhcrc.gz",
                     build_gzip(hcrc),
                     {},
                     R"(
gzip-fhcrc.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 18: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)",
                     "",
                     0});
    // Cut inside FNAME, inside the DEFLATE data, inside ISIZE.
    cases.push_back({"gzip-cut-header.gz",
                     cut(valid, 13),
                     {},
                     R"(
gzip-cut-header.gz: at byte 0: the header is cut short by the end of the file (truncated_header)
gzip-cut-header.gz: gzip, 13 bytes: 0 streams, 0 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // The file ends 4 bytes into the data, so decoding fails exactly as for raw-cut.raw, at bit
    // 32. The bit is counted from the first DEFLATE byte, while "file byte 19" adds the data
    // offset of 16 to byte 3. As the end of the stream was not found there is no trailer to look
    // for: both checks are "unchecked", and no separate fault is counted.
    cases.push_back({"gzip-cut-data.gz",
                     cut(valid, data + 4),
                     {},
                     R"(
gzip-cut-data.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 4 -> 3 bytes, truncated (2); CRC-32 unchecked; size unchecked
gzip-cut-data.gz: stream 0, block 0 (fixed) at bit 32 (byte 3, bit 7; file byte 19): the input ran out (2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
gzip-cut-data.gz: gzip, 20 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)",
                     "",
                     1});
    // The trailer is bytes 22 to 29, CRC-32 first and then ISIZE. With the last two bytes gone the
    // CRC-32 is whole and gets checked, while ISIZE is not. The fault is placed at byte 22, where
    // the trailer begins, and not where the file ends.
    cases.push_back({"gzip-cut-trailer.gz",
                     cut(valid, valid.size() - 2),
                     {},
                     R"(
gzip-cut-trailer.gz: stream 0: at byte 22: the trailer is cut short by the end of the file (truncated_trailer)
gzip-cut-trailer.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size unchecked
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-cut-trailer.gz: gzip, 28 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // Cut inside ISIZE: the CRC-32 is there, and checked.
    cases.push_back({"gzip-cut-isize.gz",
                     cut(valid, valid.size() - 4),
                     {},
                     R"(
gzip-cut-isize.gz: stream 0: at byte 22: the trailer is cut short by the end of the file (truncated_trailer)
gzip-cut-isize.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size unchecked
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-cut-isize.gz: gzip, 26 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // Cut inside the CRC-32: nothing to check.
    cases.push_back({"gzip-cut-crc.gz",
                     cut(valid, valid.size() - 6),
                     {},
                     R"(
gzip-cut-crc.gz: stream 0: at byte 22: the trailer is cut short by the end of the file (truncated_trailer)
gzip-cut-crc.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 unchecked; size unchecked
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-cut-crc.gz: gzip, 24 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // A wrong CRC-32, ISIZE cut: the mismatch counts.
    cases.push_back({"gzip-crc-wrong-cut.gz",
                     cut(build_gzip(crc_wrong), valid.size() - 4),
                     {},
                     R"(
gzip-crc-wrong-cut.gz: stream 0: at byte 22: the trailer is cut short by the end of the file (truncated_trailer)
gzip-crc-wrong-cut.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 mismatch: the wrapper says 01020304, the data gives 462d4818; size unchecked
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-crc-wrong-cut.gz: gzip, 26 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 1 fault
)",
                     "",
                     1});
    // A header CRC that disagrees does not stop the decode: the stream is read and its trailer
    // verified. The mismatch counts under faults and not under mismatches, a word the summary
    // keeps for the checks on decoded data.
    cases.push_back({"gzip-fhcrc-wrong.gz",
                     build_gzip(hcrc_wrong),
                     {},
                     R"(
gzip-fhcrc-wrong.gz: stream 0: at byte 16: the header CRC (FHCRC) does not match the header (header_crc_mismatch): stored 1234, computed 987e
gzip-fhcrc-wrong.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 18: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-fhcrc-wrong.gz: gzip, 32 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // Reserved bits are reported, and the header is then read as if they were clear, so the data
    // is still found at byte 16 and decoded. The fault makes the status 1.
    cases.push_back({"gzip-reserved.gz",
                     build_gzip(reserved),
                     {},
                     R"(
gzip-reserved.gz: stream 0: at byte 3: reserved flag bits are set (reserved_flags)
gzip-reserved.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-reserved.gz: gzip, 30 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // The data decodes, so the stream counts as decoded and not as failed; the wrong checksum is
    // counted on its own as a mismatch. The line gives both values, the stored one first, and the
    // size check is made independently of the CRC-32.
    cases.push_back({"gzip-crc-wrong.gz",
                     build_gzip(crc_wrong),
                     {},
                     R"(
gzip-crc-wrong.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 mismatch: the wrapper says 01020304, the data gives 462d4818; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-crc-wrong.gz: gzip, 30 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)",
                     "",
                     1});
    // The counterpart of the case above for the other trailer field. Sizes are printed in decimal,
    // checksums in hexadecimal.
    cases.push_back({"gzip-isize-wrong.gz",
                     build_gzip(isize_wrong),
                     {},
                     R"(
gzip-isize-wrong.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size mismatch: the wrapper says 10, the data gives 9
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-isize-wrong.gz: gzip, 30 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)",
                     "",
                     1});
    // Two members, then zero padding: a notice, not a fault.
    cases.push_back({"gzip-two.gz",
                     concat({valid, build_gzip(unnamed), {0, 0, 0}}),
                     {},
                     R"(
gzip-two.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-two.gz: stream 1: gzip member, DEFLATE data at byte 40: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-two.gz: at byte 54: notice: zero bytes after the end: padding (trailing_zeros): 3 bytes
gzip-two.gz: gzip, 57 bytes: 2 streams, 2 decoded, 0 failed, 0 mismatches, 0 faults, 1 notice
)",
                     "",
                     0});
    // After the first member the file goes on with bytes that start no second one. They are
    // reported as one fault at byte 30 with their count, and are not attempted as another stream,
    // which would have raised the number of streams.
    cases.push_back({"gzip-trailing.gz",
                     concat({valid, {'j', 'u', 'n', 'k'}}),
                     {},
                     R"(
gzip-trailing.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
gzip-trailing.gz: at byte 30: bytes after the end that are not part of the container (trailing_bytes): 4 bytes
gzip-trailing.gz: gzip, 34 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // The same file in JSON. The problem's "stream" is null because the bytes belong to the file
    // and not to a stream, and its record comes after the stream's for the same reason. "clean" is
    // false, in step with status 1. Checksums are decimal in JSON: 1177372696 is the 462d4818 of
    // the text report.
    cases.push_back({"gzip-trailing-json.gz",
                     concat({valid, {'j', 'u', 'n', 'k'}}),
                     {"--json"},
                     R"(
{"kind":"block","file":"gzip-trailing-json.gz","stream":0,"index":0,"bit":0,"final":true,"type":"fixed","header_bits":3,"out":0,"ended":true,"end_bit":46,"body_bits":43,"out_bytes":9,"literals":3,"matches":1,"end_bits":7,"bits_per_byte":5.1111}
{"kind":"stream","file":"gzip-trailing-json.gz","index":0,"container":"gzip","name":"a.txt","offset":16,"header_offset":0,"in_bytes":6,"out_bytes":9,"decodable":true,"decoded":true,"result":0,"text":"the stream decoded","blocks":1,"check":"ok","checksum":"CRC-32","checksum_status":"ok","checksum_expected":1177372696,"checksum_actual":1177372696,"size_status":"ok","size_expected":9,"size_actual":9,"slack":0,"end_offset":30,"flags":8,"ftext":false,"mtime":1700000000,"xfl":0,"os":3,"os_name":"Unix"}
{"kind":"problem","file":"gzip-trailing-json.gz","stream":null,"offset":30,"code":"trailing_bytes","severity":"fault","text":"bytes after the end that are not part of the container","found":4,"claimed":0}
{"kind":"file","file":"gzip-trailing-json.gz","schema":1,"container":"gzip","size":34,"streams":1,"decoded":1,"failed":0,"mismatches":0,"faults":1,"notices":0,"unchecked":0,"end_offset":30,"clean":false}
)",
                     "",
                     1});
    expect_golden(cases);
}

TEST_F(Inspect, Zlib) {
    // Taken from a valid stream with only FLG replaced. This variant is run twice below, once
    // through detection and once with --format zlib, since the two readings give quite different
    // reports of the same bytes.
    zlib_stream fcheck_wrong = abc_zlib();
    // 0x789C is 31 x 996, so 0x9D is one too many. The header's other fields stay those of a valid
    // stream: the low five bits, which hold the check, are the only ones to change.
    fcheck_wrong.flg = 0x9D; // 0x789D is not a multiple of 31
    zlib_stream adler_wrong = abc_zlib();
    adler_wrong.adler = 0x01020304;
    const bytes valid = build_zlib(abc_zlib());

    std::vector<golden_case> cases;
    // The line names the level and the window that the two header bytes state. A zlib stream
    // stores no decoded size, so unlike gzip and zip there is only the Adler-32 to verify.
    cases.push_back({"zlib-valid.zlib",
                     valid,
                     {},
                     R"(
zlib-valid.zlib: stream 0: zlib stream (default, window 32768), DEFLATE data at byte 2: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)",
                     "",
                     0});
    // FLG 0xBB sets FDICT (and 0x78BB = 31 x 997), so DICTID must follow:
    // it is cut short. Read as raw DEFLATE it fails too, so zlib it is.
    cases.push_back({"zlib-cut-header.zlib",
                     from_hex("78 BB 00 01"),
                     {},
                     R"(
zlib-cut-header.zlib: at byte 0: the header is cut short by the end of the file (truncated_header)
zlib-cut-header.zlib: zlib, 4 bytes: 0 streams, 0 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // Written as 2 + 4 to show the parts: the zlib header, then as many DEFLATE bytes as in
    // raw-cut.raw. The failure is at the same bit 32, and the file byte is 2 + 3 = 5.
    cases.push_back({"zlib-cut-data.zlib",
                     cut(valid, 2 + 4),
                     {},
                     R"(
zlib-cut-data.zlib: stream 0: zlib stream (default, window 32768), DEFLATE data at byte 2: 4 -> 3 bytes, truncated (2); Adler-32 unchecked
zlib-cut-data.zlib: stream 0, block 0 (fixed) at bit 32 (byte 3, bit 7; file byte 5): the input ran out (2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
zlib-cut-data.zlib: zlib, 6 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)",
                     "",
                     1});
    // Removes one of the four bytes of the Adler-32. The checksum is the whole trailer, so nothing
    // can be compared, in contrast to a gzip trailer cut in its second half, where the CRC-32 is
    // still checked.
    cases.push_back({"zlib-cut-trailer.zlib",
                     cut(valid, valid.size() - 1),
                     {},
                     R"(
zlib-cut-trailer.zlib: stream 0: at byte 8: the trailer is cut short by the end of the file (truncated_trailer)
zlib-cut-trailer.zlib: stream 0: zlib stream (default, window 32768), DEFLATE data at byte 2: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 unchecked
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zlib-cut-trailer.zlib: zlib, 11 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // A wrong FCHECK makes the file no zlib stream to detection, which
    // reads it as raw DEFLATE and says why it may be zlib after all.
    cases.push_back({"zlib-fcheck.zlib",
                     build_zlib(fcheck_wrong),
                     {},
                     R"(
zlib-fcheck.zlib: stream 0: raw DEFLATE, DEFLATE data at byte 0: 12 -> 0 bytes, malformed (-2)
zlib-fcheck.zlib: stream 0, block 0 (stored) at bit 32 (byte 3, bit 7; file byte 3): a stored block's length does not match its complement (-2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  stored   no         40     -     -     -            -          -          -            -          -
zlib-fcheck.zlib: note: the first two bytes look like a zlib header whose check (FCHECK) is wrong; --format zlib reads the file as zlib
zlib-fcheck.zlib: raw, 12 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)",
                     "",
                     1});
    // The same bytes as the case before, which failed as raw DEFLATE. With the format forced, the
    // wrong FCHECK becomes a fault at byte 1 and the stream behind it decodes with a good
    // Adler-32. The status is still 1, because of the fault.
    cases.push_back({"zlib-fcheck-forced.zlib",
                     build_zlib(fcheck_wrong),
                     {"--format", "zlib"},
                     R"(
zlib-fcheck-forced.zlib: stream 0: at byte 1: FCHECK is wrong: CMF and FLG are not a multiple of 31 (fcheck_wrong)
zlib-fcheck-forced.zlib: stream 0: zlib stream (default, window 32768), DEFLATE data at byte 2: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zlib-fcheck-forced.zlib: zlib, 12 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // FDICT with a DICTID: a notice; this stream needs no dictionary bytes.
    zlib_stream dictionary = abc_zlib();
    // Bit 5 of FLG announces the four DICTID bytes, which moves the data from byte 2 to byte 6.
    // The check bits have to be changed along with it, or the file would not be detected as zlib.
    dictionary.flg = 0xBB; // FLEVEL 2, FDICT, FCHECK: 0x78BB = 31 x 997
    // No dictionary has to exist for this value. No match in abc_stream() reaches back before its
    // first byte, so the data decodes without one and the Adler-32 agrees.
    dictionary.dictid = 0x0A0B0C0D;
    // The notice says that a dictionary is called for, but the result depends on what the data
    // does with it: the stream decodes and the status is 0. PresetDictionaries has the opposite
    // case, where the matches really need the dictionary.
    cases.push_back({"zlib-dictionary.zlib",
                     build_zlib(dictionary),
                     {},
                     R"(
zlib-dictionary.zlib: stream 0: at byte 1: notice: the stream needs a preset dictionary (FDICT), which is not in the file (preset_dictionary)
zlib-dictionary.zlib: stream 0: zlib stream (default, window 32768), preset dictionary 0a0b0c0d, DEFLATE data at byte 6: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zlib-dictionary.zlib: zlib, 16 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 0 faults, 1 notice
)",
                     "",
                     0});
    // As with gzip, a wrong checksum leaves the stream counted as decoded and adds one mismatch.
    // The stream is still taken for zlib, as its header is correct and the data reads as raw
    // DEFLATE no better.
    cases.push_back({"zlib-adler-wrong.zlib",
                     build_zlib(adler_wrong),
                     {},
                     R"(
zlib-adler-wrong.zlib: stream 0: zlib stream (default, window 32768), DEFLATE data at byte 2: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 mismatch: the wrapper says 01020304, the data gives 113d0373
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zlib-adler-wrong.zlib: zlib, 12 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)",
                     "",
                     1});
    expect_golden(cases);

    // The note is for CM 8 and CINFO at most 7 with FCHECK wrong only. Each
    // file fails as raw DEFLATE.
    struct note_case {
        bytes file;
        // Whether the note is expected. The check below compares the outcome with this value, so a
        // false row fails if the note does appear.
        bool note;
    };
    // The rows vary one condition at a time around 0x78 0x9D. The second is only two bytes long
    // and has FDICT set, so the header is incomplete too and the note is given all the same. In
    // 0x88 the window field is 8, one above the largest allowed, and in 0x77 the method is 7. With
    // a single byte there is no FLG to check.
    const note_case notes[] = {
        {{0x78, 0x9D, 0x01, 0x02}, true},  // CINFO 7, FCHECK wrong
        {{0x78, 0xBD}, true},              // FDICT, FCHECK wrong, DICTID cut off
        {{0x88, 0x9C, 0x01, 0x02}, false}, // CINFO 8: no zlib header either way
        {{0x77, 0x9C, 0x01, 0x02}, false}, // CM 7
        {{0x78}, false},                   // one byte
    };
    for (const note_case& c : notes) {
        // The same name is used for each row; every pass overwrites the file before running the
        // program on it, so no row sees the bytes of another.
        const std::string name = fixture("note.bin", c.file);
        const program_output r = inspect({name});
        SCOPED_TRACE(r.out);
        // Looks only for the beginning of the note, as the rest of the output differs from row to
        // row. That output is the scoped trace, so a failure prints what the program said.
        EXPECT_EQ(r.out.find("note: the first two bytes look like a zlib header") !=
                      std::string::npos,
                  c.note);
        // Each of these files fails to decode, with or without the note, so the note is advice and
        // does not affect the status.
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(Inspect, Zip) {
    // A stored entry: method 0, its data being the content itself. The `decoded` field must equal
    // `data`, as the CRC-32 and the size are those of the content; the golden text shows both
    // checked although nothing had to be decoded.
    zip_entry stored;
    stored.name = "b.txt";
    stored.method = 0;
    stored.data = {'x', 'y', 'z'};
    stored.decoded = stored.data;
    zip_entry described = abc_entry();
    // With this flag the sizes and the CRC-32 follow the data in a descriptor. The central
    // directory still has them, so an intact archive reads as usual. The descriptor matters once
    // the central directory has been cut off.
    described.flags = ZIP_FLAG_DESCRIPTOR;
    zip_entry local_differs = abc_entry();
    // Changes the local header only; the central directory keeps the right value. The two
    // disagree, which is a fault of its own, while the check against the decoded data uses the
    // central value and passes.
    local_differs.local_crc = 0x01020304;
    // The same length as "a.txt", so the data stays at byte 35 and the names differ only in the
    // case of one letter. The comparison is therefore exact and not one that ignores case.
    local_differs.local_name = "A.txt";
    zip_entry crc_wrong = abc_entry();
    // Set in place of the computed value for the local header and the central directory alike: the
    // golden text has no local_crc_differs fault, only the mismatch with the data.
    crc_wrong.crc = 0x01020304;
    zip_entry size_wrong = abc_entry();
    size_wrong.uncompressed_size = 10;
    // An archive of one entry and no comment is 114 bytes: 41 for the local header and data, 51
    // for the central directory record (46 plus the name) and 22 for the end record. The cut
    // positions and most offsets below follow from this.
    const zip_archive one{{abc_entry()}, ""};
    const bytes valid = build_zip(one);
    const std::size_t data = zip_data_offset(one);
    const bytes with_descriptor = build_zip({{described}, ""});
    // Entries mird-inspect cannot check: method 9 (Deflate64), and bit 0 of
    // the flags (encrypted), their data taken as they are.
    zip_entry deflate64 = abc_entry();
    deflate64.name = "d.txt";
    // Method and name are changed, but the bytes are still those of abc_stream(). They are not
    // decoded, so the report gives only their count, 6, and leaves CRC-32 and size unchecked.
    deflate64.method = 9;
    zip_entry encrypted = abc_entry();
    encrypted.name = "e.txt";
    encrypted.flags = 1;

    std::vector<golden_case> cases;
    // A second entry's data begins at 41 + 30 + 5 = 76. With more than one stream the summary line
    // appears even though nothing is wrong. It counts 2 streams but only 1 decoded: the stored
    // entry is verified without being decoded, and that is neither a failure nor an unchecked
    // stream, so the status is 0.
    cases.push_back({"zip-valid.zip",
                     build_zip({{abc_entry(), stored}, "comment"}),
                     {},
                     R"(
zip-valid.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-valid.zip: stream 1: zip entry "b.txt" (stored), data at byte 76: 3 bytes, not decoded; CRC-32 eb8eba67 ok; size 3 ok
zip-valid.zip: zip, 210 bytes: 2 streams, 1 decoded, 0 failed, 0 mismatches, 0 faults
)",
                     "",
                     0});
    // An unchecked entry is no fault, but the status is 1: 0 says every
    // stream was checked.
    cases.push_back({"zip-unchecked.zip",
                     build_zip({{abc_entry(), deflate64, encrypted}, ""}),
                     {},
                     R"(
zip-unchecked.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-unchecked.zip: stream 1: at byte 49: notice: the entry is neither stored nor deflated: not decoded (unsupported_method)
zip-unchecked.zip: stream 1: zip entry "d.txt" (Deflate64), data at byte 76: 6 bytes, not decoded; CRC-32 unchecked; size unchecked
zip-unchecked.zip: stream 2: at byte 88: notice: the entry is encrypted: not decoded (encrypted_entry)
zip-unchecked.zip: stream 2: zip entry "e.txt" (encrypted), data at byte 117: 6 bytes, not decoded; CRC-32 unchecked; size unchecked
zip-unchecked.zip: zip, 298 bytes: 3 streams, 1 decoded, 0 failed, 0 mismatches, 0 faults, 2 notices, 2 unchecked
)",
                     "",
                     1});
    // Cut inside the local header, inside the DEFLATE data, and inside the
    // data descriptor: the end record goes each time, so the local headers
    // are walked.
    cases.push_back({"zip-cut-header.zip",
                     cut(valid, 20),
                     {},
                     R"(
zip-cut-header.zip: at byte 20: no end of central directory record: the local headers are walked instead (no_end_record)
zip-cut-header.zip: at byte 0: the header is cut short by the end of the file (truncated_header)
zip-cut-header.zip: zip, 20 bytes: 0 streams, 0 decoded, 0 failed, 0 mismatches, 2 faults
)",
                     "",
                     1});
    // Three bytes of data hold 24 bits: the header and two literals take 19, and the third literal
    // needs 27, so 2 bytes come out. There are two faults, the missing end record, placed at the
    // end of the file, and the entry whose stated size of 6 goes beyond it. The decoding failure
    // is counted separately under failed.
    cases.push_back({"zip-cut-data.zip",
                     cut(valid, data + 3),
                     {},
                     R"(
zip-cut-data.zip: at byte 38: no end of central directory record: the local headers are walked instead (no_end_record)
zip-cut-data.zip: stream 0: at byte 35: the entry's data runs past the end of the file (entry_past_end)
zip-cut-data.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 3 -> 2 bytes, truncated (2); CRC-32 unchecked; size unchecked
zip-cut-data.zip: stream 0, block 0 (fixed) at bit 24 (byte 2, bit 7; file byte 37): the input ran out (2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
zip-cut-data.zip: zip, 38 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 2 faults
)",
                     "",
                     1});
    // 35 + 6 + 10: the whole data and 10 of the 16 bytes of the descriptor. The DEFLATE data ends
    // by itself at byte 41, which is where the descriptor is looked for and where the fault is
    // placed. The stream decodes, but no complete CRC-32 and size are there to compare it with.
    cases.push_back({"zip-cut-descriptor.zip",
                     cut(with_descriptor, data + 6 + 10),
                     {},
                     R"(
zip-cut-descriptor.zip: at byte 51: no end of central directory record: the local headers are walked instead (no_end_record)
zip-cut-descriptor.zip: stream 0: at byte 41: the trailer is cut short by the end of the file (truncated_trailer)
zip-cut-descriptor.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 unchecked; size unchecked
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-cut-descriptor.zip: zip, 51 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 2 faults
)",
                     "",
                     1});
    // The intact form of the archive that was cut above, to show that the descriptor flag by
    // itself brings no remark: one stream, both checks passed and no summary line.
    cases.push_back({"zip-descriptor.zip",
                     with_descriptor,
                     {},
                     R"(
zip-descriptor.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)",
                     "",
                     0});
    // Two faults, each at the offset of the field in the local header: 14 for the CRC-32 and 30
    // for the name. The entry is listed under the central directory's name, "a.txt", and verified
    // against the central directory's CRC-32.
    cases.push_back({"zip-local-differs.zip",
                     build_zip({{local_differs}, ""}),
                     {},
                     R"(
zip-local-differs.zip: stream 0: at byte 14: the local header and the central directory disagree on the CRC-32 (local_crc_differs): local header 01020304, central directory 462d4818
zip-local-differs.zip: stream 0: at byte 30: the local header and the central directory disagree on the name (local_name_differs)
zip-local-differs.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-local-differs.zip: zip, 114 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 2 faults
)",
                     "",
                     1});
    // Both headers state the same wrong value, so there is no disagreement to report, only one
    // mismatch with the decoded data. The size check still passes.
    cases.push_back({"zip-crc-wrong.zip",
                     build_zip({{crc_wrong}, ""}),
                     {},
                     R"(
zip-crc-wrong.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 mismatch: the wrapper says 01020304, the data gives 462d4818; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-crc-wrong.zip: zip, 114 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)",
                     "",
                     1});
    // The end record says the central directory is 100000 bytes; its one
    // record (46 bytes and the name) takes 51. The size field is 12 bytes
    // into the end record, which follows the record at byte 41.
    cases.push_back({"zip-central-size.zip",
                     build_zip({{abc_entry()}, "", 100000}),
                     {},
                     R"(
zip-central-size.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-central-size.zip: at byte 104: the central directory's records do not end where the end record's size says (central_size_wrong): found 51, claimed 100000
zip-central-size.zip: zip, 114 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // The directory says 10 and the data gives 9. The compressed size is right, so the data is
    // found whole and decodes, and only the comparison of sizes fails.
    cases.push_back({"zip-size-wrong.zip",
                     build_zip({{size_wrong}, ""}),
                     {},
                     R"(
zip-size-wrong.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size mismatch: the wrapper says 10, the data gives 9
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
zip-size-wrong.zip: zip, 114 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)",
                     "",
                     1});
    expect_golden(cases);
}

TEST_F(Inspect, Png) {
    const bytes valid = build_png(abc_png_chunks());
    // The chunks: signature (8), IHDR (25) to byte 33, IDAT of 1 byte (13)
    // to 46, IDAT of 4 (16) to 62, IDAT of the rest from 62, its data at 70.
    std::vector<png_chunk_fields> crc_wrong = abc_png_chunks();
    // Index 2 is the second IDAT, after IHDR and the IDAT of one byte. Its CRC field is at byte 46
    // + 8 + 4 = 58, the offset in the report. The chunk's data is untouched, so the zlib stream
    // decodes and its Adler-32 agrees.
    crc_wrong[2].crc = 0x01020304;
    zlib_stream adler_wrong = abc_zlib();
    // Spoils the checksum inside the zlib stream before the chunks are made, so that the chunk
    // CRCs cover the wrong bytes and are themselves correct. The result is a mismatch and not a
    // chunk fault.
    adler_wrong.adler = 0x01020304;
    // A zlib stream whose Adler-32 lacks its last two bytes, in whole chunks.
    const bytes whole_zlib = build_zlib(abc_zlib());
    // 10 of the 12 bytes. Cutting the zlib stream before it is wrapped leaves every PNG chunk
    // complete, so the cut trailer is the only fault, without a truncated chunk beside it.
    const bytes short_zlib = cut(whole_zlib, whole_zlib.size() - 2);

    std::vector<golden_case> cases;
    // PNG image data gets a size check although zlib stores no size: the expected value is worked
    // out from IHDR, here 3 rows of 1 + 2 bytes. The DEFLATE data is said to be at byte 55, where
    // its first byte is, although it continues in the next chunk.
    cases.push_back({"png-valid.png",
                     valid,
                     {},
                     R"(
png-valid.png: stream 0: PNG image data (3 IDAT chunks), DEFLATE data at byte 55: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)",
                     "",
                     0});
    // Ends 10 bytes into the IHDR chunk, which starts at byte 8. Two faults follow from the one
    // cut, both at byte 8: the chunk is incomplete, and the file ends without an IDAT. There is no
    // stream at all, so none is counted as failed.
    cases.push_back({"png-cut-header.png",
                     cut(valid, 8 + 10),
                     {},
                     R"(
png-cut-header.png: at byte 8: a chunk is cut short by the end of the file (chunk_truncated)
png-cut-header.png: at byte 8: no IDAT chunk (idat_missing)
png-cut-header.png: png, 18 bytes: 0 streams, 0 decoded, 0 failed, 0 mismatches, 2 faults
)",
                     "",
                     1});
    // The third IDAT's data starts at byte 70, and 2 of its 7 bytes are kept. With the 3 DEFLATE
    // bytes of the second chunk that makes 5, or 40 bits. The match ends at bit 39 but the end of
    // block needs bits up to 46, so all 9 bytes are produced and the stream is still truncated.
    // The last bit read is in file byte 71.
    cases.push_back({"png-cut-data.png",
                     cut(valid, 70 + 2),
                     {},
                     R"(
png-cut-data.png: stream 0: at byte 62: a chunk is cut short by the end of the file (chunk_truncated)
png-cut-data.png: stream 0: PNG image data (3 IDAT chunks), DEFLATE data at byte 55: 5 -> 9 bytes, truncated (2); Adler-32 unchecked; size unchecked
png-cut-data.png: stream 0, block 0 (fixed) at bit 40 (byte 4, bit 7; file byte 71): the input ran out (2)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
png-cut-data.png: png, 72 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // All data in one IDAT: its chunk starts at 33, its data at 41 and the DEFLATE data at 43, so
    // the trailer begins at 49. The size check does not depend on the trailer and passes, while
    // the Adler-32 stays unchecked.
    cases.push_back({"png-cut-trailer.png",
                     build_png(png_chunks(png_ihdr_grey8(2, 3), short_zlib)),
                     {},
                     R"(
png-cut-trailer.png: stream 0: at byte 49: the trailer is cut short by the end of the file (truncated_trailer)
png-cut-trailer.png: stream 0: PNG image data (1 IDAT chunk), DEFLATE data at byte 43: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 unchecked; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
png-cut-trailer.png: png, 67 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // The fault names the chunk by its index from 0 and by its type, which is needed when several
    // chunks are IDATs. It is printed before the stream's line and belongs to stream 0, as the
    // chunk carries part of that stream.
    cases.push_back({"png-crc-wrong.png",
                     build_png(crc_wrong),
                     {},
                     R"(
png-crc-wrong.png: stream 0: at byte 58: the chunk's CRC does not match its type and data (chunk_crc_wrong): chunk 2 (IDAT), stored 01020304, computed abbf73bd
png-crc-wrong.png: stream 0: PNG image data (3 IDAT chunks), DEFLATE data at byte 55: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
png-crc-wrong.png: png, 93 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // In JSON "claimed" is the stored value and "found" the computed one: 2881450941 is abbf73bd.
    // The chunk's index and type become fields of their own. The stream's end_offset is 81, the
    // end of the last IDAT with its CRC, while the file record's is 93, after IEND.
    cases.push_back({"png-crc-wrong-json.png",
                     build_png(crc_wrong),
                     {"--json"},
                     R"(
{"kind":"problem","file":"png-crc-wrong-json.png","stream":0,"offset":58,"code":"chunk_crc_wrong","severity":"fault","text":"the chunk's CRC does not match its type and data","found":2881450941,"claimed":16909060,"chunk_index":2,"chunk_type":"IDAT"}
{"kind":"block","file":"png-crc-wrong-json.png","stream":0,"index":0,"bit":0,"final":true,"type":"fixed","header_bits":3,"out":0,"ended":true,"end_bit":46,"body_bits":43,"out_bytes":9,"literals":3,"matches":1,"end_bits":7,"bits_per_byte":5.1111}
{"kind":"stream","file":"png-crc-wrong-json.png","index":0,"container":"png","name":null,"offset":55,"header_offset":33,"in_bytes":6,"out_bytes":9,"decodable":true,"decoded":true,"result":0,"text":"the stream decoded","blocks":1,"check":"ok","checksum":"Adler-32","checksum_status":"ok","checksum_expected":289211251,"checksum_actual":289211251,"size_status":"ok","size_expected":9,"size_actual":9,"slack":0,"end_offset":81,"cinfo":7,"window":32768,"level":2,"fdict":false,"idat_chunks":3,"width":2,"height":3,"bit_depth":8,"color_type":0,"interlace":0}
{"kind":"file","file":"png-crc-wrong-json.png","schema":1,"container":"png","size":93,"streams":1,"decoded":1,"failed":0,"mismatches":0,"faults":1,"notices":0,"unchecked":0,"end_offset":93,"clean":false}
)",
                     "",
                     1});
    // The chunks are whole and their CRCs right, so the wrong Adler-32 is the only finding. The
    // size from IHDR is compared separately and agrees.
    cases.push_back({"png-adler-wrong.png",
                     build_png(png_chunks(png_ihdr_grey8(2, 3), build_zlib(adler_wrong))),
                     {},
                     R"(
png-adler-wrong.png: stream 0: PNG image data (1 IDAT chunk), DEFLATE data at byte 43: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 mismatch: the wrapper says 01020304, the data gives 113d0373; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
png-adler-wrong.png: png, 69 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)",
                     "",
                     1});
    // IHDR says 3 x 3: 12 bytes of image data, not 9.
    cases.push_back({"png-size-wrong.png",
                     build_png(png_chunks(png_ihdr_grey8(3, 3), build_zlib(abc_zlib()))),
                     {},
                     R"(
png-size-wrong.png: stream 0: PNG image data (1 IDAT chunk), DEFLATE data at byte 43: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok; size mismatch: the wrapper says 12, the data gives 9
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
png-size-wrong.png: png, 69 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)",
                     "",
                     1});
    expect_golden(cases);
}

// ---- Output modes ----

TEST_F(Inspect, Listings) {
    // Built once, as the gzip member is needed by only one of the cases; the others use raw
    // streams, where bit offsets and file offsets start at the same place.
    const bytes gzip = build_gzip(abc_member());
    std::vector<golden_case> cases;
    // With --tokens the stream's line comes twice: first shortened, ahead of the tokens, and again
    // with the result once decoding is over. The stored block lists no tokens, only its LEN and
    // NLEN (65533 is the complement of 2). The `out` column starts at 2 in block 1, so it counts
    // from the start of the stream, as the bit column does.
    cases.push_back({"tokens.raw",
                     two_block_stream(),
                     {"--tokens"},
                     R"(
tokens.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0
block 0 at bit 0: stored, LEN 2 NLEN 65533, data at byte 5, header 40 bits
block 0 ends at bit 56: 2 bytes, 0 literals, 0 matches
block 1 at bit 56: fixed, final, header 3 bits
          bit  bits        out  token
           59     8          2  literal 61 'a'
           67     8          3  literal 62 'b'
           75     8          4  literal 63 'c'
           83    12          5  match 6 at distance 3 (7+0+5+0 bits)
block 1 ends at bit 102: 9 bytes, 3 literals, 1 match, end-of-block code 7 bits
tokens.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 13 -> 11 bytes (ratio 0.85), decoded
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  stored   no         40     -     -     -           16          0          0            2      28.00
      1           56  fixed    yes         3     -     -     -           43          3          1            9       5.11
)",
                     "",
                     0});
    // Offsets count from the first DEFLATE byte, after the gzip header.
    cases.push_back({"tokens.gz",
                     gzip,
                     {"-t"},
                     R"(
tokens.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16
block 0 at bit 0: fixed, final, header 3 bits
          bit  bits        out  token
            3     8          0  literal 61 'a'
           11     8          1  literal 62 'b'
           19     8          2  literal 63 'c'
           27    12          3  match 6 at distance 3 (7+0+5+0 bits)
block 0 ends at bit 46: 9 bytes, 3 literals, 1 match, end-of-block code 7 bits
tokens.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)",
                     "",
                     0});
    // The code lengths are printed as runs of symbols with the same length, such as 97-98:2, and
    // not in the run-length symbols the header was written with: the zeros from 99 to 255, sent as
    // two repeats, are one run here. The header takes 130 of the 139 bits, and 139 / 5 gives 27.80
    // bits per byte.
    cases.push_back({"headers.raw",
                     dynamic_stream(),
                     {"--headers"},
                     R"(
headers.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 18 -> 5 bytes (ratio 0.28), decoded
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  dynamic  yes       130     1     0    15            9          2          1            5      27.80
  block 0 code lengths: HLIT 1 (258 codes), HDIST 0 (1 code), HCLEN 15 (19 lengths sent), header 130 bits
    code-length code: 0-12:4 13-18:5
    literal/length:   0-96:0 97-98:2 99-255:0 256-257:2
    distance:         0:1
)",
                     "",
                     0});
    // The cost of a match includes its distance code, 2 + 1 = 3 bits, and the end-of-block code is
    // counted under neither literals nor matches. 130 / 139 gives the header share of 93.5%.
    cases.push_back({"stats.raw",
                     dynamic_stream(),
                     {"--stats"},
                     R"(
stats.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 18 -> 5 bytes (ratio 0.28), decoded
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  dynamic  yes       130     1     0    15            9          2          1            5      27.80
  literals: 2 in 4 bits (2.00 each); matches: 1 of 3 bytes in 3 bits (3.00 each, mean length 3.00)
  match lengths:   3:1
  distances:       1:1
  literal bytes:  61 'a' 1, 62 'b' 1
  block costs (header share of the block's bits, bits per byte): 0:93.5%/27.80
)",
                     "",
                     0});
    // All three listings at once, with the short options. They come in a fixed order: tokens, the
    // block table, the code lengths, the statistics. The body of 9 bits is the sum of 4 for the
    // literals, 3 for the match and 2 for the end of block.
    cases.push_back({"all.raw",
                     dynamic_stream(),
                     {"-t", "-H", "-s"},
                     R"(
all.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0
block 0 at bit 0: dynamic, final, HLIT 1 HDIST 0 HCLEN 15, header 130 bits
          bit  bits        out  token
          130     2          0  literal 61 'a'
          132     2          1  literal 62 'b'
          134     3          2  match 3 at distance 1 (2+0+1+0 bits)
block 0 ends at bit 139: 5 bytes, 2 literals, 1 match, end-of-block code 2 bits
all.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 18 -> 5 bytes (ratio 0.28), decoded
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  dynamic  yes       130     1     0    15            9          2          1            5      27.80
  block 0 code lengths: HLIT 1 (258 codes), HDIST 0 (1 code), HCLEN 15 (19 lengths sent), header 130 bits
    code-length code: 0-12:4 13-18:5
    literal/length:   0-96:0 97-98:2 99-255:0 256-257:2
    distance:         0:1
  literals: 2 in 4 bits (2.00 each); matches: 1 of 3 bytes in 3 bits (3.00 each, mean length 3.00)
  match lengths:   3:1
  distances:       1:1
  literal bytes:  61 'a' 1, 62 'b' 1
  block costs (header share of the block's bits, bits per byte): 0:93.5%/27.80
)",
                     "",
                     0});
    // A match refused with -10 is listed: it was read whole.
    cases.push_back({"tokens-too-far.raw",
                     too_far_stream(),
                     {"--tokens"},
                     R"(
tokens-too-far.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0
block 0 at bit 0: stored, LEN 2 NLEN 65533, data at byte 5, header 40 bits
block 0 ends at bit 56: 2 bytes, 0 literals, 0 matches
block 1 at bit 56: fixed, final, header 3 bits
          bit  bits        out  token
           59    13          2  match 3 at distance 5 (7+0+5+1 bits)
tokens-too-far.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 10 -> 2 bytes, malformed (-10)
tokens-too-far.raw: stream 0, block 1 (fixed) at bit 72 (byte 8, bit 7; file byte 8): a match reaches back before the first byte produced (-10)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  stored   no         40     -     -     -           16          0          0            2      28.00
      1           56  fixed    yes         3     -     -     -            -          -          -            -          -
tokens-too-far.raw: raw, 10 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)",
                     "",
                     1});
    expect_golden(cases);
}

TEST_F(Inspect, Json) {
    gzip_member hcrc_wrong = abc_member();
    // Repeats the damaged header of the Gzip test so that the JSON form of the problem can be set
    // against its text form.
    hcrc_wrong.flags = GZIP_FHCRC;
    hcrc_wrong.header_crc = 0x1234;
    zlib_stream fcheck_wrong = abc_zlib();
    // The header whose FCHECK fails, as in the Zlib test. It is read as raw DEFLATE, fails, and so
    // brings out both an error record and a note record in one run.
    fcheck_wrong.flg = 0x9D;
    std::vector<golden_case> cases;
    // One record per block, then one for the stream, then one for the file. Every record carries
    // the file's name, so that records from several files can be told apart when the output is a
    // mixed stream of lines.
    cases.push_back({"json.gz",
                     build_gzip(abc_member()),
                     {"--json"},
                     R"(
{"kind":"block","file":"json.gz","stream":0,"index":0,"bit":0,"final":true,"type":"fixed","header_bits":3,"out":0,"ended":true,"end_bit":46,"body_bits":43,"out_bytes":9,"literals":3,"matches":1,"end_bits":7,"bits_per_byte":5.1111}
{"kind":"stream","file":"json.gz","index":0,"container":"gzip","name":"a.txt","offset":16,"header_offset":0,"in_bytes":6,"out_bytes":9,"decodable":true,"decoded":true,"result":0,"text":"the stream decoded","blocks":1,"check":"ok","checksum":"CRC-32","checksum_status":"ok","checksum_expected":1177372696,"checksum_actual":1177372696,"size_status":"ok","size_expected":9,"size_actual":9,"slack":0,"end_offset":30,"flags":8,"ftext":false,"mtime":1700000000,"xfl":0,"os":3,"os_name":"Unix"}
{"kind":"file","file":"json.gz","schema":1,"container":"gzip","size":30,"streams":1,"decoded":1,"failed":0,"mismatches":0,"faults":0,"notices":0,"unchecked":0,"end_offset":30,"clean":true}
)",
                     "",
                     0});
    // Token records are printed as the stream is decoded and come before any block record. They
    // identify their stream and block by number but have no "file" field. The stored block
    // contributes none, so the first token already says block 1. Its own record has end_bits 0, as
    // a stored block has no end-of-block code, and adds len, nlen and data_byte.
    cases.push_back({"json-tokens.raw",
                     two_block_stream(),
                     {"--json", "--tokens"},
                     R"(
{"kind":"literal","stream":0,"block":1,"bit":59,"bits":8,"value":97,"out":2}
{"kind":"literal","stream":0,"block":1,"bit":67,"bits":8,"value":98,"out":3}
{"kind":"literal","stream":0,"block":1,"bit":75,"bits":8,"value":99,"out":4}
{"kind":"match","stream":0,"block":1,"bit":83,"bits":12,"length":6,"distance":3,"out":5,"length_code_bits":7,"length_extra_bits":0,"distance_code_bits":5,"distance_extra_bits":0}
{"kind":"block","file":"json-tokens.raw","stream":0,"index":0,"bit":0,"final":false,"type":"stored","header_bits":40,"out":0,"ended":true,"end_bit":56,"body_bits":16,"out_bytes":2,"literals":0,"matches":0,"end_bits":0,"bits_per_byte":28.0000,"len":2,"nlen":65533,"data_byte":5}
{"kind":"block","file":"json-tokens.raw","stream":0,"index":1,"bit":56,"final":true,"type":"fixed","header_bits":3,"out":2,"ended":true,"end_bit":102,"body_bits":43,"out_bytes":9,"literals":3,"matches":1,"end_bits":7,"bits_per_byte":5.1111}
{"kind":"stream","file":"json-tokens.raw","index":0,"container":"raw","name":null,"offset":0,"header_offset":0,"in_bytes":13,"out_bytes":11,"decodable":true,"decoded":true,"result":0,"text":"the stream decoded","blocks":2,"check":"none","checksum":"none","checksum_status":"absent","size_status":"absent","slack":0,"end_offset":13}
{"kind":"file","file":"json-tokens.raw","schema":1,"container":"raw","size":13,"streams":1,"decoded":1,"failed":0,"mismatches":0,"faults":0,"notices":0,"unchecked":0,"end_offset":13,"clean":true}
)",
                     "",
                     0});
    // JSON gives every code length and not runs: 19 entries for the code-length code, 258 for
    // literals and lengths, and 1 for distances. The first list is in symbol order, 0 to 18, and
    // not in the order in which the header transmits it.
    cases.push_back({"json-headers.raw",
                     dynamic_stream(),
                     {"-j", "-H"},
                     R"(
{"kind":"block","file":"json-headers.raw","stream":0,"index":0,"bit":0,"final":true,"type":"dynamic","header_bits":130,"out":0,"ended":true,"end_bit":139,"body_bits":9,"out_bytes":5,"literals":2,"matches":1,"end_bits":2,"bits_per_byte":27.8000,"hlit":1,"hdist":0,"hclen":15,"codelen_lengths":[4,4,4,4,4,4,4,4,4,4,4,4,4,5,5,5,5,5,5],"litlen_lengths":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2,2],"dist_lengths":[1]}
{"kind":"stream","file":"json-headers.raw","index":0,"container":"raw","name":null,"offset":0,"header_offset":0,"in_bytes":18,"out_bytes":5,"decodable":true,"decoded":true,"result":0,"text":"the stream decoded","blocks":1,"check":"none","checksum":"none","checksum_status":"absent","size_status":"absent","slack":0,"end_offset":18}
{"kind":"file","file":"json-headers.raw","schema":1,"container":"raw","size":18,"streams":1,"decoded":1,"failed":0,"mismatches":0,"faults":0,"notices":0,"unchecked":0,"end_offset":18,"clean":true}
)",
                     "",
                     0});
    // The block that failed has "ended":false, and its record stops there, without end_bit,
    // body_bits or counts. A consumer has to look at "ended" before reading those fields. The
    // refused match is still listed, as in text, and the error record comes between the blocks and
    // the stream.
    cases.push_back({"json-too-far.raw",
                     too_far_stream(),
                     {"--json", "-t"},
                     R"(
{"kind":"match","stream":0,"block":1,"bit":59,"bits":13,"length":3,"distance":5,"out":2,"length_code_bits":7,"length_extra_bits":0,"distance_code_bits":5,"distance_extra_bits":1}
{"kind":"block","file":"json-too-far.raw","stream":0,"index":0,"bit":0,"final":false,"type":"stored","header_bits":40,"out":0,"ended":true,"end_bit":56,"body_bits":16,"out_bytes":2,"literals":0,"matches":0,"end_bits":0,"bits_per_byte":28.0000,"len":2,"nlen":65533,"data_byte":5}
{"kind":"block","file":"json-too-far.raw","stream":0,"index":1,"bit":56,"final":true,"type":"fixed","header_bits":3,"out":2,"ended":false}
{"kind":"error","file":"json-too-far.raw","stream":0,"block":1,"code":-10,"bit":72,"text":"a match reaches back before the first byte produced","block_type":1,"block_bit":56,"byte":8,"file_offset":8}
{"kind":"stream","file":"json-too-far.raw","index":0,"container":"raw","name":null,"offset":0,"header_offset":0,"in_bytes":10,"out_bytes":2,"decodable":true,"decoded":false,"result":-10,"text":"a match reaches back before the first byte produced","blocks":2,"check":"none","checksum":"none","checksum_status":"absent","size_status":"absent","slack":0,"end_offset":10}
{"kind":"file","file":"json-too-far.raw","schema":1,"container":"raw","size":10,"streams":1,"decoded":0,"failed":1,"mismatches":0,"faults":0,"notices":0,"unchecked":0,"end_offset":10,"clean":false}
)",
                     "",
                     1});
    // A problem with the header is reported before the blocks of the stream it belongs to. "found"
    // is the computed CRC, 39038 or 0x987e, and "claimed" the stored 4660 or 0x1234, both in
    // decimal. The stream's "flags" is 10: FNAME and FHCRC.
    cases.push_back({"json-problem.gz",
                     build_gzip(hcrc_wrong),
                     {"--json"},
                     R"(
{"kind":"problem","file":"json-problem.gz","stream":0,"offset":16,"code":"header_crc_mismatch","severity":"fault","text":"the header CRC (FHCRC) does not match the header","found":39038,"claimed":4660}
{"kind":"block","file":"json-problem.gz","stream":0,"index":0,"bit":0,"final":true,"type":"fixed","header_bits":3,"out":0,"ended":true,"end_bit":46,"body_bits":43,"out_bytes":9,"literals":3,"matches":1,"end_bits":7,"bits_per_byte":5.1111}
{"kind":"stream","file":"json-problem.gz","index":0,"container":"gzip","name":"a.txt","offset":18,"header_offset":0,"in_bytes":6,"out_bytes":9,"decodable":true,"decoded":true,"result":0,"text":"the stream decoded","blocks":1,"check":"ok","checksum":"CRC-32","checksum_status":"ok","checksum_expected":1177372696,"checksum_actual":1177372696,"size_status":"ok","size_expected":9,"size_actual":9,"slack":0,"end_offset":32,"flags":10,"ftext":false,"mtime":1700000000,"xfl":0,"os":3,"os_name":"Unix"}
{"kind":"file","file":"json-problem.gz","schema":1,"container":"gzip","size":32,"streams":1,"decoded":1,"failed":0,"mismatches":0,"faults":1,"notices":0,"unchecked":0,"end_offset":32,"clean":false}
)",
                     "",
                     1});
    // Read as a stored block, the bytes 78 9D 4B 4C 4A give LEN 0x4B9D and NLEN 0x4A4C, the 19357
    // and 19020 of the block record. These do not complement each other, so the decode stops at
    // bit 32, after NLEN. The note is a record of its own and does not count as a fault or a
    // notice.
    cases.push_back({"json-note.zlib",
                     build_zlib(fcheck_wrong),
                     {"--json"},
                     R"(
{"kind":"block","file":"json-note.zlib","stream":0,"index":0,"bit":0,"final":false,"type":"stored","header_bits":40,"out":0,"ended":false,"len":19357,"nlen":19020,"data_byte":5}
{"kind":"error","file":"json-note.zlib","stream":0,"block":0,"code":-2,"bit":32,"text":"a stored block's length does not match its complement","block_type":0,"block_bit":0,"byte":3,"file_offset":3}
{"kind":"stream","file":"json-note.zlib","index":0,"container":"raw","name":null,"offset":0,"header_offset":0,"in_bytes":12,"out_bytes":0,"decodable":true,"decoded":false,"result":-2,"text":"a stored block's length does not match its complement","blocks":1,"check":"none","checksum":"none","checksum_status":"absent","size_status":"absent","slack":0,"end_offset":12}
{"kind":"note","file":"json-note.zlib","text":"the first two bytes look like a zlib header whose check (FCHECK) is wrong; --format zlib reads the file as zlib"}
{"kind":"file","file":"json-note.zlib","schema":1,"container":"raw","size":12,"streams":1,"decoded":0,"failed":1,"mismatches":0,"faults":0,"notices":0,"unchecked":0,"end_offset":12,"clean":false}
)",
                     "",
                     1});
    // The zip record ends with the fields of the entry's headers. Its end_offset of 41 is the end
    // of the data, and the file record's 114 is the end of the archive, as the central directory
    // and the end record follow the data.
    cases.push_back({"json-zip.zip",
                     build_zip({{abc_entry()}, ""}),
                     {"--json"},
                     R"(
{"kind":"block","file":"json-zip.zip","stream":0,"index":0,"bit":0,"final":true,"type":"fixed","header_bits":3,"out":0,"ended":true,"end_bit":46,"body_bits":43,"out_bytes":9,"literals":3,"matches":1,"end_bits":7,"bits_per_byte":5.1111}
{"kind":"stream","file":"json-zip.zip","index":0,"container":"zip","name":"a.txt","offset":35,"header_offset":0,"in_bytes":6,"out_bytes":9,"decodable":true,"decoded":true,"result":0,"text":"the stream decoded","blocks":1,"check":"ok","checksum":"CRC-32","checksum_status":"ok","checksum_expected":1177372696,"checksum_actual":1177372696,"size_status":"ok","size_expected":9,"size_actual":9,"slack":0,"end_offset":41,"method":8,"method_name":"deflated","flags":0,"encrypted":false,"zip64":false,"data_descriptor":false,"compressed_size":6,"uncompressed_size":9,"crc32":1177372696}
{"kind":"file","file":"json-zip.zip","schema":1,"container":"zip","size":114,"streams":1,"decoded":1,"failed":0,"mismatches":0,"faults":0,"notices":0,"unchecked":0,"end_offset":114,"clean":true}
)",
                     "",
                     0});
    // Claims 10 bytes, less than the 51 that are there, whereas the text case in the Zip test
    // claims far more. Both directions give the same problem code and both leave the entry
    // readable. The problem belongs to the file, so its "stream" is null and it follows the
    // stream's record.
    cases.push_back({"json-central-size.zip",
                     build_zip({{abc_entry()}, "", 10}),
                     {"--json"},
                     R"(
{"kind":"block","file":"json-central-size.zip","stream":0,"index":0,"bit":0,"final":true,"type":"fixed","header_bits":3,"out":0,"ended":true,"end_bit":46,"body_bits":43,"out_bytes":9,"literals":3,"matches":1,"end_bits":7,"bits_per_byte":5.1111}
{"kind":"stream","file":"json-central-size.zip","index":0,"container":"zip","name":"a.txt","offset":35,"header_offset":0,"in_bytes":6,"out_bytes":9,"decodable":true,"decoded":true,"result":0,"text":"the stream decoded","blocks":1,"check":"ok","checksum":"CRC-32","checksum_status":"ok","checksum_expected":1177372696,"checksum_actual":1177372696,"size_status":"ok","size_expected":9,"size_actual":9,"slack":0,"end_offset":41,"method":8,"method_name":"deflated","flags":0,"encrypted":false,"zip64":false,"data_descriptor":false,"compressed_size":6,"uncompressed_size":9,"crc32":1177372696}
{"kind":"problem","file":"json-central-size.zip","stream":null,"offset":104,"code":"central_size_wrong","severity":"fault","text":"the central directory's records do not end where the end record's size says","found":51,"claimed":10}
{"kind":"file","file":"json-central-size.zip","schema":1,"container":"zip","size":114,"streams":1,"decoded":1,"failed":0,"mismatches":0,"faults":1,"notices":0,"unchecked":0,"end_offset":114,"clean":false}
)",
                     "",
                     1});
    // Every optional gzip field: FTEXT, FEXTRA (one subfield, then a byte
    // too few for another: a notice), FCOMMENT, and XFL and OS set.
    gzip_member fields = abc_member();
    // Only FTEXT has to be asked for: the bits for the extra field, the name and the comment come
    // from their being present. The record's "flags" of 29 is 1 + 4 + 8 + 16.
    fields.flags = GZIP_FTEXT;
    fields.xfl = 2;
    fields.os = 11;
    // One subfield with a 2-byte little-endian length of 2 and two bytes of data, then a single
    // byte, too few for another subfield's 4-byte head. The problem is placed at byte 12, where
    // the extra field's content starts: 10 bytes of header and its 2-byte length. The JSON gives
    // the field whole, as hex.
    fields.extra = bytes{'A', 'p', 2, 0, 0xBE, 0xEF, 0x01};
    fields.comment = "made by hand";
    // The raw string needs the delimiter json: the text contains "NTFS filesystem (NT)" followed
    // by a quote, and that bracket and quote would end a plain raw string. The data starts at 10 +
    // 2 + 7 + 6 + 13 = 38. A notice leaves "clean" true and the status 0.
    cases.push_back({"json-fields.gz",
                     build_gzip(fields),
                     {"--json"},
                     R"json(
{"kind":"problem","file":"json-fields.gz","stream":0,"offset":12,"code":"extra_malformed","severity":"notice","text":"the FEXTRA subfields do not fill the extra field exactly"}
{"kind":"block","file":"json-fields.gz","stream":0,"index":0,"bit":0,"final":true,"type":"fixed","header_bits":3,"out":0,"ended":true,"end_bit":46,"body_bits":43,"out_bytes":9,"literals":3,"matches":1,"end_bits":7,"bits_per_byte":5.1111}
{"kind":"stream","file":"json-fields.gz","index":0,"container":"gzip","name":"a.txt","offset":38,"header_offset":0,"in_bytes":6,"out_bytes":9,"decodable":true,"decoded":true,"result":0,"text":"the stream decoded","blocks":1,"check":"ok","checksum":"CRC-32","checksum_status":"ok","checksum_expected":1177372696,"checksum_actual":1177372696,"size_status":"ok","size_expected":9,"size_actual":9,"slack":0,"end_offset":52,"flags":29,"ftext":true,"mtime":1700000000,"xfl":2,"os":11,"os_name":"NTFS filesystem (NT)","extra":"41700200beef01","comment":"made by hand"}
{"kind":"file","file":"json-fields.gz","schema":1,"container":"gzip","size":52,"streams":1,"decoded":1,"failed":0,"mismatches":0,"faults":0,"notices":1,"unchecked":0,"end_offset":52,"clean":true}
)json",
                     "",
                     0});
    // An image has no name to give, so "name" is null and not left out. "header_offset" is 33,
    // where the first IDAT chunk starts, while "offset" is 55, where the first DEFLATE byte lies.
    cases.push_back({"json-png.png",
                     build_png(abc_png_chunks()),
                     {"--json"},
                     R"(
{"kind":"block","file":"json-png.png","stream":0,"index":0,"bit":0,"final":true,"type":"fixed","header_bits":3,"out":0,"ended":true,"end_bit":46,"body_bits":43,"out_bytes":9,"literals":3,"matches":1,"end_bits":7,"bits_per_byte":5.1111}
{"kind":"stream","file":"json-png.png","index":0,"container":"png","name":null,"offset":55,"header_offset":33,"in_bytes":6,"out_bytes":9,"decodable":true,"decoded":true,"result":0,"text":"the stream decoded","blocks":1,"check":"ok","checksum":"Adler-32","checksum_status":"ok","checksum_expected":289211251,"checksum_actual":289211251,"size_status":"ok","size_expected":9,"size_actual":9,"slack":0,"end_offset":81,"cinfo":7,"window":32768,"level":2,"fdict":false,"idat_chunks":3,"width":2,"height":3,"bit_depth":8,"color_type":0,"interlace":0}
{"kind":"file","file":"json-png.png","schema":1,"container":"png","size":93,"streams":1,"decoded":1,"failed":0,"mismatches":0,"faults":0,"notices":0,"unchecked":0,"end_offset":93,"clean":true}
)",
                     "",
                     0});
    expect_golden(cases);
}

// A zip entry whose sizes and CRC-32 come in a data descriptor that is not
// there, in an archive cut before its central directory: the wrapper
// states no value, so the JSON expects none.
TEST_F(Inspect, JsonZipWithoutItsDescriptor) {
    // The case needs an archive where nothing but the descriptor could supply the values, so it is
    // built whole and then cut before that descriptor. The central directory, which would also
    // have them, is lost with it.
    zip_entry e = abc_entry();
    e.flags = 1u << 3; // sizes and CRC-32 in a data descriptor
    zip_archive a;
    a.entries = {e};
    const bytes whole = build_zip(a);
    // The cut falls at 35 + 6 = 41, right after the last byte of DEFLATE data. The stream itself
    // is complete and can be decoded; what is lost is everything that says what it ought to decode
    // to.
    const std::string name =
        fixture("no-descriptor.zip", cut(whole, zip_data_offset(a) + e.data.size()));
    // inspect() has already checked each line as JSON here; the call of json_lines() below parses
    // the same text again to get at the records.
    const program_output r = inspect({"--json", name});
    EXPECT_EQ(r.status, 1);
    const std::vector<json_value> streams = records_of(json_lines(r.out), "stream");
    // Fatal, unlike the checks around it: the next lines read the first element, which does not
    // exist if the program printed no stream record.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("checksum_status").text, "unchecked");
    // The fields have to be missing and not zero. A zero would read as a value that the archive
    // states, and a consumer could not tell it from a real one.
    EXPECT_FALSE(streams[0].has("checksum_expected"));
    EXPECT_FALSE(streams[0].has("size_expected"));
}

// The stats record is too wide for a golden text (an entry per length and
// per byte value): its fields are checked one by one instead.
TEST_F(Inspect, JsonStats) {
    // The stream has a stored block in front of the coded one, so the counts below also show what
    // statistics leave out: the stored 'a' and 'b' are decoded bytes but not literals.
    const std::string name = fixture("json-stats.raw", two_block_stream());
    const program_output r = inspect({"--json", "--stats", name});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const std::vector<json_value> lines = json_lines(r.out);
    const std::vector<json_value> stats = records_of(lines, "stats");
    // One stats record for the stream and not one per block, although the stream has two blocks.
    // Fatal, because the record is used right after.
    ASSERT_EQ(stats.size(), 1u);
    const json_value& s = stats[0];
    EXPECT_EQ(s.at("file").text, name);
    EXPECT_EQ(s.at("stream").u64(), 0u);
    EXPECT_EQ(s.at("literals").u64(), 3u);
    // Three literals of 8 bits each. The match takes 7 bits for its length code and 5 for its
    // distance code, the 12 that match_bits gives below. Block headers and the end-of-block code
    // are in neither figure.
    EXPECT_EQ(s.at("literal_bits").u64(), 24u);
    EXPECT_EQ(s.at("matches").u64(), 1u);
    EXPECT_EQ(s.at("match_bytes").u64(), 6u);
    EXPECT_EQ(s.at("match_bits").u64(), 12u);
    // Indexed by length 0-258 and by byte value; distances as an object.
    const json_value& lengths = s.at("match_lengths");
    // One entry for each length from 0 to 258, so that a length is its own index; 258 is the
    // longest match DEFLATE has. Lengths 0 to 2 cannot occur and are there only to keep the index
    // simple.
    ASSERT_EQ(lengths.items.size(), 259u);
    for (std::size_t i = 0; i < lengths.items.size(); ++i) {
        // Checks each entry and not only the sixth, so a count that landed in a wrong place or was
        // entered twice is found. The message gives the index, as the values alone would not say
        // which one failed.
        EXPECT_EQ(lengths.items[i].u64(), i == 6 ? 1u : 0u) << "length " << i;
    }
    const json_value& bytes_seen = s.at("literal_bytes");
    ASSERT_EQ(bytes_seen.items.size(), 256u);
    for (std::size_t i = 0; i < bytes_seen.items.size(); ++i) {
        // One for each of 'a', 'b' and 'c', and zero for all others. Had the stored block been
        // counted, 'a' and 'b' would have 2.
        EXPECT_EQ(bytes_seen.items[i].u64(), i >= 'a' && i <= 'c' ? 1u : 0u) << "byte " << i;
    }
    const json_value& distances = s.at("match_distances");
    // An object keyed by distance instead of an array, since distances go up to 32768 and most do
    // not occur. Its keys are strings, hence the comparison with "3". The size is checked first
    // because the keys and values are then read by index.
    ASSERT_EQ(distances.keys.size(), 1u);
    EXPECT_EQ(distances.keys[0], "3");
    EXPECT_EQ(distances.values[0].u64(), 1u);
    // Before the stream record, after the blocks.
    ASSERT_EQ(lines.size(), 5u);
    // The five records are block, block, stats, stream and file, so the statistics are at index 2.
    EXPECT_EQ(lines[2].at("kind").text, "stats");
    EXPECT_EQ(lines[3].at("kind").text, "stream");
}

TEST_F(Inspect, Scan) {
    gzip_member bad_crc = abc_member();
    // This member is found by its header and decodes, but its checksum disagrees. The scan still
    // lists it, as "unverified", so the case separates what is found from what is verified.
    bad_crc.crc = 0x01020304;
    bit_writer stored;
    // Exactly 32 bytes, as the comment on the mixture below relies on. With the 5 bytes of a
    // stored block's header that makes a stream of 37 bytes. A text of another length would change
    // the figures in both golden texts.
    const std::string text = "stored: thirty-two bytes of text";
    stored_block(stored, true, bytes(text.begin(), text.end()));
    // Junk, a gzip member, a zlib stream, a raw stream of one stored block,
    // junk: the raw stream is taken (stored blocks only, zero padding, 32
    // bytes), the junk is not.
    const bytes mixed = concat({{'J', 'U', 'N', 'K'},
                                build_gzip(abc_member()),
                                build_zlib(abc_zlib()),
                                stored.out,
                                {'e', 'n', 'd'}});
    std::vector<golden_case> cases;
    // The streams follow one another without a gap, at 4, 34 and 46, so each must be skipped by
    // its full length for the next to be found at its start. The sizes add up to 4 + 30 + 12 + 37
    // + 3 = 86. A raw stream has no checksum, so it can only be reported as unverified.
    cases.push_back({"scan.bin",
                     mixed,
                     {"--scan"},
                     R"(
scan.bin: gzip member "a.txt" stream at byte 4 (DEFLATE data at byte 20): 30 bytes -> 9 bytes, CRC-32 ok, verified
scan.bin: zlib stream at byte 34 (DEFLATE data at byte 36): 12 bytes -> 9 bytes, Adler-32 ok, verified
scan.bin: raw stream at byte 46 (DEFLATE data at byte 46): 37 bytes -> 32 bytes, unverified
scan.bin: 3 streams found in 86 bytes
)",
                     "",
                     0});
    // "in_bytes" covers the wrapper and "deflate_bytes" only the data within it; for the raw
    // stream the two are equal. The gzip record has a name and the other two have no such field.
    // The closing record is of kind "scan", and there is no "file" record in this mode.
    cases.push_back({"scan-json.bin",
                     mixed,
                     {"--scan", "--json"},
                     R"(
{"kind":"found","file":"scan-json.bin","container":"gzip","offset":4,"data_offset":20,"in_bytes":30,"deflate_bytes":6,"out_bytes":9,"check":"ok","verified":true,"name":"a.txt"}
{"kind":"found","file":"scan-json.bin","container":"zlib","offset":34,"data_offset":36,"in_bytes":12,"deflate_bytes":6,"out_bytes":9,"check":"ok","verified":true}
{"kind":"found","file":"scan-json.bin","container":"raw","offset":46,"data_offset":46,"in_bytes":37,"deflate_bytes":37,"out_bytes":32,"check":"none","verified":false}
{"kind":"scan","file":"scan-json.bin","found":3,"size":86}
)",
                     "",
                     0});
    // A zip entry (local header, data, then the central directory) and a PNG
    // whose zlib stream is cut over three IDAT chunks, after junk.
    zip_archive zip;
    // Adds an entry with the builder's defaults, name and method included, and then fills in only
    // the data. The default name is the "a.txt" of the golden text.
    zip.entries.push_back({});
    zip.entries[0].data = abc_stream();
    zip.entries[0].decoded = abc_decoded;
    const bytes zlib_data = build_zlib(abc_zlib());
    // The zip archive of 114 bytes starts at 4, so the image starts at 118. Its first IDAT data is
    // at 118 + 33 + 8 = 159, and after the two bytes of zlib header the DEFLATE data is at 161.
    // The chunks are 4, 4 and 4 bytes, and with IHDR and IEND the image is 93 bytes long.
    const bytes wrapped = concat({{'J', 'U', 'N', 'K'},
                                  build_zip(zip),
                                  build_png(png_chunks(png_ihdr_grey8(3, 3), zlib_data, {4, 4}))});
    // The entry is found through its local header and takes 41 bytes, header and data. The central
    // directory and the end record after it yield no find of their own. The image is listed as one
    // find over its three chunks, and not as the zlib stream inside it.
    cases.push_back({"scan-zip-png.bin",
                     wrapped,
                     {"--scan"},
                     R"(
scan-zip-png.bin: zip entry "a.txt" stream at byte 4 (DEFLATE data at byte 39): 41 bytes -> 9 bytes, CRC-32 ok, verified
scan-zip-png.bin: png image at byte 118 (DEFLATE data at byte 161, in 3 IDAT chunks): 93 bytes -> 9 bytes, Adler-32 ok, verified
scan-zip-png.bin: 2 streams found in 211 bytes
)",
                     "",
                     0});
    // The name ends in .json only to differ from the text case; the content is the same bytes.
    // "idat_chunks" appears for the image and "name" for the zip entry, so the fields of a found
    // record depend on its container.
    cases.push_back({"scan-zip-png.json",
                     wrapped,
                     {"--scan", "--json"},
                     R"(
{"kind":"found","file":"scan-zip-png.json","container":"zip","offset":4,"data_offset":39,"in_bytes":41,"deflate_bytes":6,"out_bytes":9,"check":"ok","verified":true,"name":"a.txt"}
{"kind":"found","file":"scan-zip-png.json","container":"png","offset":118,"data_offset":161,"in_bytes":93,"deflate_bytes":6,"out_bytes":9,"check":"ok","verified":true,"idat_chunks":3}
{"kind":"scan","file":"scan-zip-png.json","found":2,"size":211}
)",
                     "",
                     0});
    gzip_member unnamed = abc_member();
    // Lets the case tell a gzip member without a name, for which JSON gives "name":null, from a
    // zlib stream, whose record has no "name" at all.
    unnamed.name.reset();
    cases.push_back({"scan-unnamed.gz",
                     build_gzip(unnamed),
                     {"--scan", "--json"},
                     R"(
{"kind":"found","file":"scan-unnamed.gz","container":"gzip","offset":0,"data_offset":10,"in_bytes":24,"deflate_bytes":6,"out_bytes":9,"check":"ok","verified":true,"name":null}
{"kind":"scan","file":"scan-unnamed.gz","found":1,"size":24}
)",
                     "",
                     0});
    // A mismatch does not lower the status here: in this mode 0 says that at least one stream was
    // found, whatever its checksum. The same member read without --scan gives 1.
    cases.push_back({"scan-crc.bin",
                     build_gzip(bad_crc),
                     {"-S"},
                     R"(
scan-crc.bin: gzip member "a.txt" stream at byte 0 (DEFLATE data at byte 16): 30 bytes -> 9 bytes, CRC-32 mismatch, unverified
scan-crc.bin: 1 stream found in 30 bytes
)",
                     "",
                     0});
    // A coded raw stream as short as this one is not taken: random bytes
    // give too many of those.
    cases.push_back({"scan-none.bin",
                     abc_stream(),
                     {"--scan"},
                     R"(
scan-none.bin: 0 streams found in 6 bytes
)",
                     "",
                     1});
    // An empty file is a valid input: nothing is found in 0 bytes, which is reported as such with
    // status 1 and no error text.
    cases.push_back({"scan-none-json.bin",
                     {},
                     {"--scan", "-j"},
                     R"(
{"kind":"scan","file":"scan-none-json.bin","found":0,"size":0}
)",
                     "",
                     1});
    expect_golden(cases);
}

TEST_F(Inspect, Diff) {
    // "abcabcabc" again, as nine literals.
    bit_writer literals;
    // Nine literals of 8 bits, with 3 bits of header and 7 for the end of block, make 82 bits, or
    // 9.11 per byte against the 5.11 of abc_stream(). Both streams agree bit for bit up to bit 27
    // apart from nothing but what follows, so the parses part exactly there.
    fixed_header(literals, true);
    for (const unsigned char c : abc_decoded) {
        fixed_symbol(literals, c);
    }
    fixed_symbol(literals, mird_format::END_OF_BLOCK);
    // "abcabcabd": the same first tokens, then a literal 'd' where the match
    // would have copied 'c'.
    bit_writer other;
    // 54 bits in all: 3 + 24 + 12 + 8 + 7, which is 6.00 per decoded byte. The match has length 5,
    // so that the ninth byte can be given as a literal and differ from the one in abc_stream().
    fixed_header(other, true);
    fixed_symbol(other, 'a');
    fixed_symbol(other, 'b');
    fixed_symbol(other, 'c');
    fixed_symbol(other, 259); // length 5
    other.code(2, 5);         // distance 3
    fixed_symbol(other, 'd');
    fixed_symbol(other, mird_format::END_OF_BLOCK);
    // All the files exist together in the scratch directory before the table is run, since each
    // run of --diff names two of them and several are used by more than one row.
    const std::string abc = fixture("abc.raw", abc_stream());
    const std::string gz = fixture("abc.gz", build_gzip(abc_member()));
    const std::string lit = fixture("literals.raw", literals.out);
    const std::string abd = fixture("abd.raw", other.out);
    const std::string cut_short = fixture("cut.raw", cut(abc_stream(), 4));
    bit_writer stored;
    stored_block(stored, true, abc_decoded);
    // A stored block of nine bytes takes 5 + 9 = 14 bytes, or 112 bits, which gives the 12.44 bits
    // per byte in its row.
    const std::string stored_copy = fixture("stored.raw", stored.out);

    struct diff_case {
        std::vector<std::string> args;
        std::string out;
        // Depends on the decoded bytes and not on the parses: 0 when both files decode to the same
        // bytes, even if by different tokens, and 1 when the bytes differ or one of the files
        // fails to decode.
        int status;
    };
    // The rows pair a text form with its JSON form where both matter. A parse ends with the last
    // token decoded, so a file that fails takes part with the tokens it did produce: cut.raw has
    // three literals, and its 32 bits over 3 bytes give 10.67. Its side of the parting point is
    // "has ended" in text and an empty token in JSON.
    const std::vector<diff_case> cases = {
        // The same parse, one raw and one in gzip.
        {{"--diff", abc, gz},
         R"(
                                  abc.raw                abc.gz
tokens                                  4                     4
literals                                3                     3
matches                                 1                     1
mean match length                    6.00                  6.00
bits per byte                        5.11                  5.11
decoded bytes                           9                     9
the decoded bytes agree
the parses are the same
)",
         0},
        {{"--diff", "--json", abc, gz},
         R"(
{"kind":"diff","a":{"file":"abc.raw","result":0,"tokens":4,"literals":3,"matches":1,"match_bytes":6,"mean_match_length":6.0000,"bits":46,"out_bytes":9,"bits_per_byte":5.1111},"b":{"file":"abc.gz","result":0,"tokens":4,"literals":3,"matches":1,"match_bytes":6,"mean_match_length":6.0000,"bits":46,"out_bytes":9,"bits_per_byte":5.1111},"same_bytes":true,"parses_part":false,"agreed_before_part":4,"agreeing_tokens":4,"meetings":0}
)",
         0},
        // The same bytes, parsed differently.
        {{"--diff", abc, lit},
         R"(
                                  abc.raw          literals.raw
tokens                                  4                     9
literals                                3                     9
matches                                 1                     0
mean match length                    6.00                  0.00
bits per byte                        5.11                  9.11
decoded bytes                           9                     9
the decoded bytes agree
the parses part at decoded byte 3: abc.raw at bit 27 has match 6 at distance 3; literals.raw at bit 27 has literal 61
3 tokens agree before the parses part
3 tokens agree in all; the parses do not meet again
)",
         0},
        {{"-d", "-j", abc, lit},
         R"(
{"kind":"diff","a":{"file":"abc.raw","result":0,"tokens":4,"literals":3,"matches":1,"match_bytes":6,"mean_match_length":6.0000,"bits":46,"out_bytes":9,"bits_per_byte":5.1111},"b":{"file":"literals.raw","result":0,"tokens":9,"literals":9,"matches":0,"match_bytes":0,"mean_match_length":0.0000,"bits":82,"out_bytes":9,"bits_per_byte":9.1111},"same_bytes":true,"parses_part":true,"part_out":3,"part_bit_a":27,"part_bit_b":27,"token_a":"match 6 at distance 3","token_b":"literal 61","agreed_before_part":3,"agreeing_tokens":3,"meetings":0}
)",
         0},
        // A stored block is one token.
        {{"--diff", abc, stored_copy},
         R"(
                                  abc.raw            stored.raw
tokens                                  4                     1
literals                                3                     0
matches                                 1                     0
mean match length                    6.00                  0.00
bits per byte                        5.11                 12.44
decoded bytes                           9                     9
the decoded bytes agree
the parses part at decoded byte 0: abc.raw at bit 3 has literal 61; stored.raw at bit 0 has stored block of 9 bytes
0 tokens agree before the parses part
0 tokens agree in all; the parses do not meet again
)",
         0},
        // Different bytes.
        {{"--diff", abc, abd},
         R"(
                                  abc.raw               abd.raw
tokens                                  4                     5
literals                                3                     4
matches                                 1                     1
mean match length                    6.00                  5.00
bits per byte                        5.11                  6.00
decoded bytes                           9                     9
the decoded bytes differ from byte 8
the parses part at decoded byte 3: abc.raw at bit 27 has match 6 at distance 3; abd.raw at bit 27 has match 5 at distance 3
3 tokens agree before the parses part
3 tokens agree in all; the parses do not meet again
)",
         1},
        {{"--diff", "--json", abc, abd},
         R"(
{"kind":"diff","a":{"file":"abc.raw","result":0,"tokens":4,"literals":3,"matches":1,"match_bytes":6,"mean_match_length":6.0000,"bits":46,"out_bytes":9,"bits_per_byte":5.1111},"b":{"file":"abd.raw","result":0,"tokens":5,"literals":4,"matches":1,"match_bytes":5,"mean_match_length":5.0000,"bits":54,"out_bytes":9,"bits_per_byte":6.0000},"same_bytes":false,"first_byte_apart":8,"parses_part":true,"part_out":3,"part_bit_a":27,"part_bit_b":27,"token_a":"match 6 at distance 3","token_b":"match 5 at distance 3","agreed_before_part":3,"agreeing_tokens":3,"meetings":0}
)",
         1},
        // One that fails.
        {{"--diff", abc, cut_short},
         R"(
                                  abc.raw               cut.raw
tokens                                  4                     3
literals                                3                     3
matches                                 1                     0
mean match length                    6.00                  0.00
bits per byte                        5.11                 10.67
decoded bytes                           9                     3
decoding failed: cut.raw: the input ran out (2)
the parses part at decoded byte 3: abc.raw at bit 27 has match 6 at distance 3; cut.raw at bit 32 has ended
3 tokens agree before the parses part
3 tokens agree in all; the parses do not meet again
)",
         1},
        {{"--diff", "--json", cut_short, abc},
         R"(
{"kind":"diff","a":{"file":"cut.raw","result":2,"tokens":3,"literals":3,"matches":0,"match_bytes":0,"mean_match_length":0.0000,"bits":32,"out_bytes":3,"bits_per_byte":10.6667},"b":{"file":"abc.raw","result":0,"tokens":4,"literals":3,"matches":1,"match_bytes":6,"mean_match_length":6.0000,"bits":46,"out_bytes":9,"bits_per_byte":5.1111},"same_bytes":false,"first_byte_apart":3,"parses_part":true,"part_out":3,"part_bit_a":32,"part_bit_b":27,"token_a":"","token_b":"match 6 at distance 3","agreed_before_part":3,"agreeing_tokens":3,"meetings":0}
)",
         1},
        // --format applies to both.
        {{"--diff", "--format", "raw", abc, gz},
         R"(
                                  abc.raw                abc.gz
tokens                                  4                     0
literals                                3                     0
matches                                 1                     0
mean match length                    6.00                  0.00
bits per byte                        5.11                  0.00
decoded bytes                           9                     0
decoding failed: abc.gz: block type 3 is reserved (-1)
the parses part at decoded byte 0: abc.raw at bit 3 has literal 61; abc.gz at bit 3 has ended
0 tokens agree before the parses part
0 tokens agree in all; the parses do not meet again
)",
         1},
    };
    for (const diff_case& c : cases) {
        // The last argument is the second file, which is what tells most rows apart; the options
        // before it repeat.
        SCOPED_TRACE(c.args.back());
        const program_output r = inspect(c.args);
        EXPECT_EQ(r.out, golden_text(c.out));
        // A decoding failure within a comparison is part of the report on standard output, so
        // nothing is expected on standard error in any of these rows. Only the cases after the
        // table write there.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
    // A zip archive with no entries has no stream to compare, in either place.
    const std::string empty = fixture("empty.zip", build_zip(zip_archive{}));
    // The archive is tried first and second, in text and in JSON, and must give the same message.
    // The first list spells out its type because the element type of a braced list in a range-for
    // is deduced, and a bare inner brace would give nothing to deduce it from.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--diff", empty, abc}, {"--diff", "--json", abc, empty}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const program_output r = inspect(args);
        // Nothing is printed before both files have been found to hold a stream, not even in JSON.
        // This is an error of the input and not of usage, so the status is 1 and there is no hint
        // to try --help.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "mird-inspect: empty.zip: no stream to compare\n");
        EXPECT_EQ(r.status, 1);
    }
}

// ---- The command line ----

TEST_F(Inspect, HelpAndVersion) {
    // The unknown option and the missing file come after the help option. Had the arguments been
    // checked first, the run would end with status 2 and an error text in place of the help.
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        // Whatever follows, --help prints the help and succeeds.
        const program_output r = inspect({option, "no-such-file", "--bogus"});
        // rfind with position 0 finds the text only at the very start, so this checks a prefix;
        // find would also accept the usage line further down.
        EXPECT_EQ(r.out.rfind("Usage: mird-inspect [OPTION]... FILE...\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\nSee mird-inspect(1).\n"), std::string::npos) << r.out;
        // Every option, in both its forms.
        for (const char* line :
             {"  -f, --format=FORMAT  ", "  -t, --tokens  ", "  -H, --headers  ", "  -s, --stats  ",
              "  -j, --json  ", "  -S, --scan  ", "  -d, --diff  ", "      --max-input=SIZE ",
              "  -h, --help  ", "  -V, --version  ", "default 4G"}) {
            // The two spaces around most of these strings matter: with them "  -s, --stats  "
            // matches the start of a table row, and a longer option name that merely begins the
            // same way does not. The last entry is not an option but the default stated for
            // --max-input.
            EXPECT_NE(r.out.find(line), std::string::npos) << line;
        }
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    for (const char* option : {"--version", "-V"}) {
        SCOPED_TRACE(option);
        const program_output r = inspect({option});
        // Wrapped in std::string so that + joins text: two string literals cannot be added. The
        // expected output is one line, and the version comes from the project's header, so a
        // release needs no change here.
        EXPECT_EQ(r.out, std::string("mird-inspect ") + MIRD_VERSION_STRING + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The options --help lists are those the man page's OPTIONS section
// describes, in the same order, and the README names each of them.
TEST_F(Inspect, HelpManPageAndReadmeListTheSameOptions) {
    // A file that cannot be opened fails the check and then reads as empty. The test goes on, and
    // the fatal checks on the man page's sections stop it before an empty text is taken for one
    // without options.
    const auto read_text = [](const char* path) {
        std::ifstream in(path);
        EXPECT_TRUE(in) << path;
        // The second argument is a default-constructed iterator, which marks the end of the
        // stream. The buffer iterators pass every character through, white space included, and the
        // patterns below depend on newlines and leading spaces.
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // "-f --format" for each pair of forms matched by `pattern` in `text`
    // (a short form, which may be missing, then a long one), or "--max-input"
    // for an option with only a long form. A man page's backslashes go.
    const auto option_pairs = [](const std::string& text, const std::regex& pattern) {
        // Used on the help and on the man page with different patterns, but with the same meaning
        // for the groups: the first is the short letter, the second the long name. That is what
        // makes the two lists comparable.
        std::vector<std::string> pairs;
        // The iterator keeps references to the text and the pattern and does not copy them. Both
        // are often temporaries made in the call, which live until the call returns; the result
        // must therefore be strings of its own, and it is.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
             it != std::sregex_iterator(); ++it) {
            std::string pair;
            // An option with only a long form leaves the first group unmatched. Without this test
            // it would be given as "- --max-input" and not as "--max-input".
            if ((*it)[1].matched) {
                pair.append("-").append((*it)[1].str()).append(" ");
            }
            std::string long_form = (*it)[2].str();
            // In the man page a hyphen is written \- so that it is set as a plain one. Removing
            // the backslashes turns max\-input into max-input, and does nothing to names taken
            // from the help.
            std::erase(long_form, '\\');
            pairs.push_back(pair.append("--").append(long_form));
        }
        return pairs;
    };
    // Taken from the program itself, so the list follows the code: an option added to the help
    // without being described in the man page makes the comparison below fail.
    const std::string help = inspect({"--help"}).out;
    // "  -f, --format=FORMAT  ..." or "      --max-input=SIZE ..." at the
    // start of a line.
    const std::vector<std::string> in_help =
        option_pairs(help, std::regex(R"((?:^|\n)  (?:-([A-Za-z]), |    )--([a-z-]+))"));
    const std::string man = read_text(MIRD_INSPECT_MAN_PAGE);
    const std::size_t options = man.find("\n.SH OPTIONS\n");
    // Begins one character on, so as not to find the OPTIONS heading again; its final newline can
    // still serve as the first character of the next heading. If the first search found nothing,
    // `options + 1` wraps round to 0, which is harmless, and the fatal check that follows ends the
    // test.
    const std::size_t next = man.find("\n.SH ", options + 1);
    ASSERT_NE(options, std::string::npos);
    ASSERT_NE(next, std::string::npos);
    // ".BR \-t ", " \-\-tokens", ".BI \-f ", \-\-format=" FORMAT" or
    // ".BI \-\-max\-input= SIZE" after .TP.
    const std::vector<std::string> in_man = option_pairs(
        man.substr(options, next - options),
        std::regex(R"(\n\.TP\n\.B[IR]? (?:\\-([A-Za-z])[ ",]+)?\\-\\-((?:[a-z]|\\-)+))"));
    // Guards the comparison after it: if a change in layout made both patterns match nothing, two
    // empty lists would be equal. The number has to be raised when an option is added.
    EXPECT_EQ(in_help.size(), 19u);
    // Compares element by element, so the order counts as well as the set, and so does whether an
    // option has a short form.
    EXPECT_EQ(in_man, in_help);
    const std::string readme = read_text(MIRD_README);
    for (const std::string& pair : in_help) {
        // "--stats", not "--statsx" or a part of "--stats-only".
        const std::string long_form = pair.substr(pair.find("--"));
        // The name can be used as a pattern without escaping, since option_pairs lets through only
        // lowercase letters and hyphens. The lookahead rejects a longer option that begins with
        // the same name, while a space, an equals sign or a full stop after it is accepted.
        EXPECT_TRUE(std::regex_search(readme, std::regex(long_form + "(?![a-z-])"))) << long_form;
    }
}

// Python's zlib.compressobj(9, zlib.DEFLATED, 15, 9, zdict=dictionary) of
// "over the lazy dog, the quick brown fox jumps again" with the dictionary
// "the quick brown fox jumps over the lazy dog; ": its matches reach into the
// dictionary from the first byte on.
const std::string preset_text = "the quick brown fox jumps over the lazy dog; ";
bytes fdict_zlib() {
    // 24 bytes: 2 of header, 4 of DICTID, 14 of DEFLATE data and 4 of Adler-32. The tests cut it
    // at these places. 0x78F9 is 31 x 999, so the header passes its check. Given as bytes and not
    // made by zlib at run time, so that the golden texts do not depend on how a given zlib chooses
    // its matches.
    return from_hex("78 F9"       // CMF: deflate, 32 KiB; FLG: level 3, FDICT, FCHECK
                    "81 C6 10 55" // DICTID: the dictionary's Adler-32
                    "C3 10 D2 01 F3 B0 EB 4F 4C 4F CC CC 03 00" // one fixed block
                    "CE 72 12 46");                             // Adler-32 of the decoded bytes
}

// zlib's raw deflate of `data` after deflateSetDictionary(dictionary), or
// with the zlib wrapper (and so FDICT and DICTID) for window_bits 15.
bytes deflate_after(const std::string& dictionary, const std::string& data, int window_bits) {
    // The braces set every field to zero, which zlib requires of the allocator fields before
    // initialisation: null there selects its own allocator.
    z_stream z{};
    // The sign of window_bits chooses the form: 15 gives the zlib wrapper, -15 raw DEFLATE with
    // the same window of 32 KiB. The failures here are non-fatal, as a function that returns a
    // value cannot use the fatal checks.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    bytes dict(dictionary.begin(), dictionary.end());
    // Has to come after the initialisation and before the first call of deflate(): with the zlib
    // wrapper the dictionary's Adler-32 goes into the header, which is written by that call.
    EXPECT_EQ(deflateSetDictionary(&z, dict.data(), static_cast<uInt>(dict.size())), Z_OK);
    bytes in(data.begin(), data.end());
    // The whole output must fit, since deflate() is called only once. deflateBound() gives an
    // upper limit for the input's size, and 64 bytes are added on top; the vector is cut to the
    // real length afterwards.
    bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END says that all input was taken and the trailer written. Z_OK would mean that the
    // output buffer was full and the stream incomplete.
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    // Releases what deflateInit2() allocated. total_out has been used by then, and the returned
    // bytes are in the vector, which does not depend on the zlib state.
    deflateEnd(&z);
    return out;
}

TEST_F(Inspect, PresetDictionaries) {
    // Must be written before the table runs, as its cases name the file in their options. The
    // dictionary is the text's bytes and no terminating zero, which would change its Adler-32.
    fixture("zdict.txt", bytes(preset_text.begin(), preset_text.end()));
    // One byte off: another Adler-32.
    const std::string other = "the quick brown fox jumps over the lazy dog. ";
    // Differs from the real dictionary in one character, the full stop for the semicolon, and has
    // the same length. The Adler-32 in DICTID is all that can show that it is the wrong one.
    fixture("other.txt", bytes(other.begin(), other.end()));
    // The raw stream inside fdict_zlib: bytes 6 to 19.
    const bytes zlib_stream = fdict_zlib();
    // Drops the 6 bytes of header with DICTID and the 4 of the Adler-32, leaving the 14 bytes of
    // DEFLATE data. A raw stream has no DICTID, so in that case nothing names the dictionary it
    // needs.
    const bytes raw(zlib_stream.begin() + 6, zlib_stream.end() - 4);
    std::vector<golden_case> cases;
    // Here the first match reaches into the dictionary, so decoding stops with -10 at bit 19 and
    // with no output. As the end of the data was not found, all 18 bytes after the header count as
    // input, the trailer among them; the next case shows that the data is really 14 bytes long.
    cases.push_back({"fdict.zlib",
                     zlib_stream,
                     {},
                     R"(
fdict.zlib: stream 0: at byte 1: notice: the stream needs a preset dictionary (FDICT), which is not in the file (preset_dictionary)
fdict.zlib: stream 0: zlib stream (maximum, window 32768), preset dictionary 81c61055, DEFLATE data at byte 6: 18 -> 0 bytes, malformed (-10); Adler-32 unchecked
fdict.zlib: stream 0, block 0 (fixed) at bit 19 (byte 2, bit 2; file byte 8): a match reaches back before the first byte produced (-10)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
fdict.zlib: zlib, 24 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults, 1 notice
)",
                     "",
                     1});
    // The same file with the right dictionary: 50 bytes from 14, a ratio of 3.57, and the Adler-32
    // of the text agrees. The header and body take 3 + 103 bits, or 2.12 per byte. The notice
    // stays, since the file itself still lacks the dictionary, and it does not affect the status.
    cases.push_back({"fdict-given.zlib",
                     zlib_stream,
                     {"--dict", "zdict.txt"},
                     R"(
fdict-given.zlib: stream 0: at byte 1: notice: the stream needs a preset dictionary (FDICT), which is not in the file (preset_dictionary)
fdict-given.zlib: stream 0: zlib stream (maximum, window 32768), preset dictionary 81c61055, DEFLATE data at byte 6: 14 -> 50 bytes (ratio 3.57), decoded; Adler-32 ce721246 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -          103          6          3           50       2.12
fdict-given.zlib: zlib, 24 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 0 faults, 1 notice
)",
                     "",
                     0});
    // The Adler-32 of the file given is 81ac1048, not the 81c61055 of DICTID, so the dictionary is
    // put aside with a fault, and the decode fails exactly as without one. This way a wrong
    // dictionary cannot turn into wrong output.
    cases.push_back({"fdict-other.zlib",
                     zlib_stream,
                     {"-D", "other.txt"},
                     R"(
fdict-other.zlib: stream 0: at byte 1: notice: the stream needs a preset dictionary (FDICT), which is not in the file (preset_dictionary)
fdict-other.zlib: stream 0: at byte 2: the dictionary given is not the one DICTID names: its Adler-32 differs, so the stream is decoded without it (dictionary_mismatch): DICTID 81c61055, the dictionary's Adler-32 81ac1048
fdict-other.zlib: stream 0: zlib stream (maximum, window 32768), preset dictionary 81c61055, DEFLATE data at byte 6: 18 -> 0 bytes, malformed (-10); Adler-32 unchecked
fdict-other.zlib: stream 0, block 0 (fixed) at bit 19 (byte 2, bit 2; file byte 8): a match reaches back before the first byte produced (-10)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -            -          -          -            -          -
fdict-other.zlib: zlib, 24 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 1 fault, 1 notice
)",
                     "",
                     1});
    // The format is given explicitly, as the bytes have no signature. There is no DICTID to
    // compare with, so the dictionary is used as it is, and no notice is printed. The value is
    // joined with an equals sign here and separate in the zlib case, so both spellings are
    // covered.
    cases.push_back({"after-zdict.raw",
                     raw,
                     {"--format", "raw", "--dict=zdict.txt"},
                     R"(
after-zdict.raw: stream 0: raw DEFLATE, DEFLATE data at byte 0: 14 -> 50 bytes (ratio 3.57), decoded
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -          103          6          3           50       2.12
)",
                     "",
                     0});
    expect_golden(cases);

    // A dictionary file that cannot be read: status 2 before any file.
    const program_output missing = inspect({"--dict", "no-such-dictionary", "fdict.zlib"});
    // Nothing on standard output: fdict.zlib exists, left in the directory by the table above, but
    // it is not reported on. The message is about the dictionary's name and not the file's.
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "mird-inspect: no-such-dictionary: No such file or directory\n");
    EXPECT_EQ(missing.status, 2);
}

// A dictionary of 40000 bytes: DICTID is the Adler-32 of all of it, and the
// matches reach into its last 32 KiB, up to its very end and as far back as
// zlib goes.
TEST_F(Inspect, PresetDictionaryLongerThanTheWindow) {
    std::string dictionary;
    // The numbers are spread by a multiplication modulo 100003, so no two entries are the same
    // over the roughly three thousand it takes. An entry is at most 13 characters, so a piece of
    // 30 contains at least one whole entry and occurs once in the dictionary. A long match for it
    // has to reach to its own place and not to a nearer copy.
    for (int i = 0; dictionary.size() < 40000; ++i) {
        dictionary += "entry " + std::to_string(i * 7919 % 100003) + "; ";
    }
    // The loop ends with a whole entry and may go past 40000; the cut gives the exact length. This
    // is more than the 32768 bytes a match can reach, so the first 7232 bytes count for the
    // Adler-32 only.
    dictionary.resize(40000);
    // Pieces of the dictionary from near its end back to 32000 bytes before.
    std::string data;
    // The last piece is the tight one. It starts 32000 bytes before the dictionary's end and 120
    // bytes into the data, after four pieces of 30, so its match has distance 32120. The
    // compressor goes no further than 32768 - 262 = 32506, so a piece much farther back would be
    // written as literals.
    for (std::size_t back : {40u, 1000u, 9000u, 20000u, 32000u}) {
        data += dictionary.substr(dictionary.size() - back, 30);
    }
    fixture("long-dictionary.txt", bytes(dictionary.begin(), dictionary.end()));
    // Window bits of 15 give the zlib wrapper, and with it a DICTID taken over all 40000 bytes. A
    // program that computed the Adler-32 only over the last 32 KiB of the dictionary would find a
    // mismatch here.
    const std::string name = fixture("long-dictionary.zlib", deflate_after(dictionary, data, 15));
    // JSON with tokens, since the distances of the single matches are needed below; the text
    // listing has them too, but only in a form made for reading.
    const program_output given =
        inspect({"--json", "--tokens", "--dict", "long-dictionary.txt", name});
    EXPECT_EQ(given.status, 0) << given.out;
    // Searched for in the text of the stream record. It shows that the bytes copied from the
    // dictionary are the right ones, which the status alone would not say as directly.
    EXPECT_NE(given.out.find("\"checksum_status\":\"ok\""), std::string::npos) << given.out;
    // The deepest match reaches at least 32000 bytes before the first byte.
    std::uint64_t deepest = 0;
    // Goes through all the records and picks the matches; blocks, the stream and the file have
    // other kinds. Each record has a "kind", which json_lines() has checked.
    for (const json_value& line : json_lines(given.out)) {
        if (line.at("kind").text == "match") {
            const std::uint64_t distance = line.at("distance").u64();
            const std::uint64_t out = line.at("out").u64();
            // At output position `out` there are `out` bytes behind the match. A distance larger
            // than that reaches into the dictionary, by distance - out bytes before the first
            // decoded byte. For the last piece that is 32120 - 120 = 32000.
            if (distance > out) {
                deepest = std::max(deepest, distance - out);
            }
        }
    }
    // Guards the test itself: if the compressor had not used the far end of the window, the checks
    // above would pass without having tested it. The figure is reached only by a match that takes
    // the last piece from its first byte.
    EXPECT_GE(deepest, 32000u);
    // The raw stream after the same dictionary, and without it.
    const std::string raw_name =
        fixture("after-long-dictionary.raw", deflate_after(dictionary, data, -15));
    // Window bits of -15 make the same data a raw stream, with no DICTID to vouch for the
    // dictionary. The second run, without --dict, must fail: that shows that the stream really
    // depends on it.
    EXPECT_EQ(inspect({"--dict", "long-dictionary.txt", raw_name}).status, 0);
    EXPECT_EQ(inspect({"-f", "raw", raw_name}).status, 1);
}

TEST_F(Inspect, UsageErrors) {
    struct usage_case {
        std::vector<std::string> args;
        // Only the part between the program's name and the hint. The check adds both, so each row
        // also fixes that the message is followed by the hint on a line of its own.
        const char* message; // before the hint line
    };
    // The file f does not exist, so a message about usage and not about a missing file shows that
    // the command line is checked before anything is opened. Options are also recognised after a
    // file name. In {"--max-input", "f"} the f is taken as the option's value, and
    // 18446744073709551616 is 2 to the power 64, one more than 64 bits can hold.
    const usage_case cases[] = {
        {{"--bogus", "f"}, "unknown option: --bogus"},
        {{"--bogus=1", "f"}, "unknown option: --bogus"},
        {{"-q", "f"}, "unknown option: -q"},
        {{"-tq", "f"}, "unknown option: -q"}, // the letter, not the cluster
        {{"--json", "-qt", "f"}, "unknown option: -q"},
        {{"f", "--json", "-qt"}, "unknown option: -q"},
        {{"--tokens=yes", "f"}, "option takes no value: --tokens"},
        {{"f", "--format"}, "option needs a value: --format"},
        {{"f", "-f"}, "option needs a value: -f"},
        {{"--format=zip7", "f"}, "unknown format (raw, gzip, zlib, zip, png or auto): zip7"},
        {{"-f", "", "f"}, "unknown format (raw, gzip, zlib, zip, png or auto): "},
        {{}, "no file named"},
        {{"--json", "--tokens"}, "no file named"},
        {{"-", "-"}, "standard input (-) can be read only once"},
        {{"--diff", "f"}, "--diff compares exactly two files"},
        {{"--diff", "f", "g", "h"}, "--diff compares exactly two files"},
        {{"--diff", "--tokens", "f", "g"},
         "--diff takes only --format, --json, --stream, --entry and --max-input"},
        {{"--scan", "--stats", "f"}, "--scan takes only --json, --stream, --entry and --max-input"},
        {{"--scan", "--format", "gzip", "f"},
         "--scan takes only --json, --stream, --entry and --max-input"},
        {{"--max-input", "f"}, "bad size for --max-input (digits, then K, M or G): f"},
        {{"f", "--max-input"}, "option needs a value: --max-input"},
        {{"--max-input=", "f"}, "bad size for --max-input (digits, then K, M or G): "},
        {{"--max-input=1KB", "f"}, "bad size for --max-input (digits, then K, M or G): 1KB"},
        {{"--max-input=-1", "f"}, "bad size for --max-input (digits, then K, M or G): -1"},
        {{"--max-input", "4g", "f"}, "bad size for --max-input (digits, then K, M or G): 4g"},
        {{"--max-input=18446744073709551616", "f"},
         "bad size for --max-input (digits, then K, M or G): 18446744073709551616"},
        {{"-m", "1", "f"}, "unknown option: -m"},
        {{"--scan", "--diff", "f", "g"}, "--scan and --diff do not go together"},
        {{"f", "--dict"}, "option needs a value: --dict"},
        {{"--scan", "--dict", "d", "f"},
         "--scan takes only --json, --stream, --entry and --max-input"},
        {{"--diff", "-D", "d", "f", "g"},
         "--diff takes only --format, --json, --stream, --entry and --max-input"},
        {{"--dict", "-", "-"}, "standard input (-) can be read only once"},
    };
    for (const usage_case& c : cases) {
        // Prints the whole argument list, since several rows share their first or last argument
        // and some have none at all.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const program_output r = inspect(c.args);
        // Errors of usage leave standard output empty, also when --json is given. The JSON check
        // in inspect() accepts that, as empty output has no line to parse.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("mird-inspect: ") + c.message +
                             "\nTry 'mird-inspect --help' for more information.\n");
        // 2 keeps usage errors apart from 1, which is for files that were read but have something
        // wrong with them.
        EXPECT_EQ(r.status, 2);
    }
}

TEST_F(Inspect, FilesThatCannotBeRead) {
    const std::string gz = fixture("readable.gz", build_gzip(abc_member()));
    // A directory can be opened on some systems and fails only when read, so it has a row and a
    // message of its own beside the missing file.
    std::filesystem::create_directory(dir / "folder");
    // Each file on its own; then one that cannot be read among two that
    // can: those are reported, and the status is still 2.
    struct io_case {
        std::vector<std::string> args;
        // Already passed through golden_text() where it is not empty, as it may be two reports in
        // a row: each would otherwise bring its own leading newline, and only the first of them
        // would be dropped.
        std::string out;
        std::string err;
    };
    // Used twice in the last row, where the good file stands on both sides of the missing one. A
    // report after the failure shows that the program goes on to the next file.
    const std::string gz_report = R"(
readable.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)";
    // In a comparison a good first file is not reported by itself: one unreadable file leaves
    // nothing to compare, so standard output is empty. With separate files each readable one is
    // reported in full.
    const std::vector<io_case> cases = {
        {{"missing.gz"}, "", "mird-inspect: missing.gz: No such file or directory\n"},
        {{"folder"}, "", "mird-inspect: folder: is a directory\n"},
        {{"--scan", "missing.gz"}, "", "mird-inspect: missing.gz: No such file or directory\n"},
        {{"--diff", gz, "folder"}, "", "mird-inspect: folder: is a directory\n"},
        {{gz, "missing.gz", gz},
         golden_text(gz_report) + golden_text(gz_report),
         "mird-inspect: missing.gz: No such file or directory\n"},
    };
    for (const io_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const program_output r = inspect(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // The same for all rows, also for the one with two good reports: a file that could not be
        // read outweighs the success of the others.
        EXPECT_EQ(r.status, 2);
    }
    // Standard output that cannot be written: the reason, and status 2.
    program_input full;
    // The runner connects standard output to something that has no room, so that the write fails.
    // The report itself is correct; what is tested is that losing it is noticed and not passed
    // over with status 0.
    full.full_output = true;
    const program_output r = inspect({gz}, full);
    EXPECT_EQ(r.err, "mird-inspect: write error on standard output: No space left on device\n");
    EXPECT_EQ(r.status, 2);
}

// Standard input, pipes and devices are read up to --max-input, and no
// further: /dev/zero never ends. A regular file is mapped whatever its size.
TEST_F(Inspect, InputLimit) {
    const bytes gz = build_gzip(abc_member()); // 30 bytes
    // The limit concerns pipes, devices and standard input. This file is used both as an ordinary
    // argument beside /dev/zero and, in the last row, with a limit of 1 byte that it exceeds.
    const std::string name = fixture("limit.gz", gz);
    const std::string report = golden_text(R"(
limit.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)");
    // Differs from the report of the file only in the name. In text, standard input is called
    // "(standard input)", while the error messages in the table call it "-", as it was given.
    const std::string piped = golden_text(R"(
(standard input): stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)");
    struct limit_case {
        const char* label;
        std::vector<std::string> args;
        // Empty means no pipe, which is not the same as a pipe with no bytes in it: the standard
        // input test uses an empty string for that.
        std::optional<std::string> input; // through a pipe
        std::string input_file;           // else this file
        std::string out;
        std::string err;
        int status;
    };
    // The runner takes its input as a string, so the bytes are copied into one. The length is kept
    // with it, and zero bytes in the gzip header do no harm.
    const std::string pipe_bytes(gz.begin(), gz.end());
    // The units are powers of 1024: 64K is 65536, 1M is 1048576. The limit is inclusive: a pipe of
    // 30 bytes passes with 30 and fails with 29. With 0 not a single byte may be read. A file over
    // its limit is an error with status 2, and it does not keep the files around it from being
    // reported.
    const limit_case cases[] = {
        {"/dev/zero as FILE",
         {"--max-input=64K", "/dev/zero"},
         {},
         "/dev/null",
         "",
         "mird-inspect: /dev/zero: longer than --max-input (65536 bytes)\n",
         2},
        {"/dev/zero as standard input",
         {"--max-input", "1M", "-"},
         {},
         "/dev/zero",
         "",
         "mird-inspect: -: longer than --max-input (1048576 bytes)\n",
         2},
        {"/dev/zero scanned",
         {"--scan", "--max-input=4K", "-"},
         {},
         "/dev/zero",
         "",
         "mird-inspect: -: longer than --max-input (4096 bytes)\n",
         2},
        {"/dev/zero diffed",
         {"--diff", "--max-input=0", name, "/dev/zero"},
         {},
         "/dev/null",
         "",
         "mird-inspect: /dev/zero: longer than --max-input (0 bytes)\n",
         2},
        {"/dev/zero among files",
         {"--max-input=4K", name, "/dev/zero", name},
         {},
         "/dev/null",
         report + report,
         "mird-inspect: /dev/zero: longer than --max-input (4096 bytes)\n",
         2},
        {"a pipe at the limit", {"--max-input=30", "-"}, pipe_bytes, "", piped, "", 0},
        {"a pipe a byte over",
         {"--max-input=29", "-"},
         pipe_bytes,
         "",
         "",
         "mird-inspect: -: longer than --max-input (29 bytes)\n",
         2},
        {"a regular file over the limit", {"--max-input=1", name}, {}, "/dev/null", report, "", 0},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.label);
        program_input in;
        in.input = c.input;
        // Leaves the runner's own default in place when the row names no file, as the rows with a
        // pipe do. Those must not set both sources.
        if (!c.input_file.empty()) {
            in.input_file = c.input_file;
        }
        // inspect() works on a copy of `in` and sets only the directory in it, so the input chosen
        // here reaches the program unchanged.
        const program_output r = inspect(c.args, in);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// Too little memory for what a file needs: a clear message and status 2,
// never an abort. Five million empty fixed blocks need a summary each.
TEST_F(Inspect, OutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // The macro is how GCC, and some other compilers, announce the sanitizer. The skip returns
    // from the test at once: under the address space limit set below, the program would fail for a
    // reason that has nothing to do with the test.
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The Clang way of asking the same. The two conditions are nested and not joined with &&,
    // because a compiler without __has_feature could not parse the call even where the first half
    // is false.
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
#endif
    // Read at run time and not at compile time, since whether the program is run under a wrapper
    // is decided when the tests are started.
    if (std::getenv("MIRD_TEST_WRAPPER") != nullptr) {
        GTEST_SKIP() << "a wrapper such as valgrind needs more memory than the limit leaves";
    }
    bit_writer w;
    // A block of 10 bits, three of header and the seven zeros of the end-of-block code, is the
    // shortest way to make a block. Five million of them are only 6.25 MB of file but force a long
    // list of summaries. 300 MiB divided among them leaves fewer than 63 bytes for each, before
    // the program itself and the input are counted.
    for (int i = 0; i < 5'000'000; ++i) {
        w.bits(0, 1).bits(1, 2).code(0, 7); // BFINAL 0, BTYPE 01, end of block
    }
    // The final block, the same but with BFINAL set. With it the stream is complete, so the only
    // thing that can go wrong is memory.
    w.bits(1, 1).bits(1, 2).code(0, 7);
    const std::string blocks = fixture("blocks.raw", w.out);
    // As a gzip member whose ISIZE is not zero, the decode goes into a buffer
    // with the checksum taken on a second thread, which must be joined when the
    // block list runs out of memory.
    gzip_member member;
    member.deflate = w.out;
    // The data decodes to nothing, so the true size is 0 and this value is wrong on purpose. The
    // mismatch is not seen in the result, as the run ends before the trailer is compared.
    member.isize = 1;
    const std::string gzip = fixture("blocks.gz", build_gzip(member));
    program_input small;
    // 300 MiB, written as a shift by 20 of a 64-bit value. It limits the address space and not the
    // memory in use, so the mapped file, the program and its libraries count against it as well.
    small.address_space = std::uint64_t{300} << 20;
    // Each file in text and in JSON, as the two outputs need not keep the same things in memory.
    // The output is not compared, since how much was printed before memory ran out is not part of
    // what is promised.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{blocks}, {"--json", blocks}, {gzip}, {"--json", gzip}}) {
        const program_output r = inspect(args, small);
        // The message names the file, which is the last argument in all four lists. An abort or an
        // uncaught exception would leave another text here and another status below.
        EXPECT_EQ(r.err, "mird-inspect: " + args.back() + ": out of memory\n") << args.back();
        EXPECT_EQ(r.status, 2) << args.back();
    }
    // Standard input that runs out of memory before its limit (4 GiB by
    // default) is reached.
    small.input_file = "/dev/zero";
    // /dev/zero does not end and the default limit is far above 300 MiB, so growing the read
    // buffer is what fails. The message is "out of memory" and not the one about --max-input.
    const program_output endless = inspect({"-"}, small);
    EXPECT_EQ(endless.err, "mird-inspect: -: out of memory\n");
    EXPECT_EQ(endless.status, 2);
}

TEST_F(Inspect, StandardInput) {
    const bytes gz = build_gzip(abc_member());
    program_input in;
    // Set once and used for both the text run and the JSON run: the runner gets the input by value
    // within `in`, so the first run does not use it up.
    in.input = std::string(gz.begin(), gz.end());
    const program_output text = inspect({"-"}, in);
    EXPECT_EQ(text.out, golden_text(R"(
(standard input): stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)"));
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.status, 0);
    // In JSON the file is named as it was given.
    const program_output json = inspect({"--json", "-"}, in);
    const std::vector<json_value> lines = json_lines(json.out);
    // Block, stream and file. Fatal, as a different number means that the loop below would not be
    // checking what it seems to.
    ASSERT_EQ(lines.size(), 3u);
    for (const json_value& line : lines) {
        EXPECT_EQ(line.at("file").text, "-");
    }
    EXPECT_EQ(json.status, 0);
    // Empty standard input is a raw stream cut short before its first bit.
    in.input = "";
    // An empty string is a pipe that is closed at once, in contrast to no input being set. Its
    // result is a failed stream and not a read error, so the status is 1.
    const program_output empty = inspect({"-"}, in);
    // No bit was read, so the block has no type and is called "header cut short", and there is no
    // block table, as no block was begun. The position is given as byte 0, bit 0, not as the bit
    // before. The note adds that the file is empty and does not suggest --scan, which could find
    // nothing in it.
    EXPECT_EQ(empty.out, golden_text(R"(
(standard input): stream 0: raw DEFLATE, DEFLATE data at byte 0: 0 -> 0 bytes, truncated (2)
(standard input): stream 0, block 0 (header cut short) at bit 0 (byte 0, bit 0; file byte 0): the input ran out (2)
(standard input): note: no gzip, zlib, zip or PNG signature was found, and the file does not decode as raw DEFLATE; it is empty
(standard input): raw, 0 bytes: 1 stream, 0 decoded, 1 failed, 0 mismatches, 0 faults
)"));
    EXPECT_EQ(empty.status, 1);
}

// ---- Names in containers ----

// The bytes as lowercase hex, as name_bytes gives them.
std::string hex_of(const std::string& text) {
    // Builds the value to compare "name_bytes" with. Every byte gives two digits, leading zero
    // included, so the result is twice as long as the text; an empty text gives an empty string.
    std::string hex;
    for (const char c : text) {
        // Two digits and the terminating zero that snprintf writes.
        char two[3];
        // The cast matters where char is signed: 0xE9 would be passed on as a negative int and
        // printed as ffffffe9, cut to "ff" by the size of the buffer.
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    return hex;
}

TEST_F(Inspect, NamesStayValidJson) {
    // The character that stands for bytes which are not valid UTF-8, itself written in UTF-8 as
    // three bytes. The expected strings below are put together from it.
    const std::string fffd = "\xEF\xBF\xBD"; // U+FFFD
    struct name_case {
        const char* label;
        std::string name;    // as stored in the container
        // The zip entry sets the UTF-8 flag, so bytes that are not UTF-8 are an error there and
        // each becomes U+FFFD. In the rows below there are as many replacement characters as
        // invalid bytes.
        std::string decoded; // the JSON string's value in a zip entry that says UTF-8
        // In a gzip member the same bytes fall back to ISO 8859-1, where each byte is a character
        // of its own, so nothing is lost: 0xFF becomes U+00FF, written C3 BF.
        std::string latin1;  // in a gzip member: not UTF-8, so ISO 8859-1
        // When true, the name in the record is byte for byte the stored one, and so no second
        // field is needed to recover it. When false, name_bytes must be there.
        bool exact;          // valid UTF-8: no name_bytes
    };
    // The first row has every character that JSON must escape: quote, backslash, newline, tab and
    // a control character. Its length of 13 is given with the text. The invalid rows are those a
    // lax decoder would let through: an overlong form of the slash, a surrogate, a value above
    // U+10FFFF and a sequence cut off by the end of the name.
    const name_case cases[] = {
        {"control characters", std::string("caf\xC3\xA9 \x01\"\\\n\t\x7F/", 13),
         std::string("caf\xC3\xA9 \x01\"\\\n\t\x7F/", 13),
         std::string("caf\xC3\xA9 \x01\"\\\n\t\x7F/", 13), true},
        {"four-byte UTF-8", "\xF0\x9F\x93\x84.txt", "\xF0\x9F\x93\x84.txt", "\xF0\x9F\x93\x84.txt",
         true},
        {"stray bytes", "\xFF\xFEname", fffd + fffd + "name", "\xC3\xBF\xC3\xBEname", false},
        {"cut sequence", "name\xC3", "name" + fffd, "name\xC3\x83", false},
        {"overlong slash", "\xC0\xAF", fffd + fffd, "\xC3\x80\xC2\xAF", false},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd, "\xC3\xAD\xC2\xA0\xC2\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd,
         "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80", false},
    };
    int n = 0;
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.label);
        gzip_member m = abc_member();
        m.name = c.name;
        // The same bytes as a comment, which must be decoded by the same rule as the name. The zip
        // entry gets none, so the check of the comment below applies only to the gzip file.
        m.comment = c.name;
        zip_entry e = abc_entry();
        e.name = c.name;
        e.flags = ZIP_FLAG_UTF8;
        ++n;
        // Both files are written while the list is being built, before the first pass of the loop.
        // The counter in their names keeps the rows apart.
        for (const std::string& file :
             {fixture("name-" + std::to_string(n) + ".gz", build_gzip(m)),
              fixture("name-" + std::to_string(n) + ".zip", build_zip({{e}, ""}))}) {
            SCOPED_TRACE(file);
            const program_output r = inspect({"--json", file});
            const std::vector<json_value> streams = records_of(json_lines(r.out), "stream");
            ASSERT_EQ(streams.size(), 1u);
            // The last letter of the file name tells the two containers apart, "p" for .zip and
            // "z" for .gz, and so picks which decoding is expected.
            const std::string& decoded = file.back() == 'p' ? c.decoded : c.latin1;
            // Compares the parsed value, with the escapes already undone. inspect() has passed the
            // same output through the strict parser, so it is known to be valid JSON at this
            // point.
            EXPECT_EQ(streams[0].at("name").text, decoded);
            if (c.exact) {
                // The field has to be left out and not merely equal: its presence is what tells a
                // reader that the name was changed in decoding.
                EXPECT_FALSE(streams[0].has("name_bytes"));
            } else {
                // With the hex the stored name can be recovered even when several bytes have
                // turned into the same U+FFFD and the text alone no longer says what they were.
                EXPECT_EQ(streams[0].at("name_bytes").text, hex_of(c.name));
            }
            if (streams[0].has("comment")) {
                EXPECT_EQ(streams[0].at("comment").text, decoded);
            }
            // A zip entry that says UTF-8 and is not: a notice.
            const bool notice = !c.exact && file.back() == 'p';
            // A name that is not UTF-8 is worth a notice at most, and notices do not change the
            // status.
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out.find("name_not_utf8") != std::string::npos, notice);
        }
    }
}

// Whether `text` is printable ASCII, line ends and the printable Latin-1
// letters U+00A0-U+00FF as UTF-8 (what a Latin-1 name decodes to) only:
// nothing in it can move a terminal's cursor, change its colours or reorder
// its line.
bool terminal_safe(const std::string& text) {
    // Looks at bytes and decodes only the two-byte sequences it accepts. Whatever is not
    // recognised ends the loop with false, so a new kind of character is refused until it is added
    // here.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Of the control characters only the newline passes, since a report has several lines. A
        // tab or a carriage return is refused, and so is 0x7F, which is why the upper end is
        // exclusive.
        if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
            continue;
        }
        // Reads 0 after the last byte, which is in neither range, so a sequence cut off by the end
        // of the text is refused and nothing beyond the text is read.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        // C2 is accepted only from A0 on: C2 80 to C2 9F are U+0080 to U+009F, control characters
        // that some terminals obey. C3 with any continuation byte is U+00C0 to U+00FF. Lead bytes
        // from C4 up are refused, which covers the direction overrides and line separators, as
        // they start with E2.
        const bool latin1 = (c == 0xC2 && next >= 0xA0 && next <= 0xBF) ||
                            (c == 0xC3 && next >= 0x80 && next <= 0xBF);
        if (!latin1) {
            return false;
        }
        // Steps over the second byte of the pair. Without it the loop would meet a continuation
        // byte on its own at the next step and refuse it.
        ++i;
    }
    return true;
}

// Names from the command line reach the terminal escaped as names from
// inside containers are, in every text mode and on standard error; in
// JSON, the characters that act when shown are \uXXXX escapes.
TEST_F(Inspect, NamesInText) {
    gzip_member m = abc_member();
    // Seven bytes with the length given: a letter, 0xFF, a quote, a backslash, 0x01, a newline and
    // a letter. It is no valid UTF-8, so it is read as ISO 8859-1. With its terminating zero the
    // header is 10 + 7 + 1 = 18 bytes, the data offset in the report.
    m.name = std::string("a\xFF\"\\\x01\nb", 7);
    const bytes gz = build_gzip(m);
    // What follows the file's name in the report, the same for each row. The letter from Latin-1
    // appears as itself, while quote, backslash and control characters are escaped. The text
    // starts with a colon, so golden_text() leaves it as it is.
    const std::string rest =
        ": stream 0: gzip member \"a\xC3\xBF" // FNAME's 0xFF, Latin-1 'ÿ'
        R"(\"\\\x01\x0ab", DEFLATE data at byte 18: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)";
    struct name_case {
        const char* label;
        std::string name;    // the file's name
        std::string text;    // as the text report prints it
        // The characters between the quotes as they stand in the output, not the parsed value:
        // after parsing, an escaped control character and a bare one would look the same, and the
        // difference is the point of the test.
        std::string in_json; // as the JSON writes it, between the quotes
    };
    const name_case cases[] = {
        {"quote, backslash, control, not UTF-8", "odd\"\\\x01\xFF.gz", R"(odd\"\\\x01\xff.gz)",
         R"(odd\"\\\u0001)" + std::string("\xEF\xBF\xBD.gz")},
        {"terminal title and clear screen", "\x1B]0;owned\x07\x1B[2J.gz",
         R"(\x1b]0;owned\x07\x1b[2J.gz)", R"(\u001b]0;owned\u0007\u001b[2J.gz)"},
        {"C1 control sequence introducer",
         "\xC2\x9B"
         "31mred.gz",
         R"(\xc2\x9b31mred.gz)", R"(\u009b31mred.gz)"},
        {"right-to-left override",
         "evil\xE2\x80\xAE"
         "zg.exe",
         R"(evil\xe2\x80\xaezg.exe)", R"(evil\u202ezg.exe)"},
        {"line separator", "one\xE2\x80\xA8two.gz", R"(one\xe2\x80\xa8two.gz)",
         R"(one\u2028two.gz)"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.label);
        // These names are real file names in the scratch directory, so the file system has to
        // accept control characters and bytes that are not UTF-8.
        fixture(c.name, gz);
        const program_output text = inspect({c.name});
        EXPECT_EQ(text.out, c.text + golden_text(rest));
        EXPECT_EQ(text.status, 0);
        // A name that does not exist, so that the same characters come out in an error message.
        // The suffix is plain and goes through unchanged, so the expected text is the escaped name
        // with the suffix added.
        const program_output missing = inspect({c.name + ".gone"});
        EXPECT_EQ(missing.err, "mird-inspect: " + c.text + ".gone: No such file or directory\n");
        EXPECT_EQ(missing.status, 2);
        // The modes whose output has the name in other places: the token listing, the scan, and
        // both headings and the messages of a comparison. In the last list the name is also the
        // value of --format, which is no known format, so it comes back in a usage error.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--tokens", "--stats", c.name},
              {"--scan", c.name},
              {"--diff", c.name, c.name},
              {"--format=" + c.name, c.name}}) {
            SCOPED_TRACE(testing::PrintToString(args));
            const program_output r = inspect(args);
            // An empty text would pass the two checks below, so there must be some output. Which
            // stream it is on depends on the mode.
            EXPECT_NE(r.out + r.err, "");
            EXPECT_TRUE(terminal_safe(r.out)) << r.out;
            EXPECT_TRUE(terminal_safe(r.err)) << r.err;
        }
        // Each of the block, stream and file records names the file so.
        const program_output json = inspect({"--json", c.name});
        // Block, stream and file, each with a "file" field, which is where the count of 3 below
        // comes from.
        EXPECT_EQ(json_lines(json.out).size(), 3u);
        // Includes the key and both quotes, so that only a whole value counts and not a name that
        // is part of a longer one.
        const std::string field = R"("file":")" + c.in_json + "\"";
        std::size_t named = 0;
        // Counts occurrences in the raw output. Going on from at + 1 is enough, as two occurrences
        // cannot overlap.
        for (std::size_t at = json.out.find(field); at != std::string::npos;
             at = json.out.find(field, at + 1)) {
            ++named;
        }
        EXPECT_EQ(named, 3u) << json.out;
        EXPECT_EQ(json.status, 0);
    }
}

// The header fields of each container in words, with --headers: every
// field of a gzip header set, a zip entry with each kind of extra field
// spelled out and comments, a PNG's chunks; names decoded as their formats
// say.
TEST_F(Inspect, HeaderFieldsInWords) {
    gzip_member all = abc_member();
    // Two of the five bits. The extra field, the name and the comment set below bring their own,
    // which makes the 0x1f of the report. With FHCRC set and no value given, the builder stores
    // the right CRC.
    all.flags = GZIP_FTEXT | GZIP_FHCRC;
    all.xfl = 2;              // slowest
    all.os = 3;               // Unix
    all.name = "n\xE9me.txt"; // Latin-1 'é'
    all.comment = "caf\xE9";  // Latin-1 'é'
    // 11 bytes: 6 for the first subfield, 4 for the second, which is empty but still valid, and 1
    // left over. The header is then 10 + 2 + 11 + 9 + 5 + 2 = 39 bytes: fixed part, length, extra
    // field, name and comment with their zeros, and CRC.
    all.extra = bytes{
        'R', 'A', 2, 0, 7, 8, // subfield "RA", LEN 2, two bytes
        'A', 'P', 0, 0,       // subfield "AP", LEN 0
        'x',                  // a byte that is no whole subfield
    };
    gzip_member bare = abc_member();
    bare.name.reset();
    // In gzip a time of 0 means that none is available, so it must be reported as not set and not
    // as the first second of 1970.
    bare.mtime = 0; // not set
    bare.xfl = 4;   // fastest
    bare.os = 11;   // NTFS
    bare.flags = GZIP_FHCRC;
    // The damaged counterpart of the member above. It shows the mismatch twice, once as a fault
    // before the stream and once in the words of the header listing.
    bare.header_crc = 0x1234; // not the header's
    zlib_stream dictionary = abc_zlib();
    // Differs from the 0xBB used in the Zlib test in the level, 3 in place of 2, so the listing
    // has "maximum" to show.
    dictionary.flg = 0xF9;          // FLEVEL 3, FDICT 1, FCHECK 25: 0x78F9 = 31 x 999
    dictionary.dictid = 0x12345678; // a dictionary not given
    zip_entry cp437 = abc_entry();
    cp437.name = "\x91o\x86"; // code page 437: "æoå"
    // Bits 1 and 2 tell how hard the compressor tried, and 01 in them means maximum. The UTF-8 bit
    // is clear, which leaves the name and comment to be read as code page 437, as they are not
    // valid UTF-8 either.
    cp437.flags = 0x0002;     // maximum compression
    // Split in two, as "be" are hexadecimal digits: in one literal the escape would run on through
    // them and not stand for the single byte 0x81.
    cp437.comment = "\x81"
                    "ber"; // code page 437: "über"
    // Each field is an identifier and a length, both 2 bytes with the low one first, and then its
    // data: 9 + 15 + 16 + 5 = 45 bytes, as the report says. 00 F1 53 65 is 0x6553F100, or
    // 1700000000. The access time of 0 is not printed. The last identifier is not a known one, and
    // so it must be named as unknown and stepped over by its length.
    cp437.central_extra = {
        0x55, 0x54, 5,    0,    1, 0x00, 0xF1, 0x53, 0x65, // 0x5455, 5 bytes: mtime 1700000000
        0x75, 0x78, 11,   0,    1, 4,    0xE8, 3,    0,
        0,                                        // 0x7875, 11 bytes: version 1, UID 1000
        4,    0xE9, 3,    0,    0,                //   GID 1001
        0x0D, 0x00, 12,   0,    0, 0,    0,    0, // 0x000d, 12 bytes: atime 0
        0x00, 0xF1, 0x53, 0x65, 7, 0,    8,    0, //   mtime 1700000000, UID 7, GID 8
        0xCD, 0xAB, 1,    0,    9,                // 0xabcd, unknown, 1 byte
    };
    zip_entry unicode = abc_entry();
    unicode.name = "u.txt";
    // With the descriptor flag, 16 bytes follow this entry's data. That moves the third entry: 74
    // + 6 + 16 + 35 = 131.
    unicode.flags = ZIP_FLAG_UTF8 | ZIP_FLAG_DESCRIPTOR;
    // The CRC of the name as the header stores it. A Unicode path field holds it so that a program
    // which renames the entry without knowing the field leaves a trace: the CRC no longer fits.
    const std::uint32_t u_crc = crc32_of(bytes{'u', '.', 't', 'x', 't'});
    // 11 is 1 for the version, 4 for the CRC and 6 for the name, in which the first letter takes
    // two bytes. The two loops below must add exactly the remaining 10, or the field would not end
    // where it says.
    unicode.central_extra = {0x75, 0x70, 11, 0, 1}; // 0x7075, 11 bytes: version 1
    // Appends the CRC from its low byte up, as zip stores its numbers.
    for (int shift = 0; shift < 32; shift += 8) {
        unicode.central_extra.push_back(static_cast<unsigned char>(u_crc >> shift)); // NameCRC32
    }
    for (const char ch : std::string("\xC3\xBC.txt")) {
        unicode.central_extra.push_back(static_cast<unsigned char>(ch)); // "ü.txt" in UTF-8
    }
    // Copied when the field is complete, so that the two entries differ in nothing but the flags
    // and one bit of the CRC.
    zip_entry stale = unicode;
    stale.flags = 0;
    // Byte 5 is the lowest of the CRC, after the 4 bytes of identifier and length and the version.
    // Flipping one bit is sure to make it differ, whatever the CRC is.
    stale.central_extra[5] ^= 1; // NameCRC32 no longer the name's
    std::vector<golden_case> cases;
    // The stream's line comes first, then the header in words, then the block table. Each flag is
    // spelled out beside the number, the time is given in UTF-independent form as UTC, and the
    // leftover byte of the extra field appears both as a notice and in the listing.
    cases.push_back({"all.gz",
                     build_gzip(all),
                     {"--headers"},
                     R"(
all.gz: stream 0: at byte 12: notice: the FEXTRA subfields do not fill the extra field exactly (extra_malformed)
all.gz: stream 0: gzip member "néme.txt", DEFLATE data at byte 39: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  gzip header: FLG 0x1f (FTEXT FHCRC FEXTRA FNAME FCOMMENT), MTIME 1700000000 (2023-11-14 22:13:20 UTC), XFL 2 (maximum compression, slowest algorithm), OS 3 (Unix)
  extra field: 11 bytes; subfield "RA", 2 bytes; subfield "AP", 0 bytes; then bytes that are no whole subfield
  comment "café"
  header CRC16 ea81 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
all.gz: gzip, 53 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 0 faults, 1 notice
)",
                     "",
                     0});
    // Only fields that are present are listed: without extra field, name and comment the listing
    // is two lines. The header CRC is at byte 10, right after the fixed part.
    cases.push_back({"bare.gz",
                     build_gzip(bare),
                     {"--headers"},
                     R"(
bare.gz: stream 0: at byte 10: the header CRC (FHCRC) does not match the header (header_crc_mismatch): stored 1234, computed 3a91
bare.gz: stream 0: gzip member, DEFLATE data at byte 12: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  gzip header: FLG 0x02 (FHCRC), MTIME 0 (not set), XFL 4 (fastest algorithm), OS 11 (NTFS filesystem (NT))
  header CRC16 1234 mismatch: computed 3a91
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
bare.gz: gzip, 26 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
                     "",
                     1});
    // A header can be listed in full although the dictionary it names was not given. The FCHECK of
    // 25 is the low five bits of 0xf9, printed with the verdict on the whole header.
    cases.push_back({"dictionary.zlib",
                     build_zlib(dictionary),
                     {"--headers"},
                     R"(
dictionary.zlib: stream 0: at byte 1: notice: the stream needs a preset dictionary (FDICT), which is not in the file (preset_dictionary)
dictionary.zlib: stream 0: zlib stream (maximum, window 32768), preset dictionary 12345678, DEFLATE data at byte 6: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok
  zlib header: CMF 0x78 (CM 8 DEFLATE, CINFO 7: window 32768 bytes), FLG 0xf9 (FLEVEL 3: maximum, FDICT 1: DICTID 12345678, FCHECK 25 ok)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
dictionary.zlib: zlib, 16 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 0 faults, 1 notice
)",
                     "",
                     0});
    // The archive's comment is printed once, with the first entry. The second entry takes its name
    // from the Unicode path field, whose CRC fits; the third has the same field with a CRC that
    // does not, so it keeps the header's name and the listing says why. A stale field is not
    // counted as a fault or a notice.
    cases.push_back({"names.zip",
                     build_zip({{cp437, unicode, stale}, "archive \x9B"}),
                     {"--headers"},
                     R"(
names.zip: stream 0: zip entry "æoå", DEFLATE data at byte 33: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  zip entry: version made by 3.0 (Unix), version needed 2.0, flags 0x0002 (maximum compression), modified 2023-12-01 12:00:00 (DOS date 0x5781, time 0x6000)
  central extra field: 45 bytes; 0x5455 extended timestamp, 5 bytes (modified 2023-11-14 22:13:20 UTC); 0x7875 Info-ZIP Unix UID/GID, 11 bytes (UID 1000, GID 1001); 0x000d PKWARE Unix, 12 bytes (modified 2023-11-14 22:13:20 UTC, UID 7, GID 8); 0xabcd unknown, 1 byte
  comment "über"
  archive comment "archive ¢"
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
names.zip: stream 1: zip entry "ü.txt", DEFLATE data at byte 74: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  zip entry: version made by 3.0 (Unix), version needed 2.0, flags 0x0808 (normal compression, data descriptor, UTF-8), modified 2023-12-01 12:00:00 (DOS date 0x5781, time 0x6000)
  central extra field: 15 bytes; 0x7075 Unicode path, 11 bytes
  Unicode path (0x7075) names the entry
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
names.zip: stream 2: zip entry "u.txt", DEFLATE data at byte 131: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  zip entry: version made by 3.0 (Unix), version needed 2.0, flags 0x0000 (normal compression), modified 2023-12-01 12:00:00 (DOS date 0x5781, time 0x6000)
  central extra field: 15 bytes; 0x7075 Unicode path, 11 bytes
  Unicode path (0x7075) ignored: its CRC is not the header name's
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
names.zip: zip, 398 bytes: 3 streams, 3 decoded, 0 failed, 0 mismatches, 0 faults
)",
                     "",
                     0});
    // A PNG has two layers to describe: first the image's own header and the lengths of its
    // chunks, then the zlib header that is put together from the first two IDATs. The lengths 1, 4
    // and 7 are the cuts made in abc_png_chunks().
    cases.push_back({"chunks.png",
                     build_png(abc_png_chunks()),
                     {"--headers"},
                     R"(
chunks.png: stream 0: PNG image data (3 IDAT chunks), DEFLATE data at byte 55: 6 -> 9 bytes (ratio 1.50), decoded; Adler-32 113d0373 ok; size 9 ok
  IHDR: 2 x 3, bit depth 8, colour type 0 (greyscale), interlace 0 (none)
  chunks: IHDR 13, IDAT 1, IDAT 4, IDAT 7, IEND 0
  zlib header: CMF 0x78 (CM 8 DEFLATE, CINFO 7: window 32768 bytes), FLG 0x9c (FLEVEL 2: default, FDICT 0, FCHECK 28 ok)
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)",
                     "",
                     0});
    expect_golden(cases);
}

// Names and comments in JSON: the text decoded as the format says, and
// name_bytes whenever the text is not the bytes; comments of zip entries
// and of the archive too.
TEST_F(Inspect, JsonNamesAndComments) {
    struct name_case {
        const char* label;
        // Picks the container. For gzip rows the fields `flags` and `extra` are not used.
        bool zip;
        std::string name;         // as stored
        unsigned flags;           // zip general purpose bits
        bytes extra;              // zip central extra field
        std::string comment;      // as stored
        std::string text;         // "name" in the record
        // The stored bytes in hex, expected whenever `text` differs from `name`. An empty string
        // stands for a record without the field.
        std::string name_bytes;   // "name_bytes", "" when absent
        std::string comment_text; // "comment"
    };
    // 0x7075, 10 bytes: version 1, NameCRC32 of "u.txt" (or one off), "ü.txt"
    const auto unicode_path = [](std::uint32_t crc) {
        // The length of 11 is 1 + 4 + 6: the version, the CRC and the new name. The CRC is a
        // parameter, so the same function makes a field that fits its entry and one that does not.
        bytes extra = {0x75, 0x70, 11, 0, 1};
        for (int shift = 0; shift < 32; shift += 8) {
            extra.push_back(static_cast<unsigned char>(crc >> shift));
        }
        for (const char ch : std::string("\xC3\xBC.txt")) {
            extra.push_back(static_cast<unsigned char>(ch));
        }
        return extra;
    };
    const std::uint32_t u_crc = crc32_of(bytes{'u', '.', 't', 'x', 't'});
    // The third and fourth zip rows of names differ in whether the bytes are valid UTF-8: those
    // that are get taken as such even without the flag, and the others are read as code page 437.
    // In the row with a Unicode path, name_bytes is the header's name, 752e747874 or "u.txt". With
    // the stale field the text is the header's name itself, so the field is left out.
    const name_case cases[] = {
        {"gzip Latin-1",
         false,
         "n\xE9me",
         0,
         {},
         "\xE9t\xE9",
         "n\xC3\xA9me",
         "6ee96d65",
         "\xC3\xA9t\xC3\xA9"},
        {"gzip UTF-8", false, "n\xC3\xA9me", 0, {}, "ok", "n\xC3\xA9me", "", "ok"},
        {"zip code page 437",
         true,
         "\x91o\x86",
         0,
         {},
         "\x81"
         "ber",
         "\xC3\xA6o\xC3\xA5",
         "916f86",
         "\xC3\xBC"
         "ber"},
        {"zip UTF-8 without the flag, as Info-ZIP writes it on Unix",
         true,
         "\xC3\xBC.txt",
         0,
         {},
         "",
         "\xC3\xBC.txt",
         "",
         ""},
        {"zip UTF-8 flag",
         true,
         "\xC3\xA6",
         ZIP_FLAG_UTF8,
         {},
         "\xC3\xBC",
         "\xC3\xA6",
         "",
         "\xC3\xBC"},
        {"zip Unicode path", true, "u.txt", 0, unicode_path(u_crc), "", "\xC3\xBC.txt",
         "752e747874", ""},
        {"zip stale Unicode path", true, "u.txt", 0, unicode_path(u_crc ^ 1), "", "u.txt", "", ""},
    };
    int n = 0;
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string file;
        ++n;
        // The comment of the archive is the same for all zip rows and is checked at the end; gzip
        // has nothing like it, and its records must not have the field.
        if (c.zip) {
            zip_entry e = abc_entry();
            e.name = c.name;
            e.flags = c.flags;
            e.central_extra = c.extra;
            e.comment = c.comment;
            file = fixture("comments-" + std::to_string(n) + ".zip",
                           build_zip({{e}, "archive \x9B"})); // 0x9B: code page 437 '¢'
        } else {
            gzip_member m = abc_member();
            m.name = c.name;
            m.comment = c.comment;
            file = fixture("comments-" + std::to_string(n) + ".gz", build_gzip(m));
        }
        const program_output r = inspect({"--json", file});
        EXPECT_EQ(r.status, 0);
        const std::vector<json_value> streams = records_of(json_lines(r.out), "stream");
        ASSERT_EQ(streams.size(), 1u);
        // Compared as UTF-8 after parsing, whatever encoding the container used.
        EXPECT_EQ(streams[0].at("name").text, c.text);
        // Turns a missing field into an empty string, so that one comparison covers both kinds of
        // row: a field that should be absent but is there fails, as does the reverse.
        EXPECT_EQ(streams[0].has("name_bytes") ? streams[0].at("name_bytes").text : "",
                  c.name_bytes);
        EXPECT_EQ(streams[0].has("comment") ? streams[0].at("comment").text : "", c.comment_text);
        if (c.zip) {
            // 0x9B is the cent sign in code page 437, U+00A2, or C2 A2 in UTF-8. The byte alone is
            // not valid UTF-8, so the archive's comment follows the same rule as the names.
            EXPECT_EQ(streams[0].at("archive_comment").text, "archive \xC2\xA2");
        } else {
            EXPECT_FALSE(streams[0].has("archive_comment"));
        }
    }
}

// ---- Detection ----

TEST_F(Inspect, Detection) {
    // A raw stream whose first two bytes read as a zlib header: a stored
    // block that is not final, its padding bits and LEN's low byte making
    // CMF 0x78 (CM 8, CINFO 7) and FLG 0x01, and 0x7801 = 31 x 991.
    byte_writer looks_zlib;
    // The first five bytes are both a zlib header with data and a stored block's header. Read as
    // zlib, the data after 78 01 starts with 00 FE FF 78 03, a stored block with LEN 0xFFFE and
    // NLEN 0x0378, which do not match. That reading fails while the raw one decodes, and so the
    // raw one must win.
    looks_zlib.u8(0x78);  // BFINAL 0, BTYPE 00, padding bits 01111
    looks_zlib.le16(1);   // LEN: 1 (its low byte is the "FLG")
    // The complement is taken on an unsigned int, and the low 16 bits, 0xFFFE, are what is stored:
    // FE, then FF.
    looks_zlib.le16(~1u); // NLEN
    looks_zlib.u8('x');   // the stored byte
    // 3 bits of header and five zeros. The seven zeros of the end-of-block code go on into the
    // next byte, which is why one more byte is needed after this.
    looks_zlib.u8(0x03);  // BFINAL 1, BTYPE 01, then end of block (7 zero bits)
    looks_zlib.u8(0x00);
    // A raw stream of one stored block holding a whole zip archive: the file
    // ends with a zip end record, but the archive's offsets count from
    // inside the stream.
    const bytes archive = build_zip({{abc_entry()}, ""});
    bit_writer holds_zip;
    // The block's 5 bytes of header come before the archive, so an offset in the end record points
    // 5 bytes too early in this file.
    stored_block(holds_zip, true, archive);
    zlib_stream adler_wrong = abc_zlib();
    // A stream whose wrapper is right but whose checksum is not. Detection must not give up the
    // container for that and must leave the mismatch to be reported.
    adler_wrong.adler = 0x01020304;

    struct detection_case {
        const char* name;
        bytes file;
        // The name of the format as the file record has it.
        const char* container;
        int status;
    };
    // The first two rows are those where a signature misleads. For a damaged zlib stream the
    // status is 1, but the container stays zlib. An archive with no entries has no stream and is
    // nonetheless a clean zip. The prefixed archive is recognised, and its shifted offsets are a
    // fault, hence its status of 1.
    const detection_case cases[] = {
        {"looks-zlib.raw", looks_zlib.out, "raw", 0},
        {"holds-zip.raw", holds_zip.out, "raw", 0},
        {"stream.zlib", build_zlib(abc_zlib()), "zlib", 0},
        // Neither reading is clean: the first candidate stays.
        {"adler.zlib", build_zlib(adler_wrong), "zlib", 1},
        {"member.gz", build_gzip(abc_member()), "gzip", 0},
        {"image.png", build_png(abc_png_chunks()), "png", 0},
        {"archive.zip", archive, "zip", 0},
        {"empty.zip", build_zip({{}, ""}), "zip", 0},
        // Something before the archive, as in a self-extractor: no local
        // header at the start, found by its end record, offsets shifted.
        {"prefixed.zip", concat({{'M', 'Z', 0, 0}, archive}), "zip", 1},
    };
    for (const detection_case& c : cases) {
        SCOPED_TRACE(c.name);
        const program_output r = inspect({"--json", fixture(c.name, c.file)});
        // Exactly one file record: attempts at other formats during detection must leave no
        // records of their own behind.
        const std::vector<json_value> files = records_of(json_lines(r.out), "file");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].at("container").text, c.container);
        EXPECT_EQ(r.status, c.status);
    }
}

// A gzip file read as raw DEFLATE fails just as mird fails on it: the first
// byte, 1F, holds BTYPE 3.
TEST_F(Inspect, FormatRawOnGzip) {
    const bytes gz = build_gzip(abc_member());
    const std::string name = fixture("forced.gz", gz);
    // Forcing the format is what makes the failure visible; by itself the file would be taken for
    // gzip and decoded.
    const program_output r = inspect({"--json", "--format", "raw", name});
    EXPECT_EQ(r.status, 1);
    const std::vector<json_value> lines = json_lines(r.out);
    const std::vector<json_value> errors = records_of(lines, "error");
    ASSERT_EQ(errors.size(), 1u);
    // Decodes the same bytes within the test, through the library's event interface, and gives an
    // independent account of the failure to compare the program's record with.
    const events_outcome events = decode_with_events(gz);
    ASSERT_EQ(events.events.failures.size(), 1u);
    const mird_failure& f = events.events.failures[0];
    // Settles which failure is expected before the fields are compared, so that two accounts which
    // agreed on a different error would not pass.
    EXPECT_EQ(f.code, MIRD_RESERVED_BLOCK);
    // The record has to repeat each value of the library's report: code, block and bit, and the
    // type and start of the block. The numbers are not written out here, so they follow the
    // library.
    EXPECT_EQ(errors[0].at("code").i64(), f.code);
    EXPECT_EQ(errors[0].at("block").u64(), f.block);
    EXPECT_EQ(errors[0].at("bit").u64(), f.bit);
    EXPECT_EQ(errors[0].at("block_type").i64(), f.block_type);
    EXPECT_EQ(errors[0].at("block_bit").u64(), f.block_bit);
    // The container is "raw" even though the file begins with a gzip signature: a forced format is
    // not second-guessed.
    EXPECT_EQ(records_of(lines, "file")[0].at("container").text, "raw");
    // The tool says the same.
    const program_output tool = mird_tool(name);
    // mird, run on the same file, gives the code as -1, the number that the stream's "result" has
    // to show as well.
    EXPECT_EQ(tool.err, "mird() failed with return code -1\n");
    EXPECT_EQ(records_of(lines, "stream")[0].at("result").i64(), -1);
}

} // namespace

// A file with none of the containers' signatures whose raw DEFLATE reading
// fails gets a note saying so, naming the format its first bytes are those
// of when they are a known one, and pointing at --scan.
TEST_F(Inspect, NoContainer) {
    // The start of an ELF file: e_ident's magic, then EI_CLASS 2 (64-bit),
    // EI_DATA 1 (little-endian), EI_VERSION 1. 0x7F holds BTYPE 3.
    byte_writer elf;
    // Every sample must do two things: start with the signature of a format that is not read here,
    // and fail as raw DEFLATE. The low three bits of the first byte decide the second: 0x7F has
    // all of them set, which is a final block of the reserved type 3.
    elf.u8(0x7F).text("ELF"); // magic
    elf.u8(2).u8(1).u8(1);    // class, data, version
    // Fills the identification to 16 bytes: 4 of magic, 3 of fields, 9 of zeros.
    elf.append(bytes(9, 0));  // the rest of e_ident
    // An ar archive's start, as a .deb's: the global header and the first
    // member's name field. '!' is a final stored block, whose LEN and NLEN
    // ("<a", "rc") do not match.
    byte_writer ar;
    // '!' is 0x21, whose low bits are 1, 0, 0: final, and stored. The length fields are then read
    // from the bytes that follow it.
    ar.text("!<arch>\n");        // global header
    ar.text("debian-binary   "); // member name, 16 bytes
    // A POSIX tar header: the name "a.txt" padded to 100 bytes, its fields
    // left zero up to the magic "ustar\0" and version "00" at byte 257.
    // 'a' is a final stored block with LEN ".t" and NLEN "xt".
    byte_writer tar;
    // 5 + 95 bytes of name, then 157 of zeros, put the magic at byte 257, where tar has it. With 8
    // bytes of magic and version and 247 more the header is 512 bytes, one tar block.
    tar.text("a.txt").append(bytes(95, 0)); // name
    tar.append(bytes(157, 0));              // mode .. linkname
    tar.text("ustar").u8(0).text("00");     // magic, version
    tar.append(bytes(247, 0));              // uname .. the block's end
    // A PDF's first line. '%' is a final dynamic block whose header fails.
    byte_writer pdf;
    // '%' is 0x25: the low bit is set and the next two give type 2, a dynamic block. The text
    // after it is then read as code lengths, and they do not form a usable header.
    pdf.text("%PDF-1.7\n");
    // An xz stream header: magic FD '7zXZ' 00, stream flags 00 04 (CRC-64), CRC-32.
    byte_writer xz;
    xz.u8(0xFD).text("7zXZ").u8(0); // magic
    xz.u8(0).u8(4);                 // stream flags
    // Stored with the low byte first, as xz does: 1B B4 D6 E6. The header is 12 bytes with it.
    xz.le32(0xE6D6B41B);            // CRC-32 of the flags
    // A bzip2 stream header and the first block's magic (pi's digits):
    // 'B' begins a fixed block, which decodes a few bytes before it fails.
    byte_writer bzip2;
    // 'B' is 0x42, a block that is not final and of type 1, so unlike the other samples this one
    // produces some bytes before failing. Its signature is known, and the note is given all the
    // same.
    bzip2.text("BZh9");                                          // magic, block size 900k
    bzip2.u8(0x31).u8(0x41).u8(0x59).u8(0x26).u8(0x53).u8(0x59); // block magic
    // A Zstandard frame's magic (28 B5 2F FD) and frame header descriptor:
    // 0x28 is a stored block whose LEN and NLEN do not match.
    byte_writer zstd;
    zstd.u8(0x28).u8(0xB5).u8(0x2F).u8(0xFD); // magic
    zstd.u8(0x24).u8(0x05);                   // descriptor, window
    // Bytes of no known format that fail at once: 0x06 holds BTYPE 3.
    const bytes unknown = {0x06, 0x01, 0x02, 0x03};

    // The notes share this beginning and, except for an empty file, the ending below. Only the
    // part between them depends on what the first bytes are.
    const std::string before = "no gzip, zlib, zip or PNG signature was found, and the file does "
                               "not decode as raw DEFLATE";
    const std::string scan = "; --scan looks for streams at every offset";
    struct no_container_case {
        const char* name;
        bytes file;
        std::vector<std::string> options;
        // Without the file's name and the "note:" in front: the text output has them before it,
        // and the JSON has this text alone in its "text" field.
        std::string note; // "" for none
    };
    // The last four rows are about when no format is named or no note is given. An empty file gets
    // no advice to scan. For a forced format the note would be out of place, and for a stream that
    // failed after good output, raw DEFLATE was the right reading. Dropping one byte of the tar
    // sample moves its magic to byte 256, so it no longer counts.
    const no_container_case cases[] = {
        {"elf.bin",
         elf.out,
         {},
         before + "; its first bytes are those of an ELF file (a program or library)" + scan},
        {"ar.deb",
         ar.out,
         {},
         before + "; its first bytes are those of an ar archive (such as a .deb package)" + scan},
        {"file.tar", tar.out, {}, before + "; its first bytes are those of a tar archive" + scan},
        {"doc.pdf", pdf.out, {}, before + "; its first bytes are those of a PDF document" + scan},
        {"file.xz", xz.out, {}, before + "; its first bytes are those of an xz file" + scan},
        {"file.bz2", bzip2.out, {}, before + "; its first bytes are those of a bzip2 file" + scan},
        {"file.zst",
         zstd.out,
         {},
         before + "; its first bytes are those of a Zstandard frame" + scan},
        {"unknown.bin", unknown, {}, before + scan},
        {"empty.bin", {}, {}, before + "; it is empty"},
        // Asked for raw DEFLATE: no note, the reading was chosen.
        {"forced.bin", elf.out, {"--format", "raw"}, ""},
        // A raw stream that fails after producing bytes is a raw stream.
        {"too-far.raw", too_far_stream(), {}, ""},
        // A tar magic one byte early is no tar archive.
        {"short.tar", bytes(tar.out.begin() + 1, tar.out.end()), {}, before + scan},
    };
    for (const no_container_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.options;
        // The file goes last, after the row's options, and the same list is used again for the
        // JSON run below.
        args.push_back(fixture(c.name, c.file));
        const program_output text = inspect(args);
        EXPECT_EQ(text.status, 1);
        const std::string line = c.name + std::string(": note: ") + c.note + "\n";
        // Requires the line to be there exactly when a note is expected. For the rows without one,
        // the number of note records in the JSON, checked below, settles that there is none.
        EXPECT_EQ(text.out.find(line) != std::string::npos, !c.note.empty()) << text.out;
        // Put in front, so that the options and the file keep their places, and --format stays
        // next to its value.
        args.insert(args.begin(), "--json");
        const program_output json = inspect(args);
        EXPECT_EQ(json.status, 1);
        const std::vector<json_value> notes = records_of(json_lines(json.out), "note");
        // Fatal, as the first note is read next. It also rules out a second one: a file gets one
        // note or none.
        ASSERT_EQ(notes.size(), c.note.empty() ? 0u : 1u);
        if (!c.note.empty()) {
            EXPECT_EQ(notes[0].at("text").text, c.note);
        }
    }
}

// The file record counts the streams that could not be checked, and is not
// clean with any: its "clean" is the exit status 0.
TEST_F(Inspect, JsonUnchecked) {
    zip_entry deflate64 = abc_entry();
    // The name is changed so that the archive does not have two entries called "a.txt".
    deflate64.name = "d.txt";
    deflate64.method = 9; // Deflate64: not decoded
    struct unchecked_case {
        const char* name;
        zip_archive archive;
        // An entry that cannot be decoded is neither failed nor a mismatch nor a fault, so without
        // this count the record would look the same as that of an archive verified in full.
        std::uint64_t unchecked;
        bool clean;
        int status;
    };
    // The two archives differ only in the added entry. A single unchecked stream is enough to make
    // "clean" false and the status 1, although the first entry is verified in both.
    const unchecked_case cases[] = {
        {"checked.zip", {{abc_entry()}, ""}, 0, true, 0},
        {"unchecked.zip", {{abc_entry(), deflate64}, ""}, 1, false, 1},
    };
    for (const unchecked_case& c : cases) {
        SCOPED_TRACE(c.name);
        const program_output r = inspect({"--json", fixture(c.name, build_zip(c.archive))});
        EXPECT_EQ(r.status, c.status);
        const std::vector<json_value> files = records_of(json_lines(r.out), "file");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].at("unchecked").u64(), c.unchecked);
        // Checked beside the status above, so that the field and the exit status cannot drift
        // apart: true goes with 0 and false with 1.
        EXPECT_EQ(files[0].at("clean").boolean, c.clean);
    }
}
