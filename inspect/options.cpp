// mird-inspect's command line, read with the C library's getopt_long
// (options.h).
#include "options.h"

#include "escaped_text.h"
#include "identify/identity.h"
#include "mird.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>

namespace mird_inspect {

namespace {

// Turns argv into an options record and prints the help and version texts. parse_options works in
// two stages: a getopt_long loop stores each option as it comes and refuses a bad value at once,
// then a run of checks judges the combination, so the order of options on the command line does
// not matter to those checks. parse_size and parse_fill convert the numeric values and write their
// result only on success. Refusals end in usage_error, whose status 2 is passed straight back.
// getopt's globals are shared state: refused_word and refused_option read optind and optopt, so
// they must run before the next getopt_long call.
constexpr const char* HELP = R"(Usage: mird-inspect [OPTION]... FILE...
       mird-inspect --scan [--json] FILE...
       mird-inspect --diff [OPTION]... FILE_A[:N|:NAME] FILE_B[:N|:NAME]
       mird-inspect --salvage -o DIR [--fill=BYTE] [OPTION]... FILE
Show how the DEFLATE streams in each FILE (raw, or inside gzip, zlib, zip or
PNG) were parsed: every stream with its container's fields and checks, and a
table of its blocks with their bit offsets and costs. With FILE -, read
standard input.

  -f, --format=FORMAT  read FILE as raw, gzip, zlib, zip or png, or detect
                       the container (auto, the default)
  -t, --tokens         list every literal and match with its bit offset and
                       size in bits
  -H, --headers        list every header: the wrapper's fields in words and
                       each dynamic block's code lengths
  -s, --stats          histograms of match lengths, distances and literal
                       bytes, and each block's cost
  -j, --json           print JSON Lines, one object per line, instead of text
  -I, --identify       name the encoder of each stream (family, level,
                       confidence and evidence) instead of the report
      --no-reencode    with --identify, judge from the parse alone, without
                       re-encoding the bytes with zlib, libdeflate and ISA-L
      --identify-without=FAMILY
                       with --identify, leave FAMILY's rules out (to measure
                       how a family nobody described comes out)
  -D, --dict=FILE      decode zlib streams that need a preset dictionary
                       (FDICT) with FILE, if its Adler-32 is their DICTID, and
                       raw streams after FILE (its last 32 KiB)
  -S, --scan           find raw, zlib, gzip, zip and PNG streams anywhere in FILE
  -d, --diff           compare the parses of the first decodable streams of
                       two files (or of FILE:N, stream N, and FILE:NAME, the
                       entry NAME): where they part and meet again
  -n, --stream=LIST    report only the streams numbered in LIST (from 0, as
                       the output numbers them): N, N-M, or a list of them
                       joined by commas, such as 1,4-6; with --scan, the
                       finds in the order found
  -e, --entry=PATTERN  report only the streams whose name (zip entry name,
                       gzip FNAME) matches the shell glob PATTERN; a stream
                       with no name does not match
      --salvage        write each stream of FILE to DIR/N (N its index),
                       recovering what a damaged stream still holds, and
                       print a map of its pieces: exact, unknown, suspect or
                       lost (status 1 unless all came back exact)
  -o, --output=DIR     the directory --salvage writes to (made if need be)
      --fill=BYTE      the byte --salvage writes where a byte is not known:
                       0 to 255, or 0x00 to 0xff (default 0)
      --max-input=SIZE read at most SIZE bytes from standard input, a pipe
                       or a device (K, M, G: KiB, MiB, GiB; default 4G);
                       regular files are mapped, whatever their size
  -h, --help           print this help and exit
  -V, --version        print the version and exit

Bit offsets count from the first bit of the stream's DEFLATE data: bit j of
its byte k is 8k + j.

Exit status: 0 when every stream decodes and every check matches (for
--diff: both decode to the same bytes; for --scan: a stream was found; for
--salvage: every stream came back exact),
1 for malformed, truncated or mismatching data and for streams that could
not be checked (encrypted zip entries, other methods such as Deflate64),
2 for usage and I/O errors, out of memory, and a choice of no stream.
See mird-inspect(1).
)";

// getopt_long's values for the options with no short form.
constexpr int MAX_INPUT = 256;
// Like MAX_INPUT, these lie above 255, so none can equal the character of a short option in
// parse_options' switch. A further long-only option needs a value of its own here.
constexpr int SALVAGE = 257;
constexpr int FILL = 258;
constexpr int NO_REENCODE = 259;
constexpr int IDENTIFY_WITHOUT = 260;

// Pairs a word that --format takes with its enumerator. The words are compared whole and by case,
// so "GZIP" or "gz" is refused.
struct format_name {
    const char* name;
    format_choice format;
};
constexpr format_name FORMATS[] = {
    {"auto", format_choice::auto_detect}, {"raw", format_choice::raw},
    {"gzip", format_choice::gzip},        {"zlib", format_choice::zlib},
    {"zip", format_choice::zip},          {"png", format_choice::png},
};

