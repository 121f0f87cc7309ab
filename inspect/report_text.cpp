// mird-inspect's text report, for people: a summary line per stream, a table
// of its blocks, a line saying where and why a stream failed, and the
// listings of --tokens, --headers and --stats (report.h).
#include "report.h"

#include "diff_compare.h"
#include "escaped_text.h"
#include "name_text.h"
#include "output.h"
#include "report_headers.h"

#include "format/deflate_constants.h"
#include "streams/failure_position.h"
#include "streams/stream_text.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace mird_inspect {

using namespace mird_containers;
using namespace mird_format;
using mird_text::escaped_text;

namespace {

// The file as named on the command line, escaped as names in containers
// are: a name may hold any bytes, a terminal's escape sequences included.
void put_file(const report_context& c) {
    // Only the exact name "-" stands for standard input; a file given as "./-" is printed by its
    // name.
    if (*c.file == "-") {
        put("(standard input)");
    } else {
        put_escaped_text(*c.file);
    }
    put(": ");
}

// "gzip member \"a.txt\"", "zip entry \"x\" (stored)", "raw DEFLATE", ...
void put_container(const stream_info& info) {
    // There is no default case, so a compiler that checks switches over enums can point here when
    // a container kind is added.
    switch (info.kind) {
    case container_kind::raw:
        put("raw DEFLATE");
        break;
    case container_kind::gzip:
        put("gzip member");
        // A gzip name is optional, and a member without one is printed as just "gzip member". A
        // zip entry, further down, gets its name in quotes in every case.
        if (info.gzip.has_name) {
            put_char(' ');
            put_quoted_text(mird_streams::stream_name_text(info));
        }
        break;
    case container_kind::zlib:
        put("zlib stream (");
        put(zlib_level_name(info.zlib.level));
        put(", window ");
        put_u64(info.zlib.window_size);
        put(")");
        // The dictionary is known only by its 32-bit identifier, hence eight hex digits.
        if (info.zlib.has_dictionary) {
            put(", preset dictionary ");
            put_hex(info.zlib.dictionary_id, 8);
        }
        break;
    case container_kind::zip:
        put("zip entry ");
        put_quoted_text(mird_streams::stream_name_text(info));
        // Deflate is the expected method and goes unsaid; any other is named, which also tells why
        // the entry was not decoded.
        if (info.zip.method != zip_deflated) {
            put(" (");
            put(zip_method_name(info.zip.method));
            put(")");
        }
        if (info.zip.encrypted) {
            put(" (encrypted)");
        }
        break;
    case container_kind::png:
        put("PNG image data (");
        put_u64(info.png.idat_count);
        put(info.png.idat_count == 1 ? " IDAT chunk)" : " IDAT chunks)");
        break;
    }
}

// Adds one check to the stream's summary line, as in "; size 120 ok". With hex set, values are
// printed as eight hex digits, which suits 32-bit checksums; sizes are printed in decimal.
void put_check(const char* what, const value_check& check, bool hex) {
    // This has to come before the "; ", or an absent check would leave a separator with nothing
    // after it.
    if (check.status == check_status::absent) {
        return;
    }
    put("; ");
    put(what);
    put_char(' ');
    const auto value = [hex](std::uint64_t v) {
        if (hex) {
            put_hex(v, 8);
        } else {
            put_u64(v);
        }
    };
    switch (check.status) {
    case check_status::ok:
        value(check.actual);
        put(" ok");
        break;
    case check_status::mismatch:
        put("mismatch: the wrapper says ");
        value(check.expected);
        put(", the data gives ");
        value(check.actual);
        break;
    // Absent was dealt with above, so this covers a check that exists but was not made.
    default:
        put("unchecked");
        break;
    }
}

// A negative type marks a failure that came before the block's type was known, so there is no type
// name to look up.
std::string block_kind(int type) {
    if (type < 0) {
        return "header cut short";
    }
    return block_type_name(type);
}

void text_stream_start(const report_context& c) {
    // This line only introduces a token listing; without one, the summary line of text_stream says
    // the same. The block and token hooks below do not test the flag themselves, so calling them
    // is the caller's decision.
    if (!c.tokens) {
        return;
    }
    put_file(c);
    put("stream ");
    put_u64(c.stream->index);
    put(": ");
    put_container(*c.stream);
    put(", DEFLATE data at byte ");
    put_u64(c.stream->data_offset);
    put("\n");
}

void text_block_header(const report_context&, const mird_block& b) {
    put("block ");
    put_u64(b.index);
    put(" at bit ");
    put_u64(b.bit);
    put(": ");
    put(block_type_name(b.type));
    put(b.final ? ", final" : "");
    // These are the raw header fields. The counts they stand for, with their offsets added, are
    // printed by put_headers.
    if (b.type == MIRD_BLOCK_DYNAMIC) {
        put(", HLIT ");
        put_u64(b.hlit);
        put(" HDIST ");
        put_u64(b.hdist);
        put(" HCLEN ");
        put_u64(b.hclen);
    }
    if (b.type == MIRD_BLOCK_STORED) {
        put(", LEN ");
        put_u64(b.len);
        put(" NLEN ");
        put_u64(b.nlen);
        put(", data at byte ");
        put_u64(b.data_byte);
    }
    put(", header ");
    put_u64(b.header_bits);
    put(" bits\n");
    // Heading for the rows of token_start. A stored block holds plain bytes and no coded tokens,
    // so it gets none.
    if (b.type != MIRD_BLOCK_STORED) {
        put("          bit  bits        out  token\n");
    }
}

// The widths 13, 6 and 11 put each number under the right edge of its heading in
// text_block_header, so the two have to change together.
void token_start(std::uint64_t bit, unsigned bits, std::uint64_t out) {
    put_padded_u64(bit, 13);
    put_padded_u64(bits, 6);
    put_padded_u64(out, 11);
    put("  ");
}

void text_literal(const report_context&, const mird_literal& l, std::uint64_t) {
    token_start(l.bit, l.bits, l.out);
    put("literal ");
    put_hex(l.value, 2);
    // Only printable ASCII is also shown as a character: 0x41 gets 'A' added, while 0x0A, 0x7F and
    // bytes from 0x80 up stay hex only, as they could upset the terminal or the line.
    if (l.value >= 0x20 && l.value < 0x7F) {
        put(" '");
        put_char(static_cast<char>(l.value));
        put_char('\'');
    }
    put_char('\n');
}

void text_match(const report_context&, const mird_match& m, std::uint64_t) {
    token_start(m.bit, m.bits, m.out);
    put("match ");
    put_u64(m.length);
    put(" at distance ");
    put_u64(m.distance);
    // The order is length code, length extra bits, distance code, distance extra bits. With the
    // fixed codes, length 12 at distance 20 prints (7+1+5+3 bits).
    put(" (");
    put_u64(m.length_code_bits);
    put_char('+');
    put_u64(m.length_extra_bits);
    put_char('+');
    put_u64(m.distance_code_bits);
    put_char('+');
    put_u64(m.distance_extra_bits);
    put(" bits)\n");
}

// "1 match", "2 matches".
void put_count(std::uint64_t n, std::string_view one, std::string_view many) {
    put_u64(n);
    put(n == 1 ? one : many);
}

void text_block_end(const report_context&, const block_summary& b) {
    put("block ");
    put_u64(b.index);
    put(" ends at bit ");
    put_u64(b.end_bit);
    put(": ");
    put_count(b.out_bytes, " byte", " bytes");
    put(", ");
    put_count(b.literals, " literal", " literals");
    put(", ");
    put_count(b.matches, " match", " matches");
    // A stored block ends by its LEN and has no end-of-block code.
    if (b.type != MIRD_BLOCK_STORED) {
        put(", end-of-block code ");
        put_u64(b.end_bits);
        put(" bits");
    }
    put_char('\n');
}

// The dash takes the same width as the number would, so the columns after it stay in line.
void put_dash_or(bool known, std::uint64_t value, int width) {
    if (known) {
        put_padded_u64(value, width);
    } else {
        put_padded("-", width);
    }
}

// One row per block, including one that the decoder did not finish: its header columns are filled
// and the columns that depend on its end show a dash.
void put_block_table(const stream_analysis& a) {
    put("  block          bit  type     final  header  hlit hdist hclen         body   literals"
        "    matches        bytes  bits/byte\n");
    for (const block_summary& b : a.blocks) {
        put_padded_u64(b.index, 7);
        put_padded_u64(b.bit, 13);
        put("  ");
        const std::string type = block_type_name(b.type);
        put(type);
        // put_padded aligns to the right, so the name is printed first and an empty string then
        // fills the rest of its 9 columns: a name of 6 letters is followed by 3 spaces.
        put_padded("", 9 - static_cast<int>(type.size()));
        // The space in "no " makes both words three columns wide.
        put(b.final ? "yes" : "no ");
        put_padded_u64(b.header_bits, 10);
        // Only dynamic blocks send HLIT, HDIST and HCLEN; a 0 for another type would read as a
        // real field value.
        const bool dynamic = b.type == MIRD_BLOCK_DYNAMIC;
        put_dash_or(dynamic, b.hlit, 6);
        put_dash_or(dynamic, b.hdist, 6);
        put_dash_or(dynamic, b.hclen, 6);
        // The body is what remains after the header: from bit 100 to bit 500 with a 17-bit header
        // it is 383 bits. The subtraction is done for an unfinished block too, but put_dash_or
        // then drops its result.
        put_dash_or(b.ended, b.end_bit - b.bit - b.header_bits, 13);
        put_dash_or(b.ended, b.literals, 11);
        put_dash_or(b.ended, b.matches, 11);
        put_dash_or(b.ended, b.out_bytes, 13);
        put("  ");
        std::string cost = "-";
        // A block may end without producing a byte, and then there is no cost per byte to show.
        if (b.ended && b.out_bytes > 0) {
            char text[32];
            // The number is made into text first because it has to be right-aligned in its column,
            // dash or not.
            const int size = std::snprintf(text, sizeof text, "%.2f", bits_per_byte(b));
            cost.assign(text, static_cast<std::size_t>(size));
        }
        put_padded(cost, 9);
        put_char('\n');
    }
}

// Code lengths as runs: "0-31:0 32:6 33-35:9".
void put_length_runs(const unsigned char* lengths, std::size_t count) {
    // The loop has no step of its own: i jumps past each run. For the lengths 8 8 8 0, j moves
    // from 0 to 2 and "0-2:8" is printed, then i is 3 and gives "3:0". Testing j + 1 against count
    // first keeps the read inside the array.
    for (std::size_t i = 0; i < count;) {
        std::size_t j = i;
        while (j + 1 < count && lengths[j + 1] == lengths[i]) {
            ++j;
        }
        put_char(' ');
        put_u64(i);
        if (j > i) {
            put_char('-');
            put_u64(j);
        }
        put_char(':');
        put_u64(lengths[i]);
        i = j + 1;
    }
}

void put_headers(const stream_analysis& a) {
    for (const header_lengths& h : a.headers) {
        // Uses the block number as a position, so it relies on a.blocks holding its blocks by
        // number, starting from 0.
        const block_summary& b = a.blocks[h.block];
        put("  block ");
        put_u64(h.block);
        put(" code lengths: HLIT ");
        put_u64(b.hlit);
        put(" (");
        // DEFLATE stores these counts less their minimum: 257 literal/length codes, 1 distance
        // code and 4 code-length lengths. HLIT 29 therefore means 286 codes, and HCLEN 14 means 18
        // lengths sent.
        put_u64(b.hlit + 257);
        put(" codes), HDIST ");
        put_u64(b.hdist);
        put(" (");
        put_count(b.hdist + 1, " code", " codes");
        put("), HCLEN ");
        put_u64(b.hclen);
        put(" (");
        put_u64(b.hclen + 4);
        put(" lengths sent), header ");
        put_u64(b.header_bits);
        put(" bits\n    code-length code:");
        put_length_runs(h.codelen.data(), h.codelen.size());
        put("\n    literal/length:  ");
        put_length_runs(h.litlen.data(), h.litlen.size());
        put("\n    distance:        ");
        put_length_runs(h.dist.data(), h.dist.size());
        put_char('\n');
    }
}

// Counts of a histogram in ranges: "3:120 4:87 ...".
void put_ranges(const std::uint64_t* counts,
                const std::vector<std::pair<unsigned, unsigned>>& ranges) {
    // Remembers whether a range was printed, so that an empty histogram gives "none" and not a
    // bare label.
    bool any = false;
    for (const auto& [low, high] : ranges) {
        std::uint64_t total = 0;
        // Both ends of a range are included, so counts must have an entry at the highest high of
        // the list.
        for (unsigned v = low; v <= high; ++v) {
            total += counts[v];
        }
        // Empty ranges are left out, which keeps the line short when few symbols are used.
        if (total == 0) {
            continue;
        }
        put_char(' ');
        put_u64(low);
        if (high > low) {
            put_char('-');
            put_u64(high);
        }
        put_char(':');
        put_u64(total);
        any = true;
    }
    if (!any) {
        put(" none");
    }
    put_char('\n');
}

// The values each length or distance symbol stands for (RFC 1951 §3.2.5),
// from the decoder's tables: a symbol's base up to the next one's, so 284
// stops at 257 (with all its extra bits it is 258, which the histogram counts
// under 285's 258).
std::vector<std::pair<unsigned, unsigned>> length_ranges() {
    std::vector<std::pair<unsigned, unsigned>> ranges;
    // Pairs each base with the next one, so the bases 11 and 13 give the range 11-12. The last
    // symbol has no next base and is added after the loop as the single value 258.
    for (int s = 0; s + 1 < LENGTH_SYMBOLS; ++s) {
        ranges.emplace_back(static_cast<unsigned>(length_base[s]),
                            static_cast<unsigned>(length_base[s + 1] - 1));
    }
    const auto last = static_cast<unsigned>(length_base[LENGTH_SYMBOLS - 1]);
    ranges.emplace_back(last, last);
    return ranges;
}

// Here the number of extra bits gives a range its end: base 17 with 3 extra bits covers 17-24.
// Distances have no exception like the one for length 258. Symbol 29, base 24577 with 13 extra
// bits, ends at 32768, so the histogram needs an entry at that index.
std::vector<std::pair<unsigned, unsigned>> distance_ranges() {
    std::vector<std::pair<unsigned, unsigned>> ranges;
    for (int s = 0; s < MAX_DIST_CODES; ++s) {
        const auto base = static_cast<unsigned>(distance_base[s]);
        ranges.emplace_back(base, base + (1u << distance_extra[s]) - 1);
    }
    return ranges;
}

// The totals come from summing the histograms, as each literal and each match is counted in one
// entry. The averages below fall back to 0 when a total is 0, so no division by zero gets printed.
void put_stats(const stream_analysis& a) {
    const stream_stats& s = a.stats;
    std::uint64_t literals = 0;
    std::uint64_t matches = 0;
    for (const std::uint64_t n : s.literal_bytes) {
        literals += n;
    }
    for (const std::uint64_t n : s.match_lengths) {
        matches += n;
    }
    put("  literals: ");
    put_u64(literals);
    put(" in ");
    put_u64(s.literal_bits);
    put(" bits (");
    put_fixed(literals ? static_cast<double>(s.literal_bits) / static_cast<double>(literals) : 0,
              2);
    put(" each); matches: ");
    put_u64(matches);
    put(" of ");
    put_u64(s.match_bytes);
    put(" bytes in ");
    put_u64(s.match_bits);
    put(" bits (");
    put_fixed(matches ? static_cast<double>(s.match_bits) / static_cast<double>(matches) : 0, 2);
    put(" each, mean length ");
    put_fixed(matches ? static_cast<double>(s.match_bytes) / static_cast<double>(matches) : 0, 2);
    put(")\n  match lengths:  ");
    put_ranges(s.match_lengths.data(), length_ranges());
    put("  distances:      ");
    put_ranges(s.match_distances.data(), distance_ranges());
    // The most frequent literal bytes first.
    std::vector<unsigned> bytes;
    // Collects the byte values in use in ascending order, which the sort below builds on.
    for (unsigned v = 0; v < 256; ++v) {
        if (s.literal_bytes[v] != 0) {
            bytes.push_back(v);
        }
    }
    // The sort is stable, so values with equal counts stay in byte order and the same stream gives
    // the same line each time.
    std::stable_sort(bytes.begin(), bytes.end(), [&](unsigned x, unsigned y) {
        return s.literal_bytes[x] > s.literal_bytes[y];
    });
    put("  literal bytes:  ");
    // Shows at most the 16 most frequent values. With 20 in use, the line ends in ", and 4 more
    // values".
    for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) {
        put(i == 0 ? "" : ", ");
        put_hex(bytes[i], 2);
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F) {
            put(" '");
            put_char(static_cast<char>(bytes[i]));
            put_char('\'');
        }
        put_char(' ');
        put_u64(s.literal_bytes[bytes[i]]);
    }
    if (bytes.size() > 16) {
        put(", and ");
        put_u64(bytes.size() - 16);
        put(" more values");
    }
    if (bytes.empty()) {
        put("none");
    }
    put("\n  block costs (header share of the block's bits, bits per byte):");
    for (const block_summary& b : a.blocks) {
        // The share of the header needs the block's whole length, which an unfinished block does
        // not have.
        if (!b.ended) {
            continue;
        }
        // Header and body together. A 60-bit header in a block of 400 bits prints as 15.0%.
        const auto total = static_cast<double>(b.end_bit - b.bit);
        put(" ");
        put_u64(b.index);
        put(":");
        put_fixed(total > 0 ? 100.0 * static_cast<double>(b.header_bits) / total : 0, 1);
        put("%/");
        put_fixed(bits_per_byte(b), 2);
    }
    put_char('\n');
}

