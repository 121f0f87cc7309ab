// Builds canonical code tables from code lengths (RFC 1951 §3.2.2) and says
// whether the code is complete, over-subscribed or incomplete.
#include "code_table.h"

int build_code_table(code_table& table, const std::int16_t* code_lengths, int n) {
    std::int16_t* const counts = table.length_counts;
    for (int len = 0; len <= MAX_CODE_BITS; ++len) {
        counts[len] = 0;
    }
    for (int symbol = 0; symbol < n; ++symbol) {
        assert(code_lengths[symbol] >= 0 && code_lengths[symbol] <= MAX_CODE_BITS);
        ++counts[code_lengths[symbol]];
    }
    if (counts[0] == n) {
        // No codes at all: accepted, and every decode then fails with -9.
        return 0;
    }

    // `unassigned` counts the codes of length len still free; each free code
    // of one length is two free codes of the next.
    int unassigned = 1;
    for (int len = 1; len <= MAX_CODE_BITS; ++len) {
        unassigned = 2 * unassigned - counts[len];
        if (unassigned < 0) {
            return unassigned;
        }
    }

    // offsets[len]: where the symbols of length len start in sorted_symbols.
    std::int16_t offsets[MAX_CODE_BITS + 1];
    offsets[1] = 0;
    for (int len = 1; len < MAX_CODE_BITS; ++len) {
        offsets[len + 1] = static_cast<std::int16_t>(offsets[len] + counts[len]);
    }
    for (int symbol = 0; symbol < n; ++symbol) {
        const int len = code_lengths[symbol];
        if (len != 0) {
            table.sorted_symbols[offsets[len]++] = static_cast<std::int16_t>(symbol);
        }
    }
    return unassigned;
}
