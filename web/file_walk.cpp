// Walking a file's container with mird_containers (walk.h) and decoding
// its streams for the page: the chosen one through both passes of the
// analysis, whose decoded bytes give its checksum; the others, and a chosen
// one too large to hold whole, decoded whole in constant memory
// (stream_check.h).
#include "file_walk.h"

#include "containers/detect.h"
#include "stream_check.h"

#include <cassert>
#include <utility>

using namespace mird_containers;

namespace {

// What the walk's callbacks share.
struct walk_run {
    file_walk* walk;
    std::uint64_t chosen;
    page_limits limits;
    // The stream to analyse has been decoded; walk->analysed waits for its
    // record.
    bool picked;
};

walk_run& run_of(void* context) {
    return *static_cast<walk_run*>(context);
}

bool is_chosen(const walk_run& run, const stream_info& info) {
    if (run.picked) {
        return false;
    }
    return run.chosen == FIRST_DECODABLE || run.chosen == info.index;
}

// The chosen stream: the analysis, and its bytes' checksum. A stream cut
// short at a limit is decoded whole as well, for its record. Nothing is
// kept until both passes are done: an allocation that fails ends the walk
// (no_memory) with nothing analysed.
void analyse_chosen(walk_run& run, const stream_info& info, stream_decode& decode) {
    stream_shape shape = measure_stream(info.data, info.data_size, run.limits);
    stream_detail detail = detail_stream(info.data, info.data_size, shape);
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
    }
    file_walk& walk = *run.walk;
    walk.shape = std::move(shape);
    walk.detail = std::move(detail);
    walk.chosen = info.index;
    run.picked = true;
}

int decode_stream(void* context, const stream_info& info, stream_decode& decode) {
    walk_run& run = run_of(context);
    if (is_chosen(run, info)) {
        analyse_chosen(run, info, decode);
    } else {
        decode = check_stream(info.data, info.data_size, info.check);
    }
    return 0;
}

int stream_done(void* context, const stream_info& info, const stream_decode* decode,
                const stream_verdict& verdict) {
    walk_run& run = run_of(context);
    file_walk& walk = *run.walk;
    walked_stream s{};
    s.index = info.index;
    s.kind = info.kind;
    s.has_name = info.kind == container_kind::zip ||
                 (info.kind == container_kind::gzip && info.gzip.has_name);
    s.name = info.name;
    s.offset = info.data_offset;
    s.header_offset = info.header_offset;
    s.data_size = info.data_size;
    s.decodable = decode != nullptr;
    if (decode != nullptr) {
        s.result = decode->result;
        s.consumed = decode->consumed;
        s.produced = decode->produced;
    }
    s.checksum = info.check;
    s.check = verdict.checksum.status;
    assert(s.index == walk.streams.size());
    walk.streams.push_back(std::move(s));
    if (run.picked && !walk.analysed && walk.chosen == info.index) {
        walk.analysed = true;
    }
    return 0;
}

void problem(void* context, const wrapper_problem& p) {
    run_of(context).walk->problems.push_back(p);
}

} // namespace

file_walk walk_file_streams(const unsigned char* file, std::uint64_t size, std::uint64_t chosen,
                            const page_limits& limits) {
    file_walk walk{};
    // Detection's trial walks, when the first bytes leave a doubt, decode
    // with checksums of streams of any size, so that a mismatch counts, as
    // it does for mird-inspect.
    walk.kind = choose_container(file, size, check_decode, nullptr);

    walk_run run{&walk, chosen, limits, false};
    walk_callbacks callbacks;
    callbacks.context = &run;
    callbacks.decode = decode_stream;
    callbacks.stream_done = stream_done;
    callbacks.problem = problem;
    walk.summary = walk_file(file, size, walk.kind, callbacks);
    return walk;
}
