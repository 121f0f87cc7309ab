// mird-inspect's names for the checked decode of one raw DEFLATE stream
// (streams/stream_analysis.h), which its reports and its walk use: a stream's
// blocks, failure, histograms and checksum, and the sink its listings take
// the tokens from as they are decoded.
#ifndef MIRD_INSPECT_STREAM_ANALYSIS_H
#define MIRD_INSPECT_STREAM_ANALYSIS_H

#include "streams/stream_analysis.h"

#include <cstdint>

namespace mird_inspect {

using mird_streams::analyse_stream;
using mird_streams::analysis_options;
using mird_streams::analysis_sink;
using mird_streams::bits_per_byte;
using mird_streams::block_summary;
using mird_streams::block_type_name;
using mird_streams::header_lengths;
using mird_streams::stream_analysis;
using mird_streams::stream_stats;

} // namespace mird_inspect

#endif
