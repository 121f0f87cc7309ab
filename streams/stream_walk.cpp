// The walk over a file's streams (stream_walk.h): walk.h's callbacks put
// around the front end's per-stream decode, which gives the stream's
// outcome, kept here until the walk has checked it.
#include "streams/stream_walk.h"

#include "streams/stream_text.h"

#include "containers/detect.h"

#include <cassert>
#include <utility>

namespace mird_streams {

using namespace mird_containers;

namespace {

// What the walk's callbacks share.
struct walk_run {
    const stream_handler* handler;
    stream_outcome outcome; // of the stream just decoded, for its stream_done
};

walk_run& run_of(void* context) {
    return *static_cast<walk_run*>(context);
}

int decode_stream(void* context, const stream_info& info, stream_decode& decode) {
    walk_run& run = run_of(context);
    run.outcome = stream_outcome{};
    run.outcome.decode = decode;
    const int status = run.handler->decode(run.handler->context, info, run.outcome);
    decode = run.outcome.decode;
    return status;
}

int stream_done(void* context, const stream_info& info, const stream_decode* decode,
                const stream_verdict& verdict) {
    walk_run& run = run_of(context);
    if (run.handler->stream == nullptr) {
        return 0;
    }
    return run.handler->stream(run.handler->context, info,
                               decode != nullptr ? &run.outcome : nullptr, verdict);
}

void problem(void* context, const wrapper_problem& p) {
    walk_run& run = run_of(context);
    if (run.handler->problem != nullptr) {
        run.handler->problem(run.handler->context, p);
    }
}

walk_callbacks callbacks_for(walk_run& run) {
    walk_callbacks callbacks;
    callbacks.context = &run;
    callbacks.decode = run.handler->decode != nullptr ? decode_stream : nullptr;
    callbacks.stream_done = stream_done;
    callbacks.problem = problem;
    callbacks.dictionary = run.handler->dictionary;
    return callbacks;
}

// list_streams' handler: each stream and problem kept as it comes.
struct list_run {
    stream_decoder decode;
    void* context;
    stream_list* list;
};

int list_decode(void* context, const stream_info& info, stream_outcome& outcome) {
    const list_run& run = *static_cast<const list_run*>(context);
    return run.decode(run.context, info, outcome);
}

int list_stream(void* context, const stream_info& info, const stream_outcome* outcome,
                const stream_verdict& verdict) {
    stream_list& list = *static_cast<list_run*>(context)->list;
    listed_stream s{};
    s.index = info.index;
    s.kind = info.kind;
    s.has_name = has_stream_name(info);
    s.name = stream_name_text(info);
    s.offset = info.data_offset;
    s.header_offset = info.header_offset;
    s.data_size = info.data_size;
    s.decodable = outcome != nullptr;
    if (outcome != nullptr) {
        s.result = outcome->decode.result;
        s.consumed = outcome->decode.consumed;
        s.produced = outcome->decode.produced;
    }
    s.checksum = info.check;
    s.check = verdict.checksum.status;
    append_stream_record(s.record, nullptr, info, outcome, verdict);
    assert(s.index == list.streams.size());
    list.streams.push_back(std::move(s));
    return 0;
}

void list_problem(void* context, const wrapper_problem& p) {
    static_cast<list_run*>(context)->list->problems.push_back(p);
}

// choose_stream_container's trial decode, put in walk.h's terms.
struct trial_run {
    stream_decoder trial;
    void* context;
};

int trial_decode(void* context, const stream_info& info, stream_decode& decode) {
    const trial_run& run = *static_cast<const trial_run*>(context);
    stream_outcome outcome{};
    outcome.decode = decode;
    const int status = run.trial(run.context, info, outcome);
    decode = outcome.decode;
    return status;
}

} // namespace

container_kind choose_stream_container(const unsigned char* file, std::uint64_t size,
                                       stream_decoder trial, void* context) {
    trial_run run{trial, context};
    return choose_container(file, size, trial != nullptr ? trial_decode : nullptr, &run);
}

walk_summary walk_streams(const unsigned char* file, std::uint64_t size, container_kind kind,
                          const stream_handler& handler) {
    walk_run run{&handler, {}};
    return walk_file(file, size, kind, callbacks_for(run));
}

stream_list list_streams(const unsigned char* file, std::uint64_t size, container_kind kind,
                         stream_decoder decode, void* context) {
    stream_list list{};
    list_run run{decode, context, &list};
    stream_handler handler;
    handler.context = &run;
    handler.decode = decode != nullptr ? list_decode : nullptr;
    handler.stream = list_stream;
    handler.problem = list_problem;
    list.summary = walk_streams(file, size, kind, handler);
    return list;
}

} // namespace mird_streams
