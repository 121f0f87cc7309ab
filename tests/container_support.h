// Helpers for the container tests: a byte writer for building gzip, zlib,
// zip and PNG fixtures field by field, zlib as the maker of the DEFLATE data
// inside them and of reference checksums, and a walk that records every
// record the container readers pass.
#ifndef MIRD_CONTAINER_SUPPORT_H
#define MIRD_CONTAINER_SUPPORT_H

#include "byte_writer.h"
#include "test_support.h"
#include "zlib_support.h"

#include <mird_containers.h>
#include <streams/checked_stream.h>
#include <streams/walk_decode.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace mird_containers {

// Names in failure messages rather than numbers.
inline void PrintTo(problem_code code, std::ostream* out) {
    *out << problem_name(code);
}
inline void PrintTo(check_status status, std::ostream* out) {
    static const char* const names[] = {"absent", "unchecked", "ok", "mismatch"};
    *out << names[static_cast<int>(status)];
}
inline void PrintTo(walk_result result, std::ostream* out) {
    static const char* const names[] = {"clean", "faults", "stopped", "no_memory"};
    *out << names[static_cast<int>(result)];
}
inline void PrintTo(container_kind kind, std::ostream* out) {
    *out << container_name(kind);
}

} // namespace mird_containers

namespace container_test {

using namespace mird_containers;

inline bytes to_bytes(const std::string& text) {
    return bytes(text.begin(), text.end());
}

// Some text, `size` bytes of it, that compresses well.
inline bytes sample_text(std::size_t size, unsigned seed = 1) {
    std::mt19937 random(seed);
    const std::string words[] = {"the ",   "stream ", "of ",   "member ", "entry ",
                                 "chunk ", "header ", "data ", "\n",      "trailer "};
    bytes text;
    while (text.size() < size) {
        const std::string& word = words[random() % 10];
        text.insert(text.end(), word.begin(), word.end());
    }
    text.resize(size);
    return text;
}

inline bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    bytes out(size);
    for (auto& b : out) {
        b = static_cast<unsigned char>(random());
    }
    return out;
}

// zlib's checksums, the reference for ours.
inline std::uint32_t zlib_crc32(const bytes& data) {
    return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}
inline std::uint32_t zlib_adler32(const bytes& data) {
    return static_cast<std::uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size())));
}

// A raw DEFLATE stream of `data` from zlib at `level`.
inline bytes raw_deflate(const bytes& data, int level = 6) {
    return zlib_deflate(data, level, 15, 8, Z_DEFAULT_STRATEGY);
}

// A whole zlib stream (RFC 1950) from compress2.
inline bytes zlib_stream(const bytes& data, int level = 6) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

// A whole gzip member (RFC 1952) from zlib's deflate with the gzip wrapper.
inline bytes gzip_member(const bytes& data, int level = 6) {
    return zlib_deflate_as(data, level, 15 + 16, 8, Z_DEFAULT_STRATEGY);
}

// What one walk reported, in order.
struct recorded_problem {
    problem_code code;
    std::uint64_t offset;
    std::uint64_t stream;
    bool has_values = false; // found and claimed are set
    std::uint64_t found = 0;
    std::uint64_t claimed = 0;
    bool has_chunk = false; // chunk_index and chunk_type are set
    std::uint64_t chunk_index = 0;
    std::string chunk_type = {};
    bool operator==(const recorded_problem&) const = default;
};

inline void PrintTo(const recorded_problem& p, std::ostream* out) {
    *out << "{" << problem_name(p.code) << " at " << p.offset << ", stream "
         << (p.stream == no_stream ? std::string("none") : std::to_string(p.stream));
    if (p.has_values) {
        *out << ", found " << p.found << ", claimed " << p.claimed;
    }
    if (p.has_chunk) {
        *out << ", chunk " << p.chunk_index << " " << p.chunk_type;
    }
    *out << "}";
}

struct recorded_stream {
    stream_info info; // `data` cleared: it points into the walk's buffers
    bool decoded;     // the decode was called
    stream_decode decode;
    stream_verdict verdict;
    bytes output; // the decoded bytes, when inflated
};

struct walk_record {
    walk_summary summary;
    std::vector<recorded_problem> problems;
    std::vector<recorded_stream> streams;
    bytes file; // the copy walked
};

struct recorder {
    walk_record* record;
    // The last stream's decoded bytes, when it decoded.
    bytes output;
    bool stored = false;
};

