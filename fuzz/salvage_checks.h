// What every salvage must keep to, checked by the salvage fuzz targets
// (fuzz_salvage, fuzz_salvage_walk): a crash when it does not.
#ifndef MIRD_FUZZ_SALVAGE_CHECKS_H
#define MIRD_FUZZ_SALVAGE_CHECKS_H

#include "streams/salvage.h"

#include <cstdint>
#include <cstdlib>

inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The pieces tile the output from 0, each of known length but lost spans
// of unknown length (which take no room); every byte not exact is `fill`;
// copied ranges are distances of 1 or more, low before high.
inline void require_pieces_tile(const mird_streams::salvage_result& r, unsigned char fill) {
    std::uint64_t at = 0;
    for (const mird_streams::salvage_piece& p : r.pieces) {
        require(p.out_offset == at);
        require(p.length_known || (p.status == mird_streams::piece_status::lost && p.length == 0));
        at += p.length;
        require(at <= r.bytes.size());
        if (p.status != mird_streams::piece_status::exact) {
            for (std::uint64_t i = p.out_offset; i < at; ++i) {
                require(r.bytes[i] == fill);
            }
        }
        for (const auto& range : p.copies) {
            require(range.first >= 1 && range.first <= range.second);
        }
    }
    require(at == r.bytes.size());
}

#endif