// Prints the summary line, the wrapper fields if asked for, the failure line, the block table and
// then the optional listings. The analysis is null for a stream that was not decoded, and then
// only the first two are printed.
void text_stream(const report_context& c, const stream_analysis* a,
                 const mird_streams::stream_outcome* outcome, const stream_verdict& v) {
    const stream_info& info = *c.stream;
    put_file(c);
    put("stream ");
    put_u64(info.index);
    put(": ");
    put_container(info);
    put(info.decodable ? ", DEFLATE data at byte " : ", data at byte ");
    put_u64(info.data_offset);
    put(": ");
    if (a == nullptr) {
        put_u64(info.data_size);
        put(" bytes, not decoded");
    } else {
        // After a success this is what the decoder consumed, which may be less than the wrapper's
        // data; the rest is reported as slack below. After a failure it is the size of the data as
        // a whole.
        const std::uint64_t in = a->result == MIRD_OK ? a->consumed : info.data_size;
        put_u64(in);
        put(" -> ");
        put_u64(a->produced);
        put(" bytes");
        if (a->result == MIRD_OK) {
            put(" (ratio ");
            put_fixed(in ? static_cast<double>(a->produced) / static_cast<double>(in) : 0, 2);
            put("), decoded");
        } else {
            // Running out of input is told apart from bad data: the first points to a file cut
            // short, the second to damaged contents.
            put(a->result == MIRD_NO_INPUT ? ", truncated (" : ", malformed (");
            put_i64(a->result);
            put(")");
        }
    }
    // Made for streams that were not decoded as well; put_check prints nothing where the wrapper
    // has no such value.
    put_check(check_name(info.check), v.checksum, true);
    put_check("size", v.size, false);
    // Has to follow the size check directly, since it qualifies that number: gzip keeps only the
    // low 32 bits of the size, so a match there does not prove the full size.
    if (mird_streams::size_is_modulo(info, outcome, v)) {
        put(" (modulo 2^32)");
    }
    if (v.slack > 0) {
        put("; ");
        put_u64(v.slack);
        put(" bytes after the DEFLATE data");
    }
    put_char('\n');
    // Placed before the return for undecoded streams, so that their wrapper fields are listed too.
    if (c.headers) {
        put_wrapper_fields(info);
    }
    if (a == nullptr) {
        return;
    }
    if (a->failed) {
        const mird_failure& f = a->failure;
        put_file(c);
        put("stream ");
        put_u64(info.index);
        put(", block ");
        put_u64(f.block);
        put(" (");
        put(block_kind(f.block_type));
        put(") at bit ");
        put_u64(f.bit);
        put(" (byte ");
        // The same position is given three ways: as a bit of the DEFLATE data, as a byte and bit
        // within that data, and as a byte of the file.
        put_u64(mird_streams::last_bit_byte(f.bit));
        put(", bit ");
        put_u64(mird_streams::last_bit_in_byte(f.bit));
        put("; file byte ");
        // Adding data_offset would not do for PNG, whose data can be spread over several IDAT
        // chunks with other bytes between them, so the mapping is left to stream_file_offset.
        put_u64(stream_file_offset(info, mird_streams::last_bit_byte(f.bit)));
        put("): ");
        put(failure_words(f.code));
        put_char('\n');
    }
    // A stream that failed in its first block header may have no blocks, and a heading without
    // rows would say nothing.
    if (!a->blocks.empty()) {
        put_block_table(*a);
    }
    if (c.headers) {
        put_headers(*a);
    }
    if (c.stats) {
        put_stats(*a);
    }
}

