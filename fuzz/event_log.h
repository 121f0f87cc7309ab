// One line of text per event of mird_with_events, with every field, so that
// the events of a decode can be compared whole with what the reference walk
// says they must be. The walk writes the lines itself; `recorder` writes them
// from mird's own events.
//
// The lines, fields separated by spaces, offsets in bits from the stream's
// first bit:
//   B index bit header_bits out final type [len nlen data_byte | hlit hdist hclen C L D]
//   L bit bits value out
//   M bit length_code_bits length_extra_bits distance_code_bits distance_extra_bits length
//     distance out
//   E index bit out_bytes literals matches final end_bits
//   F code block_type block block_bit bit
// where C, L and D are the code-length, literal/length and distance code
// lengths as one hexadecimal digit per symbol.
#ifndef MIRD_FUZZ_EVENT_LOG_H
#define MIRD_FUZZ_EVENT_LOG_H

#include "mird.h"

#include <cstdint>
#include <string>

namespace event_log {

inline std::string number(std::uint64_t n) {
    return std::to_string(n);
}

inline std::string block_line(std::uint64_t index, std::uint64_t bit, std::uint64_t header_bits,
                              std::uint64_t out, int final, int type, const std::string& fields) {
    std::string line = "B " + number(index) + " " + number(bit) + " " + number(header_bits) + " " +
                       number(out) + " " + std::to_string(final) + " " + std::to_string(type);
    if (!fields.empty()) {
        line += " " + fields;
    }
    return line + "\n";
}

inline std::string stored_fields(unsigned len, unsigned nlen, std::uint64_t data_byte) {
    return std::to_string(len) + " " + std::to_string(nlen) + " " + number(data_byte);
}

template <typename Length>
std::string hex_lengths(const Length* lengths, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "0123456789abcdef"[lengths[i] & 15];
    }
    return text;
}

template <typename Length>
std::string dynamic_fields(int hlit, int hdist, int hclen, const Length* codelen_lengths,
                           const Length* litlen_lengths, const Length* dist_lengths) {
    return std::to_string(hlit) + " " + std::to_string(hdist) + " " + std::to_string(hclen) + " " +
           hex_lengths(codelen_lengths, 19) + " " + hex_lengths(litlen_lengths, hlit + 257) + " " +
           hex_lengths(dist_lengths, hdist + 1);
}

inline std::string literal_line(std::uint64_t bit, std::uint64_t bits, int value,
                                std::uint64_t out) {
    return "L " + number(bit) + " " + number(bits) + " " + std::to_string(value) + " " +
           number(out) + "\n";
}

inline std::string match_line(std::uint64_t bit, int length_code_bits, int length_extra_bits,
                              int distance_code_bits, int distance_extra_bits, int length,
                              int distance, std::uint64_t out) {
    return "M " + number(bit) + " " + std::to_string(length_code_bits) + " " +
           std::to_string(length_extra_bits) + " " + std::to_string(distance_code_bits) + " " +
           std::to_string(distance_extra_bits) + " " + std::to_string(length) + " " +
           std::to_string(distance) + " " + number(out) + "\n";
}

// `data_byte` and `data_len`: a stored block's data, 0 for other blocks.
inline std::string block_end_line(std::uint64_t index, std::uint64_t bit, std::uint64_t out_bytes,
                                  std::uint64_t literals, std::uint64_t matches, int final,
                                  int end_bits, std::uint64_t data_byte, std::uint64_t data_len) {
    return "E " + number(index) + " " + number(bit) + " " + number(out_bytes) + " " +
           number(literals) + " " + number(matches) + " " + std::to_string(final) + " " +
           std::to_string(end_bits) + " " + number(data_byte) + " " + number(data_len) + "\n";
}

// `out`: the bytes produced before the fault.
inline std::string failure_line(int code, int block_type, std::uint64_t block,
                                std::uint64_t block_bit, std::uint64_t bit, std::uint64_t out) {
    return "F " + std::to_string(code) + " " + std::to_string(block_type) + " " + number(block) +
           " " + number(block_bit) + " " + number(bit) + " " + number(out) + "\n";
}

// Writes the lines of mird's events into `text`. `events()` gives the record
// to pass to mird_with_events, with every function set.
struct recorder {
    std::string text;

    static recorder& of(void* context) { return *static_cast<recorder*>(context); }

    static int on_block(void* context, const mird_block* b) {
        std::string fields;
        if (b->type == MIRD_BLOCK_STORED) {
            fields = stored_fields(b->len, b->nlen, b->data_byte);
        } else if (b->type == MIRD_BLOCK_DYNAMIC) {
            fields = dynamic_fields(static_cast<int>(b->hlit), static_cast<int>(b->hdist),
                                    static_cast<int>(b->hclen), b->codelen_lengths,
                                    b->litlen_lengths, b->dist_lengths);
        }
        of(context).text +=
            block_line(b->index, b->bit, b->header_bits, b->out, b->final, b->type, fields);
        return 0;
    }
    static int on_literal(void* context, const mird_literal* l) {
        of(context).text += literal_line(l->bit, l->bits, static_cast<int>(l->value), l->out);
        return 0;
    }
    static int on_match(void* context, const mird_match* m) {
        of(context).text += match_line(
            m->bit, static_cast<int>(m->length_code_bits), static_cast<int>(m->length_extra_bits),
            static_cast<int>(m->distance_code_bits), static_cast<int>(m->distance_extra_bits),
            static_cast<int>(m->length), static_cast<int>(m->distance), m->out);
        return 0;
    }
    static int on_block_end(void* context, const mird_block_end* e) {
        of(context).text +=
            block_end_line(e->index, e->bit, e->out_bytes, e->literals, e->matches, e->final,
                           static_cast<int>(e->end_bits), e->data_byte, e->data_len);
        return 0;
    }
    static void on_failure(void* context, const mird_failure* f) {
        of(context).text +=
            failure_line(f->code, f->block_type, f->block, f->block_bit, f->bit, f->out);
    }

    mird_events events() {
        return {this, on_block, on_literal, on_match, on_block_end, on_failure};
    }
};

} // namespace event_log

#endif
