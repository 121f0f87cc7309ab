// mird-inspect's choice of streams and --diff's comparison, as golden
// command-line runs (exact output and status): --stream and --entry in each
// mode, what the last line and the status then count, choices that match
// nothing, --diff's FILE:N and FILE:NAME sides, and the places where two
// parses meet again with their counts.
#include "container_builder.h"
#include "inspect_support.h"

#include <gtest/gtest.h>

namespace {

// One run: mird-inspect with `args` in the scratch directory, and what it
// must print. A text that starts with a newline is compared without it.
struct select_case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

class InspectSelect : public InspectFiles {
  protected:
    static void SetUpTestSuite() {
        InspectFiles::SetUpTestSuite();
        write_fixtures();
    }

    static void expect_runs(const std::vector<select_case>& cases) {
        for (const select_case& c : cases) {
            std::string line;
            for (const std::string& a : c.args) {
                line += a + " ";
            }
            SCOPED_TRACE(line);
            const program_output r = inspect(c.args);
            EXPECT_EQ(r.out, golden_text(c.out));
            EXPECT_EQ(r.err, golden_text(c.err));
            EXPECT_EQ(r.status, c.status);
        }
    }

    static void write_fixtures();
};

// "abcabcabcZY" in one final fixed-code block:
//   bit  0  BFINAL 1, BTYPE 01
//   bit  3  literals 'a' 'b' 'c', 8 bits each
//   bit 27  length symbol 260 (length 6), 7 bits; distance symbol 2
//           (distance 3), 5 bits
//   bit 39  literals 'Z' 'Y', 8 bits each
//   bit 55  end of block, 7 bits
bytes long_match_stream() {
    bit_writer w;
    fixed_header(w, true);
    fixed_symbol(w, 'a');
    fixed_symbol(w, 'b');
    fixed_symbol(w, 'c');
    fixed_symbol(w, 260); // length 6
    w.code(2, 5);         // distance 3
    fixed_symbol(w, 'Z');
    fixed_symbol(w, 'Y');
    fixed_symbol(w, mird_format::END_OF_BLOCK);
    return w.out;
}

// The same bytes parsed another way, so that it parts from the one above at
// byte 3 and meets it again at byte 9:
//   bit  0  BFINAL 1, BTYPE 01
//   bit  3  literals 'a' 'b' 'c' 'a' 'b' 'c', 8 bits each
//   bit 51  length symbol 257 (length 3), 7 bits; distance symbol 2
//           (distance 3), 5 bits
//   bit 63  literals 'Z' 'Y', 8 bits each
//   bit 79  end of block, 7 bits
bytes short_match_stream() {
    bit_writer w;
    fixed_header(w, true);
    for (const char c : std::string("abcabc")) {
        fixed_symbol(w, c);
    }
    fixed_symbol(w, 257); // length 3
    w.code(2, 5);         // distance 3
    fixed_symbol(w, 'Z');
    fixed_symbol(w, 'Y');
    fixed_symbol(w, mird_format::END_OF_BLOCK);
    return w.out;
}

const bytes long_decoded = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'Z', 'Y'};

// The fixtures every case runs on.
void InspectSelect::write_fixtures() {
    // Three gzip members: "a.txt", "b.md" (whose CRC-32 is wrong), and one
    // with no FNAME; then two bytes that are no member.
    gzip_member a;
    a.deflate = abc_stream();
    a.decoded = abc_decoded;
    a.name = "a.txt";
    gzip_member b = a;
    b.name = "b.md";
    b.crc = 0x12345678;
    gzip_member nameless;
    nameless.deflate = long_match_stream();
    nameless.decoded = long_decoded;
    fixture("three.gz", concat({build_gzip(a), build_gzip(b), build_gzip(nameless)}));
    fixture("tail.gz", concat({build_gzip(a), build_gzip(nameless), {'x', 'y'}}));
    // A zip archive: "a.txt" deflated, "dir/b.md" stored, "dir/c.txt"
    // deflated (the other parse of the same bytes).
    zip_archive z;
    zip_entry e1;
    e1.name = "a.txt";
    e1.data = abc_stream();
    e1.decoded = abc_decoded;
    zip_entry e2;
    e2.name = "dir/b.md";
    e2.data = abc_decoded;
    e2.decoded = abc_decoded;
    e2.method = 0; // stored
    zip_entry e3;
    e3.name = "dir/c.txt";
    e3.data = short_match_stream();
    e3.decoded = long_decoded;
    z.entries = {e1, e2, e3};
    fixture("three.zip", build_zip(z));
    fixture("long.raw", long_match_stream());
    fixture("short.raw", short_match_stream());
    // A file whose name has a colon in it, which --diff takes whole.
    fixture("x:0", long_match_stream());
}

