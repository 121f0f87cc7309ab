// The scan's decodes and their memo (scan_decode.h): mird_with_events in
// measuring mode with a function at every block start and at every literal
// and match (for the starts inside fixed-code blocks), which stops the
// decode where the memo settles the rest, the match's also keeping the
// lowest point the matches reach; after the decode, a fact for every start
// it passed. Inflating for an Adler-32 stops likewise where the
// rest's Adler-32 is known, and puts the two together.
//
// What it spares. The scan tries every offset, and from each offset inside a
// chain of blocks that decodes to the chain's end a decode walks the rest of
// the chain. A chain whose blocks hold candidates was so decoded once per
// block: with a zlib header at the end of each stored block's data, every
// next block is a zlib candidate's data, rejected at the end for its
// Adler-32; 10000 blocks of 7 bytes took 2.7 s, 40000 blocks 42 s. A chain
// entered at offsets that are no start of it (a block hidden in another's
// data that ends where the next one starts) is met at its next start. With
// the memo the decoder reads such a chain about twice (a measure, and an
// inflate for the Adler-32), whatever its length within the bounds below:
// 40000 blocks, 0.04 s. Inside one fixed-code block, a decode from each of
// its offsets whose bits read as a fixed block header falls into step and
// walks the rest of the block: a non-final block of random literals without
// an end (a decode per 15 bytes) took 1.7 s for 64 KiB, 7 s for 128 KiB,
// 28 s for 256 KiB and 447 s for 1 MiB. With its symbol boundaries as
// starts a decode runs some 16 bytes past the point where it falls into
// step, and the block is read about 3.5 times in all (7 times when all its
// codes are 8 bits long, with a decode per 4 bytes): 1 MiB, 0.12 s.
//
// Bounds. A decode records at most MAX_PATH_STARTS starts (its first block
// and the next 65536, block starts and symbol boundaries alike); the matches
// after them count toward the last one recorded, so its fact stays exact,
// and a chain longer than that is decoded again from its 65538th start on
// (in a fixed-code block, every 2 MiB or so: 16 MiB of random literals take
// 4 s, 64 MiB 43 s). At most MAX_FACTS facts are kept for starts
// ahead of the scan (90 bytes or so each, in all 12 MiB at most);
// once they are all in use, decodes run without adding to them. A decode
// that meets a start of a failed one with more output behind it than that
// one had goes on past it (the memo cannot say how far it gets); it then
// fails further on with a need above its own output, or ends, so a start's
// need only grows, and this happens 32768 times at most. In every case a
// decode runs where the memo has nothing to say: it never changes a result.
#include "scan_decode.h"

#include "containers/checksum.h"
#include "format/deflate_constants.h"
#include "mird.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <new>
#include <stdexcept>

