// Salvage of one damaged raw DEFLATE stream (salvage.h): decodes with
// mird_resume in measuring mode and rebuilds the output from the events,
// each byte tagged known or with the identity of the history byte it
// copies; after a failure, trial decodes find where to take the stream up
// again, inside the damaged block (RFC 1951 §3.2.5) or at a block header
// (§3.2.3).
#include "streams/salvage.h"

#include "mird.h"
#include "streams/event_adapter.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace mird_streams {

namespace {

// A byte of output: its value when id is 0; otherwise unknown, a copy of the
// history byte `id` bytes before the first byte of the decode that made it.
struct tagged {
    unsigned char value;
    std::uint32_t id;
};

static_assert(MIRD_MAX_HISTORY <= UINT32_MAX, "an identity is a distance into the history");

// The code of a block, enough to take its decode up at any symbol.
struct block_code {
    bool valid = false; // false for stored blocks, and when no header was read
    int type = MIRD_BLOCK_FIXED;
    int final = 0;
    unsigned hlit = 0;
    unsigned hdist = 0;
    unsigned char litlen[286] = {};
    unsigned char dist[30] = {};
};

block_code code_of(const mird_block& block) {
    block_code code;
    code.valid = block.type == MIRD_BLOCK_FIXED || block.type == MIRD_BLOCK_DYNAMIC;
    code.type = block.type;
    code.final = block.final;
    code.hlit = block.hlit;
    code.hdist = block.hdist;
    static_assert(sizeof code.litlen == sizeof block.litlen_lengths);
    static_assert(sizeof code.dist == sizeof block.dist_lengths);
    std::memcpy(code.litlen, block.litlen_lengths, sizeof code.litlen);
    std::memcpy(code.dist, block.dist_lengths, sizeof code.dist);
    return code;
}

// A start at bit `bit` inside a block of code `code`, or at a header.
mird_start start_at(std::uint64_t bit, const block_code* code, std::uint64_t history_size) {
    mird_start start{};
    start.bit = bit;
    start.kind = MIRD_START_HEADER;
    if (code != nullptr) {
        assert(code->valid);
        start.kind = code->type == MIRD_BLOCK_DYNAMIC ? MIRD_START_DYNAMIC : MIRD_START_FIXED;
        start.final = code->final;
        start.hlit = code->hlit;
        start.hdist = code->hdist;
        std::memcpy(start.litlen_lengths, code->litlen, sizeof start.litlen_lengths);
        std::memcpy(start.dist_lengths, code->dist, sizeof start.dist_lengths);
    }
    start.history = nullptr; // measuring: given and unknown history decode alike
    start.history_size = history_size;
    return start;
}

// A token's first bit and the output offset of its first byte.
struct token_place {
    std::uint64_t bit;
    std::uint64_t out;
};

// Tokens kept for the suspect rule: those within SUSPECT_BITS of the last.
constexpr std::size_t TOKENS_KEPT = std::size_t{1} << 16;

// The event functions of one decode that keeps its output.
struct output_run {
    const unsigned char* data;
    const std::vector<tagged>& history; // oldest first; the last is just before the start
    std::vector<tagged> out;
    std::vector<token_place> tokens; // the recent ones (TOKENS_KEPT)
    block_code current;              // the code of the block being decoded
    block_code previous;             // and of the block before it
    std::uint64_t current_bit = 0;   // BFINAL bit of the block being decoded
    bool fixed_seen = false;
    bool failed = false;
    mird_failure failure{};
    // Where a wiped span starts: the decode stops at the first token or
    // header from there on.
    std::uint64_t stop_bit = UINT64_MAX;
    // Output offsets where the block being decoded and the one before began.
    std::uint64_t current_out = 0;
    std::uint64_t previous_out = 0;

