// The zip walk over archives built record by record: stored and deflated
// entries, data descriptors with and without their signature, ZIP64 fields
// and end records, entries that are not decoded, and archives whose records
// disagree, are cut short or lack their central directory.
#include "container_support.h"
#include "stream_builder.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace container_test;

constexpr std::uint32_t ESCAPE = 0xFFFFFFFF;
constexpr unsigned DOS_TIME = 13 << 11 | 25 << 5 | 30 / 2;      // 13:25:30
constexpr unsigned DOS_DATE = (2024 - 1980) << 9 | 3 << 5 | 17; // 2024-03-17
constexpr unsigned MADE_BY_UNIX = 3 << 8 | 30;                  // Unix, version 3.0

// One entry as the builder writes it.
struct entry_plan {
    std::string name{};
    bytes data{};            // the uncompressed bytes
    unsigned method = 8;     // 0 stored, 8 deflated; any other: `data` is written as is
    unsigned flags = 0;      // general purpose bits besides bit 3
    bool descriptor = false; // bit 3: CRC and sizes in a data descriptor after the data
    bool descriptor_signature = true;
    bool zip64 = false; // sizes (and the offset) escaped, the values in extra 0x0001
    // Faults: where the local header differs from the central directory.
    std::uint32_t local_crc_flip = 0;
    std::string local_name{};           // when not empty
    int local_method = -1;              // when not -1
    std::uint32_t crc_flip = 0;         // in every record: the data's CRC is wrong everywhere
    std::uint64_t compressed_extra = 0; // recorded compressed size exceeds the data by this
};

struct archive_options {
    bytes prefix{};         // bytes before the archive
    bool shift = false;     // offsets count from the prefix's end (not adjusted)
    bool zip64_end = false; // ZIP64 end record and locator, end record fields escaped
    bool central = true;    // false: no central directory and no end record
    int entry_count = -1;   // recorded entry count, when not -1
    // Recorded size of the central directory (in the ZIP64 end record with
    // zip64_end), when set; else the size of the records written.
    std::optional<std::uint64_t> central_size{};
    std::string comment{}; // archive comment
};

struct built_archive {
    bytes file;
    std::vector<std::uint64_t> local_at;   // file offset of each local header
    std::vector<std::uint64_t> data_at;    // of each entry's data
    std::vector<std::uint64_t> central_at; // of each central directory record
    std::vector<std::uint64_t> descriptor_at;
    std::vector<bytes> stored; // each entry's data as written
    std::uint64_t central_start = 0;
    std::uint64_t end_at = 0;       // the end record
    std::uint64_t zip64_end_at = 0; // the ZIP64 end record, with zip64_end
};

bytes zip64_extra(const std::vector<std::uint64_t>& values) {
    byte_writer w;
    w.le16(0x0001);                                   // tag: ZIP64 extended information
    w.le16(static_cast<unsigned>(8 * values.size())); // size
    for (const std::uint64_t v : values) {
        w.le64(v);
    }
    return w.out;
}

