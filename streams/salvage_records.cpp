// The map of a salvaged stream, in JSON and text (salvage_records.h).
#include "streams/salvage_records.h"

#include "streams/json_text.h"

namespace mird_streams {

// Appends one JSON object to whatever `out` already holds and adds no newline or comma after the
// closing brace, so separating records is left to the caller.
void append_piece_record(std::string& out, std::uint64_t stream, const salvage_piece& piece) {
    out += "{\"kind\":\"piece\",\"stream\":";
    append_json_number(out, stream);
    out += ",\"out_offset\":";
    append_json_number(out, piece.out_offset);
    out += ",\"bytes\":";
    // A length that isn't known becomes null rather than a missing key, so "bytes" is present in
    // every record.
    if (piece.length_known) {
        append_json_number(out, piece.length);
    } else {
        append_json_null(out);
    }
    out += ",\"status\":\"";
    out += piece_status_name(piece.status);
    out += "\",\"bit\":";
    append_json_number(out, piece.bit);
    // Only an unknown piece carries "copies", as pairs with both ends written out: (5,8) and
    // (12,12) give [[5,8],[12,12]], and no ranges give [].
    if (piece.status == piece_status::unknown) {
        out += ",\"copies\":[";
        for (std::size_t i = 0; i < piece.copies.size(); ++i) {
            out += i == 0 ? "[" : ",[";
            append_json_number(out, piece.copies[i].first);
            out += ',';
            append_json_number(out, piece.copies[i].second);
            out += ']';
        }
        out += ']';
    }
    out += '}';
}

void append_piece_line(std::string& out, const salvage_piece& piece) {
    out += "  at ";
    out += std::to_string(piece.out_offset);
    out += ": ";
    if (piece.length_known) {
        out += std::to_string(piece.length);
        out += piece.length == 1 ? " byte " : " bytes ";
    } else {
        out += "unknown length ";
    }
    out += piece_status_name(piece.status);
    // `bit` reads differently for a lost piece: it is the bit after which the data is lost, not
    // where the piece's own data starts.
    out += piece.status == piece_status::lost ? ", after bit " : ", from bit ";
    out += std::to_string(piece.bit);
    if (piece.status == piece_status::unknown) {
        out += ", copying";
        for (const auto& range : piece.copies) {
            out += ' ';
            out += std::to_string(range.first);
            // A range of one value prints as a single number, so (7,7) gives "7" and (5,8) gives
            // "5-8".
            if (range.second != range.first) {
                out += '-';
                out += std::to_string(range.second);
            }
        }
    }
    out += '\n';
}

} // namespace mird_streams