// The two numbers of a problem in the words of what they are (see
// wrapper_problem for which numbers each code carries).
void put_problem_values(const wrapper_problem& p) {
    // With a chunk, text_problem has already written a colon and the chunk, so the values continue
    // after a comma; otherwise they open the detail with the colon.
    put(p.has_chunk ? ", " : ": ");
    // What found and claimed mean depends on the code. For trailing data only found is used, as a
    // byte count. For checksums claimed is the stored value and found the computed one. For the
    // local_ codes found comes from the local header and claimed from the central directory.
    switch (p.code) {
    case problem_code::trailing_bytes:
    case problem_code::trailing_zeros:
        put_u64(p.found);
        put(p.found == 1 ? " byte" : " bytes");
        return;
    case problem_code::header_crc_mismatch:
        put("stored ");
        // Four digits, as the header check of gzip is 16 bits wide; the other checksums here have
        // 32 bits and get eight.
        put_hex(p.claimed, 4);
        put(", computed ");
        put_hex(p.found, 4);
        return;
    case problem_code::chunk_crc_wrong:
        put("stored ");
        put_hex(p.claimed, 8);
        put(", computed ");
        put_hex(p.found, 8);
        return;
    case problem_code::dictionary_mismatch:
        put("DICTID ");
        put_hex(p.claimed, 8);
        put(", the dictionary's Adler-32 ");
        put_hex(p.found, 8);
        return;
    case problem_code::local_crc_differs:
        put("local header ");
        put_hex(p.found, 8);
        put(", central directory ");
        put_hex(p.claimed, 8);
        return;
    case problem_code::local_compressed_differs:
    case problem_code::local_size_differs:
        put("local header ");
        put_u64(p.found);
        put(", central directory ");
        put_u64(p.claimed);
        return;
    // Other codes have no wording of their own and print both numbers in decimal.
    default:
        put("found ");
        put_u64(p.found);
        put(", claimed ");
        put_u64(p.claimed);
        return;
    }
}

