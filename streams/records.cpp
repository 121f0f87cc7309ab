// The JSON records of records.h, key by key in the order mird-inspect has
// always printed them.
#include "streams/records.h"

#include "streams/failure_position.h"
#include "streams/json_text.h"
#include "streams/stream_text.h"
#include "utf8.h"

#include <cassert>
#include <string_view>

namespace mird_streams {

using namespace mird_containers;

namespace {

// `{"kind":"..."` and the file's name, when there is one. `kind` is one of
// this file's words, which need no escapes.
void begin(std::string& out, std::string_view kind, const std::string* file) {
    // The object is left open here; the caller adds its fields and then the closing brace itself.
    // No comma is written between fields in these helpers, so append_json_key has to supply the
    // separator.
    out += "{\"kind\":\"";
    out += kind;
    out += '"';
    // A null `file` leaves the key out altogether, rather than writing a null value.
    if (file != nullptr) {
        append_json_key(out, "file");
        mird_text::append_json_string(out, *file);
    }
}

// Takes unsigned values only: a negative argument would wrap, -1 coming out as
// 18446744073709551615. Values that may be negative go through field_signed.
void field(std::string& out, std::string_view name, std::uint64_t value) {
    append_json_key(out, name);
    append_json_number(out, value);
}

void field_signed(std::string& out, std::string_view name, std::int64_t value) {
    append_json_key(out, name);
    append_json_number(out, value);
}

void field_bool(std::string& out, std::string_view name, bool value) {
    append_json_key(out, name);
    append_json_bool(out, value);
}

// For text that may hold quotes, control characters or bytes from the file; append_json_string
// does the escaping that field_word leaves out.
void field_text(std::string& out, std::string_view name, std::string_view value) {
    append_json_key(out, name);
    mird_text::append_json_string(out, value);
}

// A value that is one of mird's own words (a type, a status, a name from a
// table), which need no escapes: they are written as they are.
void field_word(std::string& out, std::string_view name, std::string_view word) {
    append_json_key(out, name);
    out += '"';
    out += word;
    out += '"';
}

// Writes `count` code lengths as a JSON array of numbers. A count of 0 gives an empty array and
// `lengths` is then not read; otherwise it must point to at least `count` bytes.
void field_lengths(std::string& out, std::string_view name, const unsigned char* lengths,
                   std::size_t count) {
    append_json_key(out, name);
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out += ',';
        }
        // Widened to 64 bits first, so that the length is passed as a number and not as a
        // character type.
        append_json_number(out, std::uint64_t{lengths[i]});
    }
    out += ']';
}

// "<prefix>_status", and "_expected" and "_actual" when there are such.
void field_check(std::string& out, std::string_view prefix, const value_check& check,
                 bool expected_known) {
    // A std::string, because the key names are built with operator+, which a string_view does not
    // offer with a literal here. With the prefix "size" the keys are "size_status",
    // "size_expected" and "size_actual".
    const std::string name(prefix);
    field_word(out, name + "_status", check_status_name(check.status));
    // The expected value needs both a check that exists and a caller that knows the stored value.
    // A mismatch with `expected_known` false therefore prints its status and actual value, but no
    // expected one.
    if (check.status != check_status::absent && expected_known) {
        field(out, name + "_expected", check.expected);
    }
    // Only these two statuses mean that a comparison was made, so only they have a computed value
    // to show.
    if (check.status == check_status::ok || check.status == check_status::mismatch) {
        field(out, name + "_actual", check.actual);
    }
}

