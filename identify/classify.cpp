// classify (identity.h): rules tried in order, the most certain first. A
// re-encode that gives the stream's bytes settles it; one whose tokens are
// the stream's names the engine, and the blocks or the wrapper the program
// around it; the parse's habits (features.h) name the rest, or nothing.
// Each family's rules can be left out (identify_options::held_out), so
// that what a family nobody described would be called can be measured.
#include "identify/identity.h"

#include "mird.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace mird_identify {

using mird_containers::container_kind;

namespace {

// zlib's and GNU gzip's matches reach back at most the window less the
// lookahead they keep (32768 - 262 bytes).
constexpr unsigned ZLIB_REACH = 32506;
// The symbols a zlib block holds with its default memory level.
constexpr std::uint64_t ZLIB_BLOCK_SYMBOLS = 16383;
// Levels of zlib's faster matcher, which keeps length-3 matches of any
// distance.
constexpr int ZLIB_FAST_HIGH = 3;

struct context {
    const stream_features& f;
    const std::vector<reencode_trial>& trials;
    const identify_options& options;

    bool known(const char* family) const {
        return options.held_out == nullptr || std::strcmp(options.held_out, family) != 0;
    }
};

identity named(const char* encoder, int low, int high, double confidence) {
    return identity{encoder, low, high, confidence, false, {}};
}

std::string level_words(const char* family, int low, int high) {
    std::string s = family;
    if (low < 0) {
        return s;
    }
    s += low == high ? " level " + std::to_string(low)
                     : " levels " + std::to_string(low) + " to " + std::to_string(high);
    return s;
}

std::string percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", share * 100.0);
    return text;
}

// The levels of `family` whose trials are exact (or, with exact false, whose
// token agreement is the family's best), as a range; false when none.
bool trial_levels(const context& c, const char* family, bool exact, int& low, int& high,
                  double& best) {
    best = -1.0;
    for (const reencode_trial& t : c.trials) {
        if (std::strcmp(t.family, family) == 0 && (!exact || t.exact)) {
            best = std::max(best, t.agreement);
        }
    }
    low = -1;
    high = -1;
    for (const reencode_trial& t : c.trials) {
        if (std::strcmp(t.family, family) != 0 || (exact && !t.exact) ||
            (!exact && t.agreement < best)) {
            continue;
        }
        low = low < 0 ? t.level : std::min(low, t.level);
        high = std::max(high, t.level);
    }
    return low >= 0;
}

bool zlib_blocks(const stream_features& f) {
    return f.nonfinal_coded > 0 && f.common_symbols == ZLIB_BLOCK_SYMBOLS;
}

std::string block_words(const stream_features& f) {
    if (f.nonfinal_coded == 0) {
        return "one coded block";
    }
    return "blocks of " + std::to_string(f.common_symbols) + " symbols (" +
           std::to_string(f.common_count) + " of " + std::to_string(f.nonfinal_coded) + ")";
}

std::string match_words(const stream_features& f) {
    if (f.matches == 0) {
        return "no matches";
    }
    return "matches of " + std::to_string(f.min_length) + " to " + std::to_string(f.max_length) +
           " bytes reaching up to " + std::to_string(f.max_distance) + " bytes back";
}

