// mird-inspect's JSON Lines report, for programs: one object per line, each
// with a "kind" (report.h; the keys are listed in mird-inspect.1). Token
// records come as the stream is decoded; a stream's block records, its error
// record and its stats follow them, and its stream record comes last, once
// every check is made.
#include "report.h"

#include "output.h"
#include "utf8.h"

#include <string_view>

using namespace mird_containers;

namespace {

void begin(std::string_view kind) {
    put("{\"kind\":\"");
    put(kind);
    put_char('"');
}

void key(std::string_view name) {
    put(",\"");
    put(name);
    put("\":");
}

void end() {
    put("}\n");
}

void field(std::string_view name, std::uint64_t value) {
    key(name);
    put_u64(value);
}

void field_signed(std::string_view name, std::int64_t value) {
    key(name);
    put_i64(value);
}

void field_bool(std::string_view name, bool value) {
    key(name);
    put(value ? "true" : "false");
}

void field_text(std::string_view name, std::string_view value) {
    key(name);
    put_json_string(value);
}

void field_number(std::string_view name, double value) {
    key(name);
    put_fixed(value, 4);
}

void field_file(const report_context& c) {
    field_text("file", *c.file);
}

// Bytes as lowercase hex, for names that are not UTF-8 and for raw fields.
void field_hex_bytes(std::string_view name, const unsigned char* bytes, std::size_t size) {
    key(name);
    put_char('"');
    for (std::size_t i = 0; i < size; ++i) {
        put_hex(bytes[i], 2);
    }
    put_char('"');
}

void field_lengths(std::string_view name, const unsigned char* lengths, std::size_t count) {
    key(name);
    put_char('[');
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            put_char(',');
        }
        put_u64(lengths[i]);
    }
    put_char(']');
}

void field_check(std::string_view prefix, const value_check& check, bool expected_known) {
    const std::string name(prefix);
    field_text(name + "_status", check_status_name(check.status));
    if (check.status != check_status::absent && expected_known) {
        field(name + "_expected", check.expected);
    }
    if (check.status == check_status::ok || check.status == check_status::mismatch) {
        field(name + "_actual", check.actual);
    }
}

void container_fields(const stream_info& info) {
    switch (info.kind) {
    case container_kind::gzip: {
        const gzip_fields& g = info.gzip;
        field("flags", g.flags);
        field_bool("ftext", g.text);
        field("mtime", g.mtime);
        field("xfl", g.xfl);
        field("os", g.os);
        field_text("os_name", gzip_os_name(g.os));
        if (g.has_extra) {
            field_hex_bytes("extra", g.extra.data(), g.extra.size());
        }
        if (g.has_comment) {
            field_text("comment", g.comment);
        }
        break;
    }
    case container_kind::zlib:
    case container_kind::png: {
        const zlib_fields& z = info.zlib;
        field("cinfo", z.cinfo);
        field("window", z.window_size);
        field("level", z.level);
        field_bool("fdict", z.has_dictionary);
        if (z.has_dictionary) {
            field("dictid", z.dictionary_id);
        }
        if (info.kind == container_kind::png) {
            field("idat_chunks", info.png.idat_count);
            if (info.png.ihdr_read) {
                field("width", info.png.width);
                field("height", info.png.height);
                field("bit_depth", info.png.bit_depth);
                field("color_type", info.png.color_type);
                field("interlace", info.png.interlace);
            }
        }
        break;
    }
    case container_kind::zip: {
        const zip_fields& z = info.zip;
        field("method", z.method);
        field_text("method_name", zip_method_name(z.method));
        field("flags", z.flags);
        field_bool("encrypted", z.encrypted);
        field_bool("zip64", z.zip64);
        field_bool("data_descriptor", z.has_descriptor);
        field("compressed_size", z.compressed_size);
        field("uncompressed_size", z.uncompressed_size);
        field("crc32", z.crc32);
        break;
    }
    case container_kind::raw:
        break;
    }
}

void json_stream_start(const report_context&) {}
void json_block_header(const report_context&, const mird_block&) {}

void json_literal(const report_context& c, const mird_literal& l, std::uint64_t block) {
    begin("literal");
    field("stream", c.stream->index);
    field("block", block);
    field("bit", l.bit);
    field("bits", l.bits);
    field("value", l.value);
    field("out", l.out);
    end();
}

void json_match(const report_context& c, const mird_match& m, std::uint64_t block) {
    begin("match");
    field("stream", c.stream->index);
    field("block", block);
    field("bit", m.bit);
    field("bits", m.bits);
    field("length", m.length);
    field("distance", m.distance);
    field("out", m.out);
    field("length_code_bits", m.length_code_bits);
    field("length_extra_bits", m.length_extra_bits);
    field("distance_code_bits", m.distance_code_bits);
    field("distance_extra_bits", m.distance_extra_bits);
    end();
}

