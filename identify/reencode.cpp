// reencode.h with zlib (deflateInit2, raw), libdeflate
// (libdeflate_deflate_compress) and ISA-L (isal_deflate): each library
// compresses the decoded bytes as one raw DEFLATE stream (RFC 1951) at each
// of its levels, the way a program that hands it the whole input at once
// would.
#include "identify/reencode.h"

#include "streams/checked_stream.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>

namespace mird_identify {

namespace {

// A whole stream up to this size is re-encoded for its tokens; past it,
// only the first TOKEN_PREFIX bytes and some lookahead.
constexpr std::uint64_t WHOLE_LIMIT = std::uint64_t{1} << 20;
// Input given to the encoders past TOKEN_PREFIX when a long stream is cut, so that matches near
// the prefix's end can still run on into real data. A long stream is therefore cut to 262144 +
// 4096 = 266240 bytes.
constexpr std::uint64_t LOOKAHEAD = 4096;
// Tokens this close to a cut prefix's end may differ for the cut alone.
constexpr std::uint64_t CUT_MARGIN = 512;

using encoder = bool (*)(int level, const unsigned char* in, std::size_t size,
                         std::vector<unsigned char>& out);

// Compresses in a single deflate call. reencode_trials calls this with at most WHOLE_LIMIT bytes,
// which keeps the casts to uInt in range; longer inputs go through zlib_same.
bool zlib_encode(int level, const unsigned char* in, std::size_t size,
                 std::vector<unsigned char>& out) {
    z_stream z{};
    // Negative window bits ask for raw DEFLATE with a 32 KiB window, so no zlib header or trailer
    // gets into the comparison. Memory level 8 is deflateInit's own default; another value can
    // move the block boundaries. zlib_same must use the same settings.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    out.resize(deflateBound(&z, static_cast<uLong>(size)) + 16);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return status == Z_STREAM_END;
}

bool libdeflate_encode(int level, const unsigned char* in, std::size_t size,
                       std::vector<unsigned char>& out) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (c == nullptr) {
        return false;
    }
    out.resize(libdeflate_deflate_compress_bound(c, size));
    // Returns 0 when the output does not fit, which the last line turns into a failure.
    const std::size_t n = libdeflate_deflate_compress(c, in, size, out.data(), out.size());
    libdeflate_free_compressor(c);
    out.resize(n);
    return n > 0;
}

bool isal_encode(int level, const unsigned char* in, std::size_t size,
                 std::vector<unsigned char>& out) {
    // Indexed by level, so the levels tried must stay within 0 to 3. The buffer made from it has
    // to live until isal_deflate returns, as the stream only points to it.
    static constexpr std::uint32_t level_sizes[4] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT,
                                                     ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
    std::vector<std::uint8_t> level_buf(level_sizes[level]);
    auto z = std::make_unique<isal_zstream>();
    isal_deflate_init(z.get());
    z->level = static_cast<std::uint32_t>(level);
    z->level_buf = level_buf.data();
    z->level_buf_size = static_cast<std::uint32_t>(level_buf.size());
    z->end_of_stream = 1;
    z->flush = NO_FLUSH;
    z->gzip_flag = IGZIP_DEFLATE;
    out.resize(size + size / 8 + 1024);
    z->next_in = const_cast<std::uint8_t*>(in);
    z->avail_in = static_cast<std::uint32_t>(size);
    z->next_out = out.data();
    z->avail_out = static_cast<std::uint32_t>(out.size());
    // COMP_OK alone does not mean that the stream was finished: a full output buffer gives it too.
    // Only the end state shows that all of the output was written.
    if (isal_deflate(z.get()) != COMP_OK || z->internal_state.state != ZSTATE_END) {
        return false;
    }
    out.resize(z->total_out);
    return true;
}

// Whether zlib at `level` compresses `in` to the `consumed` bytes at
// `stream`, compared piece by piece as deflate writes them, so that a
// setting that parts from the stream costs only the input up to there.
bool zlib_same(int level, const unsigned char* in, std::size_t size, const unsigned char* stream,
               std::uint64_t consumed) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    constexpr std::size_t PIECE = 64 << 10;
    std::vector<unsigned char> piece(PIECE);
    std::uint64_t written = 0;
    std::size_t fed = 0;
    bool same = true;
    int status = Z_OK;
    while (same && status != Z_STREAM_END) {
        const std::size_t feed = std::min(size - fed, PIECE);
        z.next_in = const_cast<Bytef*>(in + fed);
        z.avail_in = static_cast<uInt>(feed);
        // Z_FINISH goes with the piece that reaches the end of the input. For 150000 bytes the
        // pieces are 65536, 65536 and 18928, and only the third finishes the stream.
        const int flush = fed + feed == size ? Z_FINISH : Z_NO_FLUSH;
        // Runs until deflate leaves room in the piece, which means that it has taken all the input
        // it was fed; only then may next_in move on. If the output ended exactly at the piece's
        // end, the extra call can return Z_BUF_ERROR with n at 0, which does not count as a
        // difference.
        do {
            z.next_out = piece.data();
            z.avail_out = static_cast<uInt>(piece.size());
            status = deflate(&z, flush);
            const std::size_t n = piece.size() - z.avail_out;
            // The length test has to come before memcmp, as it keeps the read within the stream's
            // `consumed` bytes.
            same = status != Z_STREAM_ERROR && written + n <= consumed &&
                   std::memcmp(piece.data(), stream + written, n) == 0;
            written += n;
        } while (same && z.avail_out == 0 && status != Z_STREAM_END);
        fed += feed;
    }
    deflateEnd(&z);
    // Output that agrees but stops short of the stream's end is not the same stream.
    return same && written == consumed;
}

