// A second, deliberately plain walk over a raw DEFLATE stream (RFC 1951) under
// the decoder's own rules, written apart from the decoder for the fuzz targets
// and the differential test. It counts, and tells what `mird` cannot: how
// many of the bytes produced came from stored blocks, what trace the stream
// must give, and what each block's code lengths were. On request it also
// keeps the bytes, and bends six rules the way libdeflate does, so that the
// differential test can tell that leniency from a fault.
//
// Why a walk: the bytes of stored blocks are the difference between the bytes
// produced and the sum of the trace, but where one block ends and the next
// begins is known only by decoding every block, so there is no cheaper sound
// way to count them.
#ifndef MIRD_FUZZ_REFERENCE_WALK_H
#define MIRD_FUZZ_REFERENCE_WALK_H

#include "event_log.h"
#include "format/deflate_constants.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace reference {

using namespace mird_format;

// One block whose three header bits were read.
struct block_info {
    int type = 0;                      // BTYPE: 0 stored, 1 fixed, 2 dynamic, 3 reserved
    std::uint64_t produced_before = 0; // bytes produced by the blocks before it
    // Dynamic blocks whose code lengths were all read: for each code, the
    // length of its only code when it has exactly one, else 0.
    bool lengths_read = false;
    int litlen_single_length = 0;
    int distance_single_length = 0;
};

struct walk_options {
    bool keep_output = false;
    // A repeat code that runs past the last code length is cut short there
    // instead of failing with -6.
    bool cut_long_repeats = false;
    // The literal/length symbols 286 and 287 are matches of length 258, like
    // 285, instead of failing with -9.
    bool symbols_286_287_as_258 = false;
    // A literal/length or distance code that has a single code, one bit
    // long, decodes that symbol from either bit value.
    bool lone_code_takes_either_bit = false;
    // A distance code with no codes at all decodes distance symbol 0 from
    // one bit of either value.
    bool empty_distance_code_as_0 = false;
    // A dynamic header may declare up to 288 literal/length and 32 distance
    // codes instead of failing with -3.
    bool wide_headers = false;
    // Distance symbols 30 and 31 (the fixed code's last two patterns, or
    // codes of a wide header) decode as 29 does, instead of failing with -9.
    bool distance_30_31_as_29 = false;
    // Writes walk_outcome::events (under the decoder's own rules only).
    bool log_events = false;
};

struct walk_outcome {
    int result = 0;
    std::uint64_t produced = 0;     // also when the input ran out: bytes produced until then
    std::uint64_t consumed = 0;     // meaningful when result <= 0
    std::uint64_t stored_bytes = 0; // of `produced`, the bytes from stored blocks
    std::string trace;              // the exact text the trace must hold
    // With log_events: a line for each event mird_with_events must report,
    // in order, with every field (see event_log.h for the format).
    std::string events;
    std::vector<block_info> blocks;
    std::vector<unsigned char> output; // with keep_output: the bytes produced
    bool cut_a_repeat = false;         // a long repeat was cut short
    bool took_286_287 = false;         // symbol 286 or 287 was taken as a match
    bool took_other_bit = false;       // a lone one-bit code was read from the other bit
    bool took_empty_distance = false;  // a distance was read with an empty distance code
    bool took_wide_header = false;     // a header declared more codes than RFC 1951 allows
    bool took_distance_30_31 = false;  // distance symbol 30 or 31 was taken as 29
};

struct input_ended {};

struct bit_source {
    const unsigned char* data;
    std::uint64_t size;
    std::uint64_t next = 0; // index of the next byte to fetch
    std::uint32_t held = 0;
    int held_bits = 0;

    // Bits used so far: bit j of byte k is 8k + j.
    std::uint64_t position() const { return next * 8 - static_cast<std::uint64_t>(held_bits); }

    std::uint32_t take(int count) {
        while (held_bits < count) {
            if (next == size) {
                throw input_ended{};
            }
            held |= std::uint32_t{data[next++]} << held_bits;
            held_bits += 8;
        }
        const std::uint32_t value = held & ((1u << count) - 1);
        held >>= count;
        held_bits -= count;
        return value;
    }
};