built_archive build_archive(const std::vector<entry_plan>& entries,
                            const archive_options& options = {}) {
    built_archive a;
    byte_writer w;
    w.append(options.prefix);
    // What offsets inside the archive count from.
    const std::uint64_t base = options.shift ? options.prefix.size() : 0;
    std::vector<std::uint64_t> compressed_sizes;
    std::vector<std::uint32_t> crcs;
    for (const entry_plan& e : entries) {
        const bytes stored = e.method == 8 ? raw_deflate(e.data) : e.data;
        const std::uint32_t crc = zlib_crc32(e.data) ^ e.crc_flip;
        const std::uint64_t compressed = stored.size() + e.compressed_extra;
        const unsigned flags = e.flags | (e.descriptor ? 8u : 0u);
        const unsigned version = e.zip64 ? 45 : 20;
        a.stored.push_back(stored);
        compressed_sizes.push_back(compressed);
        crcs.push_back(crc);
        a.local_at.push_back(w.size());
        const std::string& local_name = e.local_name.empty() ? e.name : e.local_name;
        const bytes extra =
            e.zip64 ? zip64_extra({e.descriptor ? 0 : e.data.size(), e.descriptor ? 0 : compressed})
                    : bytes{};
        w.le32(0x04034B50); // local header signature
        w.le16(version);    // version needed
        w.le16(flags);      // general purpose flags
        w.le16(e.local_method >= 0 ? static_cast<unsigned>(e.local_method) : e.method); // method
        w.le16(DOS_TIME);                                  // modification time
        w.le16(DOS_DATE);                                  // modification date
        w.le32(e.descriptor ? 0 : crc ^ e.local_crc_flip); // CRC-32
        w.le32(e.zip64 ? ESCAPE : e.descriptor ? 0 : static_cast<std::uint32_t>(compressed));
        w.le32(e.zip64 ? ESCAPE : e.descriptor ? 0 : static_cast<std::uint32_t>(e.data.size()));
        w.le16(static_cast<unsigned>(local_name.size())); // name length
        w.le16(static_cast<unsigned>(extra.size()));      // extra field length
        w.text(local_name);                               // name
        w.append(extra);                                  // extra field
        a.data_at.push_back(w.size());
        w.append(stored); // data
        a.descriptor_at.push_back(w.size());
        if (e.descriptor) {
            if (e.descriptor_signature) {
                w.le32(0x08074B50); // PK\7\8
            }
            w.le32(crc); // CRC-32
            if (e.zip64) {
                w.le64(compressed).le64(e.data.size()); // sizes, 8 bytes each
            } else {
                w.le32(static_cast<std::uint32_t>(compressed));
                w.le32(static_cast<std::uint32_t>(e.data.size()));
            }
        }
    }
    if (!options.central) {
        a.file = w.out;
        return a;
    }
    a.central_start = w.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const entry_plan& e = entries[i];
        const std::uint64_t offset = a.local_at[i] - base;
        const bytes extra =
            e.zip64 ? zip64_extra({e.data.size(), compressed_sizes[i], offset}) : bytes{};
        a.central_at.push_back(w.size());
        w.le32(0x02014B50);                         // central directory signature
        w.le16(MADE_BY_UNIX);                       // version made by
        w.le16(e.zip64 ? 45 : 20);                  // version needed
        w.le16(e.flags | (e.descriptor ? 8u : 0u)); // general purpose flags
        w.le16(e.method);                           // method
        w.le16(DOS_TIME);                           // modification time
        w.le16(DOS_DATE);                           // modification date
        w.le32(crcs[i]);                            // CRC-32
        w.le32(e.zip64 ? ESCAPE : static_cast<std::uint32_t>(compressed_sizes[i]));
        w.le32(e.zip64 ? ESCAPE : static_cast<std::uint32_t>(e.data.size()));
        w.le16(static_cast<unsigned>(e.name.size())); // name length
        w.le16(static_cast<unsigned>(extra.size()));  // extra field length
        w.le16(0);                                    // comment length
        w.le16(0);                                    // disk number start
        w.le16(0);                                    // internal attributes
        w.le32(0100644u << 16);                       // external: Unix mode -rw-r--r--
        w.le32(e.zip64 ? ESCAPE : static_cast<std::uint32_t>(offset)); // local header offset
        w.text(e.name);                                                // name
        w.append(extra);                                               // extra field
    }
    const std::uint64_t central_size = options.central_size.value_or(w.size() - a.central_start);
    const std::uint64_t count =
        options.entry_count >= 0 ? static_cast<std::uint64_t>(options.entry_count) : entries.size();
    if (options.zip64_end) {
        const std::uint64_t record = w.size();
        a.zip64_end_at = record;
        w.le32(0x06064B50);             // ZIP64 end of central directory signature
        w.le64(44);                     // size of the rest of the record
        w.le16(MADE_BY_UNIX).le16(45);  // version made by, needed
        w.le32(0).le32(0);              // this disk, disk of the central directory
        w.le64(count).le64(count);      // entries on this disk, in all
        w.le64(central_size);           // size of the central directory
        w.le64(a.central_start - base); // its offset
        w.le32(0x07064B50);             // ZIP64 end locator signature
        w.le32(0);                      // disk of the ZIP64 end record
        w.le64(record - base);          // its offset
        w.le32(1);                      // number of disks
    }
    a.end_at = w.size();
    w.le32(0x06054B50); // end record signature
    w.le16(0).le16(0);  // this disk, central directory's disk
    w.le16(options.zip64_end ? 0xFFFF : static_cast<unsigned>(count)); // entries on this disk
    w.le16(options.zip64_end ? 0xFFFF : static_cast<unsigned>(count)); // entries in all
    w.le32(options.zip64_end ? ESCAPE : static_cast<std::uint32_t>(central_size));
    w.le32(options.zip64_end ? ESCAPE : static_cast<std::uint32_t>(a.central_start - base));
    w.le16(static_cast<unsigned>(options.comment.size())); // comment length
    w.text(options.comment);                               // comment
    a.file = w.out;
    return a;
}

TEST(Zip, StoredAndDeflatedEntries) {
    const bytes text = sample_text(4000);
    const built_archive a =
        build_archive({{.name = "notes/stored.txt", .data = to_bytes("stored bytes"), .method = 0},
                       {.name = "notes/deflated.txt", .data = text}});
    const walk_record r = walk(a.file, container_kind::zip);
    EXPECT_EQ(r.problems, problem_list{});
    EXPECT_EQ(r.summary.result, walk_result::clean);
    EXPECT_EQ(r.summary.end_offset, a.file.size());
    ASSERT_EQ(r.streams.size(), 2u);

    const recorded_stream& stored = r.streams[0];
    EXPECT_EQ(stored.info.kind, container_kind::zip);
    EXPECT_EQ(stored.info.index, 0u);
    EXPECT_EQ(stored.info.name, "notes/stored.txt");
    EXPECT_EQ(stored.info.header_offset, 0u);
    EXPECT_EQ(stored.info.data_offset, a.data_at[0]);
    EXPECT_EQ(stored.info.data_size, 12u);
    EXPECT_EQ(stored.info.check, check_kind::crc32);
    EXPECT_FALSE(stored.info.decodable);
    EXPECT_FALSE(stored.decoded);
    // Stored bytes are their own decoding: their CRC is checked all the same.
    EXPECT_EQ(stored.verdict.checksum, check(check_status::ok, zlib_crc32(to_bytes("stored bytes")),
                                             zlib_crc32(to_bytes("stored bytes"))));
    EXPECT_EQ(stored.verdict.size, check(check_status::ok, 12, 12));
    EXPECT_EQ(stored.verdict.end_offset, a.local_at[1]);

    const recorded_stream& deflated = r.streams[1];
    const zip_fields& z = deflated.info.zip;
    EXPECT_TRUE(z.in_central_directory);
    EXPECT_EQ(z.central_offset, a.central_at[1]);
    EXPECT_EQ(z.version_made_by, MADE_BY_UNIX);
    EXPECT_EQ(z.version_needed, 20u);
    EXPECT_EQ(z.flags, 0u);
    EXPECT_EQ(z.method, 8u);
    EXPECT_STREQ(zip_method_name(z.method), "deflated");
    EXPECT_EQ(z.mod_time, DOS_TIME);
    EXPECT_EQ(z.mod_date, DOS_DATE);
    EXPECT_EQ(z.crc32, zlib_crc32(text));
    EXPECT_EQ(z.compressed_size, a.stored[1].size());
    EXPECT_EQ(z.uncompressed_size, text.size());
    EXPECT_EQ(z.local_header_offset, a.local_at[1]);
    EXPECT_EQ(z.external_attributes, 0100644u << 16);
    EXPECT_TRUE(z.local_header_read);
    EXPECT_EQ(z.local_method, 8u);
    EXPECT_EQ(z.local_crc32, z.crc32);
    EXPECT_EQ(z.local_compressed_size, z.compressed_size);
    EXPECT_FALSE(z.zip64);
    EXPECT_FALSE(z.encrypted);
    EXPECT_FALSE(z.has_descriptor);
    EXPECT_TRUE(deflated.info.decodable);
    EXPECT_EQ(deflated.info.data_offset, a.data_at[1]);
    EXPECT_EQ(deflated.info.data_size, a.stored[1].size());
    EXPECT_EQ(deflated.output, text);
    EXPECT_EQ(deflated.verdict.checksum,
              check(check_status::ok, zlib_crc32(text), zlib_crc32(text)));
    EXPECT_EQ(deflated.verdict.size, check(check_status::ok, text.size(), text.size()));
    EXPECT_TRUE(deflated.verdict.trailer_complete);
    EXPECT_EQ(deflated.verdict.slack, 0u);
    EXPECT_EQ(deflated.verdict.end_offset, a.central_start);
}