// The checked decode as the front ends run it, keeping the bytes.
inline stream_decode checked_decode(const stream_info& info, bytes* output) {
    mird_streams::stream_expectations expect;
    expect.checksum = info.check;
    expect.history = info.history;
    expect.history_size = info.history_size;
    mird_streams::decode_wants wants;
    wants.blocks = false;
    wants.bytes = output != nullptr;
    mird_streams::checked_stream stream =
        mird_streams::decode_checked(info.data, info.data_size, expect, wants, nullptr);
    if (output != nullptr) {
        *output = std::move(stream.bytes);
    }
    return mird_streams::walk_record(stream);
}

inline int record_decode(void* context, const stream_info& info, stream_decode& decode) {
    auto& r = *static_cast<recorder*>(context);
    // The data handed over must lie within the file or, for PNG, be the
    // joined copy; reading all of it shows an overrun under the sanitizers.
    volatile unsigned sum = 0;
    for (std::uint64_t i = 0; i < info.data_size; ++i) {
        sum = sum + info.data[i];
    }
    decode = checked_decode(info, &r.output);
    r.stored = decode.result == MIRD_OK;
    return 0;
}

inline int record_stream(void* context, const stream_info& info, const stream_decode* decode,
                         const stream_verdict& verdict) {
    auto& r = *static_cast<recorder*>(context);
    recorded_stream s{
        info, decode != nullptr, decode != nullptr ? *decode : stream_decode{}, verdict, {}};
    s.info.data = nullptr;
    if (decode != nullptr && r.stored) {
        s.output = r.output;
    }
    r.record->streams.push_back(std::move(s));
    return 0;
}

inline void record_problem(void* context, const wrapper_problem& problem) {
    auto& r = *static_cast<recorder*>(context);
    EXPECT_EQ(problem.level, problem_severity(problem.code));
    EXPECT_STREQ(problem.text, problem_text(problem.code));
    EXPECT_LE(problem.offset, r.record->file.size());
    if (!problem.has_values) {
        EXPECT_EQ(problem.found, 0u);
        EXPECT_EQ(problem.claimed, 0u);
    }
    if (!problem.has_chunk) {
        EXPECT_EQ(problem.chunk_index, 0u);
        EXPECT_STREQ(problem.chunk_type, "");
    }
    r.record->problems.push_back({problem.code, problem.offset, problem.stream, problem.has_values,
                                  problem.found, problem.claimed, problem.has_chunk,
                                  problem.chunk_index, problem.chunk_type});
}

// Walks `file` as `kind`, inflating every stream, and records everything;
// with `dictionary`, given as the walk's preset dictionary.
inline walk_record walk(const bytes& file, container_kind kind, const bytes* dictionary = nullptr) {
    walk_record record;
    // A copy of exactly the file's size, so that a read past its end shows
    // under the sanitizers.
    record.file = file;
    recorder r{&record, {}};
    walk_callbacks callbacks;
    callbacks.context = &r;
    callbacks.decode = record_decode;
    callbacks.stream_done = record_stream;
    callbacks.problem = record_problem;
    if (dictionary != nullptr) {
        callbacks.dictionary.given = true;
        callbacks.dictionary.bytes = dictionary->data();
        callbacks.dictionary.size = dictionary->size();
    }
    record.summary = walk_file(record.file.data(), record.file.size(), kind, callbacks);
    EXPECT_EQ(record.summary.streams, record.streams.size());
    EXPECT_LE(record.summary.end_offset, file.size());
    for (const recorded_stream& s : record.streams) {
        EXPECT_LE(s.info.header_offset, file.size());
        EXPECT_LE(s.info.data_offset, file.size());
        EXPECT_LE(s.verdict.end_offset, file.size());
        EXPECT_LE(s.verdict.trailer_offset, file.size());
    }
    return record;
}

// The problems as a list, for comparing a whole list at once.
using problem_list = std::vector<recorded_problem>;

inline value_check check(check_status status, std::uint64_t expected, std::uint64_t actual) {
    return {status, expected, actual};
}

} // namespace container_test

namespace mird_containers {

inline bool operator==(const value_check& a, const value_check& b) {
    return a.status == b.status && a.expected == b.expected && a.actual == b.actual;
}
inline void PrintTo(const value_check& c, std::ostream* out) {
    *out << "{";
    PrintTo(c.status, out);
    *out << ", expected " << c.expected << ", actual " << c.actual << "}";
}

} // namespace mird_containers

#endif
