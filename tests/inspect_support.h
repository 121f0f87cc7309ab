// What the mird-inspect suites share: a scratch directory of fixture files
// the program runs in (so that the names it prints are the short names the
// tests give), a run of the program that checks every line it prints with
// --json against the strict JSON parser, and the small streams the golden
// texts are about.
#ifndef MIRD_INSPECT_SUPPORT_H
#define MIRD_INSPECT_SUPPORT_H

#include "json_parser.h"
#include "program_run.h"
#include "stream_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Every line of `out`, each of which must be one JSON object (and the text
// must end with a newline); a line that is not is a test failure.
inline std::vector<json_value> json_lines(const std::string& out) {
    std::vector<json_value> lines;
    EXPECT_TRUE(out.empty() || out.back() == '\n') << "the last line is not ended";
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) {
            end = out.size();
        }
        const std::string line = out.substr(at, end - at);
        const json_parsed parsed = parse_json(line);
        EXPECT_TRUE(parsed.ok) << parsed.error << " at byte " << parsed.at << " of\n" << line;
        EXPECT_TRUE(parsed.value.is(json_value::type::object)) << "not an object:\n" << line;
        EXPECT_TRUE(!line.empty() && line.front() == '{' && line.back() == '}')
            << "space around the object:\n"
            << line;
        EXPECT_TRUE(parsed.value.has("kind")) << line;
        lines.push_back(parsed.value);
        at = end + 1;
    }
    return lines;
}

// The records of one kind, in order.
inline std::vector<json_value> records_of(const std::vector<json_value>& lines,
                                          const std::string& kind) {
    std::vector<json_value> found;
    for (const json_value& line : lines) {
        const json_value* k = line.find("kind");
        if (k != nullptr && k->text == kind) {
            found.push_back(line);
        }
    }
    return found;
}

inline bool has_json_option(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "--json" || a == "-j"; });
}

// A scratch directory for one suite, holding its fixtures; the program runs
// in it.
class InspectFiles : public testing::Test {
  protected:
    static inline std::filesystem::path dir;
    static void SetUpTestSuite() {
        char name[] = "/tmp/mird-inspect-XXXXXX";
        dir = mkdtemp(name);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

    // Writes `content` to the file `name` in the scratch directory; returns
    // the name to give the program.
    static std::string fixture(const std::string& name, const bytes& content) {
        const std::filesystem::path path = dir / name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!content.empty()) {
            std::fwrite(content.data(), 1, content.size(), f);
        }
        std::fclose(f);
        return name;
    }

    // Runs mird-inspect in the scratch directory; with --json, every line
    // of its output is checked.
    static program_output inspect(const std::vector<std::string>& args,
                                  const program_input& how = {}) {
        program_input in = how;
        in.directory = dir.string();
        const program_output r = run_program(MIRD_INSPECT_EXE, args, in);
        if (has_json_option(args)) {
            json_lines(r.out);
        }
        return r;
    }

    // Runs the tool mird on a fixture; its trace is its standard output.
    static program_output mird_tool(const std::string& name) {
        program_input in;
        in.directory = dir.string();
        return run_program(MIRD_EXE, {name}, in);
    }
};

// A golden text as written in a table: one that starts with a newline is
// compared without it, so that it can begin on a line of its own.
inline std::string golden_text(const std::string& text) {
    return !text.empty() && text.front() == '\n' ? text.substr(1) : text;
}

// "abcabcabc" in one final fixed-code block, 46 bits in 6 bytes:
//   bit  0  BFINAL 1, BTYPE 01
//   bit  3  literals 'a' 'b' 'c', 8 bits each
//   bit 27  length symbol 260 (length 6), 7 bits; distance symbol 2
//           (distance 3), 5 bits
//   bit 39  end of block, 7 bits
inline bytes abc_stream() {
    bit_writer w;
    fixed_header(w, true);
    fixed_symbol(w, 'a');
    fixed_symbol(w, 'b');
    fixed_symbol(w, 'c');
    fixed_symbol(w, 260); // length 6
    w.code(2, 5);         // distance 3
    fixed_symbol(w, mird_format::END_OF_BLOCK);
    return w.out;
}

inline const bytes abc_decoded = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'};

#endif