TEST(Zip, DataDescriptors) {
    const bytes text = sample_text(2500);
    struct descriptor_case {
        const char* name;
        bool signature;
        bool zip64;
        std::uint64_t size; // of the descriptor
    };
    for (const descriptor_case c : {descriptor_case{"with signature", true, false, 16},
                                    descriptor_case{"without signature", false, false, 12},
                                    descriptor_case{"ZIP64, with signature", true, true, 24},
                                    descriptor_case{"ZIP64, without signature", false, true, 20}}) {
        SCOPED_TRACE(c.name);
        const built_archive a = build_archive({{.name = "d.txt",
                                                .data = text,
                                                .descriptor = true,
                                                .descriptor_signature = c.signature,
                                                .zip64 = c.zip64}});
        const walk_record r = walk(a.file, container_kind::zip);
        EXPECT_EQ(r.problems, problem_list{});
        EXPECT_EQ(r.summary.result, walk_result::clean);
        ASSERT_EQ(r.streams.size(), 1u);
        const zip_fields& z = r.streams[0].info.zip;
        EXPECT_TRUE(z.has_descriptor);
        EXPECT_TRUE(z.descriptor_read);
        EXPECT_EQ(z.descriptor_signature, c.signature);
        EXPECT_EQ(z.descriptor_offset, a.descriptor_at[0]);
        EXPECT_EQ(z.descriptor_crc32, zlib_crc32(text));
        EXPECT_EQ(z.descriptor_compressed_size, a.stored[0].size());
        EXPECT_EQ(z.descriptor_uncompressed_size, text.size());
        EXPECT_EQ(z.local_crc32, 0u);
        EXPECT_EQ(r.streams[0].verdict.checksum.status, check_status::ok);
        EXPECT_TRUE(r.streams[0].verdict.trailer_complete);
        EXPECT_EQ(r.streams[0].verdict.end_offset, a.descriptor_at[0] + c.size);
    }
}

// A descriptor that says otherwise than the central directory, and one cut
// off by the end of the file (no central directory: walked from the local
// headers, where the decode finds the end of the data).
TEST(Zip, DataDescriptorFaults) {
    const bytes text = sample_text(1500);
    built_archive a = build_archive({{.name = "d.txt", .data = text, .descriptor = true}});
    a.file[a.descriptor_at[0] + 4] ^= 0x10; // the descriptor's CRC-32
    const walk_record r = walk(a.file, container_kind::zip);
    EXPECT_EQ(r.problems,
              (problem_list{{problem_code::descriptor_differs, a.descriptor_at[0], 0}}));
    // The data is checked against the central directory, and matches it.
    EXPECT_EQ(r.streams.at(0).verdict.checksum.status, check_status::ok);

    // A descriptor without signature whose CRC-32 reads as the signature
    // PK\7\8: the reading whose CRC is the central directory's wins. (The
    // data's own CRC then does not match: only the layout is in question.)
    const std::uint32_t looks_like_signature = 0x08074B50;
    const built_archive ambiguous =
        build_archive({{.name = "d.txt",
                        .data = text,
                        .descriptor = true,
                        .descriptor_signature = false,
                        .crc_flip = zlib_crc32(text) ^ looks_like_signature}});
    const walk_record m = walk(ambiguous.file, container_kind::zip);
    EXPECT_EQ(m.problems, problem_list{});
    ASSERT_EQ(m.streams.size(), 1u);
    EXPECT_FALSE(m.streams[0].info.zip.descriptor_signature);
    EXPECT_EQ(m.streams[0].info.zip.descriptor_crc32, looks_like_signature);
    EXPECT_EQ(m.streams[0].info.zip.descriptor_uncompressed_size, text.size());
    EXPECT_EQ(m.streams[0].verdict.end_offset, ambiguous.descriptor_at[0] + 12);

    const built_archive local_only =
        build_archive({{.name = "d.txt", .data = text, .descriptor = true}}, {.central = false});
    const bytes cut(local_only.file.begin(), local_only.file.end() - 3);
    const walk_record c = walk(cut, container_kind::zip);
    EXPECT_EQ(c.problems,
              (problem_list{{problem_code::no_end_record, cut.size(), no_stream},
                            {problem_code::truncated_trailer, local_only.descriptor_at[0], 0}}));
    ASSERT_EQ(c.streams.size(), 1u);
    EXPECT_FALSE(c.streams[0].info.zip.in_central_directory);
    EXPECT_EQ(c.streams[0].output, text);
    EXPECT_FALSE(c.streams[0].verdict.trailer_complete);
    EXPECT_EQ(c.streams[0].verdict.checksum.status, check_status::unchecked);
}

