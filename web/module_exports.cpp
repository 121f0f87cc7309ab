// The WebAssembly module's exported functions, which the page's worker calls
// (site/js/worker.js): take a file into the module's memory, then walk it
// and analyse one of its streams (file_walk.h). The answer is JSON text that
// names the columns left in the module's memory (where, what type, how
// many), so that the worker can copy each out as one typed array.
//
//   {"type":"u32","at":70512,"length":1200}   ->  new Uint32Array(heap, 70512, 1200)
//
// The file and the last walk stay in the module until the next file; the
// text returned is valid until the next call.
#include "containers/zlib.h"
#include "file_walk.h"
#include "format/deflate_constants.h"
#include "page_analysis.h"
#include "streams/json_text.h"
#include "streams/raw_reading_note.h"
#include "streams/records.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

using namespace mird_streams;
using namespace mird_web;

namespace {

// How much of a stream is shown. The page holds 2 bytes per decoded byte
// and 18 per match, and per block a row of 17 doubles (136 bytes) and a
// dynamic block's 335 code lengths; the module holds each block's record
// (page_block) besides, and the worker briefly holds everything twice while
// it copies it out of the module, within the 4 GiB a WebAssembly memory can
// reach. A stream of many blocks needs few bits for each (an empty fixed
// block takes 10), so a block limit of its own: a million dynamic blocks
// take some 580 MB here (112 + 136 + 335 bytes each) and 470 MB more in the
// worker's copies.
constexpr page_limits PAGE_LIMITS{std::uint64_t{256} << 20, 1'000'000};
static_assert(PAGE_LIMITS.output <= MAX_DETAIL_OUTPUT);

// The block table: one row of doubles per block, in this order. A field a
// block record has (records.h) goes by its key there, with "type" as the
// number; "lengths_at" is the table's own.
constexpr const char* block_fields[] = {"bit",       "header_bits", "end_bit", "out",   "out_bytes",
                                        "literals",  "matches",     "ended",   "final", "type",
                                        "hlit",      "hdist",       "hclen",   "len",   "nlen",
                                        "data_byte", "lengths_at"};
constexpr std::size_t BLOCK_FIELDS = std::size(block_fields);

struct module_state {
    std::vector<unsigned char> file;
    file_walk walk;
    std::vector<double> block_table; // BLOCK_FIELDS per block of the analysed stream
    std::string text;                // the last answer
};

module_state state;

void append_block_row(std::vector<double>& table, const page_block& block) {
    const double row[] = {static_cast<double>(block.bit),
                          static_cast<double>(block.header_bits),
                          static_cast<double>(block.end_bit),
                          static_cast<double>(block.out),
                          static_cast<double>(block.out_bytes),
                          static_cast<double>(block.literals),
                          static_cast<double>(block.matches),
                          block.ended ? 1.0 : 0.0,
                          block.final ? 1.0 : 0.0,
                          static_cast<double>(block.type),
                          static_cast<double>(block.hlit),
                          static_cast<double>(block.hdist),
                          static_cast<double>(block.hclen),
                          static_cast<double>(block.stored_len),
                          static_cast<double>(block.stored_nlen),
                          static_cast<double>(block.data_byte),
                          block.lengths_at == NO_LENGTHS ? -1.0
                                                         : static_cast<double>(block.lengths_at)};
    static_assert(std::size(row) == BLOCK_FIELDS);
    table.insert(table.end(), row, row + BLOCK_FIELDS);
}

// The worker's progress message, posted from inside the walk (the worker
// is busy in it until the end): {type: 'progress', done, total, blocks},
// bytes of the stream's input read of all there are, and the block table's
// rows (as the shape's) of the blocks ended since the last message. Doubles
// hold the sizes exactly (a file here is below 4 GiB).
EM_JS(void, mw_post_progress, (double done, double total, const double* rows, std::uint32_t count),
      {
          const at = rows >>> 3;
          const blocks = HEAPF64.slice(at, at + count);
          self.postMessage({type : 'progress', done : done, total : total, blocks : blocks},
                           [blocks.buffer]);
      });

// The blocks posted so far, and the rows of those to post.
struct progress_rows {
    std::size_t posted;
    std::vector<double> rows;
};
progress_rows posted_rows;

void report_progress(void*, const stream_shape& so_far, std::uint64_t done, std::uint64_t total) {
    std::vector<double>& rows = posted_rows.rows;
    rows.clear();
    for (std::size_t i = posted_rows.posted; i < so_far.blocks.size(); ++i) {
        append_block_row(rows, so_far.blocks[i]);
    }
    posted_rows.posted = so_far.blocks.size();
    mw_post_progress(static_cast<double>(done), static_cast<double>(total), rows.data(),
                     static_cast<std::uint32_t>(rows.size()));
}

// A message every MiB of input: some hundred on a large file, none on a
// small one.
constexpr page_progress PROGRESS{report_progress, nullptr, std::uint64_t{1} << 20};

// The type of a column's elements as the worker names its typed arrays.
template <typename T>
constexpr const char* column_type() = delete;
template <>
constexpr const char* column_type<std::uint8_t>() {
    return "u8";
}
template <>
constexpr const char* column_type<std::uint16_t>() {
    return "u16";
}
template <>
constexpr const char* column_type<std::uint32_t>() {
    return "u32";
}
template <>
constexpr const char* column_type<double>() {
    static_assert(sizeof(double) == 8, "read as a Float64Array");
    return "f64";
}

// `"name":{"type":...,"at":...,"length":...}` for a column in this memory.
template <typename T>
void append_column(std::string& out, const char* name, const std::vector<T>& column) {
    append_json_key(out, name);
    out += '{';
    append_json_key(out, "type");
    mird_text::append_json_string(out, column_type<T>());
    append_json_key(out, "at");
    append_json_number(out,
                       static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(column.data())));
    append_json_key(out, "length");
    append_json_number(out, static_cast<std::uint64_t>(column.size()));
    out += '}';
}

