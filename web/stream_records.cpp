// JSON objects for a walked file's streams and wrapper problems, in the
// keys of mird-inspect's records.
#include "stream_records.h"

#include "json_text.h"

using namespace mird_containers;

// Builds the object by appending to one string in a fixed key order. No comma is written here, so
// append_json_key has to supply the separators, and each key must be followed by exactly one
// value.
std::string stream_record(const walked_stream& s) {
    std::string line = "{";
    append_json_key(line, "kind");
    append_json_string(line, "stream");
    append_json_key(line, "index");
    append_json_number(line, s.index);
    append_json_key(line, "container");
    append_json_string(line, container_name(s.kind));
    append_json_key(line, "name");
    // The flag decides, not the text: a name that is present but empty is written as "", not null.
    if (s.has_name) {
        append_json_string(line, s.name);
    } else {
        line += "null";
    }
    append_json_key(line, "offset");
    append_json_number(line, s.offset);
    append_json_key(line, "header_offset");
    append_json_number(line, s.header_offset);
    // Both tests are needed: an entry that is not decodable counts as not decoded whatever its
    // result field holds.
    const bool decoded = s.decodable && s.result == MIRD_OK;
    append_json_key(line, "in_bytes");
    append_json_number(line, decoded ? s.consumed : s.data_size);
    append_json_key(line, "out_bytes");
    // A failed decode still reports its count here, so "out_bytes" can be above 0 while "decoded"
    // is false.
    append_json_number(line, s.decodable ? s.produced : 0);
    append_json_key(line, "decodable");
    append_json_bool(line, s.decodable);
    append_json_key(line, "decoded");
    append_json_bool(line, decoded);
    append_json_key(line, "result");
    if (s.decodable) {
        append_json_number(line, std::int64_t{s.result});
        append_json_key(line, "text");
        append_json_string(line, mird_result_text(s.result));
    } else {
        line += "null";
    }
    append_json_key(line, "check");
    // This and "checksum_status" below are both derived from s.check, so the two keys change
    // together.
    append_json_string(line, check_verdict_word(s.check));
    append_json_key(line, "checksum");
    append_json_string(line, check_name(s.checksum));
    append_json_key(line, "checksum_status");
    append_json_string(line, check_status_name(s.check));
    line += '}';
    return line;
}

std::string problem_record(const wrapper_problem& p) {
    std::string line = "{";
    append_json_key(line, "stream");
    // Index 0 is a real stream, so a problem tied to no stream needs its own marker, tested before
    // the number is written.
    if (p.stream == no_stream) {
        line += "null";
    } else {
        append_json_number(line, p.stream);
    }
    append_json_key(line, "offset");
    append_json_number(line, p.offset);
    append_json_key(line, "code");
    append_json_string(line, problem_name(p.code));
    append_json_key(line, "severity");
    // Every level other than fault is written as "notice", including one added to the enum later.
    append_json_string(line, p.level == severity::fault ? "fault" : "notice");
    append_json_key(line, "text");
    append_json_string(line, p.text);
    // The pair is left out rather than written as null; values of 0 still appear when has_values
    // is set.
    if (p.has_values) {
        append_json_key(line, "found");
        append_json_number(line, p.found);
        append_json_key(line, "claimed");
        append_json_number(line, p.claimed);
    }
    line += '}';
    return line;
}