TEST(Zip, Zip64FieldsAndEndRecords) {
    const bytes text = sample_text(3000);
    const built_archive a = build_archive({{.name = "small.txt", .data = to_bytes("plain")},
                                           {.name = "big.txt", .data = text, .zip64 = true}},
                                          {.zip64_end = true});
    const walk_record r = walk(a.file, container_kind::zip);
    EXPECT_EQ(r.problems, problem_list{});
    EXPECT_EQ(r.summary.result, walk_result::clean);
    ASSERT_EQ(r.streams.size(), 2u);
    EXPECT_FALSE(r.streams[0].info.zip.zip64);
    const zip_fields& z = r.streams[1].info.zip;
    EXPECT_TRUE(z.zip64);
    EXPECT_EQ(z.version_needed, 45u);
    EXPECT_EQ(z.compressed_size, a.stored[1].size());
    EXPECT_EQ(z.uncompressed_size, text.size());
    EXPECT_EQ(z.local_header_offset, a.local_at[1]);
    EXPECT_EQ(z.local_compressed_size, a.stored[1].size());
    EXPECT_EQ(z.local_uncompressed_size, text.size());
    EXPECT_EQ(r.streams[1].output, text);
    EXPECT_EQ(r.streams[1].verdict.size.status, check_status::ok);
}

TEST(Zip, Zip64Faults) {
    const bytes text = sample_text(800);
    // End record fields escaped, but no locator before it.
    built_archive no_locator = build_archive({{.name = "a", .data = text}}, {.zip64_end = true});
    const std::uint64_t locator = no_locator.end_at - 20;
    no_locator.file[locator] = 'X';
    const walk_record n = walk(no_locator.file, container_kind::zip);
    ASSERT_FALSE(n.problems.empty());
    EXPECT_EQ(n.problems[0],
              (recorded_problem{problem_code::zip64_end_missing, no_locator.end_at, no_stream}));
    EXPECT_NE(n.summary.result, walk_result::clean);

    // An escaped size with no ZIP64 extra field to hold it.
    built_archive no_extra = build_archive({{.name = "a", .data = text}});
    const std::uint64_t size_field = no_extra.central_at[0] + 24;
    for (int i = 0; i < 4; ++i) {
        no_extra.file[size_field + static_cast<std::uint64_t>(i)] = 0xFF;
    }
    const walk_record e = walk(no_extra.file, container_kind::zip);
    EXPECT_EQ(e.problems, (problem_list{{problem_code::zip64_extra_bad, no_extra.central_at[0], 0},
                                        {problem_code::local_size_differs, 22, 0, true, text.size(),
                                         0xFFFFFFFF}}));
}

TEST(Zip, EntriesNotDecoded) {
    const bytes secret = random_bytes(64, 3);
    const built_archive a =
        build_archive({{.name = "secret", .data = secret, .method = 8, .flags = 1},
                       {.name = "archive.bz2", .data = to_bytes("BZh91AY&SY"), .method = 12},
                       {.name = "aes", .data = secret, .method = 99, .flags = 1}});
    const walk_record r = walk(a.file, container_kind::zip);
    EXPECT_EQ(r.problems, (problem_list{{problem_code::encrypted_entry, a.local_at[0] + 6, 0},
                                        {problem_code::unsupported_method, a.local_at[1] + 8, 1},
                                        {problem_code::encrypted_entry, a.local_at[2] + 6, 2}}));
    EXPECT_EQ(r.summary.result, walk_result::clean);
    ASSERT_EQ(r.streams.size(), 3u);
    for (const recorded_stream& s : r.streams) {
        EXPECT_FALSE(s.info.decodable);
        EXPECT_FALSE(s.decoded);
        EXPECT_EQ(s.verdict.checksum.status, check_status::unchecked);
        EXPECT_EQ(s.verdict.checksum.expected, s.info.zip.crc32);
    }
    EXPECT_TRUE(r.streams[0].info.zip.encrypted);
    EXPECT_FALSE(r.streams[1].info.zip.encrypted);
    EXPECT_EQ(r.streams[1].info.zip.flags, 0u);
    EXPECT_STREQ(zip_method_name(r.streams[1].info.zip.method), "bzip2");
    EXPECT_TRUE(r.streams[2].info.zip.encrypted);
    EXPECT_EQ(r.streams[1].verdict.end_offset, a.local_at[2]);
}

TEST(Zip, LocalHeaderDisagrees) {
    const bytes text = sample_text(600);
    struct disagreement {
        const char* name;
        entry_plan entry;
        problem_code code;
        std::uint64_t field; // offset in the local header
    };
    const disagreement cases[] = {
        {"method",
         {.name = "a", .data = text, .local_method = 0},
         problem_code::local_method_differs,
         8},
        {"CRC-32",
         {.name = "a", .data = text, .local_crc_flip = 4},
         problem_code::local_crc_differs,
         14},
        {"name",
         {.name = "a", .data = text, .local_name = "b"},
         problem_code::local_name_differs,
         30},
    };
    for (const disagreement& c : cases) {
        SCOPED_TRACE(c.name);
        const built_archive a = build_archive({c.entry});
        const walk_record r = walk(a.file, container_kind::zip);
        recorded_problem expected{c.code, c.field, 0};
        if (c.code == problem_code::local_crc_differs) {
            // The local header's CRC-32, and the central directory's.
            expected.has_values = true;
            expected.found = zlib_crc32(text) ^ 4;
            expected.claimed = zlib_crc32(text);
        }
        EXPECT_EQ(r.problems, problem_list{expected});
        EXPECT_EQ(r.summary.result, walk_result::faults);
        // The central directory is what counts: the data still checks out.
        ASSERT_EQ(r.streams.size(), 1u);
        EXPECT_EQ(r.streams[0].output, text);
        EXPECT_EQ(r.streams[0].verdict.checksum.status, check_status::ok);
    }
}

