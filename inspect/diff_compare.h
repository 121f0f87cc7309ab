// The comparison behind --diff: the parse of a file's first decodable stream
// (its tokens and the bytes rebuilt from them), and two parses side by side
// (report.h's diff_result). No output and no files: diff_mode.cpp loads the
// files and reports, and the fuzz target calls these on bytes in memory.
#ifndef MIRD_INSPECT_DIFF_COMPARE_H
#define MIRD_INSPECT_DIFF_COMPARE_H

#include "report.h"

#include <mird_containers.h>

#include <cstdint>
#include <vector>

namespace mird_inspect {

// One token of a parse: a literal, a match, or a stored block's bytes. A
// parse holds one for every token of its stream, so the fields are packed
// (the man page gives the size): the kind last, where the padding is.
struct parse_token {
    std::uint64_t out;      // decoded bytes before it
    std::uint64_t bit;      // where its code starts in the DEFLATE data
    unsigned value;         // literal byte, match length, or stored length (LEN)
    std::uint16_t distance; // matches: 1 to 32768; 0 otherwise
    char kind;              // 'L', 'M' or 'S'
};
static_assert(sizeof(parse_token) == 24, "mird-inspect(1) says 24 bytes per token");

// The parse of one stream. Invariants once read: `tokens` in stream order,
// literals + matches + stored blocks == tokens.size(); `bytes` holds what
// the tokens decode to, but for a last token the decoder refused (a match
// reaching back past the first byte, a stored block cut short).
struct parse {
    bool found = false; // a stream was decoded
    int result = MIRD_NO_INPUT;
    std::vector<parse_token> tokens;
    std::vector<unsigned char> bytes; // decoded, rebuilt from the tokens
    std::uint64_t literals = 0;
    std::uint64_t matches = 0;
    std::uint64_t match_bytes = 0;
    // Up to the end of the last block decoded, or for a stream that fails,
    // up to where the decoder found the fault: where its parse stops.
    std::uint64_t bits = 0;
};

// Walks the `size` bytes at `file` as `kind` and parses its first decodable
// stream into `out` (which starts empty). Returns out.found: false when the
// file has no stream to decode. Throws std::bad_alloc when memory runs out.
bool read_parse(const unsigned char* file, std::uint64_t size, mird_containers::container_kind kind,
                parse& out);

// The two parses side by side: totals, whether the bytes agree and where
// they first differ, and the first token where the parses part. The file
// names are left null for the caller.
diff_result compare_parses(const parse& a, const parse& b);

} // namespace mird_inspect

#endif
