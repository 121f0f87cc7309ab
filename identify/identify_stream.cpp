// identify_stream (identity.h): the features, the trials, the answer.
#include "identify/identity.h"

namespace mird_identify {

identity identify_stream(const stream_features& features, const unsigned char* stream,
                         const identify_options& options) {
    std::vector<reencode_trial> trials;
    if (options.reencode && features.decoded) {
        trials = reencode_trials(features, stream);
    }
    return classify(features, trials, options);
}

} // namespace mird_identify