TEST(Zip, ReservedFlags) {
    const bytes text = sample_text(300);
    for (const unsigned bit : {7u, 10u, 12u, 15u}) {
        SCOPED_TRACE(testing::Message() << "bit " << bit);
        const walk_record r =
            walk(build_archive({{.name = "a", .data = text, .flags = 1u << bit}}).file,
                 container_kind::zip);
        EXPECT_EQ(r.problems, (problem_list{{problem_code::reserved_flags, 6, 0}}));
        EXPECT_EQ(r.streams.at(0).output, text);
    }
}

TEST(Zip, NamesAreBytes) {
    const std::string latin1 = "caf\xE9.txt";
    const bytes data = to_bytes("x");
    const built_archive flagged =
        build_archive({{.name = latin1, .data = data, .flags = 1u << 11}});
    const walk_record f = walk(flagged.file, container_kind::zip);
    EXPECT_EQ(f.problems, (problem_list{{problem_code::name_not_utf8, 30, 0}}));
    ASSERT_EQ(f.streams.size(), 1u);
    EXPECT_EQ(f.streams[0].info.name, latin1);
    EXPECT_TRUE(f.streams[0].info.zip.utf8);

    // Without bit 11 the name is in the archive's own code page: no notice.
    const walk_record plain =
        walk(build_archive({{.name = latin1, .data = data}}).file, container_kind::zip);
    EXPECT_EQ(plain.problems, problem_list{});
    EXPECT_EQ(plain.streams.at(0).info.name, latin1);

    const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    const walk_record good = walk(
        build_archive({{.name = utf8, .data = data, .flags = 1u << 11}}).file, container_kind::zip);
    EXPECT_EQ(good.problems, problem_list{});
    // An overlong form of "/" and a lone surrogate are not UTF-8.
    for (const std::string& bad :
         {std::string("\xC0\xAF"), std::string("\xED\xA0\x80"), std::string("\xE2\x82")}) {
        const walk_record b =
            walk(build_archive({{.name = bad, .data = data, .flags = 1u << 11}}).file,
                 container_kind::zip);
        EXPECT_EQ(b.problems, (problem_list{{problem_code::name_not_utf8, 30, 0}}));
    }
}

TEST(Zip, DataFaults) {
    const bytes text = sample_text(1200);
    const std::uint32_t crc = zlib_crc32(text);
    const walk_record bad_crc =
        walk(build_archive({{.name = "a", .data = text, .crc_flip = 1}}).file, container_kind::zip);
    EXPECT_EQ(bad_crc.problems, problem_list{});
    EXPECT_EQ(bad_crc.streams.at(0).verdict.checksum, check(check_status::mismatch, crc ^ 1, crc));
    EXPECT_EQ(bad_crc.summary.result, walk_result::faults);

    // A compressed size 5 bytes larger than the stream: 5 bytes of slack.
    const built_archive longer =
        build_archive({{.name = "a", .data = text, .compressed_extra = 5}});
    bytes file = longer.file;
    const walk_record slack = walk(file, container_kind::zip);
    ASSERT_EQ(slack.streams.size(), 1u);
    EXPECT_EQ(slack.streams[0].verdict.slack, 5u);
    EXPECT_EQ(slack.streams[0].verdict.trailer_offset, longer.data_at[0] + longer.stored[0].size());

    // The same size with nothing after the data: it runs past the end.
    const built_archive past =
        build_archive({{.name = "a", .data = text, .compressed_extra = 5}}, {.central = false});
    const walk_record p = walk(past.file, container_kind::zip);
    EXPECT_EQ(p.problems, (problem_list{{problem_code::no_end_record, past.file.size(), no_stream},
                                        {problem_code::entry_past_end, past.data_at[0], 0}}));
    EXPECT_EQ(p.streams.at(0).output, text);
}

// The central directory record `i` of `a`, as written.
bytes central_record(const built_archive& a, std::size_t i) {
    const std::uint64_t end = i + 1 < a.central_at.size() ? a.central_at[i + 1] : a.end_at;
    return bytes(a.file.begin() + static_cast<long>(a.central_at[i]),
                 a.file.begin() + static_cast<long>(end));
}

// `entries` (local headers and data), then a central directory of `records`
// and an end record for it.
bytes with_central_directory(const bytes& entries, const std::vector<bytes>& records) {
    byte_writer w;
    w.append(entries);
    const std::uint64_t start = w.size();
    for (const bytes& record : records) {
        w.append(record);
    }
    const auto count = static_cast<unsigned>(records.size());
    const auto size = static_cast<std::uint32_t>(w.size() - start);
    w.le32(0x06054B50);                        // end record signature
    w.le16(0).le16(0);                         // this disk, central directory's disk
    w.le16(count).le16(count);                 // entries on this disk, in all
    w.le32(size);                              // central directory size
    w.le32(static_cast<std::uint32_t>(start)); // its offset
    w.le16(0);                                 // comment length
    return w.out;
}