void text_problem(const report_context& c, const wrapper_problem& p) {
    put_file(c);
    // A problem of the file as a whole carries no_stream, which must not be printed as if it were
    // a stream number.
    if (p.stream != no_stream) {
        put("stream ");
        put_u64(p.stream);
        put(": ");
    }
    put("at byte ");
    put_u64(p.offset);
    // Only a notice is labelled; a problem of another level goes straight to its text.
    put(p.level == severity::notice ? ": notice: " : ": ");
    put(p.text);
    put(" (");
    put(problem_name(p.code));
    put(")");
    if (p.has_chunk) {
        put(": chunk ");
        put_u64(p.chunk_index);
        put(" (");
        // The chunk type is made of bytes from the file, which need not be letters, so it is
        // escaped like a name.
        put(escaped_text(p.chunk_type));
        put(")");
    }
    if (p.has_values) {
        put_problem_values(p);
    }
    put_char('\n');
}

void text_note(const report_context& c, const std::string& text) {
    put_file(c);
    put("note: ");
    put(text);
    put_char('\n');
}

void text_file_end(const report_context& c, container_kind kind, const walk_summary& s,
                   std::uint64_t size) {
    // For a single stream with nothing else to tell, the stream's own line has said it all. A
    // failure or mismatch is not tested for here, as that line shows both. A file without streams
    // does get its summary.
    if (s.streams == 1 && s.faults == 0 && s.notices == 0 && s.unchecked == 0 &&
        s.result != walk_result::faults) {
        return;
    }
    put_file(c);
    put(container_name(kind));
    put(", ");
    put_u64(size);
    put(" bytes: ");
    put_u64(s.streams);
    put(s.streams == 1 ? " stream, " : " streams, ");
    put_u64(s.decoded);
    put(" decoded, ");
    put_u64(s.failed);
    put(" failed, ");
    put_u64(s.mismatches);
    put(s.mismatches == 1 ? " mismatch, " : " mismatches, ");
    put_u64(s.faults);
    put(s.faults == 1 ? " fault" : " faults");
    // Notices and unchecked streams are mentioned only when there are some, while the counts
    // before them are printed even when 0.
    if (s.notices > 0) {
        put(", ");
        put_u64(s.notices);
        put(s.notices == 1 ? " notice" : " notices");
    }
    if (s.unchecked > 0) {
        put(", ");
        put_u64(s.unchecked);
        put(" unchecked");
    }
    put_char('\n');
}

