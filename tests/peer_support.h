// The peers of the differential test and of the peer fuzz target: zlib (raw
// inflate, windowBits -15) and libdeflate, each run over one whole stream
// with a verdict in common terms; the named differences between their rules
// and mird's; compressors to make valid streams, and sample data.
#ifndef MIRD_PEER_SUPPORT_H
#define MIRD_PEER_SUPPORT_H

#include "reference_walk.h"
#include "test_support.h"
#include "zlib_support.h"

#include <cstdint>
#include <cstring>
#include <libdeflate.h>
#include <random>
#include <stdexcept>
#include <string>
#include <zlib.h>

// How a peer (or mird) ended a stream.
enum class verdict {
    accepted,  // the final block was decoded
    rejected,  // the data is malformed
    truncated, // the input ran out
    no_room,   // the output buffer given was too small
};

inline const char* verdict_name(verdict v) {
    switch (v) {
    case verdict::accepted:
        return "accepted";
    case verdict::rejected:
        return "rejected";
    case verdict::truncated:
        return "truncated";
    case verdict::no_room:
        return "no room";
    }
    return "?";
}

struct peer_outcome {
    verdict how = verdict::rejected;
    bytes output;               // when accepted
    std::uint64_t consumed = 0; // when accepted
    std::uint64_t produced = 0; // bytes written before it stopped, where the peer says
    std::string message;        // zlib's message, if any
};

inline verdict mird_verdict(int result) {
    if (result == MIRD_OK) {
        return verdict::accepted;
    }
    if (result == MIRD_NO_INPUT) {
        return verdict::truncated;
    }
    if (result == MIRD_NO_ROOM) {
        return verdict::no_room;
    }
    return verdict::rejected;
}

// Output room for the peers, kept between calls: a damaged stream may need
// megabytes, and clearing a fresh buffer of that size for every stream would
// cost more than the decoding. One byte more than asked, so that the pointer
// is never null.
inline unsigned char* peer_room(std::size_t capacity) {
    static bytes room;
    if (room.size() < capacity + 1) {
        room.resize(capacity + 1);
    }
    return room.data();
}

// zlib's inflate over a raw stream, with a 32 KiB window: the largest distance
// DEFLATE can express, so that the window never limits a match.
inline peer_outcome zlib_inflate(const bytes& stream, std::size_t capacity) {
    peer_outcome outcome;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) {
        throw std::runtime_error("inflateInit2 failed");
    }
    unsigned char* const out = peer_room(capacity);
    bytes in(stream);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out;
    z.avail_out = static_cast<uInt>(capacity);
    const int status = inflate(&z, Z_FINISH);
    outcome.produced = z.total_out;
    if (z.msg != nullptr) {
        outcome.message = z.msg;
    }
    if (status == Z_STREAM_END) {
        outcome.how = verdict::accepted;
        outcome.consumed = z.total_in;
        outcome.output.assign(out, out + z.total_out);
    } else if (status == Z_BUF_ERROR && z.avail_out == 0) {
        outcome.how = verdict::no_room;
    } else if (status == Z_BUF_ERROR) {
        outcome.how = verdict::truncated;
    } else {
        outcome.how = verdict::rejected;
    }
    inflateEnd(&z);
    return outcome;
}

// libdeflate, asked for the consumed count. It does not tell a truncated
// stream from a malformed one: both are "bad data".
inline peer_outcome libdeflate_inflate(const bytes& stream, std::size_t capacity) {
    peer_outcome outcome;
    libdeflate_decompressor* const d = libdeflate_alloc_decompressor();
    if (d == nullptr) {
        throw std::runtime_error("libdeflate_alloc_decompressor failed");
    }
    unsigned char* const out = peer_room(capacity);
    bytes in(stream);
    std::size_t in_used = 0;
    std::size_t out_used = 0;
    const libdeflate_result status = libdeflate_deflate_decompress_ex(
        d, in.data(), in.size(), out, capacity, &in_used, &out_used);
    libdeflate_free_decompressor(d);
    if (status == LIBDEFLATE_SUCCESS) {
        outcome.how = verdict::accepted;
        outcome.consumed = in_used;
        outcome.produced = out_used;
        outcome.output.assign(out, out + out_used);
    } else if (status == LIBDEFLATE_INSUFFICIENT_SPACE) {
        outcome.how = verdict::no_room;
    } else {
        outcome.how = verdict::rejected;
    }
    return outcome;
}

