// Stored blocks (RFC 1951 §3.2.4): LEN and its one's complement NLEN from the
// next byte boundary, then LEN bytes copied as they are. Read byte by byte
// straight from the input, not bit by bit; no trace lines.
#include "blocks.h"
#include "event_reports.h"

#include <cstring>

namespace mird_decoder {

int decode_stored(decode_state& state) {
    bit_reader& reader = state.reader;
    align_to_byte(reader);

    // Subtractions, not sums, so that no bound can wrap.
    if (reader.end - reader.next < 4) {
        return MIRD_NO_INPUT;
    }
    const unsigned len = reader.next[0] | unsigned{reader.next[1]} << 8;
    const unsigned nlen = reader.next[2] | unsigned{reader.next[3]} << 8;
    if (state.events != nullptr && state.events->block != nullptr) {
        // Reported with the whole header read, before it is checked; a stop
        // there leaves the reader after NLEN.
        reader.next += 4;
        mird_block block = block_record(state);
        block.len = len;
        block.nlen = nlen;
        block.data_byte = input_count(state);
        if (report_block(state, block) != MIRD_OK) {
            return MIRD_STOPPED;
        }
        reader.next -= 4;
    }
    // All four length bytes are there before any is checked, but the count
    // of bytes consumed stops after the one found wrong: a complement wrong in
    // its first byte stops one byte earlier than one wrong in its second.
    reader.next += 3;
    if ((nlen & 0xFF) != (~len & 0xFF)) {
        return MIRD_STORED_LENGTH;
    }
    reader.next += 1;
    if ((nlen >> 8) != (~len >> 8 & 0xFF)) {
        return MIRD_STORED_LENGTH;
    }
    const auto available = static_cast<std::uint64_t>(reader.end - reader.next);
    if (len > available) {
        return MIRD_NO_INPUT;
    }

    if (state.output != nullptr) {
        if (len > state.output_capacity - state.output_count) {
            return MIRD_NO_ROOM;
        }
        // The caller's input and output do not overlap, so one block copy
        // is the same as copying byte by byte.
        std::memcpy(state.output + state.output_count, reader.next, len);
        state.output_count += len;
        reader.next += len;
    } else {
        // Measuring mode skips the data without touching it. The walk from
        // header to header is then a chain of cache misses; compressors
        // write runs of equal-sized stored blocks, so ask for the header a
        // few blocks on, guessing the same size, while this one is handled.
        state.output_count += len;
        reader.next += len;
        constexpr std::uint64_t blocks_ahead = 8;
        const std::uint64_t guess = blocks_ahead * (std::uint64_t{len} + 5);
        if (guess < available - len) {
            __builtin_prefetch(reader.next + guess);
        }
    }
    return MIRD_OK;
}

} // namespace mird_decoder
