// The symbol loop of Huffman-coded blocks (RFC 1951 §3.2.5): literals, and
// length/distance pairs copied from the output already produced. As it goes
// it writes the token trace (trace_writer.h) or reports each token to the
// caller's event functions, whichever was asked for.
#include "blocks.h"
#include "trace_writer.h"

namespace mird_decoder {

namespace {

// What the loop does with its tokens besides decoding them.
enum class sink {
    none,   // nothing
    trace,  // a line per literal run and per match, into state.trace
    events, // literal and match records to the caller, and per-block counts
};

// One instance per mode, Store (an output buffer is given) and Sink, so that
// no mode test sits in the loop. The bit reader, the counts and the table
// pointers live in locals for the loop, where the compiler can keep them in
// registers (stores through the output and trace pointers could otherwise
// alias them); they are copied back into the state on every return. Leaving
// through input_exhausted drops them, which is right: the entry then writes
// nothing back.
// Out of line: each of the six instances stays one function the block
// decoders call, which measured 1-2% faster for inflating than inlining them
// into decode_fixed and decode_dynamic, and no slower for the trace.
template <bool Store, sink Sink>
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
                match.distance_code_bits = static_cast<unsigned>(dist_code_end - length_code_end -
                                                                 match.length_extra_bits);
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
        // call, from whatever blocks, is valid.
        const auto distance_bytes = static_cast<std::uint64_t>(distance);
        if (distance_bytes > produced) {
            result = MIRD_DISTANCE_TOO_FAR;
            break;
        }
        const auto length_bytes = static_cast<std::uint64_t>(length);
        if (Store) {
            if (length_bytes > capacity - produced) {
                result = MIRD_NO_ROOM;
                break;
            }
            // Byte by byte and forwards: with distance < length the copy
            // reads bytes it has just written, repeating the last
            // `distance` bytes.
            unsigned char* to = output + produced;
            const unsigned char* from = to - distance_bytes;
            for (std::uint64_t i = 0; i < length_bytes; ++i) {
                to[i] = from[i];
            }
        }
        produced += length_bytes;
        run_start = produced;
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
    if (state.trace != nullptr) {
        return symbol_loop<Store, sink::trace>(state, litlen_table, dist_table);
    }
    if (state.events != nullptr) {
        return symbol_loop<Store, sink::events>(state, litlen_table, dist_table);
    }
    return symbol_loop<Store, sink::none>(state, litlen_table, dist_table);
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