    void note(std::uint64_t bit) {
        if (tokens.size() >= 2 * TOKENS_KEPT && bit > SUSPECT_BITS) {
            const auto keep = std::find_if(tokens.begin(), tokens.end(), [&](const token_place& t) {
                return t.bit >= bit - SUSPECT_BITS;
            });
            tokens.erase(tokens.begin(), keep);
        }
        tokens.push_back({bit, out.size()});
    }
    int on_block(const mird_block& block) {
        if (block.bit >= stop_bit) {
            return 1;
        }
        previous = current;
        current = code_of(block);
        current_bit = block.bit;
        fixed_seen = fixed_seen || block.type == MIRD_BLOCK_FIXED;
        previous_out = current_out;
        current_out = out.size();
        note(block.bit);
        return 0;
    }
    int on_literal(const mird_literal& literal) {
        if (literal.bit >= stop_bit) {
            return 1;
        }
        note(literal.bit);
        out.push_back({static_cast<unsigned char>(literal.value), 0});
        return 0;
    }
    int on_match(const mird_match& match) {
        if (match.bit >= stop_bit) {
            return 1;
        }
        note(match.bit);
        // Reported before it is checked: one reaching past the history
        // fails, and copies nothing.
        if (match.distance > out.size() + history.size()) {
            return 0;
        }
        for (unsigned i = 0; i < match.length; ++i) {
            const std::uint64_t at = out.size();
            // A copy first: push_back may move what a reference would name.
            const tagged from = match.distance <= at
                                    ? out[at - match.distance]
                                    : history[history.size() - (match.distance - at)];
            out.push_back(from);
        }
        return 0;
    }
    int on_block_end(const mird_block_end& end) {
        if (end.bit > stop_bit) {
            return 1;
        }
        for (std::uint64_t i = 0; i < end.data_len; ++i) {
            out.push_back({data[end.data_byte + i], 0});
        }
        return 0;
    }
    void on_failure(const mird_failure& f) {
        failed = true;
        failure = f;
    }
};

// A symbol or header boundary a trial decode passed, and the code in force.
struct boundary {
    std::uint64_t bit;
    std::size_t code; // index into trial_run::codes
    bool header;
};

// The event functions of a trial decode: the boundaries it passes, up to
// stop_bit.
struct trial_run {
    std::uint64_t stop_bit;
    std::vector<block_code> codes; // the start's code (when inside a block), then one per header
    std::vector<boundary> bounds;
    // A trial at a header that is not to be taken when it is a fixed-code
    // one: it stops there, and `refused` says so.
    bool refuse_fixed = false;
    bool refused = false;

    int on_block(const mird_block& block) {
        if (block.bit >= stop_bit) {
            return 1;
        }
        if (refuse_fixed && codes.empty() && block.type == MIRD_BLOCK_FIXED) {
            refused = true;
            return 1;
        }
        codes.push_back(code_of(block));
        bounds.push_back({block.bit, codes.size() - 1, true});
        return 0;
    }
    int token(std::uint64_t bit) {
        if (bit >= stop_bit) {
            return 1;
        }
        if (!codes.empty()) {
            bounds.push_back({bit, codes.size() - 1, false});
        }
        return 0;
    }
    int on_literal(const mird_literal& literal) { return token(literal.bit); }
    int on_match(const mird_match& match) { return token(match.bit); }
    // A stored block is copied without a check: what follows it must run
    // on for a window too, or any LEN that matches its NLEN would pass.
    int on_block_end(const mird_block_end& end) {
        if (end.data_len > 0 && end.bit + RESYNC_WINDOW > stop_bit) {
            stop_bit = end.bit + RESYNC_WINDOW;
        }
        return 0;
    }
};

// What a trial gave: whether it ran on, and its boundaries.
struct trial_outcome {
    bool ran_on;
    trial_run run;
};

// Whether a decode that ended there ended where the wrapper puts the
// stream's end: within the last bytes of the data, where a trailer sits.
constexpr std::uint64_t END_SLACK = 64;
// The fewest bits a trial that ends there must have read.
constexpr std::uint64_t END_RUN_BITS = 256;

// Whether a decode that ended its final block after reading `consumed`
// bytes ended where the wrapper puts the stream's end: right before a
// trailer of known size (gzip's; or at the very end, a raw stream's), else
// within END_SLACK bytes of the end.
bool ends_at_end(const salvage_input& input, std::uint64_t consumed) {
    if (input.size_needs_end) {
        return consumed + input.trailer_size == input.size || consumed == input.size;
    }
    return consumed + END_SLACK >= input.size;
}

trial_outcome trial(const salvage_input& input, std::uint64_t bit, const block_code* code,
                    bool refuse_fixed = false) {
    trial_outcome outcome{false, trial_run{bit + RESYNC_WINDOW, {}, {}, refuse_fixed, false}};
    if (code != nullptr) {
        outcome.run.codes.push_back(*code);
    }
    const mird_start start = start_at(bit, code, MIRD_MAX_HISTORY);
    const mird_events events = events_for(outcome.run);
    std::uint64_t dst_len = 0;
    std::uint64_t src_len = input.size;
    const int result = mird_resume(nullptr, &dst_len, input.data, &src_len, &start, &events);
    // Ending at the wrapper's end stands for running on only after enough
    // bits: a few symbols from a false fixed-code header fall into step
    // and reach the true end.
    const bool at_end =
        result == MIRD_OK && ends_at_end(input, src_len) && src_len * 8 >= bit + END_RUN_BITS;
    outcome.ran_on = !outcome.run.refused && (result == MIRD_STOPPED || at_end);
    return outcome;
}

// The first bit at or after `bit` that two trials' boundaries share, or
// none.
bool first_common(const std::vector<boundary>& a, const std::vector<boundary>& b,
                  std::uint64_t& bit) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].bit == b[j].bit) {
            bit = a[i].bit;
            return true;
        }
        if (a[i].bit < b[j].bit) {
            ++i;
        } else {
            ++j;
        }
    }
    return false;
}