// A canonical code as counts per length plus the symbols in code order.
struct prefix_code {
    int per_length[16];
    int in_order[288];
    int symbols_with_code;
};

enum class code_shape { complete_or_empty, incomplete, oversubscribed };

// The length of the only code of `code`, or 0 when it has not exactly one.
inline int single_code_length(const prefix_code& code) {
    if (code.symbols_with_code != 1) {
        return 0;
    }
    int length = 1;
    while (code.per_length[length] == 0) {
        ++length;
    }
    return length;
}

inline code_shape make_code(prefix_code& code, const int* lengths, int count) {
    for (int& n : code.per_length) {
        n = 0;
    }
    for (int i = 0; i < count; ++i) {
        ++code.per_length[lengths[i]];
    }
    code.symbols_with_code = count - code.per_length[0];
    // Codes still free at each length; every free code is two of the next.
    long free_codes = 1;
    for (int length = 1; length <= 15; ++length) {
        free_codes = free_codes * 2 - code.per_length[length];
        if (free_codes < 0) {
            return code_shape::oversubscribed;
        }
    }
    int start[16] = {};
    for (int length = 1; length < 15; ++length) {
        start[length + 1] = start[length] + code.per_length[length];
    }
    for (int symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] != 0) {
            code.in_order[start[lengths[symbol]]++] = symbol;
        }
    }
    if (code.symbols_with_code == 0 || free_codes == 0) {
        return code_shape::complete_or_empty;
    }
    return code_shape::incomplete;
}

// The symbol, or -9 once 15 bits have matched nothing.
inline int read_symbol(bit_source& bits, const prefix_code& code) {
    int value = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= 15; ++length) {
        value = value << 1 | static_cast<int>(bits.take(1));
        const int count = code.per_length[length];
        if (value - first < count) {
            return code.in_order[index + value - first];
        }
        index += count;
        first = (first + count) << 1;
    }
    return -9;
}

struct walker {
    bit_source bits;
    walk_options options;
    walk_outcome out;
    std::uint64_t run = 0; // literals not yet on a trace line

    // The block being walked, for its events.
    std::uint64_t block_index = 0;
    std::uint64_t block_bit = 0;
    int block_type = -1;
    int block_final = 0;
    std::uint64_t block_out = 0;
    std::uint64_t block_literals = 0;
    std::uint64_t block_matches = 0;
    int end_bits = 0;

    void log_block(const std::string& fields) {
        if (options.log_events) {
            out.events += event_log::block_line(block_index, block_bit, bits.position() - block_bit,
                                                out.produced, block_final, block_type, fields);
        }
    }

    void end_run() {
        if (run > 0) {
            out.trace += "(L, " + std::to_string(run) + ")\n";
            run = 0;
        }
    }

    int stored() {
        bits.held = 0;
        bits.held_bits = 0;
        if (bits.size - bits.next < 4) {
            return 2;
        }
        const unsigned char* const at = bits.data + bits.next;
        const unsigned size = at[0] | unsigned{at[1]} << 8;
        if (options.log_events) {
            bits.next += 4;
            log_block(event_log::stored_fields(size, at[2] | unsigned{at[3]} << 8, bits.next));
            bits.next -= 4;
        }
        bits.next += 3;
        if (at[2] != (~size & 0xFFu)) {
            return -2;
        }
        bits.next += 1;
        if (at[3] != (~size >> 8 & 0xFFu)) {
            return -2;
        }
        if (size > bits.size - bits.next) {
            return 2;
        }
        if (options.keep_output) {
            out.output.insert(out.output.end(), at + 4, at + 4 + size);
        }
        bits.next += size;
        out.produced += size;
        out.stored_bytes += size;
        return 0;
    }