// Returns the status as well as printing, so that a caller can write "return usage_error(...)". A
// complaint about a combination has no single argument to show and passes "".
int usage_error(const char* what, const std::string& argument) {
    // The argument as the user wrote it, escaped: it may hold any bytes.
    std::fprintf(stderr, "mird-inspect: %s%s\n", what, mird_text::escaped_text(argument).c_str());
    std::fprintf(stderr, "Try 'mird-inspect --help' for more information.\n");
    return 2;
}

// The word of argv that holds the option getopt_long just refused, given
// optind as it was before that call. getopt moves optind past a word once it
// is done with it, but not while letters of a cluster remain: in
// "--json -qt f" it refuses the q of argv[2] and leaves optind at 2, where
// argv[optind - 1] would be the "--json" it took in the call before. Once it
// has moved on, optind - 1 is the word: a long option, a cluster's last
// letter, or a word that a skipped file name preceded (which then cannot start
// with "--", so it still reads as short).
const char* refused_word(char** argv, int before) {
    return optind == before ? argv[optind] : argv[optind - 1];
}

// The option getopt_long just refused, as the user wrote it: the word for a
// long option (without any "=value"), the letter for a short one, which may
// sit in a cluster such as -tq.
std::string refused_option(const char* refused) {
    const std::string word = refused;
    // The size test keeps a bare "--" from being taken for a long option's name.
    if (word.size() > 2 && word[0] == '-' && word[1] == '-') {
        // Without a '=' find gives npos and substr keeps the whole word; "--colour=red" is cut to
        // "--colour".
        return word.substr(0, word.find('='));
    }
    // In a cluster the word alone does not tell which letter failed, but getopt leaves that letter
    // in optopt: "-tq" is reported as "-q".
    return std::string("-") + static_cast<char>(optopt);
}

} // namespace