// Where the decode is taken up again.
struct resync_point {
    std::uint64_t bit;
    bool has_code; // inside a block, with `code`; else at a header
    block_code code;
};

// Trials from `bit` and the next CONVERGE_STARTS - 1 bits with `code`: where
// their symbols meet, when at least half of them run on and all that do
// meet the first one's.
bool converge(const salvage_input& input, const trial_outcome& first, std::uint64_t bit,
              const block_code& code, resync_point& point) {
    std::uint64_t meet = bit;
    unsigned agreeing = 1;
    for (unsigned j = 1; j < CONVERGE_STARTS; ++j) {
        const trial_outcome other = trial(input, bit + j, &code);
        if (!other.ran_on) {
            continue;
        }
        std::uint64_t common = 0;
        if (!first_common(first.run.bounds, other.run.bounds, common)) {
            return false;
        }
        meet = std::max(meet, common);
        ++agreeing;
    }
    if (2 * agreeing < CONVERGE_STARTS) {
        return false;
    }
    for (const boundary& b : first.run.bounds) {
        if (b.bit == meet) {
            point.bit = meet;
            point.has_code = !b.header;
            if (point.has_code) {
                point.code = first.run.codes[b.code];
            }
            return true;
        }
    }
    return false;
}

// Compressed bytes that repeat this often are taken as a wiped span (a
// zeroed sector), which decodes in step with itself but is no stream.
constexpr std::uint64_t WIPED_RUN = 8;

// The first bit at or after `bit` not inside a wiped span.
std::uint64_t past_wiped(const salvage_input& input, std::uint64_t bit) {
    std::uint64_t byte = bit / 8;
    if (byte >= input.size) {
        return bit;
    }
    const unsigned char value = input.data[byte];
    if (value != 0x00 && value != 0xFF) {
        return bit;
    }
    std::uint64_t first = byte;
    while (first > 0 && input.data[first - 1] == value) {
        --first;
    }
    std::uint64_t last = byte;
    while (last < input.size && input.data[last] == value) {
        ++last;
    }
    return last - first >= WIPED_RUN ? last * 8 : bit;
}

// A span of the compressed bytes, [first, last), taken as wiped.
struct wiped_span {
    std::uint64_t first;
    std::uint64_t last;
};

// The wiped spans after the stream's start.
std::vector<wiped_span> wiped_spans(const salvage_input& input) {
    std::vector<wiped_span> spans;
    std::uint64_t at = input.start_bit / 8;
    while (at < input.size) {
        std::uint64_t end = at + 1;
        while (end < input.size && input.data[end] == input.data[at]) {
            ++end;
        }
        const bool blank = input.data[at] == 0x00 || input.data[at] == 0xFF;
        if (blank && end - at >= WIPED_RUN && at * 8 > input.start_bit) {
            spans.push_back({at, end});
        }
        at = end;
    }
    return spans;
}