    // A symbol of the block body, under the lone-code option if it is on.
    int body_symbol(const prefix_code& code) {
        if (options.lone_code_takes_either_bit && code.symbols_with_code == 1 &&
            code.per_length[1] == 1) {
            if (bits.take(1) != 0) {
                out.took_other_bit = true;
            }
            return code.in_order[0];
        }
        return read_symbol(bits, code);
    }

    int body(const prefix_code& litlen, const prefix_code& distance) {
        for (;;) {
            const std::uint64_t symbol_bit = bits.position();
            const int symbol = body_symbol(litlen);
            if (symbol < 0) {
                return symbol;
            }
            if (symbol < 256) {
                if (options.keep_output) {
                    out.output.push_back(static_cast<unsigned char>(symbol));
                }
                if (options.log_events) {
                    out.events += event_log::literal_line(symbol_bit, bits.position() - symbol_bit,
                                                          symbol, out.produced);
                }
                ++out.produced;
                ++block_literals;
                ++run;
                continue;
            }
            if (symbol == 256) {
                end_bits = static_cast<int>(bits.position() - symbol_bit);
                end_run();
                return 0;
            }
            const std::uint64_t length_code_end = bits.position();
            int length = 258;
            if (symbol > 285) {
                if (!options.symbols_286_287_as_258) {
                    return -9;
                }
                out.took_286_287 = true;
            } else {
                length = length_base[symbol - 257] +
                         static_cast<int>(bits.take(length_extra[symbol - 257]));
            }
            const int length_extra_bits = static_cast<int>(bits.position() - length_code_end);
            const std::uint64_t distance_code_start = bits.position();
            int distance_symbol = 0;
            if (options.empty_distance_code_as_0 && distance.symbols_with_code == 0) {
                bits.take(1);
                out.took_empty_distance = true;
            } else {
                distance_symbol = body_symbol(distance);
            }
            if (distance_symbol < 0) {
                return distance_symbol;
            }
            if (distance_symbol >= 30) {
                // Only a wide header, or the fixed code under the option,
                // has codes for 30 and 31.
                if (!options.distance_30_31_as_29) {
                    return -9;
                }
                out.took_distance_30_31 = true;
                distance_symbol = 29;
            }
            const std::uint64_t distance_code_end = bits.position();
            const int back = distance_base[distance_symbol] +
                             static_cast<int>(bits.take(distance_extra[distance_symbol]));
            ++block_matches;
            if (options.log_events) {
                out.events += event_log::match_line(
                    symbol_bit, static_cast<int>(length_code_end - symbol_bit), length_extra_bits,
                    static_cast<int>(distance_code_end - distance_code_start),
                    static_cast<int>(bits.position() - distance_code_end), length, back,
                    out.produced);
            }
            end_run();
            out.trace += "(M, " + std::to_string(length) + ", " + std::to_string(back) + ")\n";
            if (static_cast<std::uint64_t>(back) > out.produced) {
                return -10;
            }
            if (options.keep_output) {
                for (int i = 0; i < length; ++i) {
                    out.output.push_back(
                        out.output[out.output.size() - static_cast<std::size_t>(back)]);
                }
            }
            out.produced += static_cast<std::uint64_t>(length);
        }
    }

    int fixed() {
        int lengths[288];
        for (int i = 0; i < 288; ++i) {
            lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        }
        prefix_code litlen{};
        make_code(litlen, lengths, 288);
        const int distance_codes = options.distance_30_31_as_29 ? 32 : 30;
        for (int i = 0; i < distance_codes; ++i) {
            lengths[i] = 5;
        }
        prefix_code distance{};
        make_code(distance, lengths, distance_codes);
        log_block("");
        return body(litlen, distance);
    }