void json_block_end(const report_context&, const block_summary&) {}

// `lengths`: the block's code lengths with --headers, or null.
void block_record(const report_context& c, const block_summary& b, const header_lengths* lengths) {
    begin("block");
    field_file(c);
    field("stream", c.stream->index);
    field("index", b.index);
    field("bit", b.bit);
    field_bool("final", b.final);
    field_text("type", block_type_name(b.type));
    field("header_bits", b.header_bits);
    field("out", b.out);
    field_bool("ended", b.ended);
    if (b.ended) {
        field("end_bit", b.end_bit);
        field("body_bits", b.end_bit - b.bit - b.header_bits);
        field("out_bytes", b.out_bytes);
        field("literals", b.literals);
        field("matches", b.matches);
        field("end_bits", b.end_bits);
        if (b.out_bytes > 0) {
            field_number("bits_per_byte", bits_per_byte(b));
        }
    }
    if (b.type == MIRD_BLOCK_STORED) {
        field("len", b.len);
        field("nlen", b.nlen);
        field("data_byte", b.data_byte);
    }
    if (b.type == MIRD_BLOCK_DYNAMIC) {
        field("hlit", b.hlit);
        field("hdist", b.hdist);
        field("hclen", b.hclen);
        if (lengths != nullptr) {
            field_lengths("codelen_lengths", lengths->codelen.data(), lengths->codelen.size());
            field_lengths("litlen_lengths", lengths->litlen.data(), lengths->litlen.size());
            field_lengths("dist_lengths", lengths->dist.data(), lengths->dist.size());
        }
    }
    end();
}

void stats_record(const report_context& c, const stream_analysis& a) {
    const stream_stats& s = a.stats;
    begin("stats");
    field_file(c);
    field("stream", c.stream->index);
    std::uint64_t literals = 0;
    for (const std::uint64_t n : s.literal_bytes) {
        literals += n;
    }
    std::uint64_t matches = 0;
    for (const std::uint64_t n : s.match_lengths) {
        matches += n;
    }
    field("literals", literals);
    field("literal_bits", s.literal_bits);
    field("matches", matches);
    field("match_bytes", s.match_bytes);
    field("match_bits", s.match_bits);
    // Indexed by length (0-2 are always 0) and by byte value.
    key("match_lengths");
    put_char('[');
    for (std::size_t i = 0; i < s.match_lengths.size(); ++i) {
        put(i == 0 ? "" : ",");
        put_u64(s.match_lengths[i]);
    }
    put_char(']');
    // By distance, only those that occur: {"1":12,"3":5}.
    key("match_distances");
    put_char('{');
    bool first = true;
    for (std::size_t d = 1; d < s.match_distances.size(); ++d) {
        if (s.match_distances[d] == 0) {
            continue;
        }
        put(first ? "\"" : ",\"");
        put_u64(d);
        put("\":");
        put_u64(s.match_distances[d]);
        first = false;
    }
    put_char('}');
    key("literal_bytes");
    put_char('[');
    for (std::size_t i = 0; i < s.literal_bytes.size(); ++i) {
        put(i == 0 ? "" : ",");
        put_u64(s.literal_bytes[i]);
    }
    put_char(']');
    end();
}

void json_stream(const report_context& c, const stream_analysis* a, const stream_verdict& v) {
    const stream_info& info = *c.stream;
    if (a != nullptr) {
        // The headers are kept in block order, one per dynamic block.
        std::size_t next_header = 0;
        for (const block_summary& b : a->blocks) {
            const header_lengths* lengths = nullptr;
            if (next_header < a->headers.size() && a->headers[next_header].block == b.index) {
                lengths = &a->headers[next_header++];
            }
            block_record(c, b, lengths);
        }
        if (a->failed) {
            const mird_failure& f = a->failure;
            begin("error");
            field_file(c);
            field("stream", info.index);
            field("block", f.block);
            field_signed("code", f.code);
            field("bit", f.bit);
            field_text("text", mird_result_text(f.code));
            field_signed("block_type", f.block_type);
            field("block_bit", f.block_bit);
            field("byte", f.bit / 8);
            field("file_offset", stream_file_offset(info, f.bit / 8));
            end();
        }
        if (c.stats) {
            stats_record(c, *a);
        }
    }
    begin("stream");
    field_file(c);
    field("index", info.index);
    field_text("container", container_name(info.kind));
    key("name");
    if (info.kind == container_kind::zip ||
        (info.kind == container_kind::gzip && info.gzip.has_name)) {
        put_json_string(info.name);
        if (!is_utf8(info.name)) {
            field_hex_bytes("name_bytes", reinterpret_cast<const unsigned char*>(info.name.data()),
                            info.name.size());
        }
    } else {
        put("null");
    }
    field("offset", info.data_offset);
    field("header_offset", info.header_offset);
    const bool decoded = a != nullptr && a->result == MIRD_OK;
    field("in_bytes", decoded ? a->consumed : info.data_size);
    field("out_bytes", a != nullptr ? a->produced : 0);
    field_bool("decodable", a != nullptr);
    field_bool("decoded", decoded);
    if (a != nullptr) {
        field_signed("result", a->result);
        field_text("text", mird_result_text(a->result));
        field("blocks", a->blocks.size());
    } else {
        key("result");
        put("null");
    }
    field_text("check", check_verdict_word(v.checksum.status));
    field_text("checksum", check_name(info.check));
    // A trailer cut short holds no value to expect.
    const bool trailer =
        v.trailer_complete || (info.kind == container_kind::zip && info.zip.in_central_directory);
    field_check("checksum", v.checksum, trailer);
    field_check("size", v.size, trailer);
    field("slack", v.slack);
    field("end_offset", v.end_offset);
    container_fields(info);
    end();
}