// Adds the fields that belong to one container format. It neither opens nor closes the object, so
// it must be called between begin and the closing brace.
void container_fields(std::string& out, const stream_info& info) {
    switch (info.kind) {
    case container_kind::gzip: {
        const gzip_fields& g = info.gzip;
        field(out, "flags", g.flags);
        field_bool(out, "ftext", g.text);
        field(out, "mtime", g.mtime);
        field(out, "xfl", g.xfl);
        field(out, "os", g.os);
        field_text(out, "os_name", gzip_os_name(g.os));
        // The flag decides, not the size: an extra field that is present but empty still gets its
        // key. The gzip comment below follows the same rule.
        if (g.has_extra) {
            append_json_key(out, "extra");
            append_json_hex(out, g.extra.data(), g.extra.size());
        }
        if (g.has_comment) {
            field_text(out, "comment", stream_comment_text(info));
        }
        break;
    }
    case container_kind::zlib:
    // A PNG's IDAT data is one zlib stream, so PNG shares the zlib header fields and adds its own
    // after them.
    case container_kind::png: {
        const zlib_fields& z = info.zlib;
        field(out, "cinfo", z.cinfo);
        field(out, "window", z.window_size);
        field(out, "level", z.level);
        field_bool(out, "fdict", z.has_dictionary);
        // The zlib format stores a dictionary identifier only when FDICT is set; without it the
        // key is left out, so that a 0 is not taken for an identifier.
        if (z.has_dictionary) {
            field(out, "dictid", z.dictionary_id);
        }
        if (info.kind == container_kind::png) {
            field(out, "idat_chunks", info.png.idat_count);
            // The IDAT count is printed either way, but the image fields only when IHDR was read,
            // as they have no values from the file otherwise.
            if (info.png.ihdr_read) {
                field(out, "width", info.png.width);
                field(out, "height", info.png.height);
                field(out, "bit_depth", info.png.bit_depth);
                field(out, "color_type", info.png.color_type);
                field(out, "interlace", info.png.interlace);
            }
        }
        break;
    }
    case container_kind::zip: {
        const zip_fields& z = info.zip;
        field(out, "method", z.method);
        field_text(out, "method_name", zip_method_name(z.method));
        field(out, "flags", z.flags);
        field_bool(out, "encrypted", z.encrypted);
        field_bool(out, "zip64", z.zip64);
        field_bool(out, "data_descriptor", z.has_descriptor);
        field(out, "compressed_size", z.compressed_size);
        field(out, "uncompressed_size", z.uncompressed_size);
        field(out, "crc32", z.crc32);
        // Unlike gzip's, a ZIP comment has no presence flag here: an empty one counts as none and
        // gets no key.
        if (!z.comment.empty()) {
            field_text(out, "comment", stream_comment_text(info));
        }
        if (!z.archive_comment.empty()) {
            field_text(out, "archive_comment", archive_comment_text(info));
        }
        break;
    }
    case container_kind::raw:
        break;
    }
}

} // namespace

// Tells whether the size check compared only the low 32 bits of the output size. The gzip trailer
// stores the size modulo 2^32, so 4294967301 decoded bytes are matched against a stored 5. It
// takes a decode, a comparison actually made, and more than 0xFFFFFFFF bytes produced; exactly
// 2^32 bytes already qualify.
bool size_is_modulo(const stream_info& info, const stream_outcome* outcome,
                    const stream_verdict& verdict) {
    const bool compared =
        verdict.size.status == check_status::ok || verdict.size.status == check_status::mismatch;
    return info.kind == container_kind::gzip && outcome != nullptr && compared &&
           outcome->decode.produced > 0xFFFFFFFF;
}