// A raw DEFLATE stream from libdeflate at `level` (1 to 12).
inline bytes libdeflate_compress(const bytes& data, int level) {
    libdeflate_compressor* const c = libdeflate_alloc_compressor(level);
    if (c == nullptr) {
        throw std::runtime_error("libdeflate_alloc_compressor failed");
    }
    bytes out(libdeflate_deflate_compress_bound(c, data.size()) + 16);
    const std::size_t size =
        libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    if (size == 0 && !data.empty()) {
        throw std::runtime_error("libdeflate_deflate_compress failed");
    }
    out.resize(size);
    return out;
}

// ---- Where the rules differ ----
//
// mird accepts an incomplete code when it has exactly one code, whatever the
// length of that code. zlib and libdeflate accept a lone code only when it is
// one bit long, and refuse the block header otherwise.
//
// libdeflate is more lenient than mird and zlib in six ways:
// - it decodes the literal/length symbols 286 and 287, which RFC 1951 says
//   never occur, as matches of length 258, in fixed-code blocks and in
//   dynamic ones whose header gives them codes (next);
// - a dynamic header may declare 287 or 288 literal/length codes and 31 or
//   32 distance codes (HLIT 30 or 31, HDIST 30 or 31), where RFC 1951 allows
//   at most 286 and 30;
// - it decodes the distance symbols 30 and 31, which RFC 1951 says never
//   occur, as 29 (24577 plus 13 extra bits), in fixed-code blocks and in
//   dynamic ones whose header gives them codes;
// - it cuts a repeat code (16, 17 or 18) that runs past the last code length
//   of a dynamic header short instead of refusing the header;
// - a lone one-bit code decodes its symbol from either bit value, where the
//   other value matches no code for mird and zlib;
// - a distance code without any codes decodes distance symbol 0 (distance
//   1) from one bit of either value, where mird and zlib find no code.
//
// These are the only cases in which the verdicts part; each has a name, and
// the classifier recognises it from the reference walk. Differences that
// never part the verdicts, and so need no name here:
// - mird has no window, but a 32 KiB window (windowBits -15) already covers
//   the largest distance DEFLATE can express;
// - a literal/length code without end-of-block is refused by the peers at
//   its header, while mird decodes on until a symbol fails or the input
//   runs out: every decoder refuses the stream, for different reasons;
// - nineteen zero code-length code lengths: mird fails at the first code
//   length (-9), libdeflate refuses the header, and zlib waits for more
//   input; none accepts.

inline const std::string LONE_LITLEN_CODE = "single literal/length code longer than one bit";
inline const std::string LONE_DISTANCE_CODE = "single distance code longer than one bit";
inline const std::string SYMBOL_286_287 = "literal/length symbol 286 or 287 taken as a match";
inline const std::string WIDE_HEADER = "more than 286 literal/length or 30 distance codes declared";
inline const std::string LONG_REPEAT = "repeat code past the last code length cut short";
inline const std::string OTHER_BIT = "lone one-bit code read from the other bit";
inline const std::string EMPTY_DISTANCE_CODE = "empty distance code read as distance 1";
inline const std::string DISTANCE_30_31 = "distance symbol 30 or 31 taken as 29";

enum class peer_id { zlib, libdeflate };