void json_problem(const report_context& c, const wrapper_problem& p) {
    begin("problem");
    field_file(c);
    key("stream");
    if (p.stream == no_stream) {
        put("null");
    } else {
        put_u64(p.stream);
    }
    field("offset", p.offset);
    field_text("code", problem_name(p.code));
    field_text("severity", p.level == severity::fault ? "fault" : "notice");
    field_text("text", p.text);
    if (p.has_values) {
        field("found", p.found);
        field("claimed", p.claimed);
    }
    end();
}

void json_note(const report_context& c, const std::string& text) {
    begin("note");
    field_file(c);
    field_text("text", text);
    end();
}

void json_file_end(const report_context& c, container_kind kind, const walk_summary& s,
                   std::uint64_t size) {
    begin("file");
    field_file(c);
    field_text("container", container_name(kind));
    field("size", size);
    field("streams", s.streams);
    field("decoded", s.decoded);
    field("failed", s.failed);
    field("mismatches", s.mismatches);
    field("faults", s.faults);
    field("notices", s.notices);
    field("end_offset", s.end_offset);
    field_bool("clean", s.result == walk_result::clean);
    end();
}

void json_found(const report_context& c, const scan_find& f) {
    begin("found");
    field_file(c);
    field_text("container", container_name(f.kind));
    field("offset", f.offset);
    field("data_offset", f.data_offset);
    field("in_bytes", f.size);
    field("deflate_bytes", f.deflate_size);
    field("out_bytes", f.produced);
    field_text("check", check_verdict_word(f.check));
    if (f.kind == container_kind::gzip) {
        key("name");
        put_json_string(f.name);
    }
    end();
}

void json_scan_end(const report_context& c, std::uint64_t finds, std::uint64_t size) {
    begin("scan");
    field_file(c);
    field("found", finds);
    field("size", size);
    end();
}

void totals(std::string_view name, const std::string& file, const parse_totals& t) {
    key(name);
    put("{\"file\":");
    put_json_string(file);
    field_signed("result", t.result);
    field("tokens", t.tokens);
    field("literals", t.literals);
    field("matches", t.matches);
    field("match_bytes", t.match_bytes);
    field_number("mean_match_length",
                 t.matches ? static_cast<double>(t.match_bytes) / static_cast<double>(t.matches)
                           : 0);
    field("bits", t.bits);
    field("out_bytes", t.out_bytes);
    field_number("bits_per_byte",
                 t.out_bytes ? static_cast<double>(t.bits) / static_cast<double>(t.out_bytes) : 0);
    put_char('}');
}

void json_diff(const diff_result& d) {
    begin("diff");
    totals("a", *d.file_a, d.a);
    totals("b", *d.file_b, d.b);
    field_bool("same_bytes", d.same_bytes);
    if (!d.same_bytes) {
        field("first_byte_apart", d.first_byte_apart);
    }
    field_bool("parses_part", d.parses_part);
    if (d.parses_part) {
        field("part_out", d.part_out);
        field("part_bit_a", d.part_bit_a);
        field("part_bit_b", d.part_bit_b);
        field_text("token_a", d.token_a);
        field_text("token_b", d.token_b);
    }
    end();
}

} // namespace

const reporter json_reporter = {
    .stream_start = json_stream_start,
    .block_header = json_block_header,
    .literal = json_literal,
    .match = json_match,
    .block_end = json_block_end,
    .stream = json_stream,
    .problem = json_problem,
    .note = json_note,
    .file_end = json_file_end,
    .found = json_found,
    .scan_end = json_scan_end,
    .diff = json_diff,
};