// Whether a dynamic or stored block header at `bit` parses and its decode
// runs on.
bool dynamic_or_stored_header(const salvage_input& input, std::uint64_t bit) {
    const trial_outcome header = trial(input, bit, nullptr, true);
    return header.ran_on && !header.run.codes.empty();
}

// Searches for the first bit where decoding falls back into step: from
// `headers_from` at a dynamic or stored header whose decode runs on, and
// from `from` on also inside the block with `code` (when valid) by
// converging trials, or at a fixed-code header (only in a stream that has
// used fixed blocks).
bool find_resync(const salvage_input& input, std::uint64_t headers_from, std::uint64_t from,
                 const block_code& code, bool fixed_seen, resync_point& point) {
    const std::uint64_t end = input.size * 8;
    // Inside trials are not made before this bit (after trials that ran on
    // but did not meet); header trials are made at every bit.
    std::uint64_t inside_from = from;
    for (std::uint64_t bit = std::min(headers_from, from); bit < end; ++bit) {
        bit = past_wiped(input, bit);
        if (bit >= end) {
            break;
        }
        // A dynamic or stored header that runs on ends the damaged block:
        // past it that block's code would decode the next block's body, and
        // blocks of one encoder have codes alike enough that such trials
        // run on and meet, every symbol whose code differs coming out wrong.
        if (dynamic_or_stored_header(input, bit)) {
            point.bit = bit;
            point.has_code = false;
            return true;
        }
        if (bit < from) {
            continue; // inside the damage, maybe: dynamic and stored headers only
        }
        if (code.valid) {
            if (bit < inside_from) {
                continue; // past trials that ran on: dynamic and stored headers only
            }
            const trial_outcome inside = trial(input, bit, &code);
            if (inside.ran_on) {
                if (converge(input, inside, bit, code, point)) {
                    // A header between the start and the meeting point
                    // comes first, for the same reason.
                    for (std::uint64_t b = bit + 1; b < point.bit; ++b) {
                        if (dynamic_or_stored_header(input, b)) {
                            point.bit = b;
                            point.has_code = false;
                            break;
                        }
                    }
                    return true;
                }
                // Trials that run on but do not meet: bits that parse more
                // than one way (a repeating pattern), taken up past them.
                inside_from = bit + RESYNC_WINDOW / 2;
                continue;
            }
        }
        // A fixed-code header, which random bits parse a quarter of the
        // time, only in a stream that has used fixed blocks.
        if (!fixed_seen) {
            continue;
        }
        const trial_outcome header = trial(input, bit, nullptr, false);
        if (!header.ran_on || header.run.codes.empty()) {
            continue;
        }
        point.bit = bit;
        point.has_code = false;
        return true;
    }
    return false;
}

// One decode of the stream, from its start or from a resync point.
struct run_record {
    mird_start start;
    std::vector<tagged> out;
    std::uint64_t suspect_from; // bytes from here on are suspect
    bool ended;                 // reached the end of the final block
    int result;                 // the mird result code
    mird_failure failure;       // when not ended
    block_code current;         // the code of the block it stopped in
    block_code previous;        // and of the block before
    std::uint64_t current_bit;  // BFINAL bit of the block it stopped in
    bool fixed_seen;            // it decoded a fixed-code block
    std::uint64_t consumed;     // bytes of the data read, when ended
    std::uint64_t stop_bit;     // where it was to stop, at a wiped span
};

// Decodes from `start` with `history`, and applies the suspect rule.
// The bits a token may span: the longest literal/length code and extra
// bits, and the longest distance code and extra bits.
constexpr std::uint64_t MAX_TOKEN_BITS = 15 + 5 + 15 + 13;