// Names the difference behind a stream on which mird and `peer` part (more
// than one joined by " + "), or returns "" for a disagreement of an unknown
// kind. `walk` is the reference walk of the stream under mird's rules.
inline std::string name_difference(const bytes& stream, const reference::walk_outcome& walk,
                                   const peer_outcome& peer, peer_id who) {
    if (walk.result == MIRD_OK && peer.how == verdict::rejected) {
        // The peers refuse at the header of the first block with such a
        // code. zlib has written every byte of the blocks before it by then,
        // which pins the block down.
        for (const reference::block_info& block : walk.blocks) {
            if (!block.lengths_read ||
                (block.litlen_single_length <= 1 && block.distance_single_length <= 1)) {
                continue;
            }
            if (who == peer_id::zlib && peer.produced != block.produced_before) {
                return "";
            }
            return block.litlen_single_length > 1 ? LONE_LITLEN_CODE : LONE_DISTANCE_CODE;
        }
        return "";
    }
    if (walk.result != MIRD_OK && peer.how == verdict::accepted && who == peer_id::libdeflate) {
        // Walk the stream again with libdeflate's leniencies: if that gives
        // exactly libdeflate's bytes and consumed count, the leniencies the
        // stream needed name the difference.
        const reference::walk_outcome lenient = reference::walk(
            stream.data(), stream.size(), {true, true, true, true, true, true, true});
        if (lenient.result != MIRD_OK || lenient.output != peer.output ||
            lenient.consumed != peer.consumed) {
            return "";
        }
        std::string names;
        for (const auto& [used, name] :
             {std::pair{lenient.took_wide_header, WIDE_HEADER},
              std::pair{lenient.took_286_287, SYMBOL_286_287},
              std::pair{lenient.took_distance_30_31, DISTANCE_30_31},
              std::pair{lenient.cut_a_repeat, LONG_REPEAT},
              std::pair{lenient.took_other_bit, OTHER_BIT},
              std::pair{lenient.took_empty_distance, EMPTY_DISTANCE_CODE}}) {
            if (used) {
                names += (names.empty() ? "" : " + ") + name;
            }
        }
        return names;
    }
    return "";
}

// ---- Sample data ----

enum class data_kind { text, binary, random, runs };

inline const char* data_kind_name(data_kind kind) {
    switch (kind) {
    case data_kind::text:
        return "text";
    case data_kind::binary:
        return "binary";
    case data_kind::random:
        return "random";
    case data_kind::runs:
        return "runs";
    }
    return "?";
}

// `size` bytes of the given kind, the same for the same seed:
// - text: words from a small vocabulary with spaces, punctuation and lines;
// - binary: little-endian records of slowly changing integers and floats,
//   the way tables and images look to a compressor;
// - random: incompressible bytes, which deflate sends in stored blocks;
// - runs: long runs of a few values, with matches up to 258 at distance 1
//   and repeats of earlier runs far back.
inline bytes sample_data(data_kind kind, std::size_t size, std::uint32_t seed = 1) {
    std::mt19937 rng(seed);
    bytes out;
    out.reserve(size + 64);
    switch (kind) {
    case data_kind::text: {
        static const char* const words[] = {
            "the",   "stream", "of",     "blocks",   "decoder", "bits",    "and", "a",
            "match", "length", "window", "Huffman",  "literal", "code",    "to",  "in",
            "is",    "final",  "stored", "distance", "table",   "compress"};
        std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);
        std::uniform_int_distribution<int> punctuation(0, 15);
        while (out.size() < size) {
            const std::string w = words[word(rng)];
            out.insert(out.end(), w.begin(), w.end());
            const int p = punctuation(rng);
            out.push_back(p == 0 ? '\n' : p == 1 ? ',' : p == 2 ? '.' : ' ');
        }
        break;
    }
    case data_kind::binary: {
        std::uint32_t counter = 0;
        float level = 0.5f;
        std::normal_distribution<float> step(0.0f, 0.01f);
        while (out.size() < size) {
            counter += static_cast<std::uint32_t>(rng() % 3);
            level += step(rng);
            unsigned char record[8];
            std::memcpy(record, &counter, 4);
            std::memcpy(record + 4, &level, 4);
            out.insert(out.end(), record, record + 8);
        }
        break;
    }
    case data_kind::random:
        while (out.size() < size) {
            out.push_back(static_cast<unsigned char>(rng()));
        }
        break;
    case data_kind::runs: {
        std::uniform_int_distribution<std::size_t> run_length(1, 2000);
        while (out.size() < size) {
            if (out.size() > 1000 && rng() % 4 == 0) {
                // Repeat a stretch from far back.
                const std::size_t from = rng() % (out.size() - 500);
                for (std::size_t i = 0; i < 500; ++i) {
                    out.push_back(out[from + i]);
                }
            } else {
                out.insert(out.end(), run_length(rng),
                           static_cast<unsigned char>("ab\0\xff"[rng() % 4]));
            }
        }
        break;
    }
    }
    out.resize(size);
    return out;
}

// Bytes as hex, for failure messages.
inline std::string to_hex(const bytes& data, std::size_t limit = 4096) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < data.size() && i < limit; ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    if (data.size() > limit) {
        out += " ...";
    }
    return out;
}

#endif