TEST_F(InspectSelect, StreamsAndEntries) {
    expect_runs({
        // Every stream: the CRC-32 of stream 1 is wrong.
        {{"three.gz"},
         R"(
three.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
three.gz: stream 1: gzip member "b.md", DEFLATE data at byte 45: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 mismatch: the wrapper says 12345678, the data gives 462d4818; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
three.gz: stream 2: gzip member, DEFLATE data at byte 69: 8 -> 11 bytes (ratio 1.38), decoded; CRC-32 e92659a7 ok; size 11 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           59          5          1           11       5.64
three.gz: gzip, 85 bytes: 3 streams, 3 decoded, 0 failed, 1 mismatch, 0 faults
)",
         "",
         1},
        // Stream 0 alone is clean, so the file is.
        {{"--stream", "0", "three.gz"},
         R"(
three.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)",
         "",
         0},
        // The last line counts the chosen stream only.
        {{"--stream", "1", "three.gz"},
         R"(
three.gz: stream 1: gzip member "b.md", DEFLATE data at byte 45: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 mismatch: the wrapper says 12345678, the data gives 462d4818; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
three.gz: gzip, 85 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
)",
         "",
         1},
        {{"--stream", "0,2", "three.gz"},
         R"(
three.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
three.gz: stream 2: gzip member, DEFLATE data at byte 69: 8 -> 11 bytes (ratio 1.38), decoded; CRC-32 e92659a7 ok; size 11 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           59          5          1           11       5.64
three.gz: gzip, 85 bytes: 2 streams, 2 decoded, 0 failed, 0 mismatches, 0 faults
)",
         "",
         0},
        {{"--stream", "2-9", "three.gz"},
         R"(
three.gz: stream 2: gzip member, DEFLATE data at byte 69: 8 -> 11 bytes (ratio 1.38), decoded; CRC-32 e92659a7 ok; size 11 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           59          5          1           11       5.64
)",
         "",
         0},
        {{"--entry", "*.txt", "three.gz"},
         R"(
three.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
)",
         "",
         0},
        // A member with no FNAME matches no glob.
        {{"--entry", "*", "three.gz"},
         R"(
three.gz: stream 0: gzip member "a.txt", DEFLATE data at byte 16: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
three.gz: stream 1: gzip member "b.md", DEFLATE data at byte 45: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 mismatch: the wrapper says 12345678, the data gives 462d4818; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
three.gz: gzip, 85 bytes: 2 streams, 2 decoded, 0 failed, 1 mismatch, 0 faults
)",
         "",
         1},
        // Both must hold; a choice of nothing is status 2.
        {{"--entry", "b*", "--stream", "0", "three.gz"},
         "",
         R"(
mird-inspect: three.gz: no stream is chosen by --stream 0 and --entry b*
)",
         2},
        {{"--stream", "5", "three.gz"},
         "",
         R"(
mird-inspect: three.gz: no stream is chosen by --stream 5
)",
         2},
        // Faults of the file as a whole are always reported and counted.
        {{"--stream", "1", "tail.gz"},
         R"(
tail.gz: stream 1: gzip member, DEFLATE data at byte 40: 8 -> 11 bytes (ratio 1.38), decoded; CRC-32 e92659a7 ok; size 11 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           59          5          1           11       5.64
tail.gz: at byte 56: bytes after the end that are not part of the container (trailing_bytes): 2 bytes
tail.gz: gzip, 58 bytes: 1 stream, 1 decoded, 0 failed, 0 mismatches, 1 fault
)",
         "",
         1},
        // Globs match across "/"; a stored entry is chosen and listed as ever.
        {{"--entry", "dir/*", "three.zip"},
         R"(
three.zip: stream 1: zip entry "dir/b.md" (stored), data at byte 79: 9 bytes, not decoded; CRC-32 462d4818 ok; size 9 ok
three.zip: stream 2: zip entry "dir/c.txt", DEFLATE data at byte 127: 11 -> 11 bytes (ratio 1.00), decoded; CRC-32 e92659a7 ok; size 11 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           83          8          1           11       7.82
three.zip: zip, 320 bytes: 2 streams, 1 decoded, 0 failed, 0 mismatches, 0 faults
)",
         "",
         0},
        {{"-n", "2", "--json", "three.zip"},
         R"(
{"kind":"block","file":"three.zip","stream":2,"index":0,"bit":0,"final":true,"type":"fixed","header_bits":3,"out":0,"ended":true,"end_bit":86,"body_bits":83,"out_bytes":11,"literals":8,"matches":1,"end_bits":7,"bits_per_byte":7.8182}
{"kind":"stream","file":"three.zip","index":2,"container":"zip","name":"dir/c.txt","offset":127,"header_offset":88,"in_bytes":11,"out_bytes":11,"decodable":true,"decoded":true,"result":0,"text":"the stream decoded","blocks":1,"check":"ok","checksum":"CRC-32","checksum_status":"ok","checksum_expected":3911604647,"checksum_actual":3911604647,"size_status":"ok","size_expected":11,"size_actual":11,"slack":0,"end_offset":138,"method":8,"method_name":"deflated","flags":0,"encrypted":false,"zip64":false,"data_descriptor":false,"compressed_size":11,"uncompressed_size":11,"crc32":3911604647}
{"kind":"file","file":"three.zip","schema":1,"container":"zip","size":320,"streams":1,"decoded":1,"failed":0,"mismatches":0,"faults":0,"notices":0,"unchecked":0,"end_offset":320,"clean":true}
)",
         "",
         0},
        {{"--tokens", "-n", "2", "three.gz"},
         R"(
three.gz: stream 2: gzip member, DEFLATE data at byte 69
block 0 at bit 0: fixed, final, header 3 bits
          bit  bits        out  token
            3     8          0  literal 61 'a'
           11     8          1  literal 62 'b'
           19     8          2  literal 63 'c'
           27    12          3  match 6 at distance 3 (7+0+5+0 bits)
           39     8          9  literal 5a 'Z'
           47     8         10  literal 59 'Y'
block 0 ends at bit 62: 11 bytes, 5 literals, 1 match, end-of-block code 7 bits
three.gz: stream 2: gzip member, DEFLATE data at byte 69: 8 -> 11 bytes (ratio 1.38), decoded; CRC-32 e92659a7 ok; size 11 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           59          5          1           11       5.64
)",
         "",
         0},
        {{"--stats", "-e", "a.txt", "three.zip"},
         R"(
three.zip: stream 0: zip entry "a.txt", DEFLATE data at byte 35: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 462d4818 ok; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
  literals: 3 in 24 bits (8.00 each); matches: 1 of 6 bytes in 12 bits (12.00 each, mean length 6.00)
  match lengths:   6:1
  distances:       3:1
  literal bytes:  61 'a' 1, 62 'b' 1, 63 'c' 1
  block costs (header share of the block's bits, bits per byte): 0:6.5%/5.11
)",
         "",
         0},
        {{"--stream", "1", "three.gz", "three.zip"},
         R"(
three.gz: stream 1: gzip member "b.md", DEFLATE data at byte 45: 6 -> 9 bytes (ratio 1.50), decoded; CRC-32 mismatch: the wrapper says 12345678, the data gives 462d4818; size 9 ok
  block          bit  type     final  header  hlit hdist hclen         body   literals    matches        bytes  bits/byte
      0            0  fixed    yes         3     -     -     -           43          3          1            9       5.11
three.gz: gzip, 85 bytes: 1 stream, 1 decoded, 0 failed, 1 mismatch, 0 faults
three.zip: stream 1: zip entry "dir/b.md" (stored), data at byte 79: 9 bytes, not decoded; CRC-32 462d4818 ok; size 9 ok
)",
         "",
         1},
        // --scan numbers its finds from 0.
        {{"--scan", "--stream", "1", "three.gz"},
         R"(
three.gz: gzip member "b.md" stream at byte 30 (DEFLATE data at byte 45): 29 bytes -> 9 bytes, CRC-32 mismatch, unverified
three.gz: 1 stream found in 85 bytes
)",
         "",
         0},
        {{"--scan", "--entry", "*.md", "three.gz"},
         R"(
three.gz: gzip member "b.md" stream at byte 30 (DEFLATE data at byte 45): 29 bytes -> 9 bytes, CRC-32 mismatch, unverified
three.gz: 1 stream found in 85 bytes
)",
         "",
         0},
        {{"--scan", "--json", "-e", "*.md", "three.gz"},
         R"(
{"kind":"found","file":"three.gz","container":"gzip","offset":30,"data_offset":45,"in_bytes":29,"deflate_bytes":6,"out_bytes":9,"check":"mismatch","verified":false,"name":"b.md"}
{"kind":"scan","file":"three.gz","found":1,"size":85}
)",
         "",
         0},
        {{"--scan", "--stream", "7", "three.gz"},
         "",
         R"(
mird-inspect: three.gz: no find is chosen by --stream 7
)",
         2},
        // Lists that are not lists.
        {{"--stream", "2-1", "three.gz"},
         "",
         R"(
mird-inspect: bad --stream (a range ends before it starts): 2-1
Try 'mird-inspect --help' for more information.
)",
         2},
        {{"--stream", "x", "three.gz"},
         "",
         R"(
mird-inspect: bad --stream (a stream number (from 0), a range N-M, or a list of them joined by commas): x
Try 'mird-inspect --help' for more information.
)",
         2},
        {{"--stream", "", "three.gz"},
         "",
         R"(
mird-inspect: bad --stream (a stream number (from 0), a range N-M, or a list of them joined by commas): 
Try 'mird-inspect --help' for more information.
)",
         2},
        {{"--stream", "1,,2", "three.gz"},
         "",
         R"(
mird-inspect: bad --stream (a stream number (from 0), a range N-M, or a list of them joined by commas): 1,,2
Try 'mird-inspect --help' for more information.
)",
         2},
    });
}

