// What mird-inspect prints, in two forms: text for people (report_text.cpp)
// and JSON Lines for programs (report_json.cpp). Each form is a record of
// functions, one per thing reported, so that the walk over a file does not
// care which form it feeds.
#ifndef MIRD_INSPECT_REPORT_H
#define MIRD_INSPECT_REPORT_H

#include "containers/scan.h"
#include "containers/walk.h"
#include "identify/identity.h"
#include "stream_analysis.h"
#include "streams/records.h"

#include <cstdint>
#include <string>

namespace mird_inspect {

// What every report function knows about where it is.
struct report_context {
    const std::string* file;                    // as named on the command line
    const mird_containers::stream_info* stream; // the stream being reported, or null
    bool tokens;                                // --tokens
    bool headers;                               // --headers
    bool stats;                                 // --stats
};

// Totals of one side of --diff.
struct parse_totals {
    std::uint64_t tokens;
    std::uint64_t literals;
    std::uint64_t matches;
    std::uint64_t match_bytes;
    std::uint64_t bits;      // of the whole stream
    std::uint64_t out_bytes; // decoded
    int result;
};

struct diff_result {
    const std::string* file_a;
    const std::string* file_b;
    parse_totals a;
    parse_totals b;
    bool same_bytes; // both decoded, to the same bytes
    std::uint64_t
        first_byte_apart;   // when not: the first offset where they differ (or the shorter's size)
    bool parses_part;       // the token sequences differ
    std::uint64_t part_out; // the decoded offset where they part
    std::uint64_t part_bit_a; // the bit offsets of the parting tokens (or the ends)
    std::uint64_t part_bit_b;
    std::string token_a; // the parting tokens in words, "" at an end
    std::string token_b;
    // Tokens of both parses that agree: at the same decoded offset, of the
    // same kind, value and distance. Those before the parses first part,
    // those in all, and the places after it where they meet again (an
    // agreeing pair after one that does not).
    std::uint64_t agreed_before_part;
    std::uint64_t agreeing_tokens;
    std::uint64_t meetings;
};

// One place where the parses meet again, and the run of agreeing tokens that
// starts there.
struct diff_meeting {
    std::uint64_t out;   // the decoded offset of the first agreeing token
    std::uint64_t bit_a; // its bit offset in each stream
    std::uint64_t bit_b;
    std::uint64_t tokens; // agreeing tokens from there on, before they part again or end
    unsigned value;       // the first agreeing token, as parse_token has it
    std::uint16_t distance;
    char kind;
};

struct reporter {
    // A stream's decode begins (listings print a heading here).
    void (*stream_start)(const report_context& context);
    // With --tokens: a block header, each token, and each block's end.
    void (*block_header)(const report_context& context, const mird_block& block);
    void (*literal)(const report_context& context, const mird_literal& literal,
                    std::uint64_t block);
    void (*match)(const report_context& context, const mird_match& match, std::uint64_t block);
    void (*block_end)(const report_context& context, const block_summary& block);
    // A stream, after its checks: `analysis` and `outcome` (what the walk
    // was told of it) are null when it was not decoded.
    void (*stream)(const report_context& context, const stream_analysis* analysis,
                   const mird_streams::stream_outcome* outcome,
                   const mird_containers::stream_verdict& verdict);
    // A fault or notice of the wrapper.
    void (*problem)(const report_context& context, const mird_containers::wrapper_problem& problem);
    // A remark of mird-inspect's own about the file, such as a hint that
    // another --format may read it better.
    void (*note)(const report_context& context, const std::string& text);
    // The end of a file: its container and what the walk found.
    void (*file_end)(const report_context& context, mird_containers::container_kind kind,
                     const mird_containers::walk_summary& summary, std::uint64_t file_size);
    // --identify: which encoder made the stream.
    void (*identity)(const report_context& context, const mird_identify::identity& identity);
    // --scan.
    void (*found)(const report_context& context, const mird_containers::scan_find& find);
    void (*scan_end)(const report_context& context, std::uint64_t finds, std::uint64_t file_size);
    // --diff: the comparison, then each place the parses meet again, then
    // the end.
    void (*diff)(const diff_result& result);
    void (*diff_meeting)(const diff_result& result, const diff_meeting& meeting);
    void (*diff_end)(const diff_result& result);
};

extern const reporter text_reporter;
extern const reporter json_reporter;

// The words for a failure, in the form both reports use: "the code-length
// code is over-subscribed or incomplete (-4)".
std::string failure_words(int code);

} // namespace mird_inspect

#endif
