// The wrapper's header fields in words, for --headers in the text report:
// gzip's FLG, MTIME, XFL, OS, FEXTRA subfields, FCOMMENT and FHCRC (RFC 1952
// §2.3.1), zlib's CMF and FLG (RFC 1950 §2.2), a zip entry's versions,
// flags, date, extra fields and comments (APPNOTE.TXT §4.4, §4.5) and a
// PNG's chunks in file order (PNG §5.3).
#include "report_headers.h"

#include "escaped_text.h"
#include "output.h"

#include "streams/stream_text.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <string>

namespace mird_inspect {

using namespace mird_containers;

namespace {

// "2023-11-14 22:13:20 UTC" for the Unix time `t`, by the proleptic
// Gregorian calendar's day count (days since 1970-01-01 to year, month, day).
void put_unix_time(std::uint32_t t) {
    // Worked through for t = 1700000000: days is 19675 and 80000 seconds are left, which is
    // 22:13:20.
    const std::int64_t days = t / 86400;
    const std::uint32_t seconds = t % 86400;
    // Counts from 0000-03-01 instead of 1970-01-01. With years that begin in March the leap day
    // comes last and does not shift the months before it. In the example z is 739143. It cannot be
    // negative, as t is unsigned, so plain division rounds the right way.
    const std::int64_t z = days + 719468;
    // The calendar repeats every 400 years, or 146097 days. The example falls in era 5, at day
    // 8658 of it (doe).
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives the year within the
    // era, 0 to 399: (8658 - 5) / 365 = 23.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // The day within the March-based year, from 0: 8658 - (8395 + 5) = 258.
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // March to July have 153 days, and the same pattern of month lengths repeats from August, so
    // this linear formula finds the month, with March as 0: 1292 / 153 = 8. The day is then 258 -
    // 245 + 1 = 14.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // Back to January as 1: 8 becomes 11, November, while 10 and 11 become January and February.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the added 1. The example
    // stays at 2023.
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    const int size = std::snprintf(
        text, sizeof text, "%04" PRId64 "-%02" PRId64 "-%02" PRId64 " %02u:%02u:%02u UTC", year,
        month, day, seconds / 3600, seconds / 60 % 60, seconds % 60);
    put(std::string_view(text, static_cast<std::size_t>(size)));
}

// A flag's name after the ones before it: "(FNAME FCOMMENT", "(UTF-8,
// data descriptor".
void put_flag(bool* first, std::string_view name, std::string_view separator = " ") {
    // The first name opens the parenthesis and later ones get the separator. put_flags_end must
    // follow with the same `first`, to close the list or to say that it is empty.
    put(*first ? " (" : separator);
    put(name);
    *first = false;
}

void put_flags_end(bool first) {
    put(first ? " (none)" : ")");
}

// XFL's meaning for method 8 (RFC 1952 §2.3.1).
const char* xfl_words(unsigned xfl) {
    switch (xfl) {
    case 0:
        return "nothing said";
    case 2:
        return "maximum compression, slowest algorithm";
    case 4:
        return "fastest algorithm";
    default:
        return "not a value the RFC defines";
    }
}

void put_gzip(const stream_info& info) {
    const gzip_fields& g = info.gzip;
    put("  gzip header: FLG 0x");
    put_hex(g.flags, 2);
    bool first = true;
    // The last entry covers three bits with one mask, so they are named once however many of them
    // are set. FLG 0x08 prints as "0x08 (FNAME)".
    const struct {
        unsigned bit;
        const char* name;
    } flags[] = {{1u << 0, "FTEXT"}, {1u << 1, "FHCRC"},    {1u << 2, "FEXTRA"},
                 {1u << 3, "FNAME"}, {1u << 4, "FCOMMENT"}, {0xE0u, "reserved bits"}};
    for (const auto& f : flags) {
        if ((g.flags & f.bit) != 0) {
            put_flag(&first, f.name);
        }
    }
    put_flags_end(first);
    put(", MTIME ");
    put_u64(g.mtime);
    // RFC 1952 uses 0 for "no time stamp"; without this case it would be shown as midnight on
    // 1970-01-01.
    if (g.mtime == 0) {
        put(" (not set)");
    } else {
        put(" (");
        put_unix_time(g.mtime);
        put(")");
    }
    put(", XFL ");
    put_u64(g.xfl);
    put(" (");
    put(xfl_words(g.xfl));
    put("), OS ");
    put_u64(g.os);
    put(" (");
    put(gzip_os_name(g.os));
    put(")\n");
    if (g.has_extra) {
        put("  extra field: ");
        put_u64(g.extra.size());
        put(g.extra.size() == 1 ? " byte" : " bytes");
        for (const gzip_subfield& s : g.subfields) {
            put("; subfield ");
            // The two id bytes may have any value and have no terminator, so the view is given its
            // length and the text goes out escaped.
            const char id[2] = {static_cast<char>(s.id1), static_cast<char>(s.id2)};
            put_quoted_text(std::string_view(id, 2));
            put(", ");
            put_u64(s.length);
            put(s.length == 1 ? " byte" : " bytes");
        }
        if (!g.subfields_fit) {
            put("; then bytes that are no whole subfield");
        }
        put_char('\n');
    }
    if (g.has_comment) {
        put("  comment ");
        put_quoted_text(mird_streams::stream_comment_text(info));
        put_char('\n');
    }
    if (g.has_header_crc) {
        put("  header CRC16 ");
        put_hex(g.header_crc, 4);
        if (g.header_crc == g.header_crc_computed) {
            put(" ok\n");
        } else {
            put(" mismatch: computed ");
            put_hex(g.header_crc_computed, 4);
            put_char('\n');
        }
    }
}

// Serves both zlib streams and PNG images. For the common header 78 9c it shows CINFO 7 with a
// window of 32768 bytes, FLEVEL 2, FDICT 0 and FCHECK 28.
void put_zlib(const zlib_fields& z) {
    put("  zlib header: CMF 0x");
    put_hex(z.cmf, 2);
    put(" (CM ");
    put_u64(z.method);
    put(z.method == 8 ? " DEFLATE" : " unknown");
    put(", CINFO ");
    put_u64(z.cinfo);
    put(": window ");
    put_u64(z.window_size);
    put(" bytes), FLG 0x");
    put_hex(z.flg, 2);
    put(" (FLEVEL ");
    put_u64(z.level);
    put(": ");
    put(zlib_level_name(z.level));
    put(", FDICT ");
    put_u64(z.has_dictionary ? 1 : 0);
    if (z.has_dictionary) {
        put(": DICTID ");
        put_hex(z.dictionary_id, 8);
    }
    put(", FCHECK ");
    // FCHECK is the low five bits of FLG, chosen so that CMF * 256 + FLG is a multiple of 31:
    // 0x789c is 30876, or 31 * 996.
    put_u64(z.flg & 31);
    put(z.fcheck_ok ? " ok)\n" : " wrong)\n");
}

// The host systems of "version made by" (APPNOTE §4.4.2.2).
const char* zip_host_name(unsigned host) {
    // The position in the table is the host number, so an entry may not be left out or moved.
    // Numbers past the end read "unknown".
    static const char* const names[] = {"MS-DOS and OS/2 (FAT)",
                                        "Amiga",
                                        "OpenVMS",
                                        "Unix",
                                        "VM/CMS",
                                        "Atari ST",
                                        "OS/2 HPFS",
                                        "Macintosh",
                                        "Z-System",
                                        "CP/M",
                                        "Windows NTFS",
                                        "MVS",
                                        "VSE",
                                        "Acorn RISC",
                                        "VFAT",
                                        "alternate MVS",
                                        "BeOS",
                                        "Tandem",
                                        "OS/400",
                                        "OS X (Darwin)"};
    return host < std::size(names) ? names[host] : "unknown";
}

// "2.0" for a version x 10.
void put_version(unsigned version) {
    put_u64(version / 10);
    put_char('.');
    put_u64(version % 10);
}

// "2023-12-01 12:00:00" for an MS-DOS date and time (local time, no zone).
void put_dos_time(unsigned date, unsigned time) {
    char text[64];
    // The date packs the year since 1980, the month and the day into 7, 4 and 5 bits, the time its
    // hours, minutes and two-second units into 5, 6 and 5. Date 0x5781 with time 0x6000 is
    // 2023-12-01 12:00:00. The fields are printed without a range check, so a date of 0 shows as
    // 1980-00-00.
    const int size =
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (date >> 9) + 1980,
                      date >> 5 & 15, date & 31, time >> 11, time >> 5 & 63, (time & 31) * 2);
    put(std::string_view(text, static_cast<std::size_t>(size)));
}

void put_zip_flags(const zip_fields& z) {
    put("flags 0x");
    put_hex(z.flags, 4);
    bool first = true;
    if ((z.flags & zip_flag_encrypted) != 0) {
        put_flag(&first, "encrypted", ", ");
    }
    // Bits 1 and 2 tell the compression option only for methods 8 and 9, so other methods skip
    // them. One of the four names is printed even when both bits are 0, so "(none)" cannot appear
    // for these methods.
    if (z.method == zip_deflated || z.method == 9) {
        static const char* const options[] = {"normal compression", "maximum compression",
                                              "fast compression", "super fast compression"};
        put_flag(&first, options[z.flags >> 1 & 3], ", ");
    }
    // The last mask gathers bits 7 to 10, 12, 14 and 15 under one name. Bits 1 and 2 are left out
    // because they are handled above.
    const struct {
        unsigned bit;
        const char* name;
    } flags[] = {{zip_flag_descriptor, "data descriptor"},
                 {1u << 4, "enhanced deflating"},
                 {1u << 5, "patched data"},
                 {zip_flag_strong, "strong encryption"},
                 {zip_flag_utf8, "UTF-8"},
                 {zip_flag_masked, "local header masked"},
                 {0xD780u, "reserved bits"}};
    for (const auto& f : flags) {
        if ((z.flags & f.bit) != 0) {
            put_flag(&first, f.name, ", ");
        }
    }
    put_flags_end(first);
}

void put_zip_extra(const char* where, const std::vector<unsigned char>& extra) {
    if (extra.empty()) {
        return;
    }
    put("  ");
    put(where);
    put(" extra field: ");
    put_u64(extra.size());
    put(extra.size() == 1 ? " byte" : " bytes");
    // Passed to zip_extra_blocks by address and read after the loop, to report bytes at the end
    // that form no complete block.
    bool whole = true;
    for (const zip_extra_block& b : zip_extra_blocks(extra, &whole)) {
        put("; 0x");
        put_hex(b.tag, 4);
        put_char(' ');
        put(zip_extra_name(b.tag));
        put(", ");
        put_u64(b.size);
        put(b.size == 1 ? " byte" : " bytes");
        const zip_extra_values v = read_zip_extra_values(extra, b);
        // The time and the ids share one pair of parentheses: the time closes it only when no ids
        // follow, and the ids open it only when no time came before. A block with both reads
        // "(modified ..., UID 1000, GID 1000)".
        if (v.has_mtime) {
            put(" (modified ");
            put_unix_time(v.mtime);
            put(v.has_ids ? "" : ")");
        }
        if (v.has_ids) {
            put(v.has_mtime ? ", UID " : " (UID ");
            put_u64(v.uid);
            put(", GID ");
            put_u64(v.gid);
            put(")");
        }
    }
    if (!whole) {
        put("; then bytes that are no whole block");
    }
    put_char('\n');
}

void put_zip(const stream_info& info) {
    const zip_fields& z = info.zip;
    put("  zip entry: version made by ");
    // The low byte is the version times ten and the high byte the host: 0x0314 prints as 2.0 and
    // Unix.
    put_version(z.version_made_by & 0xFF);
    put(" (");
    put(zip_host_name(z.version_made_by >> 8));
    put("), version needed ");
    put_version(z.version_needed);
    put(", ");
    put_zip_flags(z);
    put(", modified ");
    put_dos_time(z.mod_date, z.mod_time);
    put(" (DOS date 0x");
    put_hex(z.mod_date, 4);
    put(", time 0x");
    put_hex(z.mod_time, 4);
    put(")\n");
    // z.extra is labelled by where the entry was read from. An entry of the central directory gets
    // a second line for the local header's own extra field, if that header was read; put_zip_extra
    // prints nothing for an empty one.
    put_zip_extra(z.in_central_directory ? "central" : "local", z.extra);
    if (z.in_central_directory && z.local_header_read) {
        put_zip_extra("local", z.local_extra);
    }
    if (z.unicode_path == zip_unicode_path::path_matches) {
        put("  Unicode path (0x7075) names the entry\n");
    } else if (z.unicode_path == zip_unicode_path::crc_differs) {
        put("  Unicode path (0x7075) ignored: its CRC is not the header name's\n");
    }
    if (!z.comment.empty()) {
        put("  comment ");
        put_quoted_text(mird_streams::stream_comment_text(info));
        put_char('\n');
    }
    // This comment belongs to the archive and not to an entry, so it is printed with stream 0
    // alone and not repeated for the others.
    if (info.index == 0 && !z.archive_comment.empty()) {
        put("  archive comment ");
        put_quoted_text(mird_streams::archive_comment_text(info));
        put_char('\n');
    }
}

void put_png(const png_fields& p) {
    // Without a readable IHDR its fields are left out, but the chunk list below is still printed.
    if (p.ihdr_read) {
        put("  IHDR: ");
        put_u64(p.width);
        put(" x ");
        put_u64(p.height);
        put(", bit depth ");
        put_u64(p.bit_depth);
        put(", colour type ");
        put_u64(p.color_type);
        // Indexed by colour type. PNG defines no types 1 and 5, so empty strings hold their
        // places; those types, and numbers past the end, are shown without a name.
        static const char* const colours[] = {"greyscale",
                                              "",
                                              "truecolour",
                                              "indexed",
                                              "greyscale with alpha",
                                              "",
                                              "truecolour with alpha"};
        if (p.color_type < std::size(colours) && colours[p.color_type][0] != '\0') {
            put(" (");
            put(colours[p.color_type]);
            put(")");
        }
        put(", interlace ");
        put_u64(p.interlace);
        put(p.interlace == 0 ? " (none)\n" : p.interlace == 1 ? " (Adam7)\n" : "\n");
    }
    put("  chunks:");
    for (const png_chunk& c : p.chunks) {
        put(" ");
        // Escaped because the type bytes come from the file and need not be letters.
        put(mird_text::escaped_text(c.type));
        put_char(' ');
        put_u64(c.length);
        if (!c.crc_ok) {
            put(" (CRC wrong)");
        }
        // Finds the last chunk by its address, to leave out the comma after it. This works only
        // while `c` is a reference; a copy would not share the address.
        put(&c == &p.chunks.back() ? "" : ",");
    }
    put_char('\n');
}

} // namespace

// Picks the printer by container. There is no default case, so a compiler can warn when a new
// container_kind is not handled here.
void put_wrapper_fields(const stream_info& info) {
    switch (info.kind) {
    case container_kind::raw:
        return;
    case container_kind::gzip:
        put_gzip(info);
        return;
    case container_kind::zlib:
        put_zlib(info.zlib);
        return;
    case container_kind::zip:
        put_zip(info);
        return;
    case container_kind::png:
        put_png(info.png);
        // A PNG's image data is a zlib stream inside its IDAT chunks, so that header is shown
        // after the chunk list.
        put_zlib(info.zlib);
        return;
    }
}

} // namespace mird_inspect
