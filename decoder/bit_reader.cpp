// The bit reader's way out when the input runs out (bit_reader.h): an
// exception, caught only at the decoder's entry.
#include "bit_reader.h"

namespace mird_decoder {

void run_out_of_input() {
    throw input_exhausted{};
}

} // namespace mird_decoder