void append_numbers(std::string& out, const char* name, const std::vector<std::uint32_t>& values) {
    append_json_key(out, name);
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        append_json_number(out, std::uint64_t{values[i]});
    }
    out += ']';
}

// The stream's error record, as mird-inspect's (records.h), or null.
void append_failure(std::string& out, const file_walk& walk) {
    append_json_key(out, "failure");
    if (!walk.shape.failed) {
        out += "null";
        return;
    }
    out += walk.failure_record;
}

void append_last_match(std::string& out, const stream_shape& shape) {
    append_json_key(out, "failed_match");
    if (!shape.match_failed) {
        out += "null";
        return;
    }
    const mird_match& m = shape.last_match;
    out += '{';
    append_json_key(out, "bit");
    append_json_number(out, m.bit);
    append_json_key(out, "out");
    append_json_number(out, m.out);
    append_json_key(out, "length");
    append_json_number(out, std::uint64_t{m.length});
    append_json_key(out, "distance");
    append_json_number(out, std::uint64_t{m.distance});
    append_json_key(out, "sizes");
    append_json_number(out, std::uint64_t{pack_match_sizes(m)});
    out += '}';
}

void append_shape(std::string& out, const file_walk& walk, const std::vector<double>& block_table) {
    const stream_shape& shape = walk.shape;
    out += '{';
    append_json_key(out, "produced");
    append_json_number(out, shape.produced);
    append_failure(out, walk);
    append_last_match(out, shape);
    append_json_key(out, "too_large");
    append_json_bool(out, shape.too_large);
    append_json_key(out, "capacity");
    append_json_number(out, shape.capacity);
    append_json_key(out, "too_many_blocks");
    append_json_bool(out, shape.too_many_blocks);
    append_json_key(out, "max_blocks");
    append_json_number(out, shape.max_blocks);
    append_json_key(out, "block_fields");
    out += '[';
    for (std::size_t i = 0; i < BLOCK_FIELDS; ++i) {
        if (i > 0) {
            out += ',';
        }
        mird_text::append_json_string(out, block_fields[i]);
    }
    out += ']';
    append_column(out, "blocks", block_table);
    append_column(out, "code_lengths", shape.code_lengths);
    out += '}';
}

void append_detail(std::string& out, const stream_detail& d) {
    out += '{';
    append_column(out, "bytes", d.bytes);
    append_column(out, "cost", d.cost);
    append_column(out, "match_out", d.match_out);
    append_column(out, "match_bit", d.match_bit);
    append_column(out, "match_length", d.match_length);
    append_column(out, "match_distance", d.match_distance);
    append_column(out, "match_sizes", d.match_sizes);
    append_numbers(out, "length_counts", d.length_counts);
    append_numbers(out, "distance_counts", d.distance_counts);
    out += '}';
}

