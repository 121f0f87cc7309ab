// mird-inspect --identify on one small stream of each encoder family
// (tests/fixtures/identify/, remade by make_fixtures.sh there): the exact
// line each one gets, from the parse alone and, in a build that links the
// encoders' libraries, with their re-encodes; the JSON identity records;
// the answer for a family left out, for a stream that breaks, and the
// usage errors of the options that go with --identify.
#include "program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The folder comes from the build as a macro. It serves both as the directory identify sets for
// each run and as the path prefix for reading a fixture directly.
const std::string fixtures = MIRD_IDENTIFY_FIXTURES;

// Sets the fixture folder as the run's directory, so the arguments can be bare file names and the
// expected lines hold no path that differs between machines.
program_output identify(const std::vector<std::string>& args) {
    program_input in;
    in.directory = fixtures;
    return run_program(MIRD_INSPECT_EXE, args, in);
}

// One fixture and the whole line expected for it. The file name is passed as the argument and also
// opens the expected line, so renaming a fixture means changing both.
struct golden {
    const char* file;
    const char* line; // without its newline
};

// From the parse alone: the same in every build.
const golden parse_only[] = {
    {"zlib-6.zlib",
     R"g(zlib-6.zlib: stream 0: zlib level 6 (confidence 0.70): matches of 3 to 125 bytes reaching up to 23951 bytes back, none of length 3 beyond 4096 (lazy); one coded block; FLEVEL 2)g"},
    {"pako-6.raw",
     R"g(pako-6.raw: stream 0: zlib levels 4 to 9 (confidence 0.70): matches of 3 to 125 bytes reaching up to 23951 bytes back, none of length 3 beyond 4096 (lazy); one coded block)g"},
    {"gnu-gzip-9.gz",
     R"g(gnu-gzip-9.gz: stream 0: gnu-gzip level 9 (confidence 0.70): matches of 3 to 125 bytes reaching up to 23951 bytes back, none of length 3 beyond 4096 (lazy); one coded block, XFL 2)g"},
    {"libdeflate-6.gz",
     R"g(libdeflate-6.gz: stream 0: libdeflate levels 2 to 7 (confidence 0.80): gzip header with OS 255, as libdeflate's gzip program writes it; XFL 0, matches of 4 to 125 bytes reaching up to 24324 bytes back)g"},
    {"zopfli.gz",
     R"g(zopfli.gz: stream 0: zopfli (confidence 0.80): 32 code lengths for symbols never used and 2 of 2 dynamic blocks coded above their Huffman cost; blocks of 2288 symbols (1 of 1), matches of 3 to 127 bytes reaching up to 22962 bytes back)g"},
    {"7-zip-5.gz",
     R"g(7-zip-5.gz: stream 0: 7-zip level 5 (confidence 0.75): 1 of 1 dynamic blocks coded above their Huffman cost, no unused codes; matches of 3 to 127 bytes reaching up to 23951 bytes back, lazy matching)g"},
    {"go-6.raw",
     R"g(go-6.raw: stream 0: go (confidence 0.75): the stream ends with an empty stored block, as Go's compress/flate closes it; matches of 4 to 125 bytes reaching up to 23951 bytes back)g"},
    {"busybox.gz",
     R"g(busybox.gz: stream 0: gnu-gzip levels 4 to 8 (confidence 0.70): matches of 3 to 125 bytes reaching up to 23951 bytes back, none of length 3 beyond 4096 (lazy); one coded block, XFL 0)g"},
    {"isa-l-1.gz",
     R"g(isa-l-1.gz: stream 0: unknown (confidence 0.00): one coded block, matches of 4 to 125 bytes reaching up to 22962 bytes back: no family's habits fit)g"},
    {"fflate-6.gz",
     R"g(fflate-6.gz: stream 0: fflate (confidence 0.70): no literal left where a near match started (0 of 605), 146 length-3 matches beyond 4096 bytes; matches of 3 to 125 bytes reaching up to 23951 bytes back, Huffman codes of each block's own counts)g"},
};

