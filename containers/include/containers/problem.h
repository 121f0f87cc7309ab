// What a walk reports about a wrapper besides its streams: faults (the bytes
// break the format's rules: RFC 1950, RFC 1952, PKWARE's APPNOTE, the PNG
// format) and notices (allowed by the format, but worth saying, such as zero
// padding after a gzip file). Each is a code with a fixed English phrase.
#ifndef MIRD_CONTAINERS_PROBLEM_H
#define MIRD_CONTAINERS_PROBLEM_H

#include <cstdint>

namespace mird_containers {

enum class problem_code {
    // Any container.
    truncated_header,  // the file ends inside a header
    bad_magic,         // the signature is not the format's
    unknown_method,    // gzip CM or zlib CM other than 8, PNG compression method other than 0
    reserved_flags,    // gzip FLG bits 5-7, zip general purpose bits 7-10, 12, 14, 15
    truncated_trailer, // the file ends inside a trailer (gzip, zlib, zip data descriptor)
    trailing_bytes,    // bytes after the end of the container that are not part of it
    trailing_zeros,    // notice: only zero bytes after the end (padding)

    // gzip (RFC 1952 §2.3).
    header_crc_mismatch, // FHCRC does not match the header's bytes
    extra_malformed,     // notice: the FEXTRA subfields do not tile the field

    // zlib (RFC 1950 §2.2), also inside PNG.
    fcheck_wrong,      // CMF * 256 + FLG is not a multiple of 31
    window_too_large,  // CINFO above 7
    preset_dictionary, // notice: FDICT set; the dictionary is not in the file

    // zip (APPNOTE 4.3).
    no_end_record,      // no end of central directory record; local headers walked instead
    end_record_comment, // the end record's comment length does not end at the end of the file
    zip64_end_missing,  // a ZIP64 locator or 0xFFFF.. fields, but no ZIP64 end record
    multiple_disks,     // disk numbers other than 0: a split archive
    central_directory_outside, // the central directory lies outside the file or overlaps its end
    offsets_shifted,           // the archive begins later in the file than its offsets say
    central_size_wrong,        // the central directory's records do not end where its size says
    central_record_bad,        // a central directory record is not there or is cut short
    entry_count_mismatch,      // the end record's count of entries is not the count found
    local_header_bad,          // no local header where an entry says it is
    local_version_differs,     // local header and central directory disagree: version needed
    local_flags_differ,        //   ... general purpose flags
    local_method_differs,      //   ... compression method
    local_time_differs,        //   ... modification time or date
    local_crc_differs,         //   ... CRC-32
    local_compressed_differs,  //   ... compressed size
    local_size_differs,        //   ... uncompressed size
    local_name_differs,        //   ... entry name
    zip64_extra_bad,           // a size or offset is 0xFFFFFFFF and the ZIP64 extra field lacks it
    entry_past_end,            // an entry's data runs past the end of the file
    entries_overlap,           // an entry's data shares bytes with an earlier entry's
    descriptor_differs,        // the data descriptor disagrees with the central directory
    encrypted_entry,           // notice: encrypted, so not decoded
    unsupported_method,        // notice: neither stored nor DEFLATE, so not decoded
    name_not_utf8,             // notice: flag bit 11 says UTF-8, but the name is not

    // PNG.
    chunk_truncated,      // the file ends inside a chunk
    chunk_too_long,       // a chunk length above 2^31 - 1
    chunk_crc_wrong,      // a chunk's CRC does not match its type and data
    ihdr_missing,         // the first chunk is not IHDR
    ihdr_bad,             // IHDR is not 13 bytes, or holds values the format does not allow
    idat_missing,         // no IDAT chunk
    idat_not_consecutive, // IDAT chunks with other chunks between them
    iend_missing,         // no IEND chunk before the end of the file
    image_data_trailing,  // bytes in the IDAT data after the zlib stream's Adler-32
    image_data_short,     // the IDAT data is too short for a zlib header (with DICTID if FDICT)

    // A dictionary the caller gives (walk_callbacks::dictionary).
    dictionary_mismatch, // zlib FDICT: DICTID is not the Adler-32 of the dictionary given
};

enum class severity {
    notice, // information: the file keeps to its format
    fault,  // the file breaks its format's rules
};

// One problem, as a walk reports it.
struct wrapper_problem {
    problem_code code;
    severity level;       // problem_severity(code)
    std::uint64_t offset; // file offset of the byte the problem is about; at most the file size
    std::uint64_t stream; // index of the stream it belongs to, or no_stream
    const char* text;     // problem_text(code)
    // For a problem about a recorded number that the bytes contradict: what
    // the walk found and what the record claims, which then differ. Both 0
    // when has_values is false. Which record and which finding, by code:
    //   central_size_wrong, offsets_shifted: the central directory's size and
    //     offset as the file has them, and as the end record gives them;
    //   entry_count_mismatch: entries found, and the end record's count;
    //   header_crc_mismatch, chunk_crc_wrong: the CRC computed over the bytes
    //     (the low 16 bits for FHCRC), and the CRC stored;
    //   dictionary_mismatch: the Adler-32 of the dictionary given, and DICTID;
    //   local_crc_differs, local_compressed_differs, local_size_differs: the
    //     local header's value, and the central directory's;
    //   trailing_bytes, trailing_zeros: the count of bytes after the end, and 0.
    bool has_values;
    std::uint64_t found;
    std::uint64_t claimed;
    // For a problem about one PNG chunk (chunk_crc_wrong): its index among
    // the file's chunks, counted from 0 at IHDR, and its four type bytes as
    // sent, zero-terminated. Index 0 and an empty type when has_chunk is false.
    bool has_chunk;
    std::uint64_t chunk_index;
    char chunk_type[5];
};

// `stream` of a problem that belongs to no one stream (trailing bytes, the
// zip end record, PNG chunk order).
inline constexpr std::uint64_t no_stream = ~std::uint64_t{0};

// A short fixed English phrase, such as "the header CRC does not match the
// header" for header_crc_mismatch; static, never freed.
const char* problem_text(problem_code code);

severity problem_severity(problem_code code);

// A problem found while reading a header, before the walk knows which stream
// it belongs to; the walk reports it as a wrapper_problem.
struct found_problem {
    problem_code code;
    std::uint64_t offset; // as in wrapper_problem
    // The rest as in wrapper_problem: none unless set.
    bool has_values = false;
    std::uint64_t found = 0;
    std::uint64_t claimed = 0;
    bool has_chunk = false;
    std::uint64_t chunk_index = 0;
    char chunk_type[5] = {};
};

// What a header reader returns: ok when the header was read in full (it may
// still have had faults, which it lists), otherwise why it could not be.
enum class header_result {
    ok,
    truncated,      // the file ends inside it
    bad_magic,      // not the format's signature
    unknown_method, // a method other than DEFLATE: the data cannot be decoded
};

// A short name for the code, such as "header_crc_mismatch", for programs
// that print problems in a form to be read by other programs.
const char* problem_name(problem_code code);

} // namespace mird_containers

#endif
