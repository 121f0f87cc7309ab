// mird-inspect's command line: the options record, the parser, and the help
// text (which the man page mird-inspect.1 says at length).
#ifndef MIRD_INSPECT_OPTIONS_H
#define MIRD_INSPECT_OPTIONS_H

#include "containers/walk.h"
#include "input.h"
#include "streams/stream_select.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mird_inspect {

// What --format asks for: one container, or detection.
enum class format_choice { auto_detect, raw, gzip, zlib, zip, png };

enum class run_mode {
    inspect, // the default: streams, blocks, and whatever --tokens, --headers and --stats add
    scan,    // --scan: find streams inside any file
    diff,    // --diff A B: compare two parses
    salvage, // --salvage -o DIR: write each stream's bytes, salvaging damaged ones
    help,    // --help
    version, // --version
};

struct options {
    run_mode mode = run_mode::inspect;
    format_choice format = format_choice::auto_detect;
    bool json = false;     // --json: JSON Lines instead of text
    bool tokens = false;   // --tokens: every literal and match
    bool headers = false;  // --headers: every dynamic header's code lengths
    bool stats = false;    // --stats: histograms and per-block cost
    bool identify = false; // --identify: which encoder made each stream, instead of the report
    bool reencode = true;  // false with --no-reencode: identify from the parse alone
    std::string held_out;  // --identify-without=FAMILY: a family the rules pretend not to know
    std::uint64_t max_input = mird_inspect::default_max_input; // --max-input, in bytes
    std::vector<std::string> files;                            // "-" is standard input
    // --stream and --entry: the streams reported (and for --scan, the finds;
    // for --diff, the sides that name none of their own).
    mird_streams::stream_selection selection;
    // --dict FILE: a preset dictionary for zlib streams with FDICT, and the
    // bytes before a raw stream. Its bytes are loaded by main.
    bool dictionary_given = false;
    std::string dictionary;
    std::vector<unsigned char> dictionary_bytes;
    // --salvage: the directory (-o) and the byte written where a byte is not
    // known (--fill).
    std::string output_dir;
    bool output_given = false;
    unsigned char fill = 0;
};

// Reads a SIZE of --max-input: decimal digits, then K, M or G for KiB, MiB or
// GiB (1024, 1024^2, 1024^3). False when `text` is not one, or the bytes do
// not fit in 64 bits.
bool parse_size(const char* text, std::uint64_t& bytes);

// Reads a BYTE of --fill: 0 to 255 in decimal, or 0x00 to 0xff. False
// when `text` is not one.
bool parse_fill(const char* text, unsigned char& byte);

// Parses argv. Returns 0 on success; otherwise prints the reason and a hint
// on standard error and returns 2, the status for usage errors.
int parse_options(int argc, char** argv, options& out);

// The text of --help and of --version.
void print_help();
void print_version();

} // namespace mird_inspect

#endif