run_record run_from(const salvage_input& input, const mird_start& start,
                    const std::vector<tagged>& history, std::uint64_t stop_bit,
                    bool must_reach_end) {
    output_run run{input.data, history, {}, {}, {}, {}, 0, false, false, {}, stop_bit};
    if (start.kind == MIRD_START_FIXED || start.kind == MIRD_START_DYNAMIC) {
        run.current.valid = true;
        run.current.type = start.kind == MIRD_START_DYNAMIC ? MIRD_BLOCK_DYNAMIC : MIRD_BLOCK_FIXED;
        run.current.final = start.final;
        run.current.hlit = start.hlit;
        run.current.hdist = start.hdist;
        std::memcpy(run.current.litlen, start.litlen_lengths, sizeof run.current.litlen);
        std::memcpy(run.current.dist, start.dist_lengths, sizeof run.current.dist);
        run.current_bit = start.bit;
        run.fixed_seen = start.kind == MIRD_START_FIXED;
    }
    mird_start with_history = start;
    with_history.history_size = history.size();
    const mird_events events = events_for(run);
    std::uint64_t dst_len = 0;
    std::uint64_t src_len = input.size;
    int result = mird_resume(nullptr, &dst_len, input.data, &src_len, &with_history, &events);
    if (result == MIRD_OK && must_reach_end && !ends_at_end(input, src_len)) {
        // A decode taken up after a failure that ends a final block short
        // of the wrapper's end read a final block the stream does not have:
        // it failed there, and the code of that block is no guide.
        result = MIRD_BAD_SYMBOL;
        run.failure = mird_failure{};
        run.failure.code = result;
        run.failure.bit = src_len * 8;
        run.failure.block_bit = run.current_bit;
        run.current.valid = false;
        run.previous.valid = false;
    }
    run_record record{start,           std::move(run.out), 0,           result == MIRD_OK,
                      result,          run.failure,        run.current, run.previous,
                      run.current_bit, run.fixed_seen,     src_len,     stop_bit};
    record.suspect_from = record.out.size();
    if (result == MIRD_STOPPED) {
        // At a wiped span: the tokens before it were read whole from bits
        // before it, but for one that may run into it.
        record.failure.bit = stop_bit;
        for (const token_place& t : run.tokens) {
            if (t.bit + MAX_TOKEN_BITS > stop_bit) {
                record.suspect_from = t.out;
                break;
            }
        }
        return record;
    }
    // A stream cut short decodes right up to the cut; any other failure may
    // follow damage the decoder read without seeing it: the last
    // SUSPECT_BITS before it are suspect.
    if (result != MIRD_OK && result != MIRD_NO_INPUT) {
        const std::uint64_t bit = record.failure.bit;
        const std::uint64_t from = bit > SUSPECT_BITS ? bit - SUSPECT_BITS : 0;
        for (const token_place& t : run.tokens) {
            if (t.bit >= from) {
                record.suspect_from = t.out;
                break;
            }
        }
        // Damage may also have faked the end of the block before: from the
        // start of that block on (or, when the failing header could not be
        // read, of the last block begun), bench/salvage's 4 KiB holes
        // claimed fewer wrong bytes.
        const bool unread_header = run.failure.block_bit != run.current_bit;
        record.suspect_from =
            std::min(record.suspect_from, unread_header ? run.current_out : run.previous_out);
    }
    return record;
}

// `size` unknown history bytes, the nearest with identity 1.
std::vector<tagged> unknown_history(std::uint64_t size) {
    std::vector<tagged> history(size);
    for (std::uint64_t i = 0; i < size; ++i) {
        history[i] = {0, static_cast<std::uint32_t>(size - i)};
    }
    return history;
}

// The history of a decode that follows `before` and a gap of `gap` unknown
// bytes: its last 32 KiB, the gap's bytes and the suspect ones unknown.
std::vector<tagged> history_after(const run_record& before, std::uint64_t gap) {
    const std::uint64_t total = before.out.size() + gap;
    const std::uint64_t size = std::min<std::uint64_t>(total, MIRD_MAX_HISTORY);
    std::vector<tagged> history(size);
    for (std::uint64_t i = 0; i < size; ++i) {
        const std::uint64_t at = total - size + i;
        const auto id = static_cast<std::uint32_t>(total - at);
        const bool known = at < before.suspect_from && before.out[at].id == 0;
        history[i] = known ? before.out[at] : tagged{0, id};
    }
    return history;
}

