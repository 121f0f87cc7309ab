// The checks the container targets make on a walk (walk.h) of arbitrary
// bytes: every record, problem and count the walk passes, against the input
// it was given. Shared by the target of each reader (fuzz_reader.cpp) and the
// whole walk (fuzz_containers.cpp).
//
// Invariants, each a crash when broken:
// - every offset reported (problems, streams, verdicts, the summary's end) is
//   at most the input's size, and the DEFLATE bytes handed to the decode lie
//   inside the input (or, for PNG, in the walk's joined copy, no larger than
//   the input);
// - every problem belongs to a stream the walk reported, or to none;
// - the checked decode (walk_decode.h) ends within the stream's data, with
//   a checksum whenever the wrapper has one and the stream decodes;
// - the summary's counts are those of the calls made, and its result follows
//   from them;
// - a walk reports at most one stream per byte.
#ifndef MIRD_FUZZ_WALK_CHECKS_H
#define MIRD_FUZZ_WALK_CHECKS_H

#include "fuzz_support.h"

#include <mird_containers.h>
#include <streams/stream_text.h>
#include <streams/walk_decode.h>

#include "escaped_text.h"
#include "utf8.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace walk_checks {

using namespace mird_containers;

// What one walk has passed to the callbacks so far.
struct walk_check {
    const unsigned char* file;
    std::uint64_t size;
    preset_dictionary dictionary{}; // the walk's, if given
    std::uint64_t decodes = 0;
    std::uint64_t decoded_ok = 0;
    std::uint64_t streams = 0;
    std::uint64_t faults = 0;
    std::uint64_t notices = 0;
    std::uint64_t mismatches = 0;
    // One past the highest stream a problem was reported for (0 for none).
    std::uint64_t problem_streams = 0;
};

inline void check_info(const walk_check& c, const stream_info& info) {
    FUZZ_CHECK(info.header_offset <= c.size);
    FUZZ_CHECK(info.data_offset <= c.size);
    if (info.kind == container_kind::png) {
        // The joined IDAT data: never more bytes than the file has.
        FUZZ_CHECK(info.data_size <= c.size);
        FUZZ_CHECK(info.png.joined_size <= c.size);
    } else if (info.decodable || info.data != nullptr) {
        FUZZ_CHECK(info.data >= c.file);
        FUZZ_CHECK(static_cast<std::uint64_t>(info.data - c.file) == info.data_offset);
        FUZZ_CHECK(info.data_size <= c.size - info.data_offset);
    }
    for (const png_segment& s : info.png.segments) {
        FUZZ_CHECK(s.file_offset <= c.size && s.length <= c.size - s.file_offset);
    }
    for (const gzip_subfield& s : info.gzip.subfields) {
        FUZZ_CHECK(s.offset <= c.size && s.length <= c.size - s.offset);
    }
    // Each zip extra field's blocks lie inside it, one after the other, and
    // their values read from inside them.
    for (const std::vector<unsigned char>* extra : {&info.zip.extra, &info.zip.local_extra}) {
        bool whole = false;
        std::uint64_t end = 0;
        for (const zip_extra_block& b : zip_extra_blocks(*extra, &whole)) {
            FUZZ_CHECK(b.at == end + 4 && b.size <= extra->size() - b.at);
            end = b.at + b.size;
            const zip_extra_values v = read_zip_extra_values(*extra, b);
            FUZZ_CHECK(v.has_ids || (v.uid == 0 && v.gid == 0));
            FUZZ_CHECK(zip_extra_name(b.tag) != nullptr);
        }
        FUZZ_CHECK(whole == (end == extra->size()));
    }
    if (info.zip.unicode_path != zip_unicode_path::path_matches) {
        FUZZ_CHECK(info.zip.unicode_name.empty());
    }
    // Names and comments decoded from Latin-1 or code page 437 are UTF-8,
    // and escaped for a terminal they hold no control byte.
    const std::string name = mird_streams::stream_name_text(info);
    const std::string comment = mird_streams::stream_comment_text(info);
    const bool decoded_name = info.kind == container_kind::gzip ||
                              (info.kind == container_kind::zip && !info.zip.utf8 &&
                               info.zip.unicode_path != zip_unicode_path::path_matches);
    FUZZ_CHECK(!decoded_name || mird_text::is_utf8(name));
    FUZZ_CHECK(mird_text::is_utf8(mird_streams::archive_comment_text(info)));
    for (const std::string* text : {&name, &comment}) {
        const std::string shown = mird_text::escaped_text(*text);
        FUZZ_CHECK(std::none_of(shown.begin(), shown.end(), [](char ch) {
            const auto b = static_cast<unsigned char>(ch);
            return b < 0x20 || b == 0x7F;
        }));
    }
}