// An encoder's whole output against the stream.
bool whole_same(encoder encode, int level, const unsigned char* in, std::size_t size,
                const unsigned char* stream, std::uint64_t consumed,
                std::vector<unsigned char>& out) {
    if (encode == zlib_encode) {
        return zlib_same(level, in, size, stream, consumed);
    }
    return encode(level, in, size, out) && out.size() == consumed &&
           std::memcmp(out.data(), stream, out.size()) == 0;
}

struct library {
    const char* family;
    int low;
    int high;
    encoder encode;
};

// The order matters: with stop_at_exact, an exact match keeps the libraries below it from being
// tried. Both ends of each level range are included.
constexpr library libraries[] = {
    {"zlib", 0, 9, zlib_encode},
    {"libdeflate", 0, 12, libdeflate_encode},
    {"isa-l", 0, 3, isal_encode},
};

// Collects a decode's tokens below a limit.
struct token_reader {
    std::uint64_t limit;
    std::vector<token> tokens;
    // Literals take the same form as in stream_features::tokens, with length and distance 0, so
    // that agreement can compare the fields directly.
    void on_literal(const mird_literal& l, std::uint64_t) {
        if (l.out < limit) {
            tokens.push_back({l.out, 0, 0});
        }
    }
    void on_match(const mird_match& m, std::uint64_t) {
        if (m.out < limit) {
            tokens.push_back({m.out, m.length, m.distance});
        }
    }
};

// The share of `mine` below `limit` that `theirs` has too; both are in
// output order.
double agreement(const std::vector<token>& mine, const std::vector<token>& theirs,
                 std::uint64_t limit) {
    std::uint64_t total = 0;
    std::uint64_t same = 0;
    // Walks both lists once; j never moves back. If `mine` has literals at 0, 1 and 2 and a match
    // at 3, and `theirs` has the same literals at 0 and 1 but a match at 2, two of four tokens
    // agree, which gives 0.5.
    std::size_t j = 0;
    for (const token& t : mine) {
        if (t.out >= limit) {
            break;
        }
        ++total;
        while (j < theirs.size() && theirs[j].out < t.out) {
            ++j;
        }
        if (j < theirs.size() && theirs[j].out == t.out && theirs[j].length == t.length &&
            theirs[j].distance == t.distance) {
            ++same;
        }
    }
    // No tokens gives 0, not 1: a prefix of stored blocks, which send no token events, must not
    // pass for full agreement.
    return total == 0 ? 0.0 : static_cast<double>(same) / static_cast<double>(total);
}