TEST_F(InspectSelect, Diff) {
    expect_runs({
        // The parses part at byte 3 and meet again at byte 9.
        {{"--diff", "long.raw", "short.raw"},
         R"(
                                 long.raw             short.raw
tokens                                  6                     9
literals                                5                     8
matches                                 1                     1
mean match length                    6.00                  3.00
bits per byte                        5.64                  7.82
decoded bytes                          11                    11
the decoded bytes agree
the parses part at decoded byte 3: long.raw at bit 27 has match 6 at distance 3; short.raw at bit 27 has literal 61
3 tokens agree before the parses part
the parses meet again at decoded byte 9: long.raw at bit 39, short.raw at bit 63, both with literal 5a; 2 tokens agree
5 tokens agree in all; the parses meet again at 1 place
)",
         "",
         0},
        {{"--diff", "--json", "long.raw", "short.raw"},
         R"(
{"kind":"diff","a":{"file":"long.raw","result":0,"tokens":6,"literals":5,"matches":1,"match_bytes":6,"mean_match_length":6.0000,"bits":62,"out_bytes":11,"bits_per_byte":5.6364},"b":{"file":"short.raw","result":0,"tokens":9,"literals":8,"matches":1,"match_bytes":3,"mean_match_length":3.0000,"bits":86,"out_bytes":11,"bits_per_byte":7.8182},"same_bytes":true,"parses_part":true,"part_out":3,"part_bit_a":27,"part_bit_b":27,"token_a":"match 6 at distance 3","token_b":"literal 61","agreed_before_part":3,"agreeing_tokens":5,"meetings":1}
{"kind":"diff_meeting","out":9,"bit_a":39,"bit_b":63,"token":"literal 5a","tokens":2}
)",
         "",
         0},
        // FILE:N and FILE:NAME name one stream of a side.
        {{"--diff", "three.zip:2", "long.raw"},
         R"(
                              three.zip:2              long.raw
tokens                                  9                     6
literals                                8                     5
matches                                 1                     1
mean match length                    3.00                  6.00
bits per byte                        7.82                  5.64
decoded bytes                          11                    11
the decoded bytes agree
the parses part at decoded byte 3: three.zip:2 at bit 27 has literal 61; long.raw at bit 27 has match 6 at distance 3
3 tokens agree before the parses part
the parses meet again at decoded byte 9: three.zip:2 at bit 63, long.raw at bit 39, both with literal 5a; 2 tokens agree
5 tokens agree in all; the parses meet again at 1 place
)",
         "",
         0},
        {{"--diff", "three.zip:dir/c.txt", "three.gz:2"},
         R"(
                      three.zip:dir/c.txt            three.gz:2
tokens                                  9                     6
literals                                8                     5
matches                                 1                     1
mean match length                    3.00                  6.00
bits per byte                        7.82                  5.64
decoded bytes                          11                    11
the decoded bytes agree
the parses part at decoded byte 3: three.zip:dir/c.txt at bit 27 has literal 61; three.gz:2 at bit 27 has match 6 at distance 3
3 tokens agree before the parses part
the parses meet again at decoded byte 9: three.zip:dir/c.txt at bit 63, three.gz:2 at bit 39, both with literal 5a; 2 tokens agree
5 tokens agree in all; the parses meet again at 1 place
)",
         "",
         0},
        {{"--diff", "three.gz:a.txt", "three.zip:a.txt"},
         R"(
                           three.gz:a.txt       three.zip:a.txt
tokens                                  4                     4
literals                                3                     3
matches                                 1                     1
mean match length                    6.00                  6.00
bits per byte                        5.11                  5.11
decoded bytes                           9                     9
the decoded bytes agree
the parses are the same
)",
         "",
         0},
        // --entry chooses for a side that names none: the first decodable
        // entry of dir/ (dir/b.md is stored).
        {{"--diff", "--entry", "dir/*", "three.zip", "three.zip:0"},
         R"(
                                three.zip           three.zip:0
tokens                                  9                     4
literals                                8                     3
matches                                 1                     1
mean match length                    3.00                  6.00
bits per byte                        7.82                  5.11
decoded bytes                          11                     9
the decoded bytes differ from byte 9
the parses part at decoded byte 3: three.zip at bit 27 has literal 61; three.zip:0 at bit 27 has match 6 at distance 3
3 tokens agree before the parses part
3 tokens agree in all; the parses do not meet again
)",
         "",
         1},
        // A stored entry has no parse.
        {{"--diff", "three.zip:1", "long.raw"},
         "",
         R"(
mird-inspect: three.zip:1: no stream to compare
)",
         1},
        // A side whose choice finds nothing is a usage error.
        {{"--diff", "three.zip:7", "long.raw"},
         "",
         R"(
mird-inspect: three.zip:7: three.zip has no such stream
)",
         2},
        {{"--diff", "--stream", "9", "three.gz", "long.raw"},
         "",
         R"(
mird-inspect: three.gz: no stream is chosen by --stream 9
)",
         2},
        // A file named with a colon is taken whole.
        {{"--diff", "x:0", "long.raw"},
         R"(
                                      x:0              long.raw
tokens                                  6                     6
literals                                5                     5
matches                                 1                     1
mean match length                    6.00                  6.00
bits per byte                        5.64                  5.64
decoded bytes                          11                    11
the decoded bytes agree
the parses are the same
)",
         "",
         0},
        {{"--diff", "missing:0", "long.raw"},
         "",
         R"(
mird-inspect: missing: No such file or directory
)",
         2},
    });
}