// Appends one object to `out`, keeping what is there. `outcome` is null for a stream that was not
// decoded, so each use of it below is guarded.
void append_stream_record(std::string& out, const std::string* file, const stream_info& info,
                          const stream_outcome* outcome, const stream_verdict& verdict) {
    begin(out, "stream", file);
    field(out, "index", info.index);
    field_word(out, "container", container_name(info.kind));
    append_json_key(out, "name");
    // The "name" key is already written, so both branches must write a value; a stream without a
    // name gets null.
    if (has_stream_name(info)) {
        const std::string text = stream_name_text(info);
        mird_text::append_json_string(out, text);
        // The bytes whenever the text is not them: decoded from Latin-1 or
        // code page 437, taken from a Unicode path, or no UTF-8 at all.
        if (text != info.name || !mird_text::is_utf8(info.name)) {
            // Example: the Latin-1 byte E9 becomes C3 A9 in the text, which differs from the
            // stored name, so the byte E9 is given here. A plain ASCII name whose text is
            // unchanged gets no such key.
            append_json_key(out, "name_bytes");
            append_json_hex(out, reinterpret_cast<const unsigned char*>(info.name.data()),
                            info.name.size());
        }
    } else {
        append_json_null(out);
    }
    field(out, "offset", info.data_offset);
    field(out, "header_offset", info.header_offset);
    const bool decoded = outcome != nullptr && outcome->decode.result == MIRD_OK;
    // The bytes consumed are used only after a successful decode; a failed or undecoded stream
    // reports the size of its data instead.
    field(out, "in_bytes", decoded ? outcome->decode.consumed : info.data_size);
    // Output made before a failure is counted too, so this can be above 0 while "decoded" is
    // false.
    field(out, "out_bytes", outcome != nullptr ? outcome->decode.produced : 0);
    field_bool(out, "decodable", outcome != nullptr);
    field_bool(out, "decoded", decoded);
    if (outcome != nullptr) {
        field_signed(out, "result", outcome->decode.result);
        field_text(out, "text", mird_result_text(outcome->decode.result));
        if (outcome->blocks_known) {
            field(out, "blocks", outcome->blocks);
        }
    } else {
        // "result" stays present as null for an undecoded stream, while "text" and "blocks" are
        // left out.
        append_json_key(out, "result");
        append_json_null(out);
    }
    // "check" is the verdict and "checksum" the name of the algorithm; the call to field_check
    // further down adds the "checksum_" keys with the values.
    field_word(out, "check", check_verdict_word(verdict.checksum.status));
    field_word(out, "checksum", check_name(info.check));
    // A trailer cut short holds no value to expect.
    const bool trailer = verdict.trailer_complete ||
                         (info.kind == container_kind::zip && info.zip.in_central_directory);
    // A ZIP entry in the central directory has its CRC-32 and sizes recorded there as well, so the
    // expected values are known even when the trailer is incomplete.
    field_check(out, "checksum", verdict.checksum, trailer);
    field_check(out, "size", verdict.size, trailer);
    if (size_is_modulo(info, outcome, verdict)) {
        // Gives the reader the modulus, 4294967296, that explains a stored size smaller than
        // "out_bytes".
        field(out, "size_modulo", std::uint64_t{1} << 32);
    }
    field(out, "slack", verdict.slack);
    field(out, "end_offset", verdict.end_offset);
    container_fields(out, info);
    out += '}';
}

void append_problem_record(std::string& out, const std::string* file, const wrapper_problem& p) {
    begin(out, "problem", file);
    append_json_key(out, "stream");
    // The no_stream marker is turned into null, so that it cannot be read as a stream index.
    if (p.stream == no_stream) {
        append_json_null(out);
    } else {
        append_json_number(out, p.stream);
    }
    field(out, "offset", p.offset);
    field_word(out, "code", problem_name(p.code));
    // Whatever is not a fault prints as "notice"; a further severity level would need its own word
    // here.
    field_word(out, "severity", p.level == severity::fault ? "fault" : "notice");
    field_text(out, "text", p.text);
    if (p.has_values) {
        field(out, "found", p.found);
        field(out, "claimed", p.claimed);
    }
    if (p.has_chunk) {
        field(out, "chunk_index", p.chunk_index);
        field_text(out, "chunk_type", p.chunk_type);
    }
    out += '}';
}

void append_failure_record(std::string& out, const std::string* file, const stream_info& info,
                           const mird_failure& f) {
    begin(out, "error", file);
    field(out, "stream", info.index);
    field(out, "block", f.block);
    field_signed(out, "code", f.code);
    field(out, "bit", f.bit);
    field_text(out, "text", mird_result_text(f.code));
    field_signed(out, "block_type", f.block_type);
    field(out, "block_bit", f.block_bit);
    // This and "file_offset" start from the same byte, the one last_bit_byte gives for `f.bit`, so
    // the two must be changed together.
    field(out, "byte", last_bit_byte(f.bit));
    field(out, "file_offset", stream_file_offset(info, last_bit_byte(f.bit)));
    out += '}';
}