// An exact re-encode.
std::optional<identity> exact_rule(const context& c) {
    for (const char* family : {"zlib", "libdeflate", "isa-l"}) {
        int low = 0;
        int high = 0;
        double best = 0;
        if (!c.known(family) || !trial_levels(c, family, true, low, high, best)) {
            continue;
        }
        const stream_features& f = c.f;
        const std::string same = "a re-encode with " + level_words(family, low, high) +
                                 " gives the stream's bytes, bit for bit";
        if (f.stored_blocks == f.blocks) {
            // Stored blocks of the largest size are anyone's.
            identity id = named(family, low, high, 0.3);
            id.evidence = {same, "only stored blocks, which many encoders write alike"};
            return id;
        }
        const bool bare_header = !f.gzip_name && !f.gzip_mtime;
        if (std::strcmp(family, "zlib") == 0 && f.container == container_kind::gzip &&
            !zlib_blocks(f) && bare_header && low <= 6 && high >= 6 && c.known("busybox")) {
            identity id = named("busybox", -1, -1, 0.6);
            id.evidence = {same, "no file name and no time in the gzip header, " + block_words(f) +
                                     ": BusyBox's gzip (GNU gzip -6 reading standard input, "
                                     "and zlib-based programs, write the same)"};
            return id;
        }
        if (std::strcmp(family, "zlib") == 0 && f.container == container_kind::gzip &&
            !zlib_blocks(f) && c.known("gnu-gzip")) {
            // One block: GNU gzip's engine and zlib's write the same bytes.
            identity id = named("gnu-gzip", low, high, 0.6);
            id.evidence = {same, "in a gzip wrapper with " + block_words(f) +
                                     ", which GNU gzip writes the same way as zlib-based "
                                     "programs (pigz, Python's gzip)"};
            return id;
        }
        identity id = named(family, low, high, 1.0);
        id.exact = true;
        id.evidence = {same};
        if (std::strcmp(family, "zlib") == 0) {
            id.evidence.push_back("zlib's engine: zlib, pigz, Python, Java, libpng and pako "
                                  "write these bytes alike");
        }
        return id;
    }
    return std::nullopt;
}

// The tokens are zlib's at some level, but the bytes are not.
std::optional<identity> zlib_tokens_rule(const context& c) {
    int low = 0;
    int high = 0;
    double best = 0;
    if (!trial_levels(c, "zlib", false, low, high, best) || best < 1.0 || c.f.matches == 0) {
        return std::nullopt;
    }
    const stream_features& f = c.f;
    const std::string tokens = "the first 256 KiB parse token for token as " +
                               level_words("zlib", low, high) + " does (" + percent(best) + ")";
    if (f.container == container_kind::gzip && !zlib_blocks(f)) {
        if (c.known("busybox") && !f.gzip_name && !f.gzip_mtime && low <= 6 && high >= 6) {
            identity id = named("busybox", -1, -1, 0.6);
            id.evidence = {tokens, "no file name and no time in the gzip header, " +
                                       block_words(f) +
                                       ": BusyBox's gzip (GNU gzip -6 reading standard "
                                       "input writes the same)"};
            return id;
        }
        if (c.known("gnu-gzip")) {
            identity id = named("gnu-gzip", low, high, 0.9);
            id.evidence = {tokens, block_words(f) + ", not zlib's 16,383: GNU gzip's own blocks"};
            return id;
        }
        return std::nullopt;
    }
    if (!c.known("zlib")) {
        return std::nullopt;
    }
    identity id = named("zlib", low, high, 0.85);
    id.evidence = {tokens, block_words(f) +
                               ": zlib's engine, with other settings or flushes, or a program "
                               "built on it"};
    return id;
}

// Most tokens are zlib's: zlib's engine restarted on chunks (pigz).
std::optional<identity> zlib_near_rule(const context& c) {
    int low = 0;
    int high = 0;
    double best = 0;
    // The pieces show as zlib's blocks, or as the empty stored blocks that
    // end each piece.
    if (!c.known("zlib") || !trial_levels(c, "zlib", false, low, high, best) || best < 0.9 ||
        c.f.max_distance > ZLIB_REACH || !(zlib_blocks(c.f) || c.f.empty_blocks > 0)) {
        return std::nullopt;
    }
    identity id = named("zlib", low, high, 0.8);
    id.evidence = {percent(best) + " of the first 256 KiB's tokens are " +
                       level_words("zlib", low, high) + "'s",
                   block_words(c.f) + ", " + match_words(c.f) +
                       ": zlib's engine fed in pieces (pigz does so)"};
    return id;
}

// libdeflate's gzip program writes OS 255 ("unknown").
std::optional<identity> libdeflate_rule(const context& c) {
    const stream_features& f = c.f;
    if (!c.known("libdeflate") || f.container != container_kind::gzip || f.gzip_os != 255) {
        return std::nullopt;
    }
    int low = 2;
    int high = 7;
    if (f.gzip_xfl == 4) {
        low = high = 1;
    } else if (f.gzip_xfl == 2) {
        low = 8;
        high = 12;
    }
    identity id = named("libdeflate", low, high, 0.8);
    id.evidence = {"gzip header with OS 255, as libdeflate's gzip program writes it",
                   "XFL " + std::to_string(f.gzip_xfl) + ", " + match_words(f)};
    return id;
}

