// libFuzzer target: the whole input is a file for the page (web/): walked
// with the container readers, its first decodable stream analysed into the
// columns the page shows, with room for at most 4 KiB of detail and 64
// blocks so that streams past either limit come often (a stored block larger
// than the room among them).
//
// Invariants, each a crash when broken:
// - the streams come in order, and each record, problem record and error
//   record is one JSON object a strict parser takes (valid UTF-8 whatever
//   the names hold), whose fields say what the walk found;
// - the blocks follow one another: each starts where the one before ended,
//   at the output offset it left, and the output offsets add up to the
//   bytes produced; only the last block may not have ended;
// - the decoded bytes are as many as the shape says, and for a raw file the
//   same as mird's own count in measuring mode; the second pass ends as the
//   first (out of room where the first stopped at the capacity);
// - every match lies in the bytes produced, reaches no further back than
//   the first byte, and its bytes are those `distance` back (each byte
//   copied from one already there);
// - a literal's cost is its code length in whole bits; the histograms count
//   every match once;
// - for a raw file, the whole-stream check (stream_check.h) counts what the
//   analysis counts, and its checksums are those of the analysis's bytes.
#include "file_walk.h"
#include "fuzz_support.h"
#include "json_parser.h"
#include "stream_check.h"
#include "streams/records.h"
#include "utf8.h"

using namespace mird_web;