// Appends `run`'s bytes as pieces (exact, unknown, suspect) to `result`.
void add_pieces(const run_record& run, bool all_suspect, unsigned char fill,
                salvage_result& result) {
    std::uint64_t i = 0;
    while (i < run.out.size()) {
        const auto status_at = [&](std::uint64_t k) {
            if (all_suspect || k >= run.suspect_from) {
                return piece_status::suspect;
            }
            return run.out[k].id == 0 ? piece_status::exact : piece_status::unknown;
        };
        const piece_status status = status_at(i);
        salvage_piece piece{result.bytes.size(), true, 0, status, run.start.bit, {}};
        std::uint64_t k = i;
        for (; k < run.out.size() && status_at(k) == status; ++k) {
            const tagged t = run.out[k];
            result.bytes.push_back(status == piece_status::exact ? t.value : fill);
            if (status == piece_status::unknown) {
                auto& copies = piece.copies;
                if (!copies.empty() && t.id + 1 >= copies.back().first &&
                    t.id <= copies.back().second + 1) {
                    copies.back().first = std::min<std::uint64_t>(copies.back().first, t.id);
                    copies.back().second = std::max<std::uint64_t>(copies.back().second, t.id);
                } else {
                    copies.emplace_back(t.id, t.id);
                }
            }
        }
        std::sort(piece.copies.begin(), piece.copies.end());
        std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
        for (const auto& range : piece.copies) {
            if (!merged.empty() && range.first <= merged.back().second + 1) {
                merged.back().second = std::max(merged.back().second, range.second);
            } else {
                merged.push_back(range);
            }
        }
        piece.copies = std::move(merged);
        piece.length = k - i;
        result.pieces.push_back(std::move(piece));
        i = k;
    }
}

void add_lost(std::uint64_t bit, bool length_known, std::uint64_t length, unsigned char fill,
              salvage_result& result) {
    result.pieces.push_back(
        {result.bytes.size(), length_known, length, piece_status::lost, bit, {}});
    if (length_known) {
        result.bytes.insert(result.bytes.end(), length, fill);
    }
}

} // namespace

const char* piece_status_name(piece_status status) {
    switch (status) {
    case piece_status::exact:
        return "exact";
    case piece_status::unknown:
        return "unknown";
    case piece_status::suspect:
        return "suspect";
    case piece_status::lost:
        return "lost";
    }
    return "lost";
}