inline int check_decode(void* context, const stream_info& info, stream_decode& decode) {
    auto& c = *static_cast<walk_check*>(context);
    check_info(c, info);
    FUZZ_CHECK(info.decodable);
    ++c.decodes;
    // A history only from the dictionary given, only for raw and zlib
    // streams, and then the dictionary's last 32 KiB.
    if (info.history_size != 0) {
        FUZZ_CHECK(c.dictionary.given);
        FUZZ_CHECK(info.history_size ==
                   std::min<std::uint64_t>(c.dictionary.size, MIRD_MAX_HISTORY));
        FUZZ_CHECK(info.history + info.history_size == c.dictionary.bytes + c.dictionary.size);
        FUZZ_CHECK(info.kind == container_kind::raw || info.kind == container_kind::zlib);
    }
    // The first and the last byte of the data: the input ends at an unmapped
    // page and the PNG copy is checked by AddressSanitizer, so reading the
    // last byte shows an overrun. (Reading every byte, as the decode may not,
    // made a file of many gzip members quadratic: each member's data runs to
    // the end of the file.)
    if (info.data_size > 0) {
        volatile unsigned char edge = info.data[0];
        edge = info.data[info.data_size - 1];
        (void)edge;
    }
    mird_streams::decode_for_checks(nullptr, info, decode);
    FUZZ_CHECK(known_result(decode.result));
    if (decode.result == MIRD_OK) {
        ++c.decoded_ok;
        FUZZ_CHECK(decode.consumed <= info.data_size);
        FUZZ_CHECK(decode.checksum_known == (info.check != check_kind::none));
    }
    return 0;
}

inline void check_value(walk_check& c, const value_check& v) {
    if (v.status == check_status::mismatch) {
        FUZZ_CHECK(v.expected != v.actual);
        ++c.mismatches;
    }
    if (v.status == check_status::ok) {
        FUZZ_CHECK(v.expected == v.actual);
    }
}

inline int check_stream(void* context, const stream_info& info, const stream_decode* decode,
                        const stream_verdict& verdict) {
    auto& c = *static_cast<walk_check*>(context);
    check_info(c, info);
    FUZZ_CHECK(info.index == c.streams);
    ++c.streams;
    FUZZ_CHECK(verdict.end_offset <= c.size);
    FUZZ_CHECK(verdict.trailer_offset <= c.size);
    FUZZ_CHECK(!verdict.decoded || (decode != nullptr && decode->result == MIRD_OK));
    FUZZ_CHECK(decode == nullptr || info.decodable);
    if (verdict.decoded) {
        FUZZ_CHECK(verdict.slack <= info.data_size - decode->consumed);
    }
    check_value(c, verdict.checksum);
    check_value(c, verdict.size);
    return 0;
}

inline void check_problem(void* context, const wrapper_problem& problem) {
    auto& c = *static_cast<walk_check*>(context);
    FUZZ_CHECK(problem.offset <= c.size);
    FUZZ_CHECK(problem.level == problem_severity(problem.code));
    FUZZ_CHECK(problem.text == problem_text(problem.code));
    // Two numbers come only with a contradiction between them.
    FUZZ_CHECK(problem.has_values ? problem.found != problem.claimed
                                  : problem.found == 0 && problem.claimed == 0);
    // A stream's header problems come before it is reported, so one past
    // those reported so far is allowed here; after the walk, none is.
    FUZZ_CHECK(problem.stream == no_stream || problem.stream <= c.streams);
    if (problem.stream != no_stream && problem.stream >= c.problem_streams) {
        c.problem_streams = problem.stream + 1;
    }
    if (problem.level == severity::fault) {
        ++c.faults;
    } else {
        ++c.notices;
    }
}

// Walks the file as `kind` with every check above.
inline void check_walk(const unsigned char* file, std::uint64_t size, container_kind kind,
                       const preset_dictionary& dictionary = {}) {
    walk_check c{file, size, dictionary};
    walk_callbacks callbacks;
    callbacks.dictionary = dictionary;
    callbacks.context = &c;
    callbacks.decode = check_decode;
    callbacks.stream_done = check_stream;
    callbacks.problem = check_problem;
    const walk_summary summary = walk_file(file, size, kind, callbacks);
    FUZZ_CHECK(summary.result != walk_result::stopped);
    FUZZ_CHECK(summary.streams == c.streams);
    FUZZ_CHECK(summary.streams <= size + 1);
    FUZZ_CHECK(summary.decoded == c.decoded_ok);
    FUZZ_CHECK(summary.decoded + summary.failed == c.decodes);
    FUZZ_CHECK(summary.faults == c.faults && summary.notices == c.notices);
    FUZZ_CHECK(summary.mismatches == c.mismatches);
    FUZZ_CHECK(summary.end_offset <= size);
    FUZZ_CHECK(c.problem_streams <= summary.streams);
    const bool clean = summary.faults == 0 && summary.failed == 0 && summary.mismatches == 0;
    FUZZ_CHECK((summary.result == walk_result::clean) == clean);
}

} // namespace walk_checks

#endif