// Collects the digits first and applies the suffix last as a left shift: "4G" gives value 4 and
// shift 30, so 4294967296. `bytes` keeps its old value on every false return.
bool parse_size(const char* text, std::uint64_t& bytes) {
    std::uint64_t value = 0;
    const char* at = text;
    // At least one digit must come first. Otherwise "" and a lone "K" would both read as 0, and
    // this also turns away signs and leading spaces.
    if (*at < '0' || *at > '9') {
        return false;
    }
    for (; *at >= '0' && *at <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(*at - '0');
        // Tested before multiplying, because unsigned overflow wraps silently. The division rounds
        // down to the largest value that still leaves room for this digit: after
        // 1844674407370955161 a 5 is accepted, which makes UINT64_MAX exactly, and a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    int shift = 0;
    if (*at == 'K') {
        shift = 10;
    } else if (*at == 'M') {
        shift = 20;
    } else if (*at == 'G') {
        shift = 30;
    }
    // Each suffix sets a shift other than 0, so a 0 here means that no suffix letter was seen and
    // there is nothing to step over.
    if (shift != 0) {
        ++at;
    }
    // The text must end here, which refuses "4GB", "4k" and "1.5M".
    if (*at != '\0') {
        return false;
    }
    // The largest value that survives the shift without losing high bits. For G it is 17179869183,
    // so 17179869184G is refused; without a suffix the limit is UINT64_MAX and nothing is refused.
    if (value > UINT64_MAX >> shift) {
        return false;
    }
    bytes = value << shift;
    return true;
}

// Decimal unless the text starts with 0x or 0X. A leading zero alone does not mean octal: "010" is
// 10. `byte` is written only when the whole text has been accepted.
bool parse_fill(const char* text, unsigned char& byte) {
    unsigned value = 0;
    const char* at = text;
    // at[1] is looked at only after at[0] proved to be '0', so an empty text is not read past its
    // terminator.
    const bool hex = at[0] == '0' && (at[1] == 'x' || at[1] == 'X');
    if (hex) {
        at += 2;
    }
    // Catches both an empty text and a "0x" with no digits after it, which the loop below would
    // let through as 0.
    if (*at == '\0') {
        return false;
    }
    for (; *at != '\0'; ++at) {
        unsigned digit = 0;
        if (*at >= '0' && *at <= '9') {
            digit = static_cast<unsigned>(*at - '0');
        } else if (hex && *at >= 'a' && *at <= 'f') {
            digit = static_cast<unsigned>(*at - 'a') + 10;
        } else if (hex && *at >= 'A' && *at <= 'F') {
            digit = static_cast<unsigned>(*at - 'A') + 10;
        } else {
            return false;
        }
        // "0xff" goes 0, 15, then 15 * 16 + 15 = 255.
        value = value * (hex ? 16 : 10) + digit;
        // Checked after each digit and not once at the end: value is then at most 255 before the
        // next step, which can reach 4095 at most, so a text of any length cannot overflow it.
        if (value > 255) {
            return false;
        }
    }
    byte = static_cast<unsigned char>(value);
    return true;
}

// Expects `out` with its default values: file names are appended, and the switches are set but not
// reset. After a return of 2 `out` may be partly filled.
int parse_options(int argc, char** argv, options& out) {
    static const option long_options[] = {
        {"format", required_argument, nullptr, 'f'},
        {"tokens", no_argument, nullptr, 't'},
        {"headers", no_argument, nullptr, 'H'},
        {"stats", no_argument, nullptr, 's'},
        {"json", no_argument, nullptr, 'j'},
        {"scan", no_argument, nullptr, 'S'},
        {"diff", no_argument, nullptr, 'd'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"dict", required_argument, nullptr, 'D'},
        {"max-input", required_argument, nullptr, MAX_INPUT},
        {"stream", required_argument, nullptr, 'n'},
        {"entry", required_argument, nullptr, 'e'},
        {"salvage", no_argument, nullptr, SALVAGE},
        {"output", required_argument, nullptr, 'o'},
        {"fill", required_argument, nullptr, FILL},
        {"identify", no_argument, nullptr, 'I'},
        {"no-reencode", no_argument, nullptr, NO_REENCODE},
        {"identify-without", required_argument, nullptr, IDENTIFY_WITHOUT},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0; // the messages below say it in mird-inspect's own words
    // Starts the scan at the word after the program's name.
    optind = 1;
    // The modes are kept as separate flags until the loop is over. Storing them in out.mode at
    // once would let the last one win, and "--scan --diff" could no longer be refused.
    bool scan = false;
    bool diff = false;
    bool salvage = false;
    bool fill_given = false;
    bool no_reencode = false;
    for (;;) {
        // Must be taken before each call, since refused_word tells from it whether getopt_long has
        // moved past the word it refused.
        const int before = optind;
        // The leading colon makes getopt_long return ':' for a missing value and '?' for other
        // refusals, which is how the two get different messages below. Each letter here must match
        // its entry in long_options, and a colon after it must match required_argument.
        const int c = getopt_long(argc, argv, ":f:tHsjD:Sdn:e:o:hVI", long_options, nullptr);
        if (c == -1) {
            break;
        }
        switch (c) {
        case 'f': {
            bool known = false;
            for (const format_name& f : FORMATS) {
                if (std::strcmp(optarg, f.name) == 0) {
                    out.format = f.format;
                    known = true;
                }
            }
            if (!known) {
                return usage_error("unknown format (raw, gzip, zlib, zip, png or auto): ", optarg);
            }
            break;
        }
        case 't':
            out.tokens = true;
            break;
        case 'H':
            out.headers = true;
            break;
        case 's':
            out.stats = true;
            break;
        case 'j':
            out.json = true;
            break;
        case 'S':
            scan = true;
            break;
        case 'D':
            out.dictionary_given = true;
            out.dictionary = optarg;
            break;
        case 'd':
            diff = true;
            break;
        case 'n': {
            std::string why;
            // A second --stream replaces the first: its ranges must not be added to those already
            // stored.
            out.selection.ranges.clear();
            if (!mird_streams::parse_stream_ranges(optarg, out.selection.ranges, why)) {
                return usage_error(("bad --stream (" + why + "): ").c_str(), optarg);
            }
            out.selection.ranges_text = optarg;
            break;
        }
        case 'e':
            out.selection.has_pattern = true;
            out.selection.pattern = optarg;
            break;
        case SALVAGE:
            salvage = true;
            break;
        case 'o':
            // Recorded apart from the directory's name, so that the checks below can tell an -o
            // that was given with an empty name from none at all.
            out.output_given = true;
            out.output_dir = optarg;
            break;
        case FILL:
            // Stored straight into out.fill, whose default 0 cannot show whether the option was
            // given; fill_given remembers that for the check against --salvage.
            if (!parse_fill(optarg, out.fill)) {
                return usage_error("bad byte for --fill (0 to 255, or 0x00 to 0xff): ", optarg);
            }
            fill_given = true;
            break;
        case 'I':
            out.identify = true;
            break;
        case NO_REENCODE:
            out.reencode = false;
            no_reencode = true;
            break;
        case IDENTIFY_WITHOUT:
            // Refused here, while the word the user typed is at hand for the message.
            if (!mird_identify::is_family(optarg)) {
                return usage_error("unknown family for --identify-without: ", optarg);
            }
            out.held_out = optarg;
            break;
        case MAX_INPUT:
            if (!parse_size(optarg, out.max_input)) {
                return usage_error("bad size for --max-input (digits, then K, M or G): ", optarg);
            }
            break;
        case 'h':
            // Returns at once, past all the checks on combinations, so --help needs no file name.
            // An option before it with a bad value has already ended the parse; whatever follows
            // it is not looked at.
            out.mode = run_mode::help;
            return 0;
        case 'V':
            out.mode = run_mode::version;
            return 0;
        case ':':
            return usage_error("option needs a value: ",
                               refused_option(refused_word(argv, before)));
        default: {
            // A long option given a value it does not take comes with its
            // letter in optopt; an unknown one with 0.
            const char* const refused = refused_word(argv, before);
            // A refused short option also leaves its letter in optopt, so the second dash is
            // needed to tell the cases apart. "--json=1" leaves 'j' and is told that it takes no
            // value, while "-q" leaves 'q' but has no second dash and is unknown.
            if (optopt != 0 && refused[1] == '-') {
                return usage_error("option takes no value: ", refused_option(refused));
            }
            return usage_error("unknown option: ", refused_option(refused));
        }
        }
    }
    // Where getopt_long permutes argv, as GNU's does by default, it has moved the file names
    // behind the options and kept their order, so "a.gz -t b.gz" yields a.gz and b.gz here.
    for (int i = optind; i < argc; ++i) {
        out.files.emplace_back(argv[i]);
    }
    if ((no_reencode || !out.held_out.empty()) && !out.identify) {
        return usage_error("--no-reencode and --identify-without go with --identify", "");
    }
    // --salvage is not in this list; its clash with --identify is caught in the salvage block
    // below.
    if (out.identify && (out.tokens || out.headers || out.stats || scan || diff)) {
        return usage_error("--identify does not go with --tokens, --headers, --stats, --scan "
                           "or --diff",
                           "");
    }
    if (scan && diff) {
        return usage_error("--scan and --diff do not go together", "");
    }
    if (salvage && (scan || diff)) {
        return usage_error("--salvage goes with neither --scan nor --diff", "");
    }
    // Uses the two "given" flags and not the values, so that even "--fill=0", which equals the
    // default, is refused without --salvage.
    if ((out.output_given || fill_given) && !salvage) {
        return usage_error("-o and --fill go only with --salvage", "");
    }
    if (salvage) {
        out.mode = run_mode::salvage;
        if (out.tokens || out.headers || out.stats) {
            return usage_error("--salvage takes neither --tokens, --headers nor --stats", "");
        }
        if (mird_streams::selection_given(out.selection)) {
            return usage_error("--salvage writes every stream: it takes no --stream or --entry",
                               "");
        }
        if (out.identify) {
            return usage_error("--salvage and --identify do not go together", "");
        }
        // An empty name is refused along with a missing one, so the salvage mode can count on
        // output_dir holding something.
        if (!out.output_given || out.output_dir.empty()) {
            return usage_error("--salvage needs -o DIR", "");
        }
        if (out.files.size() != 1) {
            return usage_error("--salvage takes exactly one file", "");
        }
    }
    if (scan) {
        out.mode = run_mode::scan;
        // Compares the format's value, not whether the option was given: "--scan --format=auto"
        // passes, because auto_detect is also the default.
        if (out.tokens || out.headers || out.stats || out.format != format_choice::auto_detect ||
            out.dictionary_given) {
            return usage_error("--scan takes only --json, --stream, --entry and --max-input", "");
        }
    }
    if (diff) {
        out.mode = run_mode::diff;
        if (out.tokens || out.headers || out.stats || out.dictionary_given) {
            return usage_error(
                "--diff takes only --format, --json, --stream, --entry and --max-input", "");
        }
        // Counts the names as they were typed; a ":N" or ":NAME" is still attached to them at this
        // point.
        if (out.files.size() != 2) {
            return usage_error("--diff compares exactly two files", "");
        }
    }
    // Only the default mode and --scan can still arrive here without a file, as --salvage and
    // --diff have checked their exact counts.
    if (out.files.empty()) {
        return usage_error("no file named", "");
    }
    // The dictionary counts as a reader of standard input too, since a stream read to its end has
    // nothing left for a second reader: "-D - -" adds up to 2 and is refused.
    int stdin_count = 0;
    for (const std::string& file : out.files) {
        stdin_count += file == "-" ? 1 : 0;
    }
    stdin_count += out.dictionary_given && out.dictionary == "-" ? 1 : 0;
    if (stdin_count > 1) {
        return usage_error("standard input (-) can be read only once", "");
    }
    return 0;
}

void print_help() {
    // fputs, not printf, so that a percent sign in the text would be printed as it is. It goes
    // through stdio and not through the buffered writer of output.h.
    std::fputs(HELP, stdout);
}

void print_version() {
    std::printf("mird-inspect %s\n", MIRD_VERSION_STRING);
}

} // namespace mird_inspect
