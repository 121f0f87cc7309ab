// What a DEFLATE stream's parse (RFC 1951 §3.2) tells of the encoder that
// made it, read from one checked decode's events (streams/checked_stream.h):
// how it cut blocks, which matches it used and skipped, how it built and
// sent its Huffman codes, and what its wrapper says (RFC 1950 §2.2, RFC 1952
// §2.3). The numbers are counts over the whole stream, for classify.h's rules.
#ifndef MIRD_IDENTIFY_FEATURES_H
#define MIRD_IDENTIFY_FEATURES_H

#include "containers/walk.h"

#include <cstdint>
#include <vector>

namespace mird_identify {

// One token of a stream's first bytes, for comparing parses: a literal has
// length 0 and distance 0.
struct token {
    std::uint64_t out; // its first byte's offset in the output
    unsigned length;
    unsigned distance;
};

// How many decoded bytes of a stream's start keep their tokens (the prefix a
// re-encode compares).
inline constexpr std::uint64_t TOKEN_PREFIX = std::uint64_t{256} << 10;

struct stream_features {
    bool decoded; // the stream decoded without fault; nothing below counts otherwise
    // What the decode gives the walk over the file (result, bytes used and
    // produced, the checksum of the wrapper's kind).
    mird_containers::stream_decode decode;
    std::uint64_t consumed; // bytes of DEFLATE data the stream used
    std::uint64_t produced; // bytes it decoded to

    // Blocks.
    std::uint64_t blocks;
    std::uint64_t stored_blocks;
    std::uint64_t fixed_blocks;
    std::uint64_t dynamic_blocks;
    std::uint64_t empty_blocks;     // blocks that decode to nothing
    bool ends_with_empty;           // the final block decodes to nothing (a flush's habit)
    std::uint64_t nonfinal_coded;   // non-final fixed or dynamic blocks
    std::uint64_t common_symbols;   // most frequent symbol count (literals + matches) among
                                    // them, 0 when there are none
    std::uint64_t common_count;     // how many have it
    std::uint64_t max_symbols;      // largest symbol count of any coded block
    std::uint64_t max_stored_len;   // largest LEN of a stored block
    std::uint64_t common_out_bytes; // most frequent decoded size of non-final coded blocks
    std::uint64_t common_out_count; // how many have it

    // Matches.
    std::uint64_t literals;
    std::uint64_t matches;
    unsigned min_length;           // 0 when there are no matches
    unsigned max_length;           // 0 when there are no matches
    unsigned max_distance;         // 0 when there are no matches
    std::uint64_t far_threes;      // length-3 matches reaching more than 4096 bytes back
    std::uint64_t long_matches;    // matches of length 258
    std::uint64_t lazy_chances;    // literals followed by a match where a 3-byte match within
                                   // 4096 bytes started at the literal itself
    std::uint64_t lazy_taken;      // of those, where the match that follows is longer than 3
    std::uint64_t literal_matches; // literals followed by a match

    // Dynamic headers.
    std::uint64_t hclen_untrimmed; // HCLEN sends a trailing zero code-length length
    std::uint64_t hlit_untrimmed;  // HLIT sends a trailing zero literal/length length
    std::uint64_t hdist_untrimmed; // HDIST sends a trailing zero distance length (beyond one code)
    std::uint64_t unused_coded;    // symbols given a length that their block never uses
    std::uint64_t suboptimal;      // blocks whose codes cost more than a Huffman code of the
                                   // block's own frequencies (the tree was limited or estimated)
    std::uint64_t no_repeat;       // blocks whose header sends every length on its own (no
                                   // code-length repeat codes), by its size in bits

    // The wrapper's fields.
    mird_containers::container_kind container;
    unsigned gzip_xfl;
    unsigned gzip_os;
    bool gzip_name;
    bool gzip_mtime;     // MTIME is not 0
    unsigned zlib_level; // FLEVEL
    unsigned zlib_cinfo;

    // The decoded bytes (for a re-encode) and the tokens of their first
    // TOKEN_PREFIX bytes.
    std::vector<unsigned char> bytes;
    std::vector<token> tokens;
};

// Decodes the stream of `info` once, with the checksum its wrapper carries,
// and reads its features. A stream that reaches into a preset dictionary's
// bytes is decoded, but its features are not read (decoded is false).
stream_features read_features(const mird_containers::stream_info& info);

} // namespace mird_identify

#endif