// Central directory records that point at data an earlier record has had:
// a fault, and the data is neither decoded nor checked again, so that no
// byte is decoded twice however many records point at it.
TEST(Zip, EntriesOverlap) {
    const bytes text = sample_text(3000);
    const built_archive one = build_archive({{.name = "a", .data = text}});
    const bytes entry =
        bytes(one.file.begin(), one.file.begin() + static_cast<long>(one.central_start));
    const bytes record = central_record(one, 0);

    // A stored entry whose data is a whole deflated entry: local header and
    // data of `one`, its record pointed at them.
    const built_archive outer = build_archive({{.name = "outer", .data = entry, .method = 0}});
    const bytes outer_entries =
        bytes(outer.file.begin(), outer.file.begin() + static_cast<long>(outer.central_start));
    bytes inner_record = record;
    const std::uint64_t inner_at = outer.data_at[0];
    for (std::size_t i = 0; i < 4; ++i) {
        inner_record[42 + i] =
            static_cast<unsigned char>(inner_at >> (8 * i)); // local header offset
    }
    const std::uint64_t inner_data = inner_at + one.data_at[0];

    const built_archive empty = build_archive({{.name = "e", .data = {}, .method = 0}});
    const bytes empty_entries =
        bytes(empty.file.begin(), empty.file.begin() + static_cast<long>(empty.central_start));

    struct overlap_case {
        const char* name;
        bytes file;
        problem_list problems;
        std::vector<bool> checked; // per stream: decoded, or its stored bytes checked
    };
    const overlap_case cases[] = {
        {"three records, one entry",
         with_central_directory(entry, {record, record, record}),
         {{problem_code::entries_overlap, one.data_at[0], 1},
          {problem_code::entries_overlap, one.data_at[0], 2}},
         {true, false, false}},
        {"an entry inside a stored one",
         with_central_directory(outer_entries, {central_record(outer, 0), inner_record}),
         {{problem_code::entries_overlap, inner_data, 1}},
         {true, false}},
        {"a stored entry around an earlier one",
         with_central_directory(outer_entries, {inner_record, central_record(outer, 0)}),
         {{problem_code::entries_overlap, outer.data_at[0], 1}},
         {true, false}},
        {"empty entries share nothing",
         with_central_directory(empty_entries,
                                {central_record(empty, 0), central_record(empty, 0)}),
         {},
         {true, true}},
    };
    for (const overlap_case& c : cases) {
        SCOPED_TRACE(c.name);
        const walk_record r = walk(c.file, container_kind::zip);
        EXPECT_EQ(r.problems, c.problems);
        EXPECT_EQ(r.summary.result, c.problems.empty() ? walk_result::clean : walk_result::faults);
        ASSERT_EQ(r.streams.size(), c.checked.size());
        for (std::size_t i = 0; i < c.checked.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "stream " << i);
            const recorded_stream& s = r.streams[i];
            const bool deflated = s.info.zip.method == 8;
            EXPECT_EQ(s.decoded, deflated && c.checked[i]);
            EXPECT_EQ(s.info.decodable, deflated && c.checked[i]);
            EXPECT_EQ(s.verdict.checksum.status,
                      c.checked[i] ? check_status::ok : check_status::unchecked);
            EXPECT_EQ(s.verdict.checksum.expected, s.info.zip.crc32);
        }
    }
}

// Without a central directory the local headers are walked one after the
// other; an entry with a data descriptor ends where its decode says.
TEST(Zip, NoCentralDirectory) {
    const bytes one = sample_text(900, 1);
    const bytes two = sample_text(700, 2);
    const built_archive a = build_archive({{.name = "one", .data = one, .descriptor = true},
                                           {.name = "two", .data = two, .method = 0}},
                                          {.central = false});
    const walk_record r = walk(a.file, container_kind::zip);
    EXPECT_EQ(r.problems, (problem_list{{problem_code::no_end_record, a.file.size(), no_stream}}));
    ASSERT_EQ(r.streams.size(), 2u);
    EXPECT_EQ(r.streams[0].info.name, "one");
    EXPECT_FALSE(r.streams[0].info.zip.in_central_directory);
    EXPECT_EQ(r.streams[0].output, one);
    EXPECT_EQ(r.streams[0].verdict.checksum.status, check_status::ok);
    EXPECT_EQ(r.streams[0].verdict.end_offset, a.local_at[1]);
    EXPECT_EQ(r.streams[1].info.header_offset, a.local_at[1]);
    EXPECT_EQ(r.streams[1].verdict.checksum.status, check_status::ok);
}

// Bytes put before an archive without adjusting its offsets: the central
// directory is found from the end record's position and the offsets are
// shifted by the prefix.
TEST(Zip, ShiftedOffsets) {
    const bytes text = sample_text(1000);
    const bytes prefix = to_bytes("#!/bin/sh\nexit 0\n");
    const built_archive a =
        build_archive({{.name = "a", .data = text}}, {.prefix = prefix, .shift = true});
    const walk_record r = walk(a.file, container_kind::zip);
    // Found where the end record's position and the directory's size put
    // it; the offset recorded counts from the prefix's end.
    EXPECT_EQ(r.problems, (problem_list{{problem_code::offsets_shifted, a.central_start, no_stream,
                                         true, a.central_start, a.central_start - prefix.size()}}));
    ASSERT_EQ(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].info.zip.local_header_offset, 0u);
    EXPECT_EQ(r.streams[0].info.header_offset, prefix.size());
    EXPECT_EQ(r.streams[0].output, text);

    // With the offsets adjusted (a self-extractor), the prefix is no fault.
    const built_archive adjusted = build_archive({{.name = "a", .data = text}}, {.prefix = prefix});
    EXPECT_EQ(walk(adjusted.file, container_kind::zip).summary.result, walk_result::clean);
}