namespace mird_containers {

using namespace mird_format;

namespace {

constexpr std::size_t MAX_PATH_STARTS = 65537;
constexpr std::size_t MAX_FACTS = std::size_t{1} << 17;

constexpr std::int64_t NO_MATCH = std::numeric_limits<std::int64_t>::max();
// The floor of a path that fails whatever is behind.
constexpr std::int64_t NEVER = std::numeric_limits<std::int64_t>::min();

const start_fact* find_fact(const scan_decoder& d, const start_key& key) {
    if (!d.remember) {
        return nullptr;
    }
    const auto found = d.facts.find(key);
    return found == d.facts.end() ? nullptr : &found->second;
}

// Whether `fact` settles mird's result for a decode with `behind` bytes
// produced when it reaches the start.
bool settles(const start_fact& fact, std::uint64_t behind) {
    return fact.ends || fact.need == always_fails || behind < fact.need;
}

bool ends_alone(const start_fact& fact) {
    return fact.ends && fact.need == 0;
}

// Adds what a decode learnt about a start to the memo. Facts about one
// start agree (the path from it is one): an `ends` fact is the whole truth,
// and of two others the one with the larger need says more.
void remember(scan_decoder& d, const start_key& key, const start_fact& fact) {
    if (!d.remember) {
        return;
    }
    const auto known = d.facts.find(key);
    if (known == d.facts.end()) {
        if (d.facts.size() < MAX_FACTS) {
            try {
                d.facts.emplace(key, fact);
            } catch (const std::bad_alloc&) {
                // Without the fact the scan is only slower.
            }
        }
        return;
    }
    start_fact& old = known->second;
    if (old.ends) {
        assert(!fact.ends ||
               (fact.need == old.need && fact.end == old.end && fact.produced == old.produced));
        assert(fact.ends || (fact.need != always_fails && fact.need <= old.need));
        return;
    }
    if (fact.ends) {
        assert(old.need != always_fails && old.need <= fact.need);
        old = fact;
        return;
    }
    old.need = std::max(old.need, fact.need);
}

// The need at a start with `out` bytes before it in the decode, given the
// lowest point the decode reached after it.
std::uint32_t need_at(std::int64_t floor, std::uint64_t out) {
    if (floor == NEVER) {
        return always_fails;
    }
    const auto behind = static_cast<std::int64_t>(out);
    const std::int64_t need = floor >= behind ? 0 : behind - floor;
    // More output behind a start than the largest distance makes no
    // difference.
    assert(need <= MAX_DISTANCE);
    return static_cast<std::uint32_t>(need);
}

// Where a decode's path ended beyond its last recorded start's blocks.
struct path_tail {
    bool ends;          // as start_fact::ends
    std::int64_t floor; // the lowest point reached beyond the recorded blocks
    std::uint64_t end;  // when it ends: as start_fact, for the whole decode
    std::uint64_t produced;
    std::uint64_t coded_from;
};

// The tail of a decode stopped at a start whose fact settles it, reached
// with `out` bytes produced: the fact seen from the decode, its need standing
// for a match at `out` that reaches that far back.
path_tail joined_tail(const start_fact& fact, std::uint64_t out) {
    const std::int64_t floor = fact.need == always_fails
                                   ? NEVER
                                   : static_cast<std::int64_t>(out) - std::int64_t{fact.need};
    return {fact.ends, floor, fact.end, out + fact.produced, fact.coded_from};
}

// A fact for each start of the path, from its end back to its first.
void learn_path(scan_decoder& d, const path_tail& tail) {
    std::int64_t floor = tail.floor;
    std::uint64_t coded_from = tail.coded_from;
    for (std::size_t i = d.path.size(); i-- > 0;) {
        const path_start& start = d.path[i];
        floor = std::min(floor, start.floor);
        coded_from = start.coded_from != all_stored ? start.coded_from : coded_from;
        start_fact fact{};
        fact.ends = tail.ends;
        fact.need = need_at(floor, start.out);
        if (tail.ends) {
            fact.end = tail.end;
            fact.produced = tail.produced - start.out;
            fact.coded_from = coded_from;
        }
        remember(d, start.key, fact);
    }
}

// The context of the event functions of one decode.
struct decode_run {
    scan_decoder& d;
    std::uint64_t base_bit;   // 8 x the offset the decode began at
    bool inflating;           // stop only where an Adler-32 is known
    std::uint64_t coded_from; // bit offset of the first block not stored, or all_stored
    // The kind of the symbol boundaries in the block being decoded:
    // fixed_symbol or final_fixed_symbol in a fixed-code block, block_start
    // (none) in any other.
    point_kind symbols;
    std::uint64_t last_symbol; // in such a block: the file bit offset of the last symbol's code
    const start_fact* joined;  // where it stopped, if it did
    std::uint64_t joined_out;  // the bytes produced by then
    std::uint64_t read_bits;   // on a failure: the bits read when it was found
    std::uint64_t skipped;     // stored data passed over without being read
    // In a decode for a checksum: the bytes so far, and the stored block
    // being decoded (its data's offset from the decode's first byte, and
    // LEN), whose bytes are summed from the input at its end.
    event_checksum* sum = nullptr;
    std::uint64_t stored_byte = 0;
    std::uint64_t stored_len = 0;
};

// Counts the bytes a call of mird read: those consumed, or on running out of
// input (which writes no count back) as far as the failure was found; less
// the stored data a measure skips.
void count_read(scan_decoder& d, const decode_run& run, int result, std::uint64_t consumed) {
    d.decoded_bytes += (result == MIRD_NO_INPUT ? (run.read_bits + 7) / 8 : consumed) - run.skipped;
}

void on_failure(void* context, const mird_failure* failure) {
    static_cast<decode_run*>(context)->read_bits = failure->bit;
}

int on_block_end(void* context, const mird_block_end* end) {
    // Only a stored block ends without an end-of-block code.
    if (end->end_bits == 0) {
        static_cast<decode_run*>(context)->skipped += end->out_bytes;
    }
    return 0;
}

// Whether the decode stops at the start `key`, reached with `out` bytes
// produced, because the memo settles the rest (for an inflate: knows its
// Adler-32); then it is joined there.
bool joins(decode_run& run, const start_key& key, std::uint64_t out) {
    const start_fact* fact = find_fact(run.d, key);
    const bool stop = fact != nullptr && (run.inflating ? ends_alone(*fact) && fact->adler_known
                                                        : settles(*fact, out));
    if (stop) {
        run.joined = fact;
        run.joined_out = out;
    }
    return stop;
}

// Adds a start to the decode's path, `coded_from` as path_start has it.
void record_start(decode_run& run, const start_key& key, std::uint64_t out,
                  std::uint64_t coded_from) {
    if (run.d.path.size() >= MAX_PATH_STARTS) {
        return;
    }
    try {
        run.d.path.push_back({key, out, NO_MATCH, coded_from, 0});
    } catch (const std::bad_alloc&) {
        // As when the path is full: the last start counts the rest.
        return;
    }
    if (run.sum != nullptr) {
        // Every byte before the start has been rebuilt by now.
        run.d.path.back().adler_before = event_checksum_finish(*run.sum);
    }
}

int on_block(void* context, const mird_block* block) {
    auto& run = *static_cast<decode_run*>(context);
    const start_key key{run.base_bit + block->bit, point_kind::block_start};
    // The first block was looked up before the decode.
    if (block->index > 0 && joins(run, key, block->out)) {
        return 1;
    }
    run.symbols = block->type != MIRD_BLOCK_FIXED ? point_kind::block_start
                  : block->final != 0             ? point_kind::final_fixed_symbol
                                                  : point_kind::fixed_symbol;
    run.last_symbol = key.bit;
    const std::uint64_t bit = key.bit;
    record_start(run, key, block->out, all_stored);
    if (block->type != MIRD_BLOCK_STORED) {
        run.coded_from = std::min(run.coded_from, bit);
        if (!run.d.path.empty()) {
            run.d.path.back().coded_from = std::min(run.d.path.back().coded_from, bit);
        }
    }
    return 0;
}

// At a literal's or match's code, whose first bit is `bit` from the decode's
// first, reached with `out` bytes produced: in a fixed-code block, on a
// boundary that is a start (the first in its point_spacing bits), stops
// where the memo settles the rest (returns 1) or records the start.
int on_symbol(decode_run& run, std::uint64_t bit, std::uint64_t out) {
    const start_key key{run.base_bit + bit, run.symbols};
    if (key.kind == point_kind::block_start) {
        return 0;
    }
    const bool first = key.bit / point_spacing != run.last_symbol / point_spacing;
    run.last_symbol = key.bit;
    if (!first) {
        return 0;
    }
    if (joins(run, key, out)) {
        return 1;
    }
    record_start(run, key, out, key.bit);
    return 0;
}

int on_literal(void* context, const mird_literal* literal) {
    return on_symbol(*static_cast<decode_run*>(context), literal->bit, literal->out);
}

int on_match(void* context, const mird_match* match) {
    auto& run = *static_cast<decode_run*>(context);
    if (on_symbol(run, match->bit, match->out) != 0) {
        return 1;
    }
    if (!run.d.path.empty()) {
        std::int64_t& floor = run.d.path.back().floor;
        floor = std::min(floor, static_cast<std::int64_t>(match->out) -
                                    static_cast<std::int64_t>(match->distance));
    }
    return 0;
}

// The event functions that rebuild a decode's bytes for its checksum.
int on_sum_literal(void* context, const mird_literal* literal) {
    event_checksum_literal(*static_cast<decode_run*>(context)->sum,
                           static_cast<unsigned char>(literal->value));
    return 0;
}

int on_sum_match(void* context, const mird_match* match) {
    event_checksum_match(*static_cast<decode_run*>(context)->sum, match->length, match->distance);
    return 0;
}

// For an Adler-32: a literal or match after the start before it, if that is
// one, which may end the decode (the memo has the rest).
int on_sum_literal_with_memo(void* context, const mird_literal* literal) {
    if (on_literal(context, literal) != 0) {
        return 1;
    }
    return on_sum_literal(context, literal);
}

int on_sum_match_with_memo(void* context, const mird_match* match) {
    if (on_symbol(*static_cast<decode_run*>(context), match->bit, match->out) != 0) {
        return 1;
    }
    return on_sum_match(context, match);
}

void note_stored(decode_run& run, const mird_block* block) {
    if (block->type == MIRD_BLOCK_STORED) {
        run.stored_byte = block->data_byte;
        run.stored_len = block->len;
    }
}

// For a CRC-32, which takes nothing from the memo.
int on_sum_block(void* context, const mird_block* block) {
    note_stored(*static_cast<decode_run*>(context), block);
    return 0;
}

// For an Adler-32: as for a measure, and the Adler-32 before each start.
int on_sum_block_with_memo(void* context, const mird_block* block) {
    note_stored(*static_cast<decode_run*>(context), block);
    return on_block(context, block);
}

int on_sum_block_end(void* context, const mird_block_end* end) {
    // Only a stored block ends without an end-of-block code.
    if (end->end_bits == 0) {
        auto& run = *static_cast<decode_run*>(context);
        event_checksum_stored(*run.sum, run.d.file + run.base_bit / 8 + run.stored_byte,
                              run.stored_len);
    }
    return 0;
}

// The ring for a decode's checksum, started for `kind`; null when it cannot
// be had.
event_checksum* start_sum(scan_decoder& d, check_kind kind) {
    if (!d.sum) {
        try {
            d.sum = std::make_unique<event_checksum>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    event_checksum_start(*d.sum, kind);
    return d.sum.get();
}

} // namespace

bool measure(scan_decoder& d, std::uint64_t at, measured& m) {
    const std::uint64_t bit = 8 * at;
    if (const start_fact* fact = find_fact(d, {bit, point_kind::block_start});
        fact != nullptr && settles(*fact, 0)) {
        if (!ends_alone(*fact)) {
            return false;
        }
        m = {fact->end - at, fact->produced, fact->coded_from};
        return true;
    }
    ++d.decodes;
    d.path.clear();
    decode_run run{d, bit, false, all_stored, point_kind::block_start, 0, nullptr, 0, 0, 0};
    mird_events events{};
    events.context = &run;
    events.block = on_block;
    events.literal = on_literal;
    events.match = on_match;
    events.block_end = on_block_end;
    events.failure = on_failure;
    std::uint64_t produced = 0;
    std::uint64_t consumed = d.size - at;
    const int result = mird_with_events(nullptr, &produced, d.file + at, &consumed, &events);
    count_read(d, run, result, consumed);

    path_tail tail{false, NEVER, 0, 0, all_stored};
    if (result == MIRD_OK) {
        tail = {true, NO_MATCH, at + consumed, produced, all_stored};
    } else if (result == MIRD_STOPPED) {
        tail = joined_tail(*run.joined, run.joined_out);
    } else if (result == MIRD_DISTANCE_TOO_FAR) {
        // The match that reached too far is in the last start's floor: a
        // decode with as much behind fails there, or earlier.
        tail.floor = NO_MATCH;
    }
    // Read before learning, which adds to the memo.
    const bool ok = result == MIRD_OK || (result == MIRD_STOPPED && run.joined->ends &&
                                          run.joined_out >= run.joined->need);
    const std::uint64_t coded_from = std::min(run.coded_from, tail.coded_from);
    learn_path(d, tail);
    if (!ok) {
        return false;
    }
    m = {tail.end - at, tail.produced, coded_from};
    return true;
}

bool inflated_adler32(scan_decoder& d, std::uint64_t at, const measured& m, std::uint32_t* adler) {
    if (const start_fact* fact = find_fact(d, {8 * at, point_kind::block_start});
        fact != nullptr && ends_alone(*fact) && fact->adler_known) {
        *adler = fact->adler;
        return true;
    }
    event_checksum* const sum = start_sum(d, check_kind::adler32);
    if (sum == nullptr) {
        return false;
    }
    d.path.clear();
    decode_run run{d, 8 * at, true, all_stored, point_kind::block_start, 0, nullptr, 0, 0, 0};
    run.sum = sum;
    mird_events events{};
    events.context = &run;
    events.block = on_sum_block_with_memo;
    events.literal = on_sum_literal_with_memo;
    events.match = on_sum_match_with_memo;
    events.block_end = on_sum_block_end;
    events.failure = on_failure;
    std::uint64_t produced = 0;
    std::uint64_t consumed = m.consumed;
    const int result = mird_with_events(nullptr, &produced, d.file + at, &consumed, &events);
    count_read(d, run, result, consumed);
    if (result != MIRD_OK && result != MIRD_STOPPED) {
        return false;
    }
    assert(result == MIRD_OK ? produced == m.produced
                             : run.joined_out + run.joined->produced == m.produced);

    // The Adler-32 of the bytes decoded, and with the memo's of the rest, of
    // all; from that and the Adler-32 before each start passed, that of the
    // bytes from each start on, for the memo.
    const std::uint32_t running = event_checksum_finish(*sum);
    const std::uint32_t whole =
        result == MIRD_OK ? running
                          : adler32_combine(running, run.joined->adler, run.joined->produced);
    for (const path_start& start : d.path) {
        const auto known = d.facts.find(start.key);
        if (known != d.facts.end() && ends_alone(known->second)) {
            known->second.adler_known = true;
            known->second.adler =
                adler32_of_second(whole, start.adler_before, m.produced - start.out);
        }
    }
    *adler = whole;
    return true;
}

bool inflated_crc32(scan_decoder& d, std::uint64_t at, const measured& m, std::uint32_t* crc) {
    event_checksum* const sum = start_sum(d, check_kind::crc32);
    if (sum == nullptr) {
        return false;
    }
    decode_run run{d, 8 * at, true, all_stored, point_kind::block_start, 0, nullptr, 0, 0, 0};
    run.sum = sum;
    mird_events events{};
    events.context = &run;
    events.block = on_sum_block;
    events.literal = on_sum_literal;
    events.match = on_sum_match;
    events.block_end = on_sum_block_end;
    std::uint64_t produced = 0;
    std::uint64_t consumed = m.consumed;
    const int result = mird_with_events(nullptr, &produced, d.file + at, &consumed, &events);
    d.decoded_bytes += consumed; // left as given by the results that write no count
    if (result != MIRD_OK) {
        return false;
    }
    *crc = event_checksum_finish(*sum);
    return true;
}

void forget_before(scan_decoder& d, std::uint64_t at) {
    d.facts.erase(d.facts.begin(), d.facts.lower_bound({8 * at, point_kind::block_start}));
}

} // namespace mird_containers