#if MIRD_IDENTIFY_REENCODE_BUILT
// With the re-encodes: the libraries' exact matches say the most.
const golden reencoded[] = {
    {"zlib-6.zlib",
     R"g(zlib-6.zlib: stream 0: zlib level 6 (confidence 1.00, exact): a re-encode with zlib level 6 gives the stream's bytes, bit for bit; zlib's engine: zlib, pigz, Python, Java, libpng and pako write these bytes alike)g"},
    {"pako-6.raw",
     R"g(pako-6.raw: stream 0: zlib level 6 (confidence 1.00, exact): a re-encode with zlib level 6 gives the stream's bytes, bit for bit; zlib's engine: zlib, pigz, Python, Java, libpng and pako write these bytes alike)g"},
    {"gnu-gzip-9.gz",
     R"g(gnu-gzip-9.gz: stream 0: gnu-gzip levels 8 to 9 (confidence 0.60): a re-encode with zlib levels 8 to 9 gives the stream's bytes, bit for bit; in a gzip wrapper with one coded block, which GNU gzip writes the same way as zlib-based programs (pigz, Python's gzip))g"},
    {"libdeflate-6.gz",
     R"g(libdeflate-6.gz: stream 0: libdeflate level 6 (confidence 1.00, exact): a re-encode with libdeflate level 6 gives the stream's bytes, bit for bit)g"},
    {"zopfli.gz",
     R"g(zopfli.gz: stream 0: zopfli (confidence 0.80): 32 code lengths for symbols never used and 2 of 2 dynamic blocks coded above their Huffman cost; blocks of 2288 symbols (1 of 1), matches of 3 to 127 bytes reaching up to 22962 bytes back)g"},
    {"7-zip-5.gz",
     R"g(7-zip-5.gz: stream 0: 7-zip level 5 (confidence 0.75): 1 of 1 dynamic blocks coded above their Huffman cost, no unused codes; matches of 3 to 127 bytes reaching up to 23951 bytes back, lazy matching)g"},
    {"go-6.raw",
     R"g(go-6.raw: stream 0: go (confidence 0.75): the stream ends with an empty stored block, as Go's compress/flate closes it; matches of 4 to 125 bytes reaching up to 23951 bytes back)g"},
    {"busybox.gz",
     R"g(busybox.gz: stream 0: busybox (confidence 0.60): a re-encode with zlib level 6 gives the stream's bytes, bit for bit; no file name and no time in the gzip header, one coded block: BusyBox's gzip (GNU gzip -6 reading standard input, and zlib-based programs, write the same))g"},
    {"isa-l-1.gz",
     R"g(isa-l-1.gz: stream 0: isa-l level 1 (confidence 1.00, exact): a re-encode with isa-l level 1 gives the stream's bytes, bit for bit)g"},
    {"fflate-6.gz",
     R"g(fflate-6.gz: stream 0: fflate (confidence 0.70): no literal left where a near match started (0 of 605), 146 length-3 matches beyond 4096 bytes; matches of 3 to 125 bytes reaching up to 23951 bytes back, Huffman codes of each block's own counts)g"},
};
#endif