    int dynamic() {
        const int litlen_count = static_cast<int>(bits.take(5)) + 257;
        const int distance_count = static_cast<int>(bits.take(5)) + 1;
        const int lengths_sent = static_cast<int>(bits.take(4)) + 4;
        if (litlen_count > 286 || distance_count > 30) {
            if (!options.wide_headers) {
                return -3;
            }
            out.took_wide_header = true;
        }
        int lengths[288 + 32] = {};
        for (int i = 0; i < lengths_sent; ++i) {
            lengths[code_length_order[i]] = static_cast<int>(bits.take(3));
        }
        int codelen_lengths[19] = {};
        for (int i = 0; i < 19; ++i) {
            codelen_lengths[i] = lengths[i];
        }
        prefix_code length_code{};
        if (make_code(length_code, lengths, 19) != code_shape::complete_or_empty) {
            return -4;
        }
        const int total = litlen_count + distance_count;
        int filled = 0;
        while (filled < total) {
            const int symbol = read_symbol(bits, length_code);
            if (symbol < 0) {
                return symbol;
            }
            if (symbol < 16) {
                lengths[filled++] = symbol;
                continue;
            }
            int value = 0;
            int times = 0;
            if (symbol == 16) {
                if (filled == 0) {
                    return -5;
                }
                value = lengths[filled - 1];
                times = 3 + static_cast<int>(bits.take(2));
            } else if (symbol == 17) {
                times = 3 + static_cast<int>(bits.take(3));
            } else {
                times = 11 + static_cast<int>(bits.take(7));
            }
            if (filled + times > total) {
                if (!options.cut_long_repeats) {
                    return -6;
                }
                out.cut_a_repeat = true;
                times = total - filled;
            }
            while (times-- > 0) {
                lengths[filled++] = value;
            }
        }
        if (options.log_events) {
            log_block(event_log::dynamic_fields(litlen_count - 257, distance_count - 1,
                                                lengths_sent - 4, codelen_lengths, lengths,
                                                lengths + litlen_count));
        }
        prefix_code litlen{};
        const code_shape litlen_shape = make_code(litlen, lengths, litlen_count);
        prefix_code distance{};
        const code_shape distance_shape =
            make_code(distance, lengths + litlen_count, distance_count);
        block_info& info = out.blocks.back();
        info.lengths_read = true;
        info.litlen_single_length = single_code_length(litlen);
        info.distance_single_length = single_code_length(distance);
        if (litlen_shape == code_shape::oversubscribed ||
            (litlen_shape == code_shape::incomplete && litlen.symbols_with_code != 1)) {
            return -7;
        }
        if (distance_shape == code_shape::oversubscribed ||
            (distance_shape == code_shape::incomplete && distance.symbols_with_code != 1)) {
            return -8;
        }
        return body(litlen, distance);
    }
};

inline walk_outcome walk(const unsigned char* data, std::uint64_t size, walk_options options = {}) {
    walker w{{data, size}, options, {}};
    int result = 0;
    try {
        for (;;) {
            w.block_bit = w.bits.position();
            w.block_type = -1;
            w.block_out = w.out.produced;
            w.block_literals = 0;
            w.block_matches = 0;
            w.end_bits = 0;
            const std::uint32_t last = w.bits.take(1);
            const std::uint32_t type = w.bits.take(2);
            w.block_type = static_cast<int>(type);
            w.block_final = static_cast<int>(last);
            block_info info;
            info.type = static_cast<int>(type);
            info.produced_before = w.out.produced;
            w.out.blocks.push_back(info);
            result = type == 0 ? w.stored() : type == 1 ? w.fixed() : type == 2 ? w.dynamic() : -1;
            if (result == 0 && options.log_events) {
                w.out.events += event_log::block_end_line(
                    w.block_index, w.bits.position(), w.out.produced - w.block_out,
                    w.block_literals, w.block_matches, static_cast<int>(last), w.end_bits);
            }
            if (result != 0 || last == 1) {
                break;
            }
            ++w.block_index;
        }
        if (result != 0 && options.log_events) {
            w.out.events += event_log::failure_line(result, w.block_type, w.block_index,
                                                    w.block_bit, w.bits.position());
        }
    } catch (const input_ended&) {
        result = 2;
        if (options.log_events) {
            w.out.events +=
                event_log::failure_line(result, w.block_type, w.block_index, w.block_bit, size * 8);
        }
    }
    w.out.result = result;
    w.out.consumed = w.bits.next;
    return w.out;
}

} // namespace reference

#endif