// Code lengths for symbols a block never uses, and codes costlier than a
// Huffman code of the block's own counts: zopfli's trees, tuned for the
// header's size with counts from its iterations.
std::optional<identity> zopfli_rule(const context& c) {
    const stream_features& f = c.f;
    if (!c.known("zopfli") || f.unused_coded < 2 * f.dynamic_blocks || f.suboptimal == 0 ||
        f.min_length == 4 || f.dynamic_blocks == 0) {
        return std::nullopt;
    }
    identity id = named("zopfli", -1, -1, 0.8);
    id.evidence = {std::to_string(f.unused_coded) + " code lengths for symbols never used and " +
                       std::to_string(f.suboptimal) + " of " + std::to_string(f.dynamic_blocks) +
                       " dynamic blocks coded above their Huffman cost",
                   block_words(f) + ", " + match_words(f)};
    return id;
}

// A final block that decodes to nothing after a stored one: Go's Close.
std::optional<identity> go_rule(const context& c) {
    const stream_features& f = c.f;
    if (!c.known("go") || !f.ends_with_empty || f.stored_blocks == 0) {
        return std::nullopt;
    }
    identity id = named("go", -1, -1, 0.75);
    id.evidence = {"the stream ends with an empty stored block, as Go's compress/flate closes it",
                   match_words(f)};
    return id;
}

// Matches of at least 4 bytes reaching the whole window: ISA-L.
std::optional<identity> isal_rule(const context& c) {
    const stream_features& f = c.f;
    if (!c.known("isa-l") || f.matches == 0 || f.min_length < 4 || f.max_distance <= ZLIB_REACH ||
        f.ends_with_empty) {
        return std::nullopt;
    }
    const bool static_codes = f.unused_coded > 0;
    identity id = named("isa-l", static_codes ? 0 : 1, static_codes ? 0 : 3, 0.6);
    id.evidence = {match_words(f) + ": no match shorter than 4, the whole window used",
                   static_codes ? "codes for unused symbols: ISA-L's level 0 tables"
                                : "codes built per block (libdeflate's level 1 looks alike)"};
    return id;
}

// Codes costlier than Huffman's with no unused symbols, matches to the
// window's end: 7-Zip's encoder.
std::optional<identity> seven_zip_rule(const context& c) {
    const stream_features& f = c.f;
    if (!c.known("7-zip") || f.dynamic_blocks == 0 || f.suboptimal * 2 < f.dynamic_blocks ||
        f.unused_coded > 0) {
        return std::nullopt;
    }
    const bool greedy = f.lazy_chances == 0;
    int low = greedy ? 1 : 5;
    int high = greedy ? 3 : 9;
    if (!greedy && f.container == container_kind::gzip) {
        low = f.gzip_xfl == 2 ? 7 : 5;
        high = f.gzip_xfl == 2 ? 9 : 5;
    }
    identity id = named("7-zip", low, high, 0.75);
    id.evidence = {std::to_string(f.suboptimal) + " of " + std::to_string(f.dynamic_blocks) +
                       " dynamic blocks coded above their Huffman cost, no unused codes",
                   match_words(f) + (greedy ? ", greedy matching" : ", lazy matching")};
    return id;
}

// Greedy matching to the window's end with Huffman codes of the block's own
// counts: fflate.
std::optional<identity> fflate_rule(const context& c) {
    const stream_features& f = c.f;
    if (!c.known("fflate") || f.matches == 0 || f.suboptimal > 0 || f.unused_coded > 0 ||
        f.far_threes == 0 || f.lazy_chances * 50 > f.literal_matches + 1) {
        return std::nullopt;
    }
    identity id = named("fflate", -1, -1, 0.7);
    id.evidence = {"no literal left where a near match started (" + std::to_string(f.lazy_chances) +
                       " of " + std::to_string(f.literal_matches) + "), " +
                       std::to_string(f.far_threes) + " length-3 matches beyond 4096 bytes",
                   match_words(f) + ", Huffman codes of each block's own counts"};
    return id;
}

