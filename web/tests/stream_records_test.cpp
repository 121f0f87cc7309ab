// The JSON Lines records: exact lines for hand-built streams that decode
// and that fail, JSON string escapes, and the stand-in program as a user
// runs it (exact output and exit status).
#include "json_text.h"
#include "stream_records.h"
#include "web_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

// Two routes lead to the records checked here. In-process, a byte stream is measured into a shape
// and that shape is rendered as text; the program test instead writes streams to disk, launches a
// separate executable and captures what it prints. The routes meet in one case, where the
// in-process text for a failing stream is the output expected from the executable. Whole streams
// are compared as exact text, except the dynamic block, which is searched for fragments. The
// stream is treated as one raw container at offset 0 with an empty name, which the records show as
// null.
std::string records_of(const bytes& stream) {
    const found_stream raw{"raw", "", 0, stream.size()};
    const stream_shape shape = measure_stream(stream.data(), stream.size(), ~std::uint64_t{0});
    return stream_records(0, raw, shape, stream_check{"none"});
}

TEST(StreamRecords, ExactLines) {
    struct record_case {
        const char* label;
        bytes stream;
        std::string lines;
    };
    // Each raw string closes after a line break, so the last record must end in a newline too. Bit
    // positions count from the start of the stream and end_bit is exclusive: the first case's
    // second block runs from bit 74 to 105, and 105 bits round up to the 14 in_bytes. Its 6
    // out_bytes are a 5-byte match plus one literal.
    const record_case cases[] = {
        {"two fixed blocks", two_fixed_blocks(),
         R"({"kind":"stream","index":0,"container":"raw","name":null,"offset":0,"in_bytes":14,"out_bytes":14,"result":0,"check":"none"}
{"kind":"block","stream":0,"index":0,"bit":0,"final":false,"type":"fixed","end_bit":74,"out_bytes":8,"literals":8,"matches":0,"header_bits":3}
{"kind":"block","stream":0,"index":1,"bit":74,"final":true,"type":"fixed","end_bit":105,"out_bytes":6,"literals":1,"matches":1,"header_bits":3}
)"},
        // The stored block's header: 3 bits, 5 bits of padding, LEN and NLEN.
        {"stored then match", stored_then_match(),
         R"({"kind":"stream","index":0,"container":"raw","name":null,"offset":0,"in_bytes":13,"out_bytes":8,"result":0,"check":"none"}
{"kind":"block","stream":0,"index":0,"bit":0,"final":false,"type":"stored","end_bit":80,"out_bytes":5,"literals":0,"matches":0,"len":5,"header_bits":40}
{"kind":"block","stream":0,"index":1,"bit":80,"final":true,"type":"fixed","end_bit":103,"out_bytes":3,"literals":0,"matches":1,"header_bits":3}
)"},
        // The failing block has not ended; the decoder had read the
        // distance code, up to bit 23, when it found the fault.
        {"match too far", match_too_far(),
         R"({"kind":"stream","index":0,"container":"raw","name":null,"offset":0,"in_bytes":3,"out_bytes":1,"result":-10,"check":"none"}
{"kind":"block","stream":0,"index":0,"bit":0,"final":true,"type":"fixed","end_bit":null,"out_bytes":1,"literals":1,"matches":0,"header_bits":3}
{"kind":"error","stream":0,"block":0,"code":-10,"bit":23,"text":"a match reaches back before the first byte produced"}
)"},
        // "a" and its end of block (4B 04 00) cut after the literal: the input
        // runs out in the end-of-block code.
        {"cut after a literal", bytes{0x4B, 0x04},
         R"({"kind":"stream","index":0,"container":"raw","name":null,"offset":0,"in_bytes":2,"out_bytes":1,"result":2,"check":"none"}
{"kind":"block","stream":0,"index":0,"bit":0,"final":true,"type":"fixed","end_bit":null,"out_bytes":1,"literals":1,"matches":0,"header_bits":3}
{"kind":"error","stream":0,"block":0,"code":2,"bit":16,"text":"the input ran out"}
)"},
        // BTYPE 3: the header fails before a block is reported.
        {"reserved block type", bytes{0x07},
         R"({"kind":"stream","index":0,"container":"raw","name":null,"offset":0,"in_bytes":1,"out_bytes":0,"result":-1,"check":"none"}
{"kind":"error","stream":0,"block":0,"code":-1,"bit":3,"text":"block type 3 is reserved"}
)"},
    };
    for (const record_case& c : cases) {
        EXPECT_EQ(records_of(c.stream), c.lines) << c.label;
    }
}

