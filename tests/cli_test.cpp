// The command-line tool, run as a user runs it: exact standard output,
// standard error and exit status for each case. MIRD_TEST_WRAPPER, if set,
// holds words to put before the tool (for example a valgrind command).
#include "program_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

using run_result = program_output;

enum class output_to { separate, merged, dev_full };

// Runs the tool with `args` and collects what it printed.
run_result run_tool(const std::vector<std::string>& args, output_to where = output_to::separate) {
    program_input how;
    how.merged = where == output_to::merged;
    how.full_output = where == output_to::dev_full;
    return run_program(MIRD_EXE, args, how);
}

// A scratch directory holding the fixtures.
class Cli : public testing::Test {
  protected:
    static fs::path dir;
    static void SetUpTestSuite() {
        char name[] = "/tmp/mird-cli-XXXXXX";
        dir = mkdtemp(name);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static std::string fixture(const std::string& name, const bytes& content) {
        const fs::path path = dir / name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!content.empty()) { // an empty vector's data() may be null
            std::fwrite(content.data(), 1, content.size(), f);
        }
        std::fclose(f);
        return path.string();
    }
};
fs::path Cli::dir;

struct cli_case {
    const char* name;
    const char* hex; // the file's bytes
    const char* out;
    const char* err;
    int status;
};

const cli_case stream_cases[] = {
    {"empty_stored_block", "01 00 00 FF FF", "", "mird() succeeded uncompressing 0 bytes\n", 0},
    {"one_literal", "4B 04 00", "(L, 1)\n", "mird() succeeded uncompressing 1 bytes\n", 0},
    {"trailing_bytes", "4B 04 00 AA BB", "(L, 1)\n2 compressed bytes unused\n",
     "mird() succeeded uncompressing 1 bytes\n", 0},
    {"truncated_stream", "4B 04", "", "mird() failed with return code 2\n", 2},
    {"reserved_block_type", "07", "", "mird() failed with return code -1\n", 255},
    {"too_far_back", "03 02 00", "(M, 3, 1)\n", "mird() failed with return code -10\n", 246},
    // Two fixed blocks and a stored one between them: 'a', then "ab" stored,
    // then "abcabcabc" as literals and a match. Bit by bit:
    //   bits 0-2     BFINAL 0, BTYPE 01: fixed codes
    //   bits 3-10    literal 'a', code 10010001
    //   bits 11-17   end of block, code 0000000: (L, 1)
    //   bits 18-20   BFINAL 0, BTYPE 00: stored; bits 21-23 pad to byte 3
    //   bytes 3-6    LEN 02 00, NLEN FD FF; bytes 7-8 the data "ab"
    //   bits 72-74   BFINAL 1, BTYPE 01: fixed codes
    //   bits 75-98   'a', 'b', 'c': (L, 3) when the match ends the run
    //   bits 99-110  length code 260 (0000100, length 6), distance code 2
    //                (00010, distance 3): (M, 6, 3)
    //   bits 111-117 end of block; the rest of byte 14 is padding.
    {"multi_block", "4A 04 00 02 00 FD FF 61 62 4B 4C 4A 86 20 00", "(L, 1)\n(L, 3)\n(M, 6, 3)\n",
     "mird() succeeded uncompressing 12 bytes\n", 0},
    // Stops inside a block after a completed match: the match line stays,
    // the pending literal (the 'c' after it) is never printed. Bits 0-2:
    // BFINAL 1, BTYPE 01; 3-10: 'a'; 11-17: length code 257 (0000001,
    // length 3); 18-22: distance code 0 (distance 1); 23-30: 'c'; the last
    // bit and then the input run out in the next code.
    {"stops_after_a_match", "4B 04 82 64", "(L, 1)\n(M, 3, 1)\n",
     "mird() failed with return code 2\n", 2},
};

TEST_F(Cli, Streams) {
    for (const cli_case& c : stream_cases) {
        SCOPED_TRACE(c.name);
        const run_result r = run_tool({fixture(c.name, from_hex(c.hex))});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(Cli, LoadFailuresAreSilentWithStatus2) {
    const std::string empty = fixture("empty", {});
    const std::vector<std::vector<std::string>> cases = {
        {},                           // no argument
        {dir.string()},               // a directory
        {(dir / "missing").string()}, // no such file
        {empty},                      // an empty file
        {"/dev/null"},                // not a regular file
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
        const run_result r = run_tool(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 2);
    }
}

TEST_F(Cli, FurtherArgumentsAreIgnored) {
    const run_result r =
        run_tool({fixture("one", from_hex("4B 04 00")), (dir / "missing").string(), "-x"});
    EXPECT_EQ(r.out, "(L, 1)\n");
    EXPECT_EQ(r.err, "mird() succeeded uncompressing 1 bytes\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, MergedStreamReadsInOrder) {
    const run_result r =
        run_tool({fixture("merged", from_hex("4B 4C 84 01 00 00"))}, output_to::merged);
    EXPECT_EQ(r.out, "(L, 2)\n(M, 8, 1)\n"
                     "mird() succeeded uncompressing 10 bytes\n"
                     "1 compressed bytes unused\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, WriteFailureIsNotSuccess) {
    // The trace cannot be written: the write error, then the decoder's own
    // result, whatever it was.
    const run_result trace = run_tool({fixture("full", from_hex("4B 04 00"))}, output_to::dev_full);
    EXPECT_EQ(trace.err, "mird: write error on standard output: No space left on device\n"
                         "mird() succeeded uncompressing 1 bytes\n");
    EXPECT_EQ(trace.status, 1);
    const run_result failing =
        run_tool({fixture("full-failing", from_hex("03 02 00"))}, output_to::dev_full);
    EXPECT_EQ(failing.err, "mird: write error on standard output: No space left on device\n"
                           "mird() failed with return code -10\n");
    EXPECT_EQ(failing.status, 1);

    // Nothing but the left-over line goes to standard output here, after the
    // result line.
    const run_result unused =
        run_tool({fixture("full-unused", from_hex("03 00 AA"))}, output_to::dev_full);
    EXPECT_EQ(unused.err, "mird() succeeded uncompressing 0 bytes\n"
                          "mird: write error on standard output: No space left on device\n");
    EXPECT_EQ(unused.status, 1);

    // With nothing to write, a full device is no failure.
    const run_result silent =
        run_tool({fixture("full-silent", from_hex("03 00"))}, output_to::dev_full);
    EXPECT_EQ(silent.err, "mird() succeeded uncompressing 0 bytes\n");
    EXPECT_EQ(silent.status, 0);
}

} // namespace