// Runs the tool once per case, so the status and both outputs belong to one file alone. The extra
// options go between --identify and the file name: with {"--no-reencode"} the first case becomes
// --identify --no-reencode zlib-6.zlib. The count is passed because the array arrives as a plain
// pointer.
void expect_lines(const golden* cases, std::size_t count, const std::vector<std::string>& extra) {
    for (std::size_t i = 0; i < count; ++i) {
        // Built afresh on each pass, otherwise the file names of earlier cases would pile up in
        // the command line.
        std::vector<std::string> args = {"--identify"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(cases[i].file);
        const program_output r = identify(args);
        EXPECT_EQ(r.status, 0) << cases[i].file << "\n" << r.err;
        // The whole of standard output is compared, so a second line, or a missing newline at the
        // end, fails the case.
        EXPECT_EQ(r.out, std::string(cases[i].line) + "\n") << cases[i].file;
        // Must be empty even when the status is 0: a warning beside the right answer is a failure
        // too.
        EXPECT_EQ(r.err, "") << cases[i].file;
    }
}

// --no-reencode is what makes one table hold for every build. Without it, a build with the
// libraries would answer gnu-gzip-9.gz with levels 8 to 9 at 0.60 instead of level 9 at 0.70.
TEST(Identify, EachFamilyFromTheParseAlone) {
    expect_lines(parse_only, std::size(parse_only), {"--no-reencode"});
}

#if MIRD_IDENTIFY_REENCODE_BUILT
// No extra option is given, since re-encoding is what --identify does by default in such a build.
// The test sits under the same condition as its table, which does not exist otherwise. Families
// without an exact match, such as zopfli and go, keep their line from the parse.
TEST(Identify, EachFamilyWithReencoding) {
    expect_lines(reencoded, std::size(reencoded), {});
}
#endif

// The three files cover the three forms of "level": 6 for a single level, null where the family
// has none to report, and [4,9] for a range.
TEST(Identify, JsonRecordsHaveTheLevelAsNumberRangeOrNull) {
    // The range depends on --no-reencode: with a re-encode, pako-6.raw is pinned to level 6 and no
    // array would appear.
    const program_output r = identify(
        {"--identify", "--json", "--no-reencode", "zlib-6.zlib", "zopfli.gz", "pako-6.raw"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Compared as text, so key order, the two decimals of the confidence and the order of the
    // files all count. The evidence strings are the parts that the plain line joins with "; ":
    // three for zlib-6.zlib, ending in "FLEVEL 2".
    EXPECT_EQ(
        r.out,
        R"g({"kind":"identity","file":"zlib-6.zlib","stream":0,"encoder":"zlib","level":6,"confidence":0.70,"evidence":["matches of 3 to 125 bytes reaching up to 23951 bytes back, none of length 3 beyond 4096 (lazy)","one coded block","FLEVEL 2"]})g"
        "\n"
        R"g({"kind":"identity","file":"zopfli.gz","stream":0,"encoder":"zopfli","level":null,"confidence":0.80,"evidence":["32 code lengths for symbols never used and 2 of 2 dynamic blocks coded above their Huffman cost","blocks of 2288 symbols (1 of 1), matches of 3 to 127 bytes reaching up to 22962 bytes back"]})g"
        "\n"
        R"g({"kind":"identity","file":"pako-6.raw","stream":0,"encoder":"zlib","level":[4,9],"confidence":0.70,"evidence":["matches of 3 to 125 bytes reaching up to 23951 bytes back, none of length 3 beyond 4096 (lazy)","one coded block"]})g"
        "\n");
}

// Go's rules left out, its stream is named by nobody's rules with
// confidence, or by none.
TEST(Identify, AFamilyLeftOutIsNotNamed) {
    // With its rules in place this file is named go at 0.75.
    const program_output r =
        identify({"--identify", "--no-reencode", "--identify-without=go", "go-6.raw"});
    // An unknown family is still an answer, so the status stays 0 as long as the stream decodes.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "go-6.raw: stream 0: unknown (confidence 0.00): blocks of 6052 symbols (1 of 1), "
        "matches of 4 to 125 bytes reaching up to 23951 bytes back: no family's habits fit\n");
}

// The zlib fixture cut after 200 bytes: its stream does not decode.
TEST(Identify, AStreamThatBreaksIsUnknown) {
    // Passed to the tool as a full path, because identify runs it from the fixture folder.
    const std::filesystem::path cut =
        std::filesystem::temp_directory_path() / "mird-identify-cut.zlib";
    {
        std::ifstream in(fixtures + "/zlib-6.zlib", std::ios::binary);
        // Sized before the read, which writes straight into the string's storage.
        std::string bytes(200, '\0');
        in.read(bytes.data(), 200);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool opens it.
        std::ofstream(cut, std::ios::binary) << bytes;
    }
    // --no-reencode is not needed here: the same line is expected whether or not the libraries are
    // linked.
    const program_output r = identify({"--identify", cut.string()});
    std::filesystem::remove(cut);
    // 1 marks a stream that breaks, as against 0 for one that decodes but fits no family and 2 for
    // a usage error.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, cut.string() +
                         ": stream 0: unknown (confidence 0.00): the stream does not decode to its "
                         "end\n");
}

// A refused command line and the first line of its error output. Unlike the line in golden, the
// message includes its newline.
struct usage_case {
    std::vector<std::string> args;
    const char* message;
};

// The cases cover a companion option without --identify, a family name the tool does not know, and
// a second mode beside --identify. Each names a real fixture, so the refusal can only come from
// the options.
TEST(Identify, OptionsThatNeedIdentifyAreRefused) {
    const usage_case cases[] = {
        {{"--no-reencode", "go-6.raw"},
         "mird-inspect: --no-reencode and --identify-without go with --identify\n"},
        {{"--identify-without=zlib", "go-6.raw"},
         "mird-inspect: --no-reencode and --identify-without go with --identify\n"},
        {{"--identify", "--identify-without=miniz", "go-6.raw"},
         "mird-inspect: unknown family for --identify-without: miniz\n"},
        {{"--identify", "--tokens", "go-6.raw"},
         "mird-inspect: --identify does not go with --tokens, --headers, --stats, --scan or "
         "--diff\n"},
    };
    for (const usage_case& c : cases) {
        const program_output r = identify(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        // Nothing may reach standard output, so a refused command cannot be mistaken for one that
        // gave an answer.
        EXPECT_EQ(r.out, "");
        // The hint about --help follows every usage message, so it is added here rather than
        // repeated in each case.
        EXPECT_EQ(r.err,
                  std::string(c.message) + "Try 'mird-inspect --help' for more information.\n");
    }
}

} // namespace