// More places where the parses meet than are kept in memory (4096): the
// rest go through a temporary file and come out all the same, in order.
TEST_F(InspectSelect, ManyMeetings) {
    constexpr int cycles = 5000;
    // 1 + 4 * cycles bytes 'a', as literals only:
    //   bit 0  BFINAL 1, BTYPE 01; then a literal 'a' (8 bits) a byte
    bit_writer literals;
    fixed_header(literals, true);
    for (int i = 0; i < 1 + 4 * cycles; ++i) {
        fixed_symbol(literals, 'a');
    }
    fixed_symbol(literals, mird_format::END_OF_BLOCK);
    // The same bytes as a literal, then for each cycle a match of 3 at
    // distance 1 (length symbol 257, distance symbol 0) and a literal: it
    // parts from the literals at each match and meets them at each literal.
    bit_writer cycling;
    fixed_header(cycling, true);
    fixed_symbol(cycling, 'a');
    for (int i = 0; i < cycles; ++i) {
        fixed_symbol(cycling, 257); // length 3
        cycling.code(0, 5);         // distance 1
        fixed_symbol(cycling, 'a');
    }
    fixed_symbol(cycling, mird_format::END_OF_BLOCK);
    const std::string a = fixture("literals-a.raw", literals.out);
    const std::string b = fixture("cycling-a.raw", cycling.out);
    const program_output r = inspect({"--diff", "--json", a, b});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<json_value> lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 1u + cycles);
    EXPECT_EQ(lines[0].at("meetings").u64(), std::uint64_t{cycles});
    EXPECT_EQ(lines[0].at("agreed_before_part").u64(), 1u);
    EXPECT_EQ(lines[0].at("agreeing_tokens").u64(), 1u + cycles);
    for (int i = 0; i < cycles; ++i) {
        const json_value& m = lines[1 + static_cast<std::size_t>(i)];
        ASSERT_EQ(m.at("kind").text, "diff_meeting");
        // Cycle i's literal: decoded byte 4 + 4i; bit 3 + 8 (4 + 4i) in the
        // literals, 3 + 8 + 12 (i + 1) + 8 i in the other.
        const auto at = static_cast<std::uint64_t>(4 + 4 * i);
        ASSERT_EQ(m.at("out").u64(), at);
        EXPECT_EQ(m.at("bit_a").u64(), 3 + 8 * at);
        EXPECT_EQ(m.at("bit_b").u64(), static_cast<std::uint64_t>(3 + 8 + 12 * (i + 1) + 8 * i));
        EXPECT_EQ(m.at("tokens").u64(), 1u);
    }
}

} // namespace