void text_found(const report_context& c, const scan_find& f) {
    put_file(c);
    put(container_name(f.kind));
    // The name is optional for gzip, so " member" is written only along with one.
    if (f.kind == container_kind::gzip && f.has_name) {
        put(" member ");
        put_quoted_text(mird_text::gzip_text(f.name));
    }
    if (f.kind == container_kind::zip) {
        put(" entry ");
        put_quoted_text(mird_text::zip_text(f.name));
    }
    put(f.kind == container_kind::png ? " image at byte " : " stream at byte ");
    put_u64(f.offset);
    put(" (DEFLATE data at byte ");
    put_u64(f.data_offset);
    if (f.kind == container_kind::png) {
        put(", in ");
        put_u64(f.idat_chunks);
        put(f.idat_chunks == 1 ? " IDAT chunk" : " IDAT chunks");
    }
    put("): ");
    put_u64(f.size);
    put(" bytes -> ");
    put_u64(f.produced);
    put(" bytes");
    // Raw DEFLATE has no wrapper and so no checksum to report. Gzip and zip use CRC-32; that
    // leaves zlib and PNG image data, which end in an Adler-32.
    if (f.kind != container_kind::raw) {
        const bool crc = f.kind == container_kind::gzip || f.kind == container_kind::zip;
        put(crc ? ", CRC-32 " : ", Adler-32 ");
        put(f.check == check_status::ok         ? "ok"
            : f.check == check_status::mismatch ? "mismatch"
                                                : "unchecked");
    }
    put(f.verified ? ", verified\n" : ", unverified\n");
}

