// JSON Lines records of a stream, its blocks and its failure (the format of
// `mird-inspect --json`).
#include "stream_records.h"

#include "json_text.h"

#include <cassert>

std::string stream_record(std::uint64_t index, const found_stream& found, const stream_shape& shape,
                          stream_check check) {
    std::string line = "{";
    append_json_key(line, "kind");
    append_json_string(line, "stream");
    append_json_key(line, "index");
    append_json_number(line, index);
    append_json_key(line, "container");
    append_json_string(line, found.container);
    append_json_key(line, "name");
    if (found.name.empty()) {
        line += "null";
    } else {
        append_json_string(line, found.name);
    }
    append_json_key(line, "offset");
    append_json_number(line, found.offset);
    append_json_key(line, "in_bytes");
    append_json_number(line, shape.consumed);
    append_json_key(line, "out_bytes");
    append_json_number(line, shape.produced);
    append_json_key(line, "result");
    append_json_number(line, std::int64_t{shape.result});
    append_json_key(line, "check");
    append_json_string(line, check.verdict);
    line += '}';
    return line;
}

std::string block_record(std::uint64_t stream, const block_summary& block) {
    std::string line = "{";
    append_json_key(line, "kind");
    append_json_string(line, "block");
    append_json_key(line, "stream");
    append_json_number(line, stream);
    append_json_key(line, "index");
    append_json_number(line, block.index);
    append_json_key(line, "bit");
    append_json_number(line, block.bit);
    append_json_key(line, "final");
    append_json_bool(line, block.final);
    append_json_key(line, "type");
    append_json_string(line, block_type_name(block.type));
    append_json_key(line, "end_bit");
    if (block.ended) {
        append_json_number(line, block.end_bit);
    } else {
        line += "null";
    }
    append_json_key(line, "out_bytes");
    append_json_number(line, block.out_bytes);
    append_json_key(line, "literals");
    append_json_number(line, block.literals);
    append_json_key(line, "matches");
    append_json_number(line, block.matches);
    if (block.type == MIRD_BLOCK_DYNAMIC) {
        append_json_key(line, "hlit");
        append_json_number(line, std::uint64_t{block.hlit});
        append_json_key(line, "hdist");
        append_json_number(line, std::uint64_t{block.hdist});
        append_json_key(line, "hclen");
        append_json_number(line, std::uint64_t{block.hclen});
    }
    if (block.type == MIRD_BLOCK_STORED) {
        append_json_key(line, "len");
        append_json_number(line, std::uint64_t{block.stored_len});
    }
    append_json_key(line, "header_bits");
    append_json_number(line, block.header_bits);
    line += '}';
    return line;
}

std::string error_record(std::uint64_t stream, const stream_shape& shape) {
    assert(shape.failed);
    std::string line = "{";
    append_json_key(line, "kind");
    append_json_string(line, "error");
    append_json_key(line, "stream");
    append_json_number(line, stream);
    append_json_key(line, "block");
    append_json_number(line, shape.failure.block);
    append_json_key(line, "code");
    append_json_number(line, std::int64_t{shape.failure.code});
    append_json_key(line, "bit");
    append_json_number(line, shape.failure.bit);
    append_json_key(line, "text");
    append_json_string(line, mird_result_text(shape.failure.code));
    line += '}';
    return line;
}

std::string stream_records(std::uint64_t index, const found_stream& found,
                           const stream_shape& shape, stream_check check) {
    std::string text = stream_record(index, found, shape, check) + '\n';
    for (const block_summary& block : shape.blocks) {
        text += block_record(index, block);
        text += '\n';
    }
    if (shape.failed) {
        text += error_record(index, shape);
        text += '\n';
    }
    return text;
}
