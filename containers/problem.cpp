// The phrase, name and severity of each wrapper problem, in one table in the
// order of problem_code.
#include "containers/problem.h"

#include <array>
#include <cstddef>

namespace mird_containers {

namespace {

// One row of the table, holding what the three public lookups return for a code. Rows are built at
// compile time from string literals, so the pointers stay valid for the whole run and a caller
// must not free them.
struct problem_entry {
    // Repeats the row's own position as an enumerator. The lookup goes by position and does not
    // read it; it is there so that the compile-time check below can prove the two agree.
    problem_code code;
    // The enumerator's spelling as a string. No check compares it with code, so renaming an
    // enumerator means changing this by hand as well.
    const char* name;
    severity level;
    // A fixed phrase without a closing full stop. It has no room for details: the offset and any
    // found and claimed values travel in found_problem.
    const char* text;
};

using enum problem_code;
// One-letter names keep each row short. N marks findings such as zero padding after the end or an
// entry left undecoded because it is encrypted.
constexpr severity N = severity::notice;
constexpr severity F = severity::fault;

// The array's length is deduced from the rows, so a new row needs no count changed. It must stand
// at the position its code has in problem_code: unknown_method has the value 2 and is therefore
// the third row.
constexpr std::array problems{
    problem_entry{truncated_header, "truncated_header", F,
                  "the header is cut short by the end of the file"},
    problem_entry{bad_magic, "bad_magic", F, "the signature is not the format's"},
    problem_entry{unknown_method, "unknown_method", F, "the compression method is not DEFLATE"},
    problem_entry{reserved_flags, "reserved_flags", F, "reserved flag bits are set"},
    problem_entry{truncated_trailer, "truncated_trailer", F,
                  "the trailer is cut short by the end of the file"},
    problem_entry{trailing_bytes, "trailing_bytes", F,
                  "bytes after the end that are not part of the container"},
    problem_entry{trailing_zeros, "trailing_zeros", N, "zero bytes after the end: padding"},
    problem_entry{header_crc_mismatch, "header_crc_mismatch", F,
                  "the header CRC (FHCRC) does not match the header"},
    problem_entry{extra_malformed, "extra_malformed", N,
                  "the FEXTRA subfields do not fill the extra field exactly"},
    problem_entry{fcheck_wrong, "fcheck_wrong", F,
                  "FCHECK is wrong: CMF and FLG are not a multiple of 31"},
    problem_entry{window_too_large, "window_too_large", F,
                  "CINFO is above 7: a window larger than 32 KiB"},
    problem_entry{preset_dictionary, "preset_dictionary", N,
                  "the stream needs a preset dictionary (FDICT), which is not in the file"},
    problem_entry{no_end_record, "no_end_record", F,
                  "no end of central directory record: the local headers are walked instead"},
    problem_entry{end_record_comment, "end_record_comment", F,
                  "the end record's comment length does not reach the end of the file"},
    problem_entry{zip64_end_missing, "zip64_end_missing", F,
                  "the ZIP64 end of central directory record is missing or damaged"},
    problem_entry{multiple_disks, "multiple_disks", F, "the archive spans several disks"},
    problem_entry{central_directory_outside, "central_directory_outside", F,
                  "the central directory lies outside the file"},
    problem_entry{offsets_shifted, "offsets_shifted", F,
                  "the archive begins later in the file than its offsets say"},
    problem_entry{central_size_wrong, "central_size_wrong", F,
                  "the central directory's records do not end where the end record's size says"},
    problem_entry{central_record_bad, "central_record_bad", F,
                  "a central directory record is missing or cut short"},
    problem_entry{entry_count_mismatch, "entry_count_mismatch", F,
                  "the end record's entry count is not the number of entries found"},
    problem_entry{local_header_bad, "local_header_bad", F,
                  "no local header where the central directory says"},
    problem_entry{local_version_differs, "local_version_differs", F,
                  "the local header and the central directory disagree on the version needed"},
    problem_entry{local_flags_differ, "local_flags_differ", F,
                  "the local header and the central directory disagree on the flags"},
    problem_entry{local_method_differs, "local_method_differs", F,
                  "the local header and the central directory disagree on the method"},
    problem_entry{local_time_differs, "local_time_differs", F,
                  "the local header and the central directory disagree on the time"},
    problem_entry{local_crc_differs, "local_crc_differs", F,
                  "the local header and the central directory disagree on the CRC-32"},
    problem_entry{local_compressed_differs, "local_compressed_differs", F,
                  "the local header and the central directory disagree on the compressed size"},
    problem_entry{local_size_differs, "local_size_differs", F,
                  "the local header and the central directory disagree on the uncompressed size"},
    problem_entry{local_name_differs, "local_name_differs", F,
                  "the local header and the central directory disagree on the name"},
    problem_entry{zip64_extra_bad, "zip64_extra_bad", F,
                  "a field says ZIP64 but the ZIP64 extra field does not hold it"},
    problem_entry{entry_past_end, "entry_past_end", F,
                  "the entry's data runs past the end of the file"},
    problem_entry{entries_overlap, "entries_overlap", F,
                  "the entry's data overlaps an earlier entry's: not decoded"},
    problem_entry{descriptor_differs, "descriptor_differs", F,
                  "the data descriptor and the central directory disagree"},
    problem_entry{encrypted_entry, "encrypted_entry", N, "the entry is encrypted: not decoded"},
    problem_entry{unsupported_method, "unsupported_method", N,
                  "the entry is neither stored nor deflated: not decoded"},
    problem_entry{name_not_utf8, "name_not_utf8", N, "the name is flagged as UTF-8 but is not"},
    problem_entry{chunk_truncated, "chunk_truncated", F,
                  "a chunk is cut short by the end of the file"},
    problem_entry{chunk_too_long, "chunk_too_long", F, "a chunk length is above 2^31 - 1"},
    problem_entry{chunk_crc_wrong, "chunk_crc_wrong", F,
                  "the chunk's CRC does not match its type and data"},
    problem_entry{ihdr_missing, "ihdr_missing", F, "the first chunk is not IHDR"},
    problem_entry{ihdr_bad, "ihdr_bad", F, "IHDR is malformed"},
    problem_entry{idat_missing, "idat_missing", F, "no IDAT chunk"},
    problem_entry{idat_not_consecutive, "idat_not_consecutive", F,
                  "the IDAT chunks are not consecutive"},
    problem_entry{iend_missing, "iend_missing", F, "no IEND chunk"},
    problem_entry{image_data_trailing, "image_data_trailing", F,
                  "bytes in the image data after the zlib stream's end"},
    problem_entry{image_data_short, "image_data_short", F,
                  "the image data is too short for a zlib header"},
    problem_entry{dictionary_mismatch, "dictionary_mismatch", F,
                  "the dictionary given is not the one DICTID names: its Adler-32 differs, so "
                  "the stream is decoded without it"},
};

// Proves that indexing by code finds the right row. If the bad_magic row were dropped,
// unknown_method would move to index 1 while its value stayed 2, and the build would stop instead
// of every later code getting its neighbour's text.
constexpr bool in_code_order() {
    for (std::size_t i = 0; i < problems.size(); ++i) {
        if (static_cast<std::size_t>(problems[i].code) != i) {
            return false;
        }
    }
    return true;
}
// Catches a row that is missing, doubled or swapped before the last one. Rows missing from the end
// leave the others in place and pass here, which is why the next check is needed.
static_assert(in_code_order(), "one entry per code, in the enumeration's order");
// Pins the last row to dictionary_mismatch, so with the order check each value from 0 up to that
// code has its row. When a code is added after it in the enumeration, add its row and name the new
// last code here.
static_assert(problems.back().code == dictionary_mismatch, "every code has an entry");

// Finds a row in constant time by using the code as the index. The result points into the static
// table, or is null for a value past its end, so callers test it before use.
const problem_entry* find(problem_code code) {
    // A negative value, if one were cast to the enumeration, would become a huge index here and
    // fail the bounds test too.
    const auto index = static_cast<std::size_t>(code);
    return index < problems.size() ? &problems[index] : nullptr;
}

} // namespace

// Never returns null: a code without a row gets a general phrase, so the result can be printed
// without a test.
const char* problem_text(problem_code code) {
    const problem_entry* entry = find(code);
    return entry != nullptr ? entry->text : "unknown problem";
}

severity problem_severity(problem_code code) {
    const problem_entry* entry = find(code);
    // A code without a row counts as a fault, so an unknown problem is not played down as a
    // notice.
    return entry != nullptr ? entry->level : severity::fault;
}

const char* problem_name(problem_code code) {
    const problem_entry* entry = find(code);
    // The fallback is not the name of any row, so it cannot be confused with a known code.
    return entry != nullptr ? entry->name : "unknown";
}

} // namespace mird_containers