// The walk's result in words.
const char* walk_result_word(mird_containers::walk_result result) {
    switch (result) {
    case mird_containers::walk_result::clean:
        return "clean";
    case mird_containers::walk_result::faults:
        return "faults";
    case mird_containers::walk_result::stopped:
        return "stopped";
    case mird_containers::walk_result::no_memory:
        return "no_memory";
    }
    return "faults";
}

// mw_walk's answer for `walk`, with its stream's shape and detail when
// there is a block table for it.
void append_walk(std::string& out, const file_walk& walk, const std::vector<double>* block_table,
                 const std::vector<unsigned char>& file) {
    const bool shown = block_table != nullptr;
    out = "{";
    append_json_key(out, "schema");
    append_json_number(out, RECORD_SCHEMA);
    append_json_key(out, "container");
    mird_text::append_json_string(out, mird_containers::container_name(walk.kind));
    append_json_key(out, "walk_result");
    mird_text::append_json_string(out, walk_result_word(walk.summary.result));
    append_json_key(out, "streams");
    out += '[';
    for (std::size_t i = 0; i < walk.streams.size(); ++i) {
        out += i > 0 ? "," : "";
        out += walk.streams[i].record;
    }
    out += ']';
    append_json_key(out, "problems");
    out += '[';
    for (std::size_t i = 0; i < walk.problems.size(); ++i) {
        out += i > 0 ? "," : "";
        append_problem_record(out, nullptr, walk.problems[i]);
    }
    out += ']';
    // mird-inspect's note on a file read as raw DEFLATE whose reading failed.
    std::string note;
    if (walk.kind == mird_containers::container_kind::raw) {
        std::uint64_t produced = 0;
        for (const listed_stream& s : walk.streams) {
            produced += s.produced;
        }
        note = raw_reading_note(file.data(), file.size(), walk.summary, produced);
    }
    append_json_key(out, "note");
    mird_text::append_json_string(out, note);
    append_json_key(out, "chosen");
    if (shown) {
        append_json_number(out, walk.chosen);
    } else {
        out += "null";
    }
    append_json_key(out, "shape");
    if (shown) {
        append_shape(out, walk, *block_table);
    } else {
        out += "null";
    }
    append_json_key(out, "detail");
    if (shown) {
        append_detail(out, walk.detail);
    } else {
        out += "null";
    }
    out += '}';
}

void append_key_number(std::string& out, const char* key, int value) {
    append_json_key(out, key);
    append_json_number(out, std::int64_t{value});
}

// mw_layout's answer, built once: what the page needs of the format to read
// the code lengths column and to draw the codes.
std::string layout_answer() {
    std::string out = "{";
    append_key_number(out, "codelen_codes", static_cast<int>(CODELEN_CODES));
    append_key_number(out, "litlen_codes", static_cast<int>(LITLEN_CODES));
    append_key_number(out, "distance_codes", static_cast<int>(DISTANCE_CODES));
    append_key_number(out, "max_code_bits", mird_format::MAX_CODE_BITS);
    append_key_number(out, "end_of_block", mird_format::END_OF_BLOCK);
    append_key_number(out, "hlit_base", mird_format::HLIT_BASE);
    append_key_number(out, "hdist_base", mird_format::HDIST_BASE);
    append_key_number(out, "hclen_base", mird_format::HCLEN_BASE);
    append_json_key(out, "fixed_litlen_lengths");
    out += '[';
    for (int symbol = 0; symbol < static_cast<int>(LITLEN_CODES); ++symbol) {
        out += symbol > 0 ? "," : "";
        append_json_number(out, std::int64_t{mird_format::fixed_litlen_length(symbol)});
    }
    out += ']';
    append_key_number(out, "fixed_distance_length", mird_format::FIXED_DIST_LENGTH);
    append_json_key(out, "distance_bases");
    out += '[';
    for (int code = 0; code < mird_format::MAX_DIST_CODES; ++code) {
        out += code > 0 ? "," : "";
        append_json_number(out, std::int64_t{mird_format::distance_base[code]});
    }
    out += ']';
    append_key_number(out, "max_distance", mird_format::MAX_DISTANCE);
    // The block table's fields, as in the shape and the progress messages.
    append_json_key(out, "block_fields");
    out += '[';
    for (std::size_t i = 0; i < BLOCK_FIELDS; ++i) {
        out += i > 0 ? "," : "";
        mird_text::append_json_string(out, block_fields[i]);
    }
    out += ']';
    // The names of a zlib header's FLEVEL values, 0 to 3.
    append_json_key(out, "zlib_levels");
    out += '[';
    for (unsigned level = 0; level < 4; ++level) {
        out += level > 0 ? "," : "";
        mird_text::append_json_string(out, mird_containers::zlib_level_name(level));
    }
    out += ']';
    out += '}';
    return out;
}

