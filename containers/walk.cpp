// The steps every container walk shares (walk_context.h), the walk of a raw
// DEFLATE stream (RFC 1951, no wrapper), and walk_file, which picks the walk
// for a kind.
#include "walk_context.h"

#include "mird.h"

#include <cassert>
#include <cstring>

namespace mird_containers {

// Turns what a walk finds into counts and callback calls. Reports of problems all end in
// report_problem, which counts each one by severity before the problem callback sees it. A stream
// goes through call_decode, then the comparisons, then finish_stream, and these add to the one
// walk_summary held in the walk_context. A nonzero return from the decode or stream_done callback
// sets walk.stopped, which the steps must test before going on. end_walk comes last, because it
// derives the result from the finished counts.
const char* container_name(container_kind kind) {
    switch (kind) {
    case container_kind::raw:
        return "raw";
    case container_kind::gzip:
        return "gzip";
    case container_kind::zlib:
        return "zlib";
    case container_kind::zip:
        return "zip";
    case container_kind::png:
        return "png";
    }
    return "unknown";
}

const char* check_status_name(check_status status) {
    switch (status) {
    case check_status::absent:
        return "absent";
    case check_status::unchecked:
        return "unchecked";
    case check_status::ok:
        return "ok";
    case check_status::mismatch:
        return "mismatch";
    }
    return "absent";
}

// Absent and unchecked both give "none" here; check_status_name keeps them apart.
const char* check_verdict_word(check_status status) {
    switch (status) {
    case check_status::ok:
        return "ok";
    case check_status::mismatch:
        return "mismatch";
    case check_status::absent:
    case check_status::unchecked:
        return "none";
    }
    return "none";
}

// `offset` counts from the first byte of DEFLATE data. A PNG's image data is joined from chunks,
// so the position is first moved past the zlib header and then mapped back by png_file_offset.
// Elsewhere the data is contiguous: data_offset 40 and offset 5 give 45.
std::uint64_t stream_file_offset(const stream_info& info, std::uint64_t offset) {
    if (info.kind == container_kind::png) {
        return png_file_offset(info.png, info.zlib.header_size + offset);
    }
    return info.data_offset + offset;
}

void report(walk_context& walk, problem_code code, std::uint64_t offset, std::uint64_t stream) {
    report_values(walk, code, offset, stream, nullptr);
}

void report_values(walk_context& walk, problem_code code, std::uint64_t offset,
                   std::uint64_t stream, const found_and_claimed* values) {
    found_problem problem{code, offset};
    if (values != nullptr) {
        problem.has_values = true;
        problem.found = values->found;
        problem.claimed = values->claimed;
    }
    report_problem(walk, problem, stream);
}

void report_problem(walk_context& walk, const found_problem& found, std::uint64_t stream) {
    const severity level = problem_severity(found.code);
    // Counting comes before the test for a callback, so the summary, and the result end_walk draws
    // from it, are the same whether or not anyone listens.
    if (level == severity::fault) {
        ++walk.summary.faults;
    } else {
        ++walk.summary.notices;
    }
    if (walk.callbacks.problem == nullptr) {
        return;
    }
    wrapper_problem problem{};
    problem.code = found.code;
    problem.level = level;
    problem.offset = found.offset < walk.size ? found.offset : walk.size;
    problem.stream = stream;
    problem.text = problem_text(found.code);
    problem.has_values = found.has_values;
    problem.found = found.found;
    problem.claimed = found.claimed;
    problem.has_chunk = found.has_chunk;
    problem.chunk_index = found.chunk_index;
    std::memcpy(problem.chunk_type, found.chunk_type, sizeof problem.chunk_type);
    walk.callbacks.problem(walk.callbacks.context, problem);
}

void report_found(walk_context& walk, const std::vector<found_problem>& found, std::uint64_t stream,
                  std::uint64_t base) {
    // Iterates over copies, so adding `base` leaves the caller's list with its relative offsets.
    for (found_problem problem : found) {
        problem.offset += base;
        report_problem(walk, problem, stream);
    }
}

void report_trailing(walk_context& walk, std::uint64_t from) {
    if (from >= walk.size) {
        return;
    }
    // `found` carries the number of bytes left over and `claimed` is 0: an end at 90 in a file of
    // 100 bytes reports 10 and 0.
    const found_and_claimed count{walk.size - from, 0};
    if (all_zero_bytes(walk.file, from, walk.size)) {
        report_values(walk, problem_code::trailing_zeros, from, no_stream, &count);
    } else {
        report_values(walk, problem_code::trailing_bytes, from, no_stream, &count);
    }
}

stream_info new_stream(container_kind kind, std::uint64_t index, std::uint64_t header_offset) {
    stream_info info{};
    info.kind = kind;
    info.index = index;
    info.header_offset = header_offset;
    return info;
}

void use_dictionary(stream_info& info, const preset_dictionary& dictionary) {
    // A match reaches back 32 KiB at most: an older byte is never copied.
    constexpr std::uint64_t window = MIRD_MAX_HISTORY;
    const std::uint64_t kept = dictionary.size < window ? dictionary.size : window;
    // Points into the dictionary without copying, so its bytes must outlive the use of `info`.
    // With 40000 bytes, 32768 are kept and the pointer skips the first 7232.
    info.history = dictionary.bytes + (dictionary.size - kept);
    info.history_size = kept;
}

bool call_decode(walk_context& walk, const stream_info& info, stream_decode& decode) {
    assert(info.decodable);
    // Preset to a failure, so that a missing callback cannot leave an earlier MIRD_OK in `decode`.
    decode = stream_decode{MIRD_NO_INPUT, 0, 0, 0, false};
    if (walk.callbacks.decode == nullptr) {
        return false;
    }
    // A stop returns before the counts: this stream adds to neither `decoded` nor `failed`.
    if (walk.callbacks.decode(walk.callbacks.context, info, decode) != 0) {
        walk.stopped = true;
        return false;
    }
    if (decode.result == MIRD_OK) {
        ++walk.summary.decoded;
        // A decode that claims more than it was given is the caller's fault;
        // the walk must not step past the data on its word.
        if (decode.consumed > info.data_size) {
            // walk_entry subtracts `consumed` from the data size in unsigned arithmetic, which
            // would wrap round without this limit.
            decode.consumed = info.data_size;
        }
    } else {
        ++walk.summary.failed;
    }
    // True means only that the callback ran and did not stop the walk; callers still have to test
    // decode.result.
    return true;
}

stream_verdict undecided_verdict(std::uint64_t end_offset) {
    stream_verdict verdict{};
    verdict.decoded = false;
    verdict.checksum = {check_status::unchecked, 0, 0};
    verdict.size = {check_status::unchecked, 0, 0};
    verdict.trailer_complete = false;
    verdict.trailer_offset = end_offset;
    verdict.end_offset = end_offset;
    verdict.slack = 0;
    return verdict;
}

// Both numbers are compared at 64 bits, so a field that wraps needs its counterpart reduced first:
// read_trailer masks the size for gzip's ISIZE, and 4294967301 bytes produced compare as 5.
value_check compare_values(walk_context& walk, std::uint64_t expected, std::uint64_t actual) {
    if (expected != actual) {
        ++walk.summary.mismatches;
        return {check_status::mismatch, expected, actual};
    }
    return {check_status::ok, expected, actual};
}

value_check compare_checksum(walk_context& walk, std::uint32_t expected,
                             const stream_decode& decode) {
    if (!decode.checksum_known) {
        // Keeps the recorded value for the caller to show, and counts no mismatch.
        return {check_status::unchecked, expected, 0};
    }
    return compare_values(walk, expected, decode.checksum);
}

bool finish_stream(walk_context& walk, const stream_info& info, const stream_decode* decode,
                   const stream_verdict& verdict) {
    ++walk.summary.streams;
    // Counts only streams that had no decode and whose checksum stayed unchecked. A stored zip
    // entry compared by its own CRC is left out, and so is a decode that gave no checksum.
    if (decode == nullptr && verdict.checksum.status == check_status::unchecked) {
        ++walk.summary.unchecked;
    }
    // Zip entries may be listed in another order than they lie in the file, so the furthest end is
    // kept: ends of 500 and then 200 leave 500.
    if (verdict.end_offset > walk.summary.end_offset) {
        walk.summary.end_offset = verdict.end_offset;
    }
    if (walk.callbacks.stream_done == nullptr) {
        return true;
    }
    if (walk.callbacks.stream_done(walk.callbacks.context, info, decode, verdict) != 0) {
        walk.stopped = true;
        return false;
    }
    return true;
}

walk_summary end_walk(walk_context& walk) {
    walk_summary summary = walk.summary;
    // A stop outranks the counts, even when faults were already found. Notices and unchecked
    // streams alone still give `clean`.
    if (walk.stopped) {
        summary.result = walk_result::stopped;
    } else if (summary.faults > 0 || summary.failed > 0 || summary.mismatches > 0) {
        summary.result = walk_result::faults;
    } else {
        summary.result = walk_result::clean;
    }
    return summary;
}

namespace {

void raw_steps(walk_context& walk) {
    stream_info info = new_stream(container_kind::raw, 0, 0);
    info.data_offset = 0;
    info.data = walk.file;
    info.data_size = walk.size;
    info.check = check_kind::none;
    info.decodable = true;
    if (walk.callbacks.dictionary.given) {
        use_dictionary(info, walk.callbacks.dictionary);
    }

    stream_decode decode{};
    const bool decoded = call_decode(walk, info, decode);
    // Tested before finish_stream, so a stream whose decode asked to stop is neither counted nor
    // handed over.
    if (walk.stopped) {
        return;
    }
    // Without a successful decode the end of the stream is unknown, and the file's size stands in
    // for it.
    stream_verdict verdict = undecided_verdict(walk.size);
    // A raw stream records no checksum or size, so both are absent. This also keeps finish_stream
    // from counting it as unchecked when there is no decode callback.
    verdict.checksum.status = check_status::absent;
    verdict.size.status = check_status::absent;
    verdict.trailer_complete = true;
    if (decoded && decode.result == MIRD_OK) {
        verdict.decoded = true;
        verdict.trailer_offset = decode.consumed;
        verdict.end_offset = decode.consumed;
    }
    if (!finish_stream(walk, info, decoded ? &decode : nullptr, verdict)) {
        return;
    }
    // Only a successful decode tells where the stream ends, so only then can the bytes after it be
    // called trailing.
    if (verdict.decoded) {
        report_trailing(walk, verdict.end_offset);
    }
}

} // namespace

walk_summary walk_raw(const unsigned char* file, std::uint64_t size,
                      const walk_callbacks& callbacks) {
    return run_walk(file, size, callbacks, raw_steps);
}

walk_summary walk_file(const unsigned char* file, std::uint64_t size, container_kind kind,
                       const walk_callbacks& callbacks) {
    switch (kind) {
    case container_kind::raw:
        break;
    case container_kind::gzip:
        return walk_gzip(file, size, callbacks);
    case container_kind::zlib:
        return walk_zlib(file, size, callbacks);
    case container_kind::zip:
        return walk_zip(file, size, callbacks);
    case container_kind::png:
        return walk_png(file, size, callbacks);
    }
    // Reached by the raw kind and by a value that matches no case, which is therefore walked as
    // raw.
    return walk_raw(file, size, callbacks);
}

} // namespace mird_containers
