// mird-inspect's JSON Lines report, for programs: one object per line, each
// with a "kind" (report.h; the keys are listed in mird-inspect.1). Token
// records come as the stream is decoded; a stream's block records, its error
// record and its stats follow them, and its stream record comes last, once
// every check is made. The block, error, stream, problem and file records
// are the page's too (records.h); tokens, stats, notes, --scan's and
// --diff's are mird-inspect's own.
#include "report.h"

#include "diff_compare.h"
#include "name_text.h"

#include "output.h"
#include "streams/records.h"

#include <string_view>

namespace mird_inspect {

using namespace mird_containers;

namespace {

// Opens the object and writes "kind" with no trailing comma, because key() puts its comma before
// each name. So begin() has to come first and end() last: begin("scan"), field("found", 2), end()
// gives {"kind":"scan","found":2} and a newline.
void begin(std::string_view kind) {
    put("{\"kind\":\"");
    put(kind);
    put_char('"');
}

// The name goes out as it is, with no JSON escaping, so it has to be a plain word. The leading
// comma is right only when the object already holds a member.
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

// Nothing here puts quotes round the value: put_json_string supplies them together with the
// escapes.
void field_text(std::string_view name, std::string_view value) {
    key(name);
    put_json_string(value);
}

// Four digits after the point, so 7.5 is written 7.5000.
void field_number(std::string_view name, double value) {
    key(name);
    put_fixed(value, 4);
}

void field_file(const report_context& c) {
    field_text("file", *c.file);
}

// Bytes as lowercase hex, for names that are not UTF-8 and for raw fields.
void json_stream_start(const report_context&) {}
// Nothing is written here because the block's record also holds what is known only once the block
// has been decoded; json_stream writes it from the analysis.
void json_block_header(const report_context&, const mird_block&) {}

// Token records name the stream and block but not the file, which keeps the most frequent records
// short. The stream record that follows them carries the file.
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

// The code bits and extra bits are kept apart for length and for distance, so a reader can tell
// the cost of the Huffman codes from that of the extra bits.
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

// The same summary comes back in the blocks of the stream's analysis, and json_stream writes the
// record from there.
void json_block_end(const report_context&, const block_summary&) {}

// A record of records.h, on a line of its own.
void put_record(const std::string& record) {
    // The append functions leave the line open, so the newline here is what keeps two records from
    // running together.
    put(record);
    put_char('\n');
}

// The numbers of literals and matches are not stored in the stats. They are summed from the two
// histograms, so they agree with the arrays written further down in the same record.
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
    // Zero counts are written too, since a reader finds a length by its position in the array.
    for (std::size_t i = 0; i < s.match_lengths.size(); ++i) {
        put(i == 0 ? "" : ",");
        put_u64(s.match_lengths[i]);
    }
    put_char(']');
    // By distance, only those that occur: {"1":12,"3":5}.
    key("match_distances");
    put_char('{');
    // A flag is needed instead of a test on d, because zero entries are skipped: if the smallest
    // distance in use is 3, it is the entry that must go without a comma.
    bool first = true;
    // DEFLATE distances start at 1, so entry 0 is left out.
    for (std::size_t d = 1; d < s.match_distances.size(); ++d) {
        if (s.match_distances[d] == 0) {
            continue;
        }
        // JSON allows only strings as object keys, so the distance is quoted although it is a
        // number.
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

// Writes blocks, failure, stats and then the stream record, the order readers of the output rely
// on. A null analysis means that the stream was not decoded, and then only the stream record is
// written.
void json_stream(const report_context& c, const stream_analysis* a,
                 const mird_streams::stream_outcome* outcome, const stream_verdict& v) {
    const stream_info& info = *c.stream;
    std::string record;
    if (a != nullptr) {
        // The headers are kept in block order, one per dynamic block.
        std::size_t next_header = 0;
        // Walks blocks and headers side by side. With block 0 fixed and blocks 1 and 2 dynamic,
        // headers[0].block is 1: block 0 finds no match and next_header stays 0, block 1 takes
        // headers[0] and block 2 takes headers[1]. Headers out of block order would leave the
        // index stuck, and the later blocks would lose their code lengths.
        for (const block_summary& b : a->blocks) {
            mird_streams::block_code_lengths lengths{};
            const bool has_lengths =
                next_header < a->headers.size() && a->headers[next_header].block == b.index;
            if (has_lengths) {
                const header_lengths& h = a->headers[next_header++];
                // Only pointers and sizes are stored, pointing into the analysis, so lengths must
                // not be used after the analysis is gone.
                lengths = {h.codelen.data(), h.codelen.size(), h.litlen.data(),
                           h.litlen.size(),  h.dist.data(),    h.dist.size()};
            }
            // The append functions add to the string. Without the clear, each line would repeat
            // the records before it.
            record.clear();
            mird_streams::append_block_record(record, c.file, info.index, b,
                                              has_lengths ? &lengths : nullptr);
            put_record(record);
        }
        if (a->failed) {
            record.clear();
            mird_streams::append_failure_record(record, c.file, info, a->failure);
            put_record(record);
        }
        if (c.stats) {
            stats_record(c, *a);
        }
    }
    // Cleared again because the string may still hold the last block or failure record.
    record.clear();
    mird_streams::append_stream_record(record, c.file, info, outcome, v);
    put_record(record);
}

void json_problem(const report_context& c, const wrapper_problem& p) {
    std::string record;
    mird_streams::append_problem_record(record, c.file, p);
    put_record(record);
}

void json_note(const report_context& c, const std::string& text) {
    begin("note");
    field_file(c);
    field_text("text", text);
    end();
}

void json_file_end(const report_context& c, container_kind kind, const walk_summary& s,
                   std::uint64_t size) {
    std::string record;
    mird_streams::append_file_record(record, c.file, kind, s, size);
    put_record(record);
}

void json_identity(const report_context& c, const mird_identify::identity& id) {
    std::string record;
    mird_streams::append_identity_record(record, c.file, c.stream->index, id.encoder, id.level_low,
                                         id.level_high, id.confidence, id.evidence);
    put_record(record);
}

// Unlike a stream record, a find carries no stream index; its offset in the file is what
// identifies it.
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
    key("verified");
    put(f.verified ? "true" : "false");
    // The key "name" appears only for the two containers that can store one. Null says that no
    // name was stored, which keeps it distinct from an empty name.
    if (f.kind == container_kind::gzip || f.kind == container_kind::zip) {
        key("name");
        if (f.has_name) {
            // Zip and gzip names go through different conversions to text, so the choice has to
            // follow the container.
            put_json_string(f.kind == container_kind::zip ? mird_text::zip_text(f.name)
                                                          : mird_text::gzip_text(f.name));
        } else {
            put("null");
        }
    }
    if (f.kind == container_kind::png) {
        field("idat_chunks", f.idat_chunks);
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

// Writes one side of a comparison as a nested object. Its first key is written by hand, because
// key() would put a comma right after the brace; the fields after it can use key() as usual. It
// closes only its own brace, and the outer record stays open for json_diff.
void totals(std::string_view name, const std::string& file, const parse_totals& t) {
    key(name);
    put("{\"file\":");
    put_json_string(file);
    field_signed("result", t.result);
    field("tokens", t.tokens);
    field("literals", t.literals);
    field("matches", t.matches);
    field("match_bytes", t.match_bytes);
    // Without matches the mean is written as 0: a division 0/0 would give NaN, which JSON cannot
    // express. For example, 30 bytes in 4 matches give 7.5000.
    field_number("mean_match_length",
                 t.matches ? static_cast<double>(t.match_bytes) / static_cast<double>(t.matches)
                           : 0);
    field("bits", t.bits);
    field("out_bytes", t.out_bytes);
    field_number("bits_per_byte",
                 t.out_bytes ? static_cast<double>(t.bits) / static_cast<double>(t.out_bytes) : 0);
    put_char('}');
}

// Some keys depend on others: first_byte_apart is there only when same_bytes is false, and the
// part and token keys only when parses_part is true. A reader has to look at the flag first.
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
    field("agreed_before_part", d.agreed_before_part);
    field("agreeing_tokens", d.agreeing_tokens);
    field("meetings", d.meetings);
    end();
}

// Each meeting is a line of its own, so the diff record keeps a fixed size and gives only their
// number.
void json_diff_meeting(const diff_result&, const diff_meeting& m) {
    begin("diff_meeting");
    field("out", m.out);
    field("bit_a", m.bit_a);
    field("bit_b", m.bit_b);
    field_text("token", mird_inspect::token_words(m.kind, m.value, m.distance));
    field("tokens", m.tokens);
    end();
}

// Nothing is left to write, since json_diff has already put the closing counts, agreeing_tokens
// and meetings, in its record.
void json_diff_end(const diff_result&) {}

} // namespace

// Designated initializers have to follow the order in which reporter declares its members. Hooks
// with nothing to write get an empty function, not a null pointer.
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
    .identity = json_identity,
    .found = json_found,
    .scan_end = json_scan_end,
    .diff = json_diff,
    .diff_meeting = json_diff_meeting,
    .diff_end = json_diff_end,
};

} // namespace mird_inspect