// The answer when memory ran out outside the walk, which needs none.
static_assert(RECORD_SCHEMA == 1, "the schema spelt out below");
constexpr const char NO_MEMORY_ANSWER[] =
    R"({"schema":1,"container":null,"walk_result":"no_memory","streams":[],"problems":[],"note":"",)"
    R"("chosen":null,"shape":null,"detail":null})";

} // namespace

extern "C" {

// Room for a file of `size` bytes, which the caller then copies in before
// calling mw_walk; null if there is not that much memory (and size > 0).
// Any earlier file and its walk are dropped.
EMSCRIPTEN_KEEPALIVE unsigned char* mw_file_buffer(std::uint32_t size) {
    state = module_state{};
    try {
        state.file.resize(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return state.file.data();
}

// The format as the page draws it, the same for every file:
//   {"codelen_codes":19,"litlen_codes":286,"distance_codes":30,
//    "max_code_bits":15,"end_of_block":256,"hlit_base":257,"hdist_base":1,"hclen_base":4,
//    "fixed_litlen_lengths":[8,...],"fixed_distance_length":5,
//    "distance_bases":[1,2,...,24577],"max_distance":32768,
//    "block_fields":["bit",...],"zlib_levels":["fastest","fast","default","maximum"]}
// A dynamic block's code lengths in the shape's code_lengths column are
// its codelen_codes code-length code lengths, then litlen_codes and
// distance_codes lengths. The text stays valid for the module's lifetime;
// it is null when there was no memory to build it.
EMSCRIPTEN_KEEPALIVE const char* mw_layout() {
    try {
        static const std::string layout = layout_answer();
        return layout.c_str();
    } catch (const std::bad_alloc&) {
        return "null";
    }
}

// Walks the file and analyses stream `chosen` (-1: the first that can be
// decoded). Answers
//   {"schema":1,"container":"zip","walk_result":"clean"|"faults"|"stopped"|"no_memory",
//    "streams":[{stream record},...],
//    "problems":[{problem record},...],"note":"...","chosen":N|null,
//    "shape":{"produced":N,"failure":{...}|null,"failed_match":{...}|null,
//             "too_large":..,"capacity":N,"too_many_blocks":..,"max_blocks":N,
//             "block_fields":[...],"blocks":{column},
//             "code_lengths":{column}}|null,
//    "detail":{"bytes":{column},"cost":{column},"match_out":{column},...,
//              "length_counts":[...],"distance_counts":[...]}|null}
// with the records of records.h ("failure" is the error record, or
// null); "note" is mird-inspect's note on a raw reading that failed, or "";
// "schema" is theirs (RECORD_SCHEMA); shape and detail are null when no
// stream could be analysed. When memory runs out ("no_memory"), the streams
// are those found before, and none is shown; when it runs out after the
// walk, there are none (and "container" is null).
EMSCRIPTEN_KEEPALIVE const char* mw_walk(std::int32_t chosen) {
    const std::uint64_t wanted = chosen < 0 ? FIRST_DECODABLE : static_cast<std::uint64_t>(chosen);
    try {
        posted_rows = progress_rows{};
        page_limits limits = PAGE_LIMITS;
        limits.progress = &PROGRESS;
        state.walk = walk_file_streams(state.file.data(), state.file.size(), wanted, limits);
        const file_walk& walk = state.walk;
        const bool shown =
            walk.analysed && walk.summary.result != mird_containers::walk_result::no_memory;
        state.block_table.clear();
        if (shown) {
            state.block_table.reserve(walk.shape.blocks.size() * BLOCK_FIELDS);
            for (const page_block& block : walk.shape.blocks) {
                append_block_row(state.block_table, block);
            }
        }
        append_walk(state.text, walk, shown ? &state.block_table : nullptr, state.file);
        return state.text.c_str();
    } catch (const std::bad_alloc&) {
        state.walk = file_walk{};
        state.block_table = std::vector<double>{};
        state.text = std::string{};
        return NO_MEMORY_ANSWER;
    }
}

} // extern "C"