// `lengths` may be null, which leaves out the code length arrays of a dynamic block; for other
// block types it is not read.
void append_block_record(std::string& out, const std::string* file, std::uint64_t stream,
                         const block_summary& b, const block_code_lengths* lengths) {
    begin(out, "block", file);
    field(out, "stream", stream);
    field(out, "index", b.index);
    field(out, "bit", b.bit);
    field_bool(out, "final", b.final);
    field_word(out, "type", block_type_name(b.type));
    field(out, "header_bits", b.header_bits);
    field(out, "out", b.out);
    field_bool(out, "ended", b.ended);
    // A block whose decode broke off has no end or totals, so these keys are missing rather than
    // 0.
    if (b.ended) {
        // The subtraction below is unsigned: an end before the header's end would wrap to a huge
        // body size.
        assert(b.end_bit >= b.bit + b.header_bits);
        field(out, "end_bit", b.end_bit);
        // Example: with bit 100, header_bits 74 and end_bit 1174 the body is 1000 bits. With 400
        // decoded bytes, bits_per_byte is 1074 / 400 = 2.685, the header included.
        field(out, "body_bits", b.end_bit - b.bit - b.header_bits);
        field(out, "out_bytes", b.out_bytes);
        field(out, "literals", b.literals);
        field(out, "matches", b.matches);
        field(out, "end_bits", b.end_bits);
        // An ended block may hold no bytes, as an empty stored block does; the ratio would then
        // divide by zero.
        if (b.out_bytes > 0) {
            // Header, body and end-of-block code, per decoded byte.
            append_json_key(out, "bits_per_byte");
            append_json_fixed(
                out, static_cast<double>(b.end_bit - b.bit) / static_cast<double>(b.out_bytes), 4);
        }
    }
    // These depend on the type alone, so they are printed for a block that did not end as well.
    if (b.type == MIRD_BLOCK_STORED) {
        field(out, "len", b.len);
        field(out, "nlen", b.nlen);
        field(out, "data_byte", b.data_byte);
    }
    if (b.type == MIRD_BLOCK_DYNAMIC) {
        field(out, "hlit", b.hlit);
        field(out, "hdist", b.hdist);
        field(out, "hclen", b.hclen);
        if (lengths != nullptr) {
            field_lengths(out, "codelen_lengths", lengths->codelen, lengths->codelen_count);
            field_lengths(out, "litlen_lengths", lengths->litlen, lengths->litlen_count);
            field_lengths(out, "dist_lengths", lengths->dist, lengths->dist_count);
        }
    }
    out += '}';
}

void append_file_record(std::string& out, const std::string* file, container_kind kind,
                        const walk_summary& s, std::uint64_t file_size) {
    begin(out, "file", file);
    // The schema number is written in this record and in none of the others here.
    field(out, "schema", RECORD_SCHEMA);
    field_word(out, "container", container_name(kind));
    field(out, "size", file_size);
    field(out, "streams", s.streams);
    field(out, "decoded", s.decoded);
    field(out, "failed", s.failed);
    field(out, "mismatches", s.mismatches);
    field(out, "faults", s.faults);
    field(out, "notices", s.notices);
    field(out, "unchecked", s.unchecked);
    field(out, "end_offset", s.end_offset);
    // Clean as the exit status is 0: nothing wrong found, nothing unchecked.
    field_bool(out, "clean", s.result == walk_result::clean && s.unchecked == 0);
    out += '}';
}

// `encoder` may be null and `level_low` negative; each then prints as null, and the keys stay in
// place.
void append_identity_record(std::string& out, const std::string* file, std::uint64_t stream,
                            const char* encoder, int level_low, int level_high, double confidence,
                            const std::vector<std::string>& evidence) {
    assert(level_low <= level_high);
    begin(out, "identity", file);
    field(out, "stream", stream);
    append_json_key(out, "encoder");
    if (encoder != nullptr) {
        mird_text::append_json_string(out, encoder);
    } else {
        append_json_null(out);
    }
    append_json_key(out, "level");
    // The level takes one of three forms: -1 gives null, whatever the upper bound; 6 and 6 give
    // the number 6; 1 and 3 give the array [1,3]. A reader of the record has to accept all three.
    if (level_low < 0) {
        append_json_null(out);
    } else if (level_low == level_high) {
        append_json_number(out, std::int64_t{level_low});
    } else {
        out += '[';
        append_json_number(out, std::int64_t{level_low});
        out += ',';
        append_json_number(out, std::int64_t{level_high});
        out += ']';
    }
    append_json_key(out, "confidence");
    append_json_fixed(out, confidence, 2);
    append_json_key(out, "evidence");
    out += '[';
    for (std::size_t i = 0; i < evidence.size(); ++i) {
        // The comma goes before each item but the first, so empty evidence gives a valid empty
        // array.
        out += i == 0 ? "" : ",";
        mird_text::append_json_string(out, evidence[i]);
    }
    out += ']';
    out += '}';
}

} // namespace mird_streams