std::vector<token> tokens_of(const std::vector<unsigned char>& stream, std::uint64_t limit) {
    token_reader r{limit, {}};
    mird_streams::decode_wants wants;
    wants.blocks = false;
    const mird_streams::stream_sink sink = mird_streams::sink_for(r);
    mird_streams::decode_checked(stream.data(), stream.size(), {}, wants, &sink);
    // A member is not moved implicitly on return, so without std::move the list would be copied.
    return std::move(r.tokens);
}

} // namespace

bool reencode_available() {
    return true;
}

std::vector<reencode_trial> reencode_trials(const stream_features& f, const unsigned char* stream,
                                            bool stop_at_exact) {
    std::vector<reencode_trial> trials;
    if (!f.decoded || f.bytes.empty()) {
        return trials;
    }
    const std::uint64_t size = f.bytes.size();
    const bool whole = size <= WHOLE_LIMIT;
    const std::uint64_t encoded = whole ? size : TOKEN_PREFIX + LOOKAHEAD;
    // 100000 decoded bytes are encoded whole and compared up to 100000; 500000 are encoded whole
    // but compared up to 262144; 5000000 are cut to 266240 and compared up to 261632.
    const std::uint64_t limit = whole ? std::min(size, TOKEN_PREFIX) : TOKEN_PREFIX - CUT_MARGIN;
    std::vector<unsigned char> out;
    bool exact = false;
    for (const library& lib : libraries) {
        if (exact && stop_at_exact) {
            break;
        }
        // A long stream's whole compare runs beside the library's other
        // levels' prefix trials; each has its own output buffer.
        std::vector<std::pair<std::size_t, std::future<bool>>> pending;
        for (int level = lib.low; level <= lib.high; ++level) {
            reencode_trial t{lib.family, level, 0.0, false, false};
            // A level that fails leaves no trial, so a trial's index cannot be worked out from its
            // level.
            if (!lib.encode(level, f.bytes.data(), static_cast<std::size_t>(encoded), out)) {
                continue;
            }
            t.agreement = agreement(f.tokens, tokens_of(out, limit), limit);
            // The output is already complete here, so its bytes are compared whatever the
            // agreement. The size test keeps memcmp within the stream.
            if (whole) {
                t.compared = true;
                t.exact =
                    out.size() == f.consumed && std::memcmp(out.data(), stream, out.size()) == 0;
            } else if (t.agreement == 1.0) {
                t.compared = true;
                // trials.size() is the index that t gets when it is pushed below. An index stays
                // valid when the vector grows, where a pointer might not.
                pending.emplace_back(
                    trials.size(),
                    std::async(std::launch::async | std::launch::deferred, [&f, &lib, level, size,
                                                                            stream] {
                        std::vector<unsigned char> own;
                        return whole_same(lib.encode, level, f.bytes.data(),
                                          static_cast<std::size_t>(size), stream, f.consumed, own);
                    }));
            }
            trials.push_back(t);
        }
        // Waits for this library's compares, including any deferred until get(), so that `exact`
        // is settled before the next library is considered. All levels of a library are tried even
        // after an exact one, so several levels that give the same bytes each show it.
        for (auto& [index, same] : pending) {
            trials[index].exact = same.get();
        }
        for (const reencode_trial& t : trials) {
            exact = exact || t.exact;
        }
    }
    return trials;
}

} // namespace mird_identify