// zlib's engine by its habits, when no re-encode says more: reach, block
// size, and the length-3 matches its lazy levels drop.
std::optional<identity> zlib_habits_rule(const context& c) {
    const stream_features& f = c.f;
    // A re-encode that found no zlib tokens has said no already.
    if (!c.trials.empty() || f.matches == 0 || f.max_distance > ZLIB_REACH || f.min_length != 3 ||
        f.suboptimal > 0 || f.unused_coded > 0) {
        return std::nullopt;
    }
    const bool fast = f.far_threes > 0;
    int low = fast ? 1 : 4;
    int high = fast ? ZLIB_FAST_HIGH : 9;
    const std::string reach = match_words(f) + (fast ? ", length-3 matches far back (greedy)"
                                                     : ", none of length 3 beyond 4096 (lazy)");
    if (f.container == container_kind::gzip && !zlib_blocks(f) && c.known("gnu-gzip")) {
        if (f.gzip_xfl == 4) {
            low = high = 1;
        } else if (f.gzip_xfl == 2) {
            low = high = 9;
        } else if (fast) {
            low = 2;
        } else {
            high = 8;
        }
        identity id = named("gnu-gzip", low, high, 0.7);
        id.evidence = {reach, block_words(f) + ", XFL " + std::to_string(f.gzip_xfl)};
        return id;
    }
    if (!c.known("zlib")) {
        return std::nullopt;
    }
    if (f.container == container_kind::zlib) {
        // FLEVEL: 0 for levels 0 and 1, 1 for 2 to 5, 2 for 6, 3 above.
        static constexpr int flevel_low[4] = {0, 2, 6, 7};
        static constexpr int flevel_high[4] = {1, 5, 6, 9};
        low = std::max(low, flevel_low[f.zlib_level & 3]);
        high = std::min(high, flevel_high[f.zlib_level & 3]);
        if (low > high) {
            low = flevel_low[f.zlib_level & 3];
            high = flevel_high[f.zlib_level & 3];
        }
    }
    identity id = named("zlib", low, high, zlib_blocks(f) ? 0.8 : 0.7);
    id.evidence = {reach, block_words(f)};
    if (f.container == container_kind::zlib) {
        id.evidence.push_back("FLEVEL " + std::to_string(f.zlib_level));
    }
    return id;
}

// Only stored blocks, none of them re-encoded: zlib's level 0 writes such,
// with block sizes that follow its caller's output buffer, and so do others.
std::optional<identity> stored_rule(const context& c) {
    const stream_features& f = c.f;
    if (!c.known("zlib") || f.blocks == 0 || f.stored_blocks != f.blocks) {
        return std::nullopt;
    }
    identity id = named("zlib", 0, 0, 0.3);
    id.evidence = {"only stored blocks (" + std::to_string(f.blocks) +
                   "), as zlib's level 0 writes them and other encoders' too"};
    return id;
}

} // namespace

identity classify(const stream_features& f, const std::vector<reencode_trial>& trials,
                  const identify_options& options) {
    if (!f.decoded) {
        identity id{nullptr, -1, -1, 0.0, false, {}};
        id.evidence.push_back(f.decode.result == MIRD_OK
                                  ? "the stream reaches into a preset dictionary"
                                  : "the stream does not decode to its end");
        return id;
    }
    const context c{f, trials, options};
    using rule = std::optional<identity> (*)(const context&);
    static constexpr rule rules[] = {exact_rule,       go_rule,         zlib_tokens_rule,
                                     zlib_near_rule,   libdeflate_rule, zopfli_rule,
                                     isal_rule,        seven_zip_rule,  fflate_rule,
                                     zlib_habits_rule, stored_rule};
    for (rule r : rules) {
        std::optional<identity> id = r(c);
        if (id) {
            return *id;
        }
    }
    identity id{nullptr, -1, -1, 0.0, false, {}};
    id.evidence = {block_words(f) + ", " + match_words(f) + ": no family's habits fit"};
    return id;
}

} // namespace mird_identify
