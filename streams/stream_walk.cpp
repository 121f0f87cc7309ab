// The walk over a file's streams (stream_walk.h): walk.h's callbacks put
// around the front end's per-stream decode, which gives the stream's
// outcome, kept here until the walk has checked it.
#include "streams/stream_walk.h"

#include "streams/stream_text.h"

#include "containers/detect.h"
#include "streams/checked_stream.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

namespace mird_streams {

using namespace mird_containers;

namespace {

// What the walk's callbacks share.
struct walk_run {
    const stream_handler* handler;
    stream_outcome outcome; // of the stream just decoded, for its stream_done
    // With a selection: the stream whose choice is made (the last one
    // decoded or finished), and the chosen streams' counts.
    bool decided = false;
    std::uint64_t current = 0;
    bool chosen = false;
    // Problems of a stream whose choice is still to be made (its header's,
    // which come before its decode), in the order found.
    std::vector<wrapper_problem> pending;
    // The streams chosen so far, in the order walked (rising), for a
    // problem of one of them that comes once the walk has moved on.
    std::vector<std::uint64_t> chosen_streams;
    walk_summary chosen_summary{};
};

walk_run& run_of(void* context) {
    return *static_cast<walk_run*>(context);
}

bool selecting(const walk_run& run) {
    return run.handler->selection != nullptr;
}

void pass_problem(walk_run& run, const wrapper_problem& p) {
    if (p.level == severity::fault) {
        ++run.chosen_summary.faults;
    } else {
        ++run.chosen_summary.notices;
    }
    if (run.handler->problem != nullptr) {
        run.handler->problem(run.handler->context, p);
    }
}

// Makes the choice for `info`, and hands on or drops the problems held for
// it.
void decide(walk_run& run, const stream_info& info) {
    if (run.decided && run.current == info.index) {
        return;
    }
    run.decided = true;
    run.current = info.index;
    run.chosen = stream_chosen(*run.handler->selection, info);
    if (run.chosen) {
        run.chosen_streams.push_back(info.index);
    }
    std::vector<wrapper_problem> kept;
    for (const wrapper_problem& p : run.pending) {
        if (p.stream != info.index) {
            kept.push_back(p);
        } else if (run.chosen) {
            pass_problem(run, p);
        }
    }
    run.pending = std::move(kept);
}

// A stream not chosen, decoded only as far as the walk needs: measured
// when what follows starts where it ends (a gzip member; a zip entry with a
// data descriptor and no size), else not at all.
void pass_over(const stream_info& info, stream_decode& decode) {
    const bool end_needed = info.kind == container_kind::gzip ||
                            (info.kind == container_kind::zip && !info.zip.in_central_directory &&
                             info.zip.has_descriptor && info.zip.compressed_size == 0);
    if (!end_needed) {
        return;
    }
    decode_wants wants;
    wants.blocks = false;
    decode = walk_record(decode_checked(info.data, info.data_size, {}, wants, nullptr));
}

int decode_stream(void* context, const stream_info& info, stream_decode& decode) {
    walk_run& run = run_of(context);
    run.outcome = stream_outcome{};
    run.outcome.decode = decode;
    if (selecting(run)) {
        decide(run, info);
        if (!run.chosen) {
            pass_over(info, decode);
            return 0;
        }
    }
    const int status = run.handler->decode(run.handler->context, info, run.outcome);
    decode = run.outcome.decode;
    return status;
}

int stream_done(void* context, const stream_info& info, const stream_decode* decode,
                const stream_verdict& verdict) {
    walk_run& run = run_of(context);
    if (selecting(run)) {
        decide(run, info);
        if (!run.chosen) {
            return 0;
        }
        walk_summary& s = run.chosen_summary;
        ++s.streams;
        if (decode != nullptr) {
            ++(decode->result == MIRD_OK ? s.decoded : s.failed);
        } else if (verdict.checksum.status == check_status::unchecked) {
            ++s.unchecked;
        }
        s.mismatches += verdict.checksum.status == check_status::mismatch ? 1 : 0;
        s.mismatches += verdict.size.status == check_status::mismatch ? 1 : 0;
    }
    if (run.handler->stream == nullptr) {
        return 0;
    }
    return run.handler->stream(run.handler->context, info,
                               decode != nullptr ? &run.outcome : nullptr, verdict);
}

void problem(void* context, const wrapper_problem& p) {
    walk_run& run = run_of(context);
    if (!selecting(run)) {
        if (run.handler->problem != nullptr) {
            run.handler->problem(run.handler->context, p);
        }
        return;
    }
    if (p.stream == no_stream) {
        pass_problem(run, p);
    } else if (run.decided && p.stream == run.current) {
        if (run.chosen) {
            pass_problem(run, p);
        }
    } else if (run.decided && p.stream < run.current) {
        if (std::binary_search(run.chosen_streams.begin(), run.chosen_streams.end(), p.stream)) {
            pass_problem(run, p);
        }
    } else {
        run.pending.push_back(p);
    }
}

// The walk's summary, its counts replaced by the chosen streams'.
walk_summary chosen_summary(walk_run& run, const walk_summary& walked) {
    // Problems of streams never reached (the walk ended before their
    // decode) go with their stream's number when that alone decides.
    const stream_selection& selection = *run.handler->selection;
    for (const wrapper_problem& p : run.pending) {
        if (!selection.has_pattern && stream_chosen(selection, p.stream, false, "")) {
            pass_problem(run, p);
        }
    }
    run.pending.clear();
    walk_summary s = run.chosen_summary;
    s.end_offset = walked.end_offset;
    if (walked.result == walk_result::no_memory || walked.result == walk_result::stopped) {
        s.result = walked.result;
    } else if (s.faults > 0 || s.failed > 0 || s.mismatches > 0) {
        s.result = walk_result::faults;
    } else {
        s.result = walk_result::clean;
    }
    return s;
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
    walk_run run{};
    run.handler = &handler;
    const walk_summary walked = walk_file(file, size, kind, callbacks_for(run));
    return selecting(run) ? chosen_summary(run, walked) : walked;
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