TEST(StreamRecords, DynamicBlocksGiveTheirHeaderFields) {
    // HLIT 0 (257 codes), HDIST 0 (1 code), HCLEN 15 (19 lengths).
    bit_writer w;
    // Two codes of length 1 fill the code space. Canonical codes go out in symbol order, so 'a'
    // (97) gets 0 and end of block (256) gets 1, the values written below.
    std::vector<int> litlen = litlen_lengths({{'a', 1}, {256, 1}});
    dynamic_header(w, true, litlen, {1});
    w.code(0, 1); // "a"
    w.code(1, 1); // end of block
    const std::string lines = records_of(w.out);
    // Both searched fragments stop just before a number that depends on how long the built header
    // is, so the test pins field names, order and the three counts but not end_bit or header_bits.
    EXPECT_NE(lines.find(R"("type":"dynamic","end_bit":)"), std::string::npos) << lines;
    EXPECT_NE(lines.find(R"("hlit":0,"hdist":0,"hclen":15,"header_bits":)"), std::string::npos)
        << lines;
}

TEST(StreamRecords, JsonStringEscapes) {
    struct escape_case {
        std::string text;
        std::string json;
    };
    const escape_case cases[] = {
        {"plain.txt", R"("plain.txt")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {std::string("nul\0tab\tnewline\n", 16), R"("nul\u0000tab\u0009newline\u000a")"},
        {"\x1f\x7f", "\"\\u001f\x7f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const escape_case& c : cases) {
        // Starts empty for each case because the call appends.
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.json);
    }
}

struct program_run {
    std::string out;
    int status;
};

// Runs the stand-in with `args`, standard error merged into the output.
program_run run_records_program(const std::string& args) {
    // The command goes through the shell, which splits `args` into words and applies the
    // redirection.
    const std::string command = std::string(MIRD_WEB_RECORDS_EXE) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    program_run run{"", -1};
    char chunk[4096];
    std::size_t got = 0;
    // Reads to end of file before closing, so the program can finish writing and no output is
    // lost.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        run.out.append(chunk, got);
    }
    const int status = pclose(pipe);
    // pclose gives a wait status, not the exit code itself; -1 marks a run that did not exit
    // normally.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(StreamRecords, StandInProgram) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("mird-web-records-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path good = dir / "good.raw";
    const fs::path bad = dir / "bad.raw";
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // program starts. The count 3 is needed because the last byte is zero.
    std::ofstream(good, std::ios::binary).write("\x4b\x04\x00", 3);
    const bytes far = match_too_far();
    std::ofstream(bad, std::ios::binary)
        .write(reinterpret_cast<const char*>(far.data()), static_cast<long>(far.size()));
    std::ofstream(dir / "empty");

    struct program_case {
        std::string args;
        std::string out;
        int status;
    };
    // Exit status 0 means the stream decoded, 1 that decoding failed though its records were still
    // printed, and 2 a usage or load error with only a message. "missing" is never created, and
    // the last case passes the directory itself.
    const program_case cases[] = {
        {"--json " + good.string(),
         R"({"kind":"stream","index":0,"container":"raw","name":null,"offset":0,"in_bytes":3,"out_bytes":1,"result":0,"check":"none"}
{"kind":"block","stream":0,"index":0,"bit":0,"final":true,"type":"fixed","end_bit":18,"out_bytes":1,"literals":1,"matches":0,"header_bits":3}
)",
         0},
        {"--json " + bad.string(), records_of(far), 1},
        {"", "usage: mird-web-records --json FILE\n", 2},
        {good.string(), "usage: mird-web-records --json FILE\n", 2},
        {"--json " + (dir / "missing").string(),
         "mird-web-records: cannot load " + (dir / "missing").string() +
             " (not a non-empty regular file, or unreadable)\n",
         2},
        {"--json " + (dir / "empty").string(),
         "mird-web-records: cannot load " + (dir / "empty").string() +
             " (not a non-empty regular file, or unreadable)\n",
         2},
        {"--json " + dir.string(),
         "mird-web-records: cannot load " + dir.string() +
             " (not a non-empty regular file, or unreadable)\n",
         2},
    };
    for (const program_case& c : cases) {
        const program_run run = run_records_program(c.args);
        // EXPECT rather than ASSERT lets the remaining cases run and the directory removal below
        // still happen after a mismatch.
        EXPECT_EQ(run.out, c.out) << c.args;
        EXPECT_EQ(run.status, c.status) << c.args;
    }
    fs::remove_all(dir);
}

} // namespace
