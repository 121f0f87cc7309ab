// The page's decode of each stream, for the walk over a file's streams
// (stream_walk.h): the chosen one through both passes of the analysis,
// whose decoded bytes give its checksum; the others, and a chosen one too
// large to hold whole, decoded whole in constant memory (stream_check.h).
#include "file_walk.h"

#include "stream_check.h"
#include "streams/records.h"

#include <utility>

namespace mird_web {

using namespace mird_containers;
using mird_streams::stream_outcome;

namespace {

// What the page's decode keeps between the streams of one walk.
struct page_run {
    std::uint64_t chosen;
    page_limits limits;
    // The stream to analyse has been decoded: its index, analysis and
    // error record.
    bool picked;
    std::uint64_t picked_index;
    stream_shape shape;
    stream_detail detail;
    std::string failure_record;
};

bool is_chosen(const page_run& run, const stream_info& info) {
    if (run.picked) {
        return false;
    }
    return run.chosen == FIRST_DECODABLE || run.chosen == info.index;
}

// The chosen stream: the analysis, and its bytes' checksum. A stream cut
// short at a limit is decoded whole as well, for its record. Nothing is
// kept until both passes are done: an allocation that fails ends the walk
// (no_memory) with nothing analysed.
void analyse_chosen(page_run& run, const stream_info& info, stream_outcome& outcome) {
    stream_shape shape = measure_stream(info.data, info.data_size, run.limits);
    stream_detail detail = detail_stream(info.data, info.data_size, shape);
    std::string failure_record;
    if (shape.failed) {
        mird_streams::append_failure_record(failure_record, nullptr, info, shape.failure);
    }
    stream_decode& decode = outcome.decode;
    if (shape.too_large || shape.too_many_blocks) {
        decode = check_stream(info.data, info.data_size, info.check);
    } else {
        decode.result = shape.result;
        decode.consumed = shape.consumed;
        decode.produced = shape.produced;
        if (shape.result == MIRD_OK) {
            decode.checksum = checksum_update(info.check, checksum_initial(info.check),
                                              detail.bytes.data(), detail.bytes.size());
            decode.checksum_known = true;
        }
        outcome.blocks_known = true;
        outcome.blocks = shape.blocks.size();
    }
    run.shape = std::move(shape);
    run.detail = std::move(detail);
    run.failure_record = std::move(failure_record);
    run.picked_index = info.index;
    run.picked = true;
}

int page_decode(void* context, const stream_info& info, stream_outcome& outcome) {
    page_run& run = *static_cast<page_run*>(context);
    if (is_chosen(run, info)) {
        analyse_chosen(run, info, outcome);
    } else {
        outcome.decode = check_stream(info.data, info.data_size, info.check);
    }
    return 0;
}

// Detection's trial walks decode with checksums of streams of any size, so
// that a mismatch counts, as it does for mird-inspect.
int trial_decode(void*, const stream_info& info, stream_outcome& outcome) {
    outcome.decode = check_stream(info.data, info.data_size, info.check);
    return 0;
}

} // namespace

file_walk walk_file_streams(const unsigned char* file, std::uint64_t size, std::uint64_t chosen,
                            const page_limits& limits) {
    file_walk walk{};
    walk.kind = mird_streams::choose_stream_container(file, size, trial_decode, nullptr);
    page_run run{chosen, limits, false, 0, {}, {}, {}};
    mird_streams::stream_list list =
        mird_streams::list_streams(file, size, walk.kind, page_decode, &run);
    walk.streams = std::move(list.streams);
    walk.problems = std::move(list.problems);
    walk.summary = list.summary;
    // Analysed once the chosen stream's record is kept too.
    if (run.picked && run.picked_index < walk.streams.size()) {
        walk.analysed = true;
        walk.chosen = run.picked_index;
        walk.shape = std::move(run.shape);
        walk.detail = std::move(run.detail);
        walk.failure_record = std::move(run.failure_record);
    }
    return walk;
}

} // namespace mird_web