namespace {

guarded_buffer input_area;

constexpr page_limits LIMITS{std::uint64_t{1} << 12, 64};

using mird_containers::check_status;

// The record parsed, as an object.
json_value parsed_object(const std::string& text) {
    json_parsed parsed = parse_json(text);
    FUZZ_CHECK(parsed.ok);
    FUZZ_CHECK(parsed.value.is(json_value::type::object));
    return parsed.value;
}

void check_stream_record(const mird_streams::listed_stream& s) {
    const json_value r = parsed_object(s.record);
    FUZZ_CHECK(r.at("kind").text == "stream");
    FUZZ_CHECK(r.at("index").u64() == s.index);
    FUZZ_CHECK(r.at("container").text == mird_containers::container_name(s.kind));
    FUZZ_CHECK(r.at("offset").u64() == s.offset);
    FUZZ_CHECK(r.at("header_offset").u64() == s.header_offset);
    FUZZ_CHECK(r.at("name").is(s.has_name ? json_value::type::string : json_value::type::null));
    if (s.has_name && mird_text::is_utf8(s.name)) {
        FUZZ_CHECK(r.at("name").text == s.name);
    }
    FUZZ_CHECK(r.at("decodable").boolean == s.decodable);
    FUZZ_CHECK(r.at("decoded").boolean == (s.decodable && s.result == MIRD_OK));
    FUZZ_CHECK(r.at("out_bytes").u64() == (s.decodable ? s.produced : 0));
    if (s.decodable) {
        FUZZ_CHECK(r.at("result").i64() == s.result);
        FUZZ_CHECK(r.at("text").text == mird_result_text(s.result));
    } else {
        FUZZ_CHECK(r.at("result").is(json_value::type::null));
    }
    const std::string& check = r.at("check").text;
    const std::string& status = r.at("checksum_status").text;
    FUZZ_CHECK(check == (s.check == check_status::ok         ? "ok"
                         : s.check == check_status::mismatch ? "mismatch"
                                                             : "none"));
    FUZZ_CHECK(status == (s.check == check_status::ok          ? "ok"
                          : s.check == check_status::mismatch  ? "mismatch"
                          : s.check == check_status::unchecked ? "unchecked"
                                                               : "absent"));
}

void check_problem_record(const mird_containers::wrapper_problem& p) {
    std::string record;
    mird_streams::append_problem_record(record, nullptr, p);
    const json_value r = parsed_object(record);
    FUZZ_CHECK(r.at("kind").text == "problem");
    FUZZ_CHECK(r.at("offset").u64() == p.offset);
    FUZZ_CHECK(r.at("code").text == mird_containers::problem_name(p.code));
    FUZZ_CHECK(r.at("stream").is(p.stream == mird_containers::no_stream
                                     ? json_value::type::null
                                     : json_value::type::number));
    FUZZ_CHECK(r.at("text").is(json_value::type::string));
    FUZZ_CHECK(r.has("found") == p.has_values && r.has("claimed") == p.has_values);
    if (p.has_values) {
        FUZZ_CHECK(r.at("found").u64() == p.found && r.at("claimed").u64() == p.claimed);
    }
}

// The analysed stream's error record says what its shape's failure says.
void check_failure_record(const file_walk& walk) {
    FUZZ_CHECK(walk.failure_record.empty() == !walk.shape.failed);
    if (!walk.shape.failed) {
        return;
    }
    const json_value r = parsed_object(walk.failure_record);
    const mird_failure& f = walk.shape.failure;
    FUZZ_CHECK(r.at("kind").text == "error");
    FUZZ_CHECK(r.at("stream").u64() == walk.chosen);
    FUZZ_CHECK(r.at("code").i64() == f.code);
    FUZZ_CHECK(r.at("block").u64() == f.block);
    FUZZ_CHECK(r.at("bit").u64() == f.bit);
    // The byte of the last bit read: bits 0 to f.bit - 1 were.
    FUZZ_CHECK(r.at("byte").u64() == (f.bit == 0 ? 0 : (f.bit - 1) / 8));
}

void check_shape(const stream_shape& shape) {
    std::uint64_t out = 0;
    for (std::size_t b = 0; b < shape.blocks.size(); ++b) {
        const page_block& block = shape.blocks[b];
        FUZZ_CHECK(block.index == b);
        FUZZ_CHECK(block.out == out);
        FUZZ_CHECK(block.end_bit >= block.bit + block.header_bits || !block.ended);
        if (b + 1 < shape.blocks.size()) {
            FUZZ_CHECK(block.ended);
            FUZZ_CHECK(shape.blocks[b + 1].bit == block.end_bit);
        }
        if (block.type == MIRD_BLOCK_DYNAMIC) {
            FUZZ_CHECK(block.lengths_at + CODE_LENGTHS_PER_BLOCK <= shape.code_lengths.size());
        }
        out += block.out_bytes;
    }
    FUZZ_CHECK(out == shape.produced);
    FUZZ_CHECK(shape.produced <= shape.capacity);
    FUZZ_CHECK(shape.blocks.size() <= shape.max_blocks);
    FUZZ_CHECK(!(shape.too_large && shape.too_many_blocks));
    FUZZ_CHECK((shape.too_large || shape.too_many_blocks) == (shape.result == MIRD_STOPPED));
    FUZZ_CHECK(shape.failed == (shape.result != MIRD_OK && shape.result != MIRD_STOPPED));
}

void check_detail(const stream_shape& shape, const stream_detail& detail) {
    // With room for the bytes the first pass produced and no more, the
    // second pass ends as the first did; a stream past the capacity runs out
    // of room there.
    FUZZ_CHECK(detail.result == (shape.too_large ? MIRD_NO_ROOM : shape.result));
    FUZZ_CHECK(detail.bytes.size() == shape.produced);
    FUZZ_CHECK(detail.cost.size() == shape.produced);
    const std::size_t matches = detail.match_out.size();
    FUZZ_CHECK(matches == shape.matches);
    FUZZ_CHECK(detail.match_bit.size() == matches && detail.match_length.size() == matches &&
               detail.match_distance.size() == matches && detail.match_sizes.size() == matches);
    std::vector<bool> in_match(detail.bytes.size(), false);
    std::uint64_t end = 0; // of the match before
    for (std::size_t i = 0; i < matches; ++i) {
        const std::uint64_t out = detail.match_out[i];
        const unsigned length = detail.match_length[i];
        const unsigned distance = detail.match_distance[i];
        FUZZ_CHECK(out >= end);
        FUZZ_CHECK(length >= 3 && length <= 258);
        FUZZ_CHECK(distance >= 1 && distance <= out);
        FUZZ_CHECK(out + length <= detail.bytes.size());
        for (unsigned k = 0; k < length; ++k) {
            FUZZ_CHECK(detail.bytes[out + k] == detail.bytes[out + k - distance]);
            in_match[out + k] = true;
        }
        end = out + length;
    }
    for (const page_block& block : shape.blocks) {
        if (block.type == MIRD_BLOCK_STORED) {
            for (std::uint64_t k = block.out; k < block.out + block.out_bytes; ++k) {
                FUZZ_CHECK(detail.cost[k] == STORED_BYTE_COST);
                in_match[k] = true; // not a literal
            }
        }
    }
    for (std::size_t k = 0; k < detail.bytes.size(); ++k) {
        if (!in_match[k]) {
            FUZZ_CHECK(detail.cost[k] % COST_UNITS_PER_BIT == 0);
            FUZZ_CHECK(detail.cost[k] >= COST_UNITS_PER_BIT && detail.cost[k] <= 15 * 16);
        }
    }
    std::uint64_t by_length = 0;
    std::uint64_t by_distance = 0;
    for (const std::uint32_t n : detail.length_counts) {
        by_length += n;
    }
    for (const std::uint32_t n : detail.distance_counts) {
        by_distance += n;
    }
    FUZZ_CHECK(by_length == matches && by_distance == matches);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned char* const file = place_input(input_area, data, size);
    const file_walk walk = walk_file_streams(file, size, FIRST_DECODABLE, LIMITS);
    for (std::size_t i = 0; i < walk.streams.size(); ++i) {
        FUZZ_CHECK(walk.streams[i].index == i);
        check_stream_record(walk.streams[i]);
    }
    for (const mird_containers::wrapper_problem& p : walk.problems) {
        check_problem_record(p);
    }
    if (!walk.analysed) {
        return 0;
    }
    FUZZ_CHECK(walk.chosen < walk.streams.size());
    check_shape(walk.shape);
    check_failure_record(walk);
    check_detail(walk.shape, walk.detail);

    // A raw file's stream is the whole file: mird measures the same count.
    if (walk.kind == mird_containers::container_kind::raw && walk.shape.result <= 0) {
        std::uint64_t produced = 0;
        std::uint64_t consumed = size;
        const int result = mird_with_events(nullptr, &produced, file, &consumed, nullptr);
        FUZZ_CHECK(result == walk.shape.result);
        FUZZ_CHECK(produced == walk.shape.produced);
        FUZZ_CHECK(consumed == walk.shape.consumed);
    }
    // The whole-stream check rebuilds in its window the bytes the analysis
    // decoded into its buffer: the same counts, and the same checksums of
    // either kind.
    if (walk.kind == mird_containers::container_kind::raw) {
        using mird_containers::check_kind;
        for (const check_kind kind : {check_kind::crc32, check_kind::adler32}) {
            const mird_containers::stream_decode whole = check_stream(file, size, kind);
            FUZZ_CHECK(whole.result == walk.streams[0].result);
            FUZZ_CHECK(whole.produced == walk.streams[0].produced);
            FUZZ_CHECK(whole.result != MIRD_OK || whole.consumed == walk.streams[0].consumed);
            FUZZ_CHECK(whole.checksum_known == (whole.result == MIRD_OK));
            if (whole.checksum_known && !walk.shape.too_large && !walk.shape.too_many_blocks) {
                const std::vector<unsigned char>& bytes = walk.detail.bytes;
                FUZZ_CHECK(whole.checksum == mird_containers::checksum_update(
                                                 kind, mird_containers::checksum_initial(kind),
                                                 bytes.data(), bytes.size()));
            }
        }
    }
    return 0;
}