void text_scan_end(const report_context& c, std::uint64_t finds, std::uint64_t size) {
    put_file(c);
    put_u64(finds);
    put(finds == 1 ? " stream found in " : " streams found in ");
    put_u64(size);
    put(" bytes\n");
}

// The label brings its own padding: 19 characters, as wide as the blank start of the heading in
// text_diff. The two columns of 22 match the file names there.
void put_totals_row(const char* what, std::uint64_t a, std::uint64_t b) {
    put(what);
    put_padded_u64(a, 22 - 0);
    put_padded_u64(b, 22);
    put_char('\n');
}

// Both numbers share one buffer, so the first has to be printed before the second is formatted. A
// mean of 64-bit counts has at most 20 digits before the point, so it fits into 64 bytes and size
// never exceeds the text written.
void put_ratio_row(const char* what, double a, double b) {
    put(what);
    char text[64];
    int size = std::snprintf(text, sizeof text, "%.2f", a);
    put_padded(std::string_view(text, static_cast<std::size_t>(size)), 22);
    size = std::snprintf(text, sizeof text, "%.2f", b);
    put_padded(std::string_view(text, static_cast<std::size_t>(size)), 22);
    put_char('\n');
}

// A file without matches, or one that decoded to nothing, shows 0.00 instead of the result of a
// division by zero.
double mean(std::uint64_t total, std::uint64_t count) {
    return count == 0 ? 0 : static_cast<double>(total) / static_cast<double>(count);
}