TEST(Zip, EndRecordFaults) {
    const bytes text = sample_text(300);
    const built_archive counted = build_archive({{.name = "a", .data = text}}, {.entry_count = 2});
    EXPECT_EQ(walk(counted.file, container_kind::zip).problems,
              (problem_list{{problem_code::entry_count_mismatch, counted.end_at + 10, no_stream,
                             true, 1, 2}}));

    built_archive comment = build_archive({{.name = "a", .data = text}}, {.comment = "hello"});
    comment.file.resize(comment.file.size() - 2); // the comment cut short
    const walk_record c = walk(comment.file, container_kind::zip);
    EXPECT_EQ(c.problems,
              (problem_list{{problem_code::end_record_comment, comment.end_at + 20, no_stream}}));
    EXPECT_EQ(c.streams.size(), 1u);

    const built_archive empty = build_archive({});
    const walk_record e = walk(empty.file, container_kind::zip);
    EXPECT_EQ(e.problems, problem_list{});
    EXPECT_EQ(e.summary.result, walk_result::clean);
    EXPECT_TRUE(e.streams.empty());
    EXPECT_EQ(e.summary.end_offset, empty.file.size());
}

// The central directory's records fill exactly the size the end record (or
// the ZIP64 end record) gives; any other size is a fault with both numbers,
// reported after the entries, which are still read from the offset.
TEST(Zip, CentralDirectorySize) {
    const std::vector<entry_plan> two = {{.name = "one", .data = sample_text(300, 1)},
                                         {.name = "two", .data = sample_text(200, 2)}};
    // Each record: 46 fixed bytes and a 3-byte name; with ZIP64 sizes, a
    // 28-byte extra field too.
    const std::uint64_t records = 2 * (46 + 3);
    const std::uint64_t zip64_records = records + 2 * 28;
    struct size_case {
        const char* label;
        std::vector<entry_plan> entries;
        archive_options options;
        std::uint64_t found;   // the records' size; 0 with no fault expected
        std::uint64_t claimed; // as recorded
        bool in_zip64;         // the size field is in the ZIP64 end record
    };
    std::vector<entry_plan> wide = two;
    for (entry_plan& e : wide) {
        e.zip64 = true;
    }
    const size_case cases[] = {
        {"recorded size right", two, {}, 0, 0, false},
        {"ZIP64 size right", wide, {.zip64_end = true}, 0, 0, true},
        {"too big", two, {.central_size = 100000}, records, 100000, false},
        {"too small", two, {.central_size = 10}, records, 10, false},
        {"one byte short", two, {.central_size = records - 1}, records, records - 1, false},
        {"ZIP64 absurd",
         wide,
         {.zip64_end = true, .central_size = std::uint64_t{1} << 63},
         zip64_records,
         std::uint64_t{1} << 63,
         true},
        {"no entries, size 46", {}, {.central_size = 46}, 0, 46, false},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.label);
        const built_archive a = build_archive(c.entries, c.options);
        const walk_record r = walk(a.file, container_kind::zip);
        ASSERT_EQ(r.streams.size(), c.entries.size());
        for (const recorded_stream& s : r.streams) {
            EXPECT_EQ(s.verdict.checksum.status, check_status::ok);
        }
        if (c.claimed == 0) {
            EXPECT_EQ(r.problems, problem_list{});
            EXPECT_EQ(r.summary.result, walk_result::clean);
            continue;
        }
        // The size field: 40 bytes into the ZIP64 end record, 12 into the
        // end record.
        const std::uint64_t field = c.in_zip64 ? a.zip64_end_at + 40 : a.end_at + 12;
        EXPECT_EQ(r.problems, (problem_list{{problem_code::central_size_wrong, field, no_stream,
                                             true, c.found, c.claimed}}));
        EXPECT_EQ(r.summary.faults, 1u);
        EXPECT_EQ(r.summary.result, walk_result::faults);
    }
}

// An archive cut anywhere is never clean, and nothing is read or reported
// outside it (walk() checks every offset against the size).
TEST(Zip, CutAnywhere) {
    const built_archive a =
        build_archive({{.name = "one", .data = sample_text(300, 1), .descriptor = true},
                       {.name = "two", .data = sample_text(200, 2), .zip64 = true}},
                      {.zip64_end = true, .comment = "c"});
    for (std::size_t cut = 0; cut < a.file.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        const bytes file(a.file.begin(), a.file.begin() + static_cast<long>(cut));
        EXPECT_NE(walk(file, container_kind::zip).summary.result, walk_result::clean);
    }
}

// A raw stream whose last block stores a zip archive ends with that
// archive's end record; its offsets then count from inside the stream, the
// zip reading is not clean, and detection reads the file as raw.
TEST(Zip, RawStreamHoldingAnArchiveIsRaw) {
    const built_archive a = build_archive({{.name = "a", .data = sample_text(500)}});
    bit_writer w;
    stored_block(w, true, a.file);
    const bytes& file = w.out;
    EXPECT_EQ(detect_container(file.data(), file.size()), container_kind::zip);
    const walk_record as_zip = walk(file, container_kind::zip);
    EXPECT_EQ(as_zip.problems.at(0),
              (recorded_problem{problem_code::offsets_shifted, 5 + a.central_start, no_stream, true,
                                5 + a.central_start, a.central_start}));
    EXPECT_EQ(choose_container(file.data(), file.size(), mird_streams::decode_for_checks, nullptr),
              container_kind::raw);
    // The archive itself, with nothing before it, stays zip.
    EXPECT_EQ(
        choose_container(a.file.data(), a.file.size(), mird_streams::decode_for_checks, nullptr),
        container_kind::zip);
}

