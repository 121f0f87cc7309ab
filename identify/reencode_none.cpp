// reencode.h for a build without the encoders' libraries: no trials.
#include "identify/reencode.h"

namespace mird_identify {

bool reencode_available() {
    return false;
}

std::vector<reencode_trial> reencode_trials(const stream_features&, const unsigned char*, bool) {
    return {};
}

} // namespace mird_identify