void text_diff(const diff_result& d) {
    put("                   ");
    put_padded(escaped_text(*d.file_a), 22);
    put_padded(escaped_text(*d.file_b), 22);
    put_char('\n');
    put_totals_row("tokens             ", d.a.tokens, d.b.tokens);
    put_totals_row("literals           ", d.a.literals, d.b.literals);
    put_totals_row("matches            ", d.a.matches, d.b.matches);
    put_ratio_row("mean match length  ", mean(d.a.match_bytes, d.a.matches),
                  mean(d.b.match_bytes, d.b.matches));
    put_ratio_row("bits per byte      ", mean(d.a.bits, d.a.out_bytes),
                  mean(d.b.bits, d.b.out_bytes));
    put_totals_row("decoded bytes      ", d.a.out_bytes, d.b.out_bytes);
    // If either side failed, its bytes are incomplete and comparing them would mislead, so the
    // failure takes the place of that line. The parses are still compared below.
    if (d.a.result != MIRD_OK || d.b.result != MIRD_OK) {
        // Goes through both sides, since both files may have failed; each then gets its own line.
        for (const auto& [file, result] :
             {std::pair{d.file_a, d.a.result}, std::pair{d.file_b, d.b.result}}) {
            if (result != MIRD_OK) {
                put("decoding failed: ");
                put_escaped_text(*file);
                put(": ");
                put(failure_words(result));
                put_char('\n');
            }
        }
    } else if (d.same_bytes) {
        put("the decoded bytes agree\n");
    } else {
        put("the decoded bytes differ from byte ");
        put_u64(d.first_byte_apart);
        put_char('\n');
    }
    // The remaining lines describe the place where the parses part, and those fields mean
    // something only if they do.
    if (!d.parses_part) {
        put("the parses are the same\n");
        return;
    }
    put("the parses part at decoded byte ");
    put_u64(d.part_out);
    put(": ");
    put_escaped_text(*d.file_a);
    put(" at bit ");
    put_u64(d.part_bit_a);
    // An empty token means that this side had no token left at the parting, while the other may go
    // on.
    put(d.token_a.empty() ? " has ended" : " has ");
    put(d.token_a);
    put("; ");
    put_escaped_text(*d.file_b);
    put(" at bit ");
    put_u64(d.part_bit_b);
    put(d.token_b.empty() ? " has ended" : " has ");
    put(d.token_b);
    put_char('\n');
    put_u64(d.agreed_before_part);
    put(d.agreed_before_part == 1 ? " token agrees before the parses part\n"
                                  : " tokens agree before the parses part\n");
}