// A PNG with a zip archive appended, its offsets adjusted (a polyglot):
// as PNG the archive is bytes after IEND, as zip the walk is clean, so
// detection reads it as zip. With the offsets left as they were, neither
// reading is clean and the first bytes decide.
TEST(Zip, ArchiveAppendedToAPng) {
    byte_writer png;
    png.append(from_hex("89 50 4E 47 0D 0A 1A 0A"));
    const auto chunk = [&png](const std::string& type, const bytes& data) {
        png.be32(static_cast<std::uint32_t>(data.size())).text(type).append(data);
        bytes covered = to_bytes(type);
        covered.insert(covered.end(), data.begin(), data.end());
        png.be32(zlib_crc32(covered));
    };
    chunk("IHDR", from_hex("00 00 00 01 00 00 00 01 08 00 00 00 00")); // 1 x 1 grey
    chunk("IDAT", zlib_stream(from_hex("00 7F")));                     // filter 0, one pixel
    chunk("IEND", {});
    const bytes text = sample_text(400);
    for (const bool adjusted : {true, false}) {
        SCOPED_TRACE(adjusted ? "offsets adjusted" : "offsets not adjusted");
        const built_archive a =
            build_archive({{.name = "a", .data = text}}, {.prefix = png.out, .shift = !adjusted});
        EXPECT_EQ(detect_container(a.file.data(), a.file.size()), container_kind::png);
        EXPECT_EQ(walk(a.file, container_kind::png).problems,
                  (problem_list{{problem_code::trailing_bytes, png.size(), no_stream, true,
                                 a.file.size() - png.size(), 0}}));
        EXPECT_EQ(choose_container(a.file.data(), a.file.size(), mird_streams::decode_for_checks,
                                   nullptr),
                  adjusted ? container_kind::zip : container_kind::png);
    }
}

// An extra field block by block: each block's tag, where its data starts
// and its size, and whether the blocks fill the field; then the values of
// the blocks the report spells out.
TEST(Zip, ExtraFieldBlocks) {
    using mird_containers::zip_extra_block;
    struct extra_case {
        const char* label;
        std::vector<unsigned char> extra;
        std::vector<zip_extra_block> blocks;
        bool whole;
    };
    const extra_case cases[] = {
        {"empty", {}, {}, true},
        {"two blocks",
         {0x55, 0x54, 1, 0, 0, // 0x5455, 1 byte
          0xCD, 0xAB, 0, 0},   // 0xabcd, 0 bytes
         {{0x5455, 4, 1}, {0xABCD, 9, 0}},
         true},
        {"three bytes left", {0x01, 0x00, 0, 0, 7, 7, 7}, {{0x0001, 4, 0}}, false},
        {"a block that claims a byte past the end, its data empty", {0x55, 0x54, 1, 0}, {}, false},
        {"a block that claims more than is left", {0x55, 0x54, 9, 0, 1, 2}, {}, false},
    };
    for (const extra_case& c : cases) {
        SCOPED_TRACE(c.label);
        bool whole = !c.whole;
        const std::vector<zip_extra_block> blocks =
            mird_containers::zip_extra_blocks(c.extra, &whole);
        ASSERT_EQ(blocks.size(), c.blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].tag, c.blocks[i].tag);
            EXPECT_EQ(blocks[i].at, c.blocks[i].at);
            EXPECT_EQ(blocks[i].size, c.blocks[i].size);
        }
        EXPECT_EQ(whole, c.whole);
    }

    struct value_case {
        const char* label;
        std::vector<unsigned char> extra; // one block
        bool has_mtime;
        std::uint32_t mtime;
        bool has_ids;
        std::uint64_t uid;
        std::uint64_t gid;
    };
    const value_case values[] = {
        {"extended timestamp",
         {0x55, 0x54, 5, 0, 1, 0x00, 0xF1, 0x53, 0x65},
         true,
         1700000000,
         false,
         0,
         0},
        {"extended timestamp without bit 0",
         {0x55, 0x54, 5, 0, 2, 0x00, 0xF1, 0x53, 0x65},
         false,
         0,
         false,
         0,
         0},
        {"extended timestamp cut short",
         {0x55, 0x54, 4, 0, 1, 0x00, 0xF1, 0x53},
         false,
         0,
         false,
         0,
         0},
        {"Info-ZIP Unix, 2-byte and 4-byte IDs",
         {0x75, 0x78, 9, 0, 1, 2, 0xE8, 0x03, 4, 0x01, 0x02, 0x03, 0x04},
         false,
         0,
         true,
         1000,
         0x04030201},
        {"Info-ZIP Unix, version 2", {0x75, 0x78, 5, 0, 2, 1, 1, 1, 1}, false, 0, false, 0, 0},
        {"Info-ZIP Unix, a UID of 9 bytes",
         {0x75, 0x78, 5, 0, 1, 9, 1, 1, 1},
         false,
         0,
         false,
         0,
         0},
        {"Info-ZIP Unix, GID cut short", {0x75, 0x78, 5, 0, 1, 1, 7, 2, 8}, false, 0, false, 0, 0},
        {"PKWARE Unix",
         {0x0D, 0x00, 12, 0, 0, 0, 0, 0, 0x00, 0xF1, 0x53, 0x65, 7, 0, 8, 0},
         true,
         1700000000,
         true,
         7,
         8},
        {"another kind", {0x01, 0x00, 4, 0, 1, 2, 3, 4}, false, 0, false, 0, 0},
    };
    for (const value_case& c : values) {
        SCOPED_TRACE(c.label);
        bool whole = false;
        const std::vector<zip_extra_block> blocks =
            mird_containers::zip_extra_blocks(c.extra, &whole);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_TRUE(whole);
        const mird_containers::zip_extra_values v =
            mird_containers::read_zip_extra_values(c.extra, blocks[0]);
        EXPECT_EQ(v.has_mtime, c.has_mtime);
        EXPECT_EQ(v.mtime, c.mtime);
        EXPECT_EQ(v.has_ids, c.has_ids);
        EXPECT_EQ(v.uid, c.uid);
        EXPECT_EQ(v.gid, c.gid);
    }
}

} // namespace
