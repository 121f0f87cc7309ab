// Walking a file's container with mird_containers (walk.h) and decoding
// its streams for the page: the chosen one through both passes of the
// analysis, whose decoded bytes give its checksum; the others measured,
// then inflated for theirs.
#include "file_walk.h"

#include "containers/detect.h"
#include "containers/inflate.h"

#include <cassert>

using namespace mird_containers;

namespace {

// What the walk's callbacks share.
struct walk_run {
    file_walk* walk;
    std::uint64_t chosen;
    std::uint64_t capacity;
};

walk_run& run_of(void* context) {
    return *static_cast<walk_run*>(context);
}

bool is_chosen(const walk_run& run, const stream_info& info) {
    if (run.walk->analysed) {
        return false;
    }
    return run.chosen == FIRST_DECODABLE || run.chosen == info.index;
}

// The chosen stream: the analysis, and its bytes' checksum. A stream too
// large to show whole is measured to its end as well, so that its record
// says what it decodes to.
void analyse_chosen(walk_run& run, const stream_info& info, stream_decode& decode) {
    file_walk& walk = *run.walk;
    walk.analysed = true;
    walk.chosen = info.index;
    walk.shape = measure_stream(info.data, info.data_size, run.capacity);
    walk.detail = detail_stream(info.data, info.data_size, walk.shape);
    stream_shape whole = walk.shape;
    if (walk.shape.too_large) {
        whole = measure_stream(info.data, info.data_size, ~std::uint64_t{0});
    }
    decode.result = whole.result;
    decode.consumed = whole.consumed;
    decode.produced = whole.produced;
    if (whole.result == MIRD_OK && !walk.shape.too_large) {
        decode.checksum = checksum_update(info.check, checksum_initial(info.check),
                                          walk.detail.bytes.data(), walk.detail.bytes.size());
        decode.checksum_known = true;
    }
}

// Any other stream: measured, then inflated for the checksum if it is
// small enough.
void check_other(walk_run& run, const stream_info& info, stream_decode& decode) {
    const stream_shape shape = measure_stream(info.data, info.data_size, ~std::uint64_t{0});
    decode.result = shape.result;
    decode.consumed = shape.consumed;
    decode.produced = shape.produced;
    if (shape.result != MIRD_OK || shape.produced > run.capacity) {
        return;
    }
    static_assert(MAX_DETAIL_OUTPUT <= SIZE_MAX);
    assert(run.capacity <= MAX_DETAIL_OUTPUT);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(shape.produced));
    std::uint64_t produced = bytes.size();
    std::uint64_t consumed = info.data_size;
    const int result = mird_with_events(bytes.data(), &produced, info.data, &consumed, nullptr);
    assert(result == MIRD_OK && produced == bytes.size());
    (void)result;
    decode.checksum =
        checksum_update(info.check, checksum_initial(info.check), bytes.data(), bytes.size());
    decode.checksum_known = true;
}

int decode_stream(void* context, const stream_info& info, stream_decode& decode) {
    walk_run& run = run_of(context);
    if (is_chosen(run, info)) {
        analyse_chosen(run, info, decode);
    } else {
        check_other(run, info, decode);
    }
    return 0;
}

int stream_done(void* context, const stream_info& info, const stream_decode* decode,
                const stream_verdict& verdict) {
    walk_run& run = run_of(context);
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
    assert(s.index == run.walk->streams.size());
    run.walk->streams.push_back(s);
    return 0;
}

void problem(void* context, const wrapper_problem& p) {
    run_of(context).walk->problems.push_back(p);
}

} // namespace

file_walk walk_file_streams(const unsigned char* file, std::uint64_t size, std::uint64_t chosen,
                            std::uint64_t capacity) {
    file_walk walk{};
    // Detection's trial walks, when the first bytes leave a doubt, decode
    // with checksums so that a mismatch counts, as mird-inspect's do.
    inflate_decoder trial;
    trial.max_output = capacity;
    walk.kind = choose_container(file, size, inflate_decode, &trial);

    walk_run run{&walk, chosen, capacity};
    walk_callbacks callbacks;
    callbacks.context = &run;
    callbacks.decode = decode_stream;
    callbacks.stream_done = stream_done;
    callbacks.problem = problem;
    walk.summary = walk_file(file, size, walk.kind, callbacks);
    return walk;
}