const char* plural(std::uint64_t n, const char* one, const char* many) {
    return n == 1 ? one : many;
}

// Both sides share the token they meet at, so it is printed once, while the bit positions are
// given for each file.
void text_diff_meeting(const diff_result& d, const diff_meeting& m) {
    put("the parses meet again at decoded byte ");
    put_u64(m.out);
    put(": ");
    put_escaped_text(*d.file_a);
    put(" at bit ");
    put_u64(m.bit_a);
    put(", ");
    put_escaped_text(*d.file_b);
    put(" at bit ");
    put_u64(m.bit_b);
    put(", both with ");
    put(mird_inspect::token_words(m.kind, m.value, m.distance));
    put("; ");
    put_u64(m.tokens);
    put(plural(m.tokens, " token agrees\n", " tokens agree\n"));
}

void text_diff_end(const diff_result& d) {
    // text_diff has already said that the parses are the same, so there is no closing line to add.
    if (!d.parses_part) {
        return;
    }
    put_u64(d.agreeing_tokens);
    put(plural(d.agreeing_tokens, " token agrees in all; ", " tokens agree in all; "));
    // Handled apart so that the line says plainly that they do not meet, not that they meet at 0
    // places.
    if (d.meetings == 0) {
        put("the parses do not meet again\n");
        return;
    }
    put("the parses meet again at ");
    put_u64(d.meetings);
    put(plural(d.meetings, " place\n", " places\n"));
}

// "FILE: stream 0: zlib level 6 (confidence 1.00): evidence; evidence".
void text_identity(const report_context& c, const mird_identify::identity& id) {
    put_file(c);
    put("stream ");
    put_u64(c.stream->index);
    put(": ");
    // A null encoder means that none was recognised; the confidence and evidence are still
    // printed.
    put(id.encoder != nullptr ? id.encoder : "unknown");
    // A negative level_low means that no level is known, and testing it first keeps a negative
    // number out of the unsigned cast. Levels 6 and 6 print "level 6"; 4 and 6 print "levels 4 to
    // 6".
    if (id.level_low >= 0) {
        put(id.level_low == id.level_high ? " level " : " levels ");
        put_u64(static_cast<std::uint64_t>(id.level_low));
        if (id.level_high != id.level_low) {
            put(" to ");
            put_u64(static_cast<std::uint64_t>(id.level_high));
        }
    }
    put(" (confidence ");
    put_fixed(id.confidence, 2);
    put(id.exact ? ", exact)" : ")");
    for (std::size_t i = 0; i < id.evidence.size(); ++i) {
        put(i == 0 ? ": " : "; ");
        put(id.evidence[i]);
    }
    put_char('\n');
}

} // namespace

// The members are named in the order in which reporter declares them, as C++ requires of
// designated initializers.
const reporter text_reporter = {
    .stream_start = text_stream_start,
    .block_header = text_block_header,
    .literal = text_literal,
    .match = text_match,
    .block_end = text_block_end,
    .stream = text_stream,
    .problem = text_problem,
    .note = text_note,
    .file_end = text_file_end,
    .identity = text_identity,
    .found = text_found,
    .scan_end = text_scan_end,
    .diff = text_diff,
    .diff_meeting = text_diff_meeting,
    .diff_end = text_diff_end,
};

// Gives the words and the number together, as "words (code)", so that a message can also be looked
// up by its code. It stands outside the unnamed namespace and can therefore be called from other
// sources.
std::string failure_words(int code) {
    return std::string(mird_result_text(code)) + " (" + std::to_string(code) + ")";
}

} // namespace mird_inspect
