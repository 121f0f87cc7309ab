// identify_stream (identity.h): the features, the trials, the answer.
#include "identify/identity.h"

namespace mird_identify {

identity identify_stream(const stream_features& features, const unsigned char* stream,
                         const identify_options& options) {
    std::vector<reencode_trial> trials;
    if (options.reencode && features.decoded) {
        // With a family left out, a later library's trials may still decide.
        trials = reencode_trials(features, stream, options.held_out == nullptr);
    }
    return classify(features, trials, options);
}

} // namespace mird_identify