salvage_result salvage_stream(const salvage_input& input, unsigned char fill) {
    salvage_result result;
    std::vector<tagged> first_history;
    const std::uint64_t given = std::min<std::uint64_t>(input.history_size, MIRD_MAX_HISTORY);
    for (std::uint64_t i = input.history_size - given; i < input.history_size; ++i) {
        first_history.push_back({input.history[i], 0});
    }
    const std::vector<tagged> lost_history = unknown_history(MIRD_MAX_HISTORY);

    // Decode, and after each failure take the stream up where trials fall
    // back into step; every resync starts past the previous start, so the
    // loop ends.
    std::vector<run_record> runs;
    std::vector<wiped_span> wiped = wiped_spans(input);
    for (const auto& [first, last] : input.damaged_spans) {
        if (first < last && last <= input.size && first * 8 > input.start_bit) {
            wiped.push_back({first, last});
        }
    }
    std::sort(wiped.begin(), wiped.end(),
              [](const wiped_span& a, const wiped_span& b) { return a.first < b.first; });
    // Known damaged: the wrapper says where, or the first decode failed, or
    // its wrapper's checks did.
    bool damaged = !input.damaged_spans.empty();
    mird_start start = start_at(input.start_bit, nullptr, 0);
    const std::vector<tagged>* history = &first_history;
    for (;;) {
        std::uint64_t stop_bit = UINT64_MAX;
        std::uint64_t stop_end = 0; // the end of that span, in bits
        if (damaged) {
            for (const wiped_span& span : wiped) {
                if (span.first * 8 > start.bit) {
                    stop_bit = span.first * 8;
                    stop_end = span.last * 8;
                    break;
                }
            }
        }
        runs.push_back(run_from(input, start, *history, stop_bit, !runs.empty()));
        const run_record& last = runs.back();
        if (runs.size() == 1 && !damaged && (!last.ended || input.unverified) && !wiped.empty()) {
            // Damaged after all: decode again, stopping at the wiped spans.
            damaged = true;
            runs.clear();
            continue;
        }
        if (last.ended || last.result == MIRD_NO_INPUT || last.result == MIRD_BAD_START) {
            break;
        }
        // Inside the damaged block with its code: the block the failure is
        // in, or the one before when the failure is in a header read whole.
        const bool header_failed =
            last.failure.code >= MIRD_BAD_DISTANCE_CODE && last.failure.code <= MIRD_RESERVED_BLOCK;
        const bool header_reported = last.current_bit == last.failure.block_bit;
        const block_code code = header_failed && header_reported ? last.previous : last.current;
        resync_point point{};
        // A failure may come inside the damage, which goes on for a while:
        // the search starts RESYNC_SKIP bits after it (after a wiped span,
        // right at its end). Dynamic and stored headers, which garbage
        // seldom makes, are looked for from the failure on: the damage may
        // have ended right before one (a hole in the data), and past it the
        // failing block's code is another block's.
        const std::uint64_t after =
            last.result == MIRD_STOPPED ? stop_end : last.failure.bit + RESYNC_SKIP;
        const std::uint64_t from = std::max(after, start.bit + 1);
        const std::uint64_t headers_from =
            last.result == MIRD_STOPPED ? from : std::max(last.failure.bit, start.bit + 1);
        if (!find_resync(input, headers_from, from, code,
                         last.fixed_seen || runs.front().fixed_seen, point)) {
            break;
        }
        start = start_at(point.bit, point.has_code ? &point.code : nullptr, 0);
        history = &lost_history;
        ++result.resyncs;
    }

    // The gaps between decodes, and after the last if it failed. With a
    // stated size the first decode and the last (when it reaches the end)
    // sit at known offsets, the decodes between them at none: those are
    // dropped into one gap, whose length then follows, and the decode after
    // it is redone with the bytes before as history.
    const bool size_holds =
        input.size_stated &&
        (!input.size_needs_end ||
         (runs.back().ended && runs.back().consumed + input.trailer_size == input.size));
    bool gap_known = false;
    std::uint64_t gap = 0;
    if (size_holds && (runs.size() > 1 || !runs.back().ended)) {
        std::uint64_t kept = runs.front().out.size();
        const bool last_placed = runs.size() > 1 && runs.back().ended;
        if (last_placed) {
            kept += runs.back().out.size();
        }
        if (kept <= input.stated_size) {
            gap_known = true;
            gap = input.stated_size - kept;
            if (runs.size() > 2 || (runs.size() == 2 && !last_placed)) {
                const std::uint64_t lost_bit = runs.front().failure.bit;
                std::vector<run_record> placed;
                placed.push_back(std::move(runs.front()));
                if (last_placed) {
                    placed.push_back(std::move(runs.back()));
                }
                runs = std::move(placed);
                runs.front().failure.bit = lost_bit;
            }
        }
    }
    const bool trailing_gap = !runs.back().ended;
    if (gap_known && runs.size() == 2) {
        const std::vector<tagged> redo_history = history_after(runs[0], gap);
        run_record again = run_from(input, runs[1].start, redo_history, runs[1].stop_bit, true);
        // A different end says the gap's length is not what the size says.
        if (again.out.size() == runs[1].out.size() && again.result == runs[1].result) {
            runs[1] = std::move(again);
        }
    }

    const bool all_suspect = input.unverified && runs.size() == 1 && runs[0].ended;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (r > 0) {
            add_lost(runs[r - 1].failure.bit, gap_known, gap, fill, result);
        }
        add_pieces(runs[r], all_suspect, fill, result);
    }
    if (trailing_gap) {
        add_lost(runs.back().failure.bit, gap_known, gap, fill, result);
    }
    if (size_holds && !gap_known && result.bytes.size() != input.stated_size) {
        // Several gaps, or more bytes than stated: the file still has the
        // stated size, the end taking what is missing, or cut to it.
        if (result.bytes.size() < input.stated_size) {
            add_lost(runs.back().failure.bit, true, input.stated_size - result.bytes.size(), fill,
                     result);
        } else {
            result.bytes.resize(input.stated_size);
            while (!result.pieces.empty() && result.pieces.back().out_offset >= input.stated_size) {
                result.pieces.pop_back();
            }
            if (!result.pieces.empty()) {
                salvage_piece& back = result.pieces.back();
                if (back.length_known) {
                    back.length = std::min(back.length, input.stated_size - back.out_offset);
                }
            }
        }
    }
    result.all_exact = runs.size() == 1 && runs[0].ended;
    for (const salvage_piece& piece : result.pieces) {
        if (piece.status != piece_status::exact) {
            result.all_exact = false;
        }
    }
    return result;
}

} // namespace mird_streams
