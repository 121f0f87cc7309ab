// The symbol loop of Huffman-coded blocks (RFC 1951 §3.2.5): literals, and
// length/distance pairs copied from the output already produced. As it goes
// it writes the token trace (trace_writer.h) or reports each token to the
// caller's event functions, whichever was asked for.
#include "blocks.h"
#include "trace_writer.h"

#include <cstring>

namespace mird_decoder {

namespace {

// What the loop does with its tokens besides decoding them.
enum class sink {
    none,   // nothing
    trace,  // a line per literal run and per match, into state.trace
    events, // literal and match records to the caller, and per-block counts
};

// One instance per mode, Store (an output buffer is given), Sink and History
// (matches may reach before the first byte produced, mird_resume), so that no
// mode test sits in the loop and the decodes without history run exactly the
// loop they always ran. The bit reader, the counts and the table
// pointers live in locals for the loop, where the compiler can keep them in
// registers (stores through the output and trace pointers could otherwise
// alias them); they are copied back into the state on every return. Leaving
// through input_exhausted drops them, which is right: the entry then writes
// nothing back.
// Out of line: each instance stays one function the block
// decoders call, which measured 1-2% faster for inflating than inlining them
// into decode_fixed and decode_dynamic, and no slower for the trace.
// Copies a match that begins `distance` bytes back, before the first byte
// produced (distance > produced), so that its first bytes come from the
// history: from the given bytes, or as 0 for an unknown history. Byte by
// byte and forwards, like the copy within the output.
inline void copy_through_history(unsigned char* output, std::uint64_t produced,
                                 const unsigned char* history, std::uint64_t history_size,
                                 std::uint64_t distance, std::uint64_t length) {
    assert(distance > produced && distance <= produced + history_size);
    // The match's first byte, counted back from the history's end.
    const std::uint64_t back = distance - produced;
    const std::uint64_t from_history = back < length ? back : length;
    for (std::uint64_t i = 0; i < from_history; ++i) {
        output[produced + i] = history != nullptr ? history[history_size - back + i] : 0;
    }
    for (std::uint64_t i = from_history; i < length; ++i) {
        output[produced + i] = output[produced + i - distance];
    }
}

// Copies a match within the output, to `to` from `distance` bytes back,
// writing nothing past its `length` bytes. With distance < length the copy
// reads bytes it has just written, repeating the last `distance` bytes, so it
// goes byte by byte and forwards; from 8 bytes back every 8-byte word it
// reads has been written already (the last word too, which overlaps the one
// before it), so it goes by words.
inline void copy_match(unsigned char* to, std::uint64_t distance, std::uint64_t length) {
    const unsigned char* from = to - distance;
    constexpr std::uint64_t WORD = 8;
    if (distance < WORD || length < WORD) {
        for (std::uint64_t i = 0; i < length; ++i) {
            to[i] = from[i];
        }
        return;
    }
    std::uint64_t i = 0;
    for (; i + WORD <= length; i += WORD) {
        std::memcpy(to + i, from + i, WORD);
    }
    if (i < length) {
        std::memcpy(to + length - WORD, from + length - WORD, WORD);
    }
}

template <bool Store, sink Sink, bool History>
[[gnu::noinline]] int symbol_loop(decode_state& state, const code_table& litlen_table,
                                  const code_table& dist_table) {
    constexpr bool Trace = Sink == sink::trace;
    constexpr bool Events = Sink == sink::events;

    bit_reader reader = state.reader;
    const code_table litlen = litlen_table;
    const code_table dist = dist_table;
    unsigned char* const output = state.output;
    const std::uint64_t capacity = state.output_capacity;
    std::uint64_t produced = state.output_count;
    // The literals of the run pending are those produced since run_start:
    // counting them apart would cost an addition per literal. A run never
    // outlives its block, and one pending at a failure is dropped.
    std::uint64_t run_start = produced;
    mird_trace_writer* const trace = state.trace;
    const match_texts* const texts = Trace ? &match_text() : nullptr;
    const unsigned char* const history = History ? state.history : nullptr;
    const std::uint64_t history_size = History ? state.history_size : 0;

    // Events: the caller's functions, and the token positions they need.
    const mird_events* const events = state.events;
    void* const context = Events ? events->context : nullptr;
    const auto on_literal = Events ? events->literal : nullptr;
    const auto on_match = Events ? events->match : nullptr;
    const bool positions = Events && (on_literal != nullptr || on_match != nullptr);
    const unsigned char* const input = state.input;
    std::uint64_t matches = 0;
    std::uint64_t match_bytes = 0;
    std::uint64_t symbol_bit = 0;

    int result = MIRD_OK;
    try {
        for (;;) {
            if (positions) {
                symbol_bit = bit_offset(reader, input);
            }
            const int symbol = decode_symbol(reader, litlen);
            // One unsigned comparison picks out literals; a negative symbol
            // (no code matched) falls to the checks below.
            if (static_cast<unsigned>(symbol) < END_OF_BLOCK) {
                if (Store) {
                    if (produced == capacity) {
                        result = MIRD_NO_ROOM;
                        break;
                    }
                    output[produced] = static_cast<unsigned char>(symbol);
                }
                ++produced;
                if (Events && on_literal != nullptr) {
                    const std::uint64_t end_bit = bit_offset(reader, input);
                    const mird_literal literal{symbol_bit, produced - 1,
                                               static_cast<unsigned>(end_bit - symbol_bit),
                                               static_cast<unsigned>(symbol)};
                    if (on_literal(context, &literal) != 0) {
                        result = MIRD_STOPPED;
                        break;
                    }
                }
                continue;
            }
            if (symbol == END_OF_BLOCK) {
                break;
            }
            if (symbol < 0) {
                result = symbol;
                break;
            }

            const int length_symbol = symbol - FIRST_LENGTH_SYMBOL;
            if (length_symbol >= LENGTH_SYMBOLS) {
                // 286 and 287: only the fixed code has them, and they mean nothing.
                result = MIRD_BAD_SYMBOL;
                break;
            }
            const std::uint64_t length_code_end = positions ? bit_offset(reader, input) : 0;
            const int length = length_base[length_symbol] +
                               static_cast<int>(read_bits(reader, length_extra[length_symbol]));
            const int dist_symbol = decode_symbol(reader, dist);
            if (dist_symbol < 0) {
                result = dist_symbol;
                break;
            }
            assert(dist_symbol < MAX_DIST_CODES);
            const std::uint64_t dist_code_end = positions ? bit_offset(reader, input) : 0;
            const int distance = distance_base[dist_symbol] +
                                 static_cast<int>(read_bits(reader, distance_extra[dist_symbol]));

            // The match is traced before it is checked, so a match that fails
            // still shows as the last line; and reported before it is checked,
            // for the same reason.
            if (Trace) {
                if (produced != run_start) {
                    trace_literal_run(*trace, produced - run_start);
                }
                trace_match(*trace, *texts, length, distance);
            }
            if (Events) {
                ++matches;
                match_bytes += static_cast<std::uint64_t>(length);
                if (on_match != nullptr) {
                    mird_match match{};
                    match.bit = symbol_bit;
                    match.out = produced;
                    match.length = static_cast<unsigned>(length);
                    match.distance = static_cast<unsigned>(distance);
                    match.length_code_bits = static_cast<unsigned>(length_code_end - symbol_bit);
                    match.length_extra_bits = static_cast<unsigned>(length_extra[length_symbol]);
                    match.distance_code_bits = static_cast<unsigned>(
                        dist_code_end - length_code_end - match.length_extra_bits);
                    match.distance_extra_bits = static_cast<unsigned>(distance_extra[dist_symbol]);
                    match.bits = match.length_code_bits + match.length_extra_bits +
                                 match.distance_code_bits + match.distance_extra_bits;
                    if (on_match(context, &match) != 0) {
                        result = MIRD_STOPPED;
                        break;
                    }
                }
            }

            // No window: any distance up to the bytes produced so far in this
            // call, from whatever blocks, and then the history, is valid.
            const auto distance_bytes = static_cast<std::uint64_t>(distance);
            if (distance_bytes > produced + history_size) {
                result = MIRD_DISTANCE_TOO_FAR;
                break;
            }
            const auto length_bytes = static_cast<std::uint64_t>(length);
            if (Store) {
                if (length_bytes > capacity - produced) {
                    result = MIRD_NO_ROOM;
                    break;
                }
            }
            if (Store && History && distance_bytes > produced) {
                copy_through_history(output, produced, history, history_size, distance_bytes,
                                     length_bytes);
            } else if (Store) {
                copy_match(output + produced, distance_bytes, length_bytes);
            }
            produced += length_bytes;
            run_start = produced;
        }
    } catch (const input_exhausted&) {
        // The failure event gives the bytes produced before it; nothing
        // else reads the count on the way out.
        if (Events) {
            state.output_count = produced;
        }
        throw;
    }

    // A run is never carried across blocks; one left pending by a failure
    // is dropped.
    if (Trace && result == MIRD_OK && produced != run_start) {
        trace_literal_run(*trace, produced - run_start);
    }
    if (Events) {
        state.block_matches = matches;
        state.block_match_bytes = match_bytes;
    }
    state.reader = reader;
    state.output_count = produced;
    return result;
}

template <bool Store>
int symbol_loop_for_sink(decode_state& state, const code_table& litlen_table,
                         const code_table& dist_table) {
    if (state.history_size != 0) {
        // Only mird_resume has history, and it takes no trace.
        assert(state.trace == nullptr);
        if (state.events != nullptr) {
            return symbol_loop<Store, sink::events, true>(state, litlen_table, dist_table);
        }
        return symbol_loop<Store, sink::none, true>(state, litlen_table, dist_table);
    }
    if (state.trace != nullptr) {
        return symbol_loop<Store, sink::trace, false>(state, litlen_table, dist_table);
    }
    if (state.events != nullptr) {
        return symbol_loop<Store, sink::events, false>(state, litlen_table, dist_table);
    }
    return symbol_loop<Store, sink::none, false>(state, litlen_table, dist_table);
}

} // namespace

int decode_block_symbols(decode_state& state, const code_table& litlen_table,
                         const code_table& dist_table) {
    if (state.output != nullptr) {
        return symbol_loop_for_sink<true>(state, litlen_table, dist_table);
    }
    return symbol_loop_for_sink<false>(state, litlen_table, dist_table);
}

} // namespace mird_decoder
