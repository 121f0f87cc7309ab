// The container readers' checksums against zlib's, the gzip and zlib walks
// over fixtures built field by field, and container detection.
#include "container_support.h"

#include <gtest/gtest.h>

namespace {

using namespace container_test;

// ---- Checksums ----

TEST(Checksum, KnownValues) {
    const bytes digits = to_bytes("123456789");
    EXPECT_EQ(crc32_update(crc32_initial, digits.data(), digits.size()), 0xCBF43926u);
    EXPECT_EQ(adler32_update(adler32_initial, digits.data(), digits.size()), 0x091E01DEu);
    EXPECT_EQ(crc32_update(crc32_initial, nullptr, 0), 0u);
    EXPECT_EQ(adler32_update(adler32_initial, nullptr, 0), 1u);
    EXPECT_EQ(checksum_update(check_kind::none, 7, digits.data(), digits.size()), 7u);
    EXPECT_EQ(checksum_initial(check_kind::adler32), 1u);
}

// Every size up to 80 and sizes around the 8-byte steps and the Adler-32
// modulo interval, at every alignment, against zlib.
TEST(Checksum, MatchesZlibAtEverySizeAndAlignment) {
    const bytes data = random_bytes(70'000, 7);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 80; ++n) {
        sizes.push_back(n);
    }
    for (const std::size_t n : std::initializer_list<std::size_t>{
             255, 256, 1000, 5551, 5552, 5553, 11103, 11104, 11105, 65536, 69'992}) {
        sizes.push_back(n);
    }
    for (const std::size_t n : sizes) {
        for (std::size_t start = 0; start < 8; ++start) {
            SCOPED_TRACE(testing::Message() << "size " << n << " at " << start);
            const bytes piece(data.begin() + static_cast<long>(start),
                              data.begin() + static_cast<long>(start + n));
            EXPECT_EQ(crc32_update(crc32_initial, data.data() + start, n), zlib_crc32(piece));
            EXPECT_EQ(adler32_update(adler32_initial, data.data() + start, n), zlib_adler32(piece));
        }
    }
}

// Fed in two pieces, split anywhere, the checksums are those of the whole.
TEST(Checksum, IncrementalAtAnySplit) {
    const bytes data = random_bytes(20'000, 8);
    const std::uint32_t crc = zlib_crc32(data);
    const std::uint32_t adler = zlib_adler32(data);
    for (const std::size_t split : std::initializer_list<std::size_t>{
             0, 1, 3, 7, 8, 9, 100, 5551, 5552, 5553, 12345, 19'999, 20'000}) {
        SCOPED_TRACE(testing::Message() << "split at " << split);
        std::uint32_t c = crc32_update(crc32_initial, data.data(), split);
        c = crc32_update(c, data.data() + split, data.size() - split);
        EXPECT_EQ(c, crc);
        std::uint32_t a = adler32_update(adler32_initial, data.data(), split);
        a = adler32_update(a, data.data() + split, data.size() - split);
        EXPECT_EQ(a, adler);
    }
}

// Adler-32 of two pieces from each piece's, and of the second from the
// whole's and the first's, as zlib's adler32_combine has it; the second
// piece longer than the modulus, too.
TEST(Checksum, AdlerOfPiecesFromTheirValues) {
    const bytes data = random_bytes(200'000, 9);
    const std::uint32_t whole = zlib_adler32(data);
    for (const std::size_t split :
         std::initializer_list<std::size_t>{0, 1, 5552, 65521, 134'479, 199'999, 200'000}) {
        SCOPED_TRACE(testing::Message() << "split at " << split);
        const std::uint32_t first = adler32_update(adler32_initial, data.data(), split);
        const std::uint32_t second =
            adler32_update(adler32_initial, data.data() + split, data.size() - split);
        const auto size = static_cast<z_off_t>(data.size() - split);
        ASSERT_EQ(adler32_combine(first, second, data.size() - split), whole);
        EXPECT_EQ(whole, static_cast<std::uint32_t>(::adler32_combine(first, second, size)));
        EXPECT_EQ(adler32_of_second(whole, first, data.size() - split), second);
    }
    // Values at the top of their range.
    const std::uint32_t top = 65520u << 16 | 65520u;
    EXPECT_EQ(adler32_combine(top, top, 65520),
              static_cast<std::uint32_t>(::adler32_combine(top, top, 65520)));
    EXPECT_EQ(adler32_of_second(adler32_combine(top, top, 65520), top, 65520), top);
}

// The worst case for the deferred modulo: sums starting at their largest
// and bytes of 255 throughout, for many times the interval.
TEST(Checksum, AdlerSumsStayInRange) {
    const bytes ones(200'000, 0xFF);
    const std::uint32_t start = 65520u << 16 | 65520u;
    EXPECT_EQ(
        adler32_update(start, ones.data(), ones.size()),
        static_cast<std::uint32_t>(adler32(start, ones.data(), static_cast<uInt>(ones.size()))));
}

// The bytes rebuilt from tokens in event_checksum's ring give the checksum
// of the bytes themselves, built here in full beside it: across the ring's
// wrap, for matches reaching 32768 back into a stored block longer than
// 32 KiB, and for a match that reaches too far (which adds nothing).
TEST(Checksum, RebuiltFromEvents) {
    struct token {
        char kind; // 'L' literal, 'M' match, 'S' stored block
        unsigned length;
        unsigned distance; // 'L': the byte; 'S': a seed for its bytes
    };
    const auto run = [](const std::vector<token>& tokens, check_kind kind) {
        auto sum = std::make_unique<event_checksum>();
        event_checksum_start(*sum, kind);
        bytes whole;
        for (const token& t : tokens) {
            if (t.kind == 'L') {
                event_checksum_literal(*sum, static_cast<unsigned char>(t.distance));
                whole.push_back(static_cast<unsigned char>(t.distance));
            } else if (t.kind == 'S') {
                const bytes data = random_bytes(t.length, t.distance);
                event_checksum_stored(*sum, data.data(), data.size());
                whole.insert(whole.end(), data.begin(), data.end());
            } else {
                event_checksum_match(*sum, t.length, t.distance);
                if (t.distance <= whole.size()) {
                    for (unsigned i = 0; i < t.length; ++i) {
                        whole.push_back(whole[whole.size() - t.distance]);
                    }
                }
            }
        }
        const std::uint32_t expected =
            checksum_update(kind, checksum_initial(kind), whole.data(), whole.size());
        return std::pair{event_checksum_finish(*sum), expected};
    };
    std::vector<token> wrapping{{'L', 0, 'a'}, {'L', 0, 'b'}};
    for (unsigned i = 0; i < 2000; ++i) { // some 300 KiB: the ring comes round often
        wrapping.push_back({'M', 3 + i % 256, 1 + (i * 7919) % 2});
        wrapping.push_back({'L', 0, i & 0xFF});
        wrapping.push_back({'M', 100 + i % 159, 1 + (i * 31) % 64});
    }
    const std::vector<token> into_stored{{'S', 40000, 1},   {'M', 258, 32768}, {'M', 258, 32768},
                                         {'L', 0, 'x'},     {'S', 70000, 2},   {'M', 3, 1},
                                         {'M', 258, 32768}, {'S', 10, 3},      {'M', 200, 32700}};
    const std::vector<token> too_far{{'L', 0, 'a'}, {'M', 5, 2}, {'L', 0, 'b'}};
    const std::vector<token>* const cases[] = {&wrapping, &into_stored, &too_far};
    for (const check_kind kind : {check_kind::crc32, check_kind::adler32}) {
        for (const std::vector<token>* tokens : cases) {
            const auto [rebuilt, expected] = run(*tokens, kind);
            EXPECT_EQ(rebuilt, expected) << check_name(kind);
        }
    }
}

// ---- gzip ----

constexpr unsigned FTEXT = 1, FHCRC = 2, FEXTRA = 4, FNAME = 8, FCOMMENT = 16;

// A member with every optional header field, written field by field.
struct full_member {
    bytes data = to_bytes("hello, hello, hello gzip\n");
    bytes file;
    std::uint64_t extra_at = 0; // offset of FEXTRA's data
    std::uint64_t crc16_at = 0;
    std::uint64_t data_offset = 0;
    std::uint64_t trailer_at = 0;

    explicit full_member(bool right_crc16 = true) {
        byte_writer w;
        w.u8(0x1F).u8(0x8B);                             // ID1, ID2
        w.u8(8);                                         // CM: DEFLATE
        w.u8(FTEXT | FHCRC | FEXTRA | FNAME | FCOMMENT); // FLG
        w.le32(1'700'000'000);                           // MTIME
        w.u8(2);                                         // XFL: slowest compression
        w.u8(3);                                         // OS: Unix
        w.le16(10);                                      // XLEN
        extra_at = w.size();
        w.u8('A').u8('P').le16(2).u8(0xAB).u8(0xCD); // subfield "AP", LEN 2, data
        w.u8('Z').u8('Z').le16(0);                   // subfield "ZZ", LEN 0
        w.text("name.txt").u8(0);                    // FNAME, zero-terminated
        w.text("a comment").u8(0);                   // FCOMMENT, zero-terminated
        crc16_at = w.size();
        const std::uint32_t crc16 = zlib_crc32(w.out) & 0xFFFF;
        w.le16(right_crc16 ? crc16 : crc16 ^ 0x0101); // CRC16 of the bytes above
        data_offset = w.size();
        w.append(raw_deflate(data));
        trailer_at = w.size();
        w.le32(zlib_crc32(data));                        // CRC32
        w.le32(static_cast<std::uint32_t>(data.size())); // ISIZE
        file = w.out;
    }
};

TEST(Gzip, EveryHeaderField) {
    const full_member m;
    const walk_record r = walk(m.file, container_kind::gzip);
    EXPECT_EQ(r.problems, problem_list{});
    EXPECT_EQ(r.summary.result, walk_result::clean);
    ASSERT_EQ(r.streams.size(), 1u);
    const recorded_stream& s = r.streams[0];
    EXPECT_EQ(s.info.kind, container_kind::gzip);
    EXPECT_EQ(s.info.index, 0u);
    EXPECT_EQ(s.info.name, "name.txt");
    EXPECT_EQ(s.info.header_offset, 0u);
    EXPECT_EQ(s.info.data_offset, m.data_offset);
    EXPECT_EQ(s.info.data_size, m.file.size() - m.data_offset);
    EXPECT_EQ(s.info.check, check_kind::crc32);
    EXPECT_TRUE(s.info.decodable);
    const gzip_fields& g = s.info.gzip;
    EXPECT_EQ(g.flags, 0x1Fu);
    EXPECT_TRUE(g.text);
    EXPECT_EQ(g.mtime, 1'700'000'000u);
    EXPECT_EQ(g.xfl, 2u);
    EXPECT_EQ(g.os, 3u);
    EXPECT_STREQ(gzip_os_name(g.os), "Unix");
    EXPECT_TRUE(g.has_extra);
    EXPECT_EQ(g.extra, from_hex("41 50 02 00 AB CD 5A 5A 00 00"));
    ASSERT_EQ(g.subfields.size(), 2u);
    EXPECT_EQ(g.subfields[0].id1, unsigned{'A'});
    EXPECT_EQ(g.subfields[0].id2, unsigned{'P'});
    EXPECT_EQ(g.subfields[0].offset, m.extra_at + 4);
    EXPECT_EQ(g.subfields[0].length, 2u);
    EXPECT_EQ(g.subfields[1].offset, m.extra_at + 10);
    EXPECT_EQ(g.subfields[1].length, 0u);
    EXPECT_TRUE(g.subfields_fit);
    EXPECT_TRUE(g.has_name);
    EXPECT_TRUE(g.has_comment);
    EXPECT_EQ(g.comment, "a comment");
    EXPECT_TRUE(g.has_header_crc);
    EXPECT_EQ(g.header_crc, g.header_crc_computed);

    ASSERT_TRUE(s.decoded);
    EXPECT_EQ(s.decode.result, MIRD_OK);
    EXPECT_EQ(s.output, m.data);
    EXPECT_TRUE(s.verdict.decoded);
    EXPECT_EQ(s.verdict.checksum, check(check_status::ok, zlib_crc32(m.data), zlib_crc32(m.data)));
    EXPECT_EQ(s.verdict.size, check(check_status::ok, m.data.size(), m.data.size()));
    EXPECT_TRUE(s.verdict.trailer_complete);
    EXPECT_EQ(s.verdict.trailer_offset, m.trailer_at);
    EXPECT_EQ(s.verdict.end_offset, m.file.size());
    EXPECT_EQ(s.verdict.slack, 0u);
    EXPECT_EQ(r.summary.end_offset, m.file.size());
}

TEST(Gzip, HeaderCrcWrong) {
    const full_member m(false);
    const walk_record r = walk(m.file, container_kind::gzip);
    // The problem carries the CRC16 of the header's bytes and the one stored.
    const std::uint32_t crc16 =
        zlib_crc32(bytes(m.file.begin(), m.file.begin() + static_cast<long>(m.crc16_at))) & 0xFFFF;
    EXPECT_EQ(r.problems, (problem_list{{problem_code::header_crc_mismatch, m.crc16_at, 0, true,
                                         crc16, crc16 ^ 0x0101}}));
    EXPECT_EQ(r.summary.result, walk_result::faults);
    ASSERT_EQ(r.streams.size(), 1u);
    const gzip_fields& g = r.streams[0].info.gzip;
    EXPECT_EQ(g.header_crc, g.header_crc_computed ^ 0x0101);
    // The member itself is intact.
    EXPECT_EQ(r.streams[0].verdict.checksum.status, check_status::ok);
}

// A minimal member around `deflate`: FLG and the bytes after the fixed
// header are the caller's.
bytes member(unsigned method, unsigned flags, const bytes& after_header) {
    byte_writer w;
    w.u8(0x1F).u8(0x8B); // ID1, ID2
    w.u8(method);        // CM
    w.u8(flags);         // FLG
    w.le32(0);           // MTIME: none
    w.u8(0);             // XFL
    w.u8(255);           // OS: unknown
    w.append(after_header);
    return w.out;
}

bytes deflate_with_trailer(const bytes& data) {
    byte_writer w;
    w.append(raw_deflate(data));
    w.le32(zlib_crc32(data));                        // CRC32
    w.le32(static_cast<std::uint32_t>(data.size())); // ISIZE
    return w.out;
}

TEST(Gzip, HeaderFaults) {
    const bytes data = to_bytes("abcabcabc");
    const bytes body = deflate_with_trailer(data);
    struct fault_case {
        const char* name;
        bytes file;
        problem_list problems;
        std::size_t streams;
    };
    const fault_case cases[] = {
        {"reserved flag bits", member(8, 0x20, body), {{problem_code::reserved_flags, 3, 0}}, 1},
        {"CM 7", member(7, 0, body), {{problem_code::unknown_method, 2, no_stream}}, 0},
        {"second magic byte wrong",
         from_hex("1F 8C 08 00 00 00 00 00 00 FF 03 00"),
         {{problem_code::bad_magic, 0, no_stream}},
         0},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        const walk_record r = walk(c.file, container_kind::gzip);
        EXPECT_EQ(r.problems, c.problems);
        ASSERT_EQ(r.streams.size(), c.streams);
        if (c.streams == 1) {
            // These faults leave the member readable.
            EXPECT_EQ(r.streams[0].output, data);
            EXPECT_EQ(r.streams[0].verdict.checksum.status, check_status::ok);
        }
        EXPECT_NE(r.summary.result, walk_result::clean);
    }
}

// Subfields that do not fill FEXTRA exactly are a notice: the field is
// still skipped by XLEN, and those that parse whole are listed.
TEST(Gzip, ExtraMalformedIsANotice) {
    byte_writer cut;
    cut.le16(3);                  // XLEN
    cut.u8('B').u8('X').u8(0x01); // a subfield cut short inside its LEN
    byte_writer overlong;
    overlong.le16(9);                          // XLEN
    overlong.u8('O').u8('K').le16(0);          // subfield "OK", LEN 0
    overlong.u8('B').u8('X').le16(9).u8(0x00); // LEN 9, but one byte of data left
    for (byte_writer* extra : {&cut, &overlong}) {
        extra->append(deflate_with_trailer(to_bytes("x")));
        const walk_record r = walk(member(8, FEXTRA, extra->out), container_kind::gzip);
        EXPECT_EQ(r.problems, (problem_list{{problem_code::extra_malformed, 12, 0}}));
        ASSERT_EQ(r.streams.size(), 1u);
        EXPECT_FALSE(r.streams[0].info.gzip.subfields_fit);
        EXPECT_EQ(r.streams[0].info.gzip.subfields.size(), extra == &cut ? 0u : 1u);
        EXPECT_EQ(r.streams[0].output, to_bytes("x"));
        EXPECT_EQ(r.summary.result, walk_result::clean);
        EXPECT_EQ(r.summary.notices, 1u);
    }
}

TEST(Gzip, MembersAndWhatFollowsThem) {
    const bytes first_data = sample_text(3000, 1);
    const bytes second_data = sample_text(500, 2);
    const bytes first = gzip_member(first_data, 9);
    const bytes second = gzip_member(second_data, 1);
    bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    const std::uint64_t end = both.size();

    struct tail_case {
        const char* name;
        bytes tail;
        problem_list problems;
        walk_result result;
    };
    const tail_case cases[] = {
        {"nothing", {}, {}, walk_result::clean},
        {"zero padding",
         bytes(100, 0),
         {{problem_code::trailing_zeros, end, no_stream, true, 100, 0}},
         walk_result::clean},
        {"one zero byte",
         bytes(1, 0),
         {{problem_code::trailing_zeros, end, no_stream, true, 1, 0}},
         walk_result::clean},
        {"garbage",
         to_bytes("junk after the members"),
         {{problem_code::trailing_bytes, end, no_stream, true, 22, 0}},
         walk_result::faults},
        {"zeros, then garbage",
         from_hex("00 00 00 00 01"),
         {{problem_code::trailing_bytes, end, no_stream, true, 5, 0}},
         walk_result::faults},
        {"the start of a third member",
         from_hex("1F 8B 08"),
         {{problem_code::truncated_header, end, no_stream}},
         walk_result::faults},
    };
    for (const tail_case& c : cases) {
        SCOPED_TRACE(c.name);
        bytes file = both;
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        const walk_record r = walk(file, container_kind::gzip);
        EXPECT_EQ(r.problems, c.problems);
        EXPECT_EQ(r.summary.result, c.result);
        EXPECT_EQ(r.summary.end_offset, end);
        ASSERT_EQ(r.streams.size(), 2u);
        EXPECT_EQ(r.streams[0].info.index, 0u);
        EXPECT_EQ(r.streams[0].info.header_offset, 0u);
        EXPECT_EQ(r.streams[0].info.data_offset, 10u);
        EXPECT_EQ(r.streams[0].verdict.end_offset, first.size());
        EXPECT_EQ(r.streams[0].output, first_data);
        EXPECT_EQ(r.streams[1].info.index, 1u);
        EXPECT_EQ(r.streams[1].info.header_offset, first.size());
        EXPECT_EQ(r.streams[1].info.data_offset, first.size() + 10);
        EXPECT_EQ(r.streams[1].verdict.end_offset, end);
        EXPECT_EQ(r.streams[1].output, second_data);
        for (const recorded_stream& s : r.streams) {
            EXPECT_EQ(s.verdict.checksum.status, check_status::ok);
            EXPECT_EQ(s.verdict.size.status, check_status::ok);
        }
    }
}

TEST(Gzip, TrailerMismatches) {
    const bytes data = sample_text(1000);
    const bytes good = gzip_member(data);
    const std::uint64_t trailer = good.size() - 8;
    const std::uint32_t crc = zlib_crc32(data);

    bytes bad_crc = good;
    bad_crc[trailer] ^= 0x01;
    const walk_record c = walk(bad_crc, container_kind::gzip);
    EXPECT_EQ(c.problems, problem_list{});
    ASSERT_EQ(c.streams.size(), 1u);
    EXPECT_EQ(c.streams[0].verdict.checksum, check(check_status::mismatch, crc ^ 1, crc));
    EXPECT_EQ(c.streams[0].verdict.size.status, check_status::ok);
    EXPECT_EQ(c.summary.result, walk_result::faults);
    EXPECT_EQ(c.summary.mismatches, 1u);

    bytes bad_size = good;
    bad_size[trailer + 4] ^= 0x80;
    const walk_record s = walk(bad_size, container_kind::gzip);
    ASSERT_EQ(s.streams.size(), 1u);
    EXPECT_EQ(s.streams[0].verdict.checksum.status, check_status::ok);
    EXPECT_EQ(s.streams[0].verdict.size, check(check_status::mismatch, 1000 ^ 0x80, 1000));
    EXPECT_EQ(s.summary.result, walk_result::faults);
}

// ISIZE is the size modulo 2^32: compared so, not as a 64-bit count. The
// stream is built by hand (stored blocks of zeros would take 4 GiB), so this
// checks the reduction on a produced count from a decode that reports one.
int claim_large_output(void*, const stream_info& info, stream_decode& decode) {
    decode = {MIRD_OK, info.data_size - 8, (std::uint64_t{1} << 32) + 5, 0, false};
    return 0;
}

TEST(Gzip, IsizeIsModulo2To32) {
    bytes file = gzip_member(to_bytes("12345"));
    walk_callbacks callbacks;
    callbacks.decode = claim_large_output;
    const walk_summary summary = walk_gzip(file.data(), file.size(), callbacks);
    EXPECT_EQ(summary.mismatches, 0u);
    EXPECT_EQ(summary.streams, 1u);
}

// Cut short anywhere: inside the header no stream, inside the data a decode
// that runs out, inside the trailer a truncated trailer.
TEST(Gzip, CutShort) {
    const full_member m;
    for (std::uint64_t cut = 0; cut < m.file.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        const bytes file(m.file.begin(), m.file.begin() + static_cast<long>(cut));
        const walk_record r = walk(file, container_kind::gzip);
        EXPECT_NE(r.summary.result, walk_result::clean);
        if (cut < m.data_offset) {
            EXPECT_EQ(r.problems, (problem_list{{problem_code::truncated_header, 0, no_stream}}));
            EXPECT_TRUE(r.streams.empty());
            continue;
        }
        ASSERT_EQ(r.streams.size(), 1u);
        const recorded_stream& s = r.streams[0];
        EXPECT_FALSE(s.verdict.trailer_complete);
        // The CRC-32 is checked once its four bytes are there, ISIZE or not.
        EXPECT_EQ(s.verdict.checksum.status,
                  cut >= m.trailer_at + 4 ? check_status::ok : check_status::unchecked);
        EXPECT_EQ(s.verdict.size.status, check_status::unchecked);
        if (cut < m.trailer_at) {
            EXPECT_EQ(s.decode.result, MIRD_NO_INPUT);
            EXPECT_EQ(r.problems, problem_list{});
        } else {
            EXPECT_EQ(s.decode.result, MIRD_OK);
            EXPECT_EQ(r.problems,
                      (problem_list{{problem_code::truncated_trailer, m.trailer_at, 0}}));
        }
    }
}

// Without a decode a walk cannot find the end of a member: it lists the
// first and stops.
TEST(Gzip, NoDecodeListsTheFirstMember) {
    bytes file = gzip_member(to_bytes("one"));
    const bytes second = gzip_member(to_bytes("two"));
    file.insert(file.end(), second.begin(), second.end());
    int streams = 0;
    walk_callbacks callbacks;
    callbacks.context = &streams;
    callbacks.stream_done = [](void* context, const stream_info&, const stream_decode* decode,
                               const stream_verdict& verdict) {
        EXPECT_EQ(decode, nullptr);
        EXPECT_EQ(verdict.checksum.status, check_status::unchecked);
        ++*static_cast<int*>(context);
        return 0;
    };
    walk_gzip(file.data(), file.size(), callbacks);
    EXPECT_EQ(streams, 1);
}

// ---- zlib ----

// zlib writes FLEVEL from its level: 1 fastest, 2-5 fast, 6 default, 7-9
// maximum (RFC 1950 §2.2).
TEST(Zlib, EveryLevel) {
    const bytes data = sample_text(5000);
    struct level_case {
        int level;
        unsigned flevel;
        unsigned flg;
    };
    for (const level_case c : {level_case{1, 0, 0x01}, level_case{3, 1, 0x5E},
                               level_case{6, 2, 0x9C}, level_case{9, 3, 0xDA}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        const bytes file = zlib_stream(data, c.level);
        const walk_record r = walk(file, container_kind::zlib);
        EXPECT_EQ(r.problems, problem_list{});
        EXPECT_EQ(r.summary.result, walk_result::clean);
        ASSERT_EQ(r.streams.size(), 1u);
        const recorded_stream& s = r.streams[0];
        EXPECT_EQ(s.info.kind, container_kind::zlib);
        EXPECT_EQ(s.info.header_offset, 0u);
        EXPECT_EQ(s.info.data_offset, 2u);
        EXPECT_EQ(s.info.data_size, file.size() - 2);
        EXPECT_EQ(s.info.check, check_kind::adler32);
        EXPECT_EQ(s.info.zlib.cmf, 0x78u);
        EXPECT_EQ(s.info.zlib.flg, c.flg);
        EXPECT_EQ(s.info.zlib.method, 8u);
        EXPECT_EQ(s.info.zlib.cinfo, 7u);
        EXPECT_EQ(s.info.zlib.window_size, 32768u);
        EXPECT_EQ(s.info.zlib.level, c.flevel);
        EXPECT_TRUE(s.info.zlib.fcheck_ok);
        EXPECT_FALSE(s.info.zlib.has_dictionary);
        EXPECT_EQ(s.info.zlib.header_size, 2u);
        EXPECT_EQ(s.output, data);
        EXPECT_EQ(s.verdict.checksum,
                  check(check_status::ok, zlib_adler32(data), zlib_adler32(data)));
        EXPECT_EQ(s.verdict.size.status, check_status::absent);
        EXPECT_EQ(s.verdict.trailer_offset, file.size() - 4);
        EXPECT_EQ(s.verdict.end_offset, file.size());
    }
}

// A header written field by field around zlib's raw DEFLATE data.
bytes zlib_file(unsigned cmf, unsigned flg, const bytes& data, std::uint32_t adler_flip = 0) {
    byte_writer w;
    w.u8(cmf); // CMF
    w.u8(flg); // FLG
    w.append(raw_deflate(data));
    w.be32(zlib_adler32(data) ^ adler_flip); // ADLER32
    return w.out;
}

// The FLG whose FCHECK makes CMF and FLG a multiple of 31, for the given
// FLEVEL and FDICT bits.
unsigned with_fcheck(unsigned cmf, unsigned flg_high) {
    return flg_high + (31 - (cmf * 256 + flg_high) % 31) % 31;
}

TEST(Zlib, HeaderFaults) {
    const bytes data = sample_text(700);
    struct fault_case {
        const char* name;
        bytes file;
        problem_list problems;
        bool decoded;
    };
    const fault_case cases[] = {
        {"FCHECK wrong", zlib_file(0x78, 0x9D, data), {{problem_code::fcheck_wrong, 1, 0}}, true},
        {"CINFO 8",
         zlib_file(0x88, with_fcheck(0x88, 0x80), data),
         {{problem_code::window_too_large, 0, 0}},
         true},
        {"CM 7",
         zlib_file(0x77, with_fcheck(0x77, 0x80), data),
         {{problem_code::unknown_method, 0, no_stream}},
         false},
        {"one byte", from_hex("78"), {{problem_code::truncated_header, 0, no_stream}}, false},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        const walk_record r = walk(c.file, container_kind::zlib);
        EXPECT_EQ(r.problems, c.problems);
        EXPECT_EQ(r.summary.result, walk_result::faults);
        ASSERT_EQ(r.streams.size(), c.decoded ? 1u : 0u);
        if (c.decoded) {
            EXPECT_EQ(r.streams[0].output, data);
            EXPECT_EQ(r.streams[0].verdict.checksum.status, check_status::ok);
        }
    }
    const walk_record cinfo = walk(cases[1].file, container_kind::zlib);
    EXPECT_EQ(cinfo.streams.at(0).info.zlib.window_size, 65536u);
}

TEST(Zlib, TrailerFaults) {
    const bytes data = sample_text(900);
    const bytes good = zlib_file(0x78, 0x9C, data);
    const std::uint32_t adler = zlib_adler32(data);
    const std::uint64_t trailer = good.size() - 4;

    const walk_record bad = walk(zlib_file(0x78, 0x9C, data, 0x100), container_kind::zlib);
    EXPECT_EQ(bad.problems, problem_list{});
    ASSERT_EQ(bad.streams.size(), 1u);
    EXPECT_EQ(bad.streams[0].verdict.checksum, check(check_status::mismatch, adler ^ 0x100, adler));
    EXPECT_EQ(bad.summary.result, walk_result::faults);

    const bytes cut(good.begin(), good.end() - 1);
    const walk_record short_trailer = walk(cut, container_kind::zlib);
    EXPECT_EQ(short_trailer.problems,
              (problem_list{{problem_code::truncated_trailer, trailer, 0}}));
    ASSERT_EQ(short_trailer.streams.size(), 1u);
    EXPECT_FALSE(short_trailer.streams[0].verdict.trailer_complete);
    EXPECT_EQ(short_trailer.streams[0].verdict.checksum.status, check_status::unchecked);

    bytes padded = good;
    padded.insert(padded.end(), {0, 0, 0});
    EXPECT_EQ(walk(padded, container_kind::zlib).problems,
              (problem_list{{problem_code::trailing_zeros, good.size(), no_stream, true, 3, 0}}));
    bytes followed = good;
    followed.push_back('x');
    EXPECT_EQ(walk(followed, container_kind::zlib).problems,
              (problem_list{{problem_code::trailing_bytes, good.size(), no_stream, true, 1, 0}}));
}

// FDICT: the header carries the dictionary's Adler-32; the dictionary is not
// in the file, so a stream that copies from it fails to decode.
TEST(Zlib, PresetDictionary) {
    const bytes dictionary = to_bytes("a dictionary of words that the data repeats: ");
    bytes data = dictionary;
    data.insert(data.end(), dictionary.begin(), dictionary.end());

    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())),
              Z_OK);
    bytes file(256);
    bytes in(data);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = file.data();
    z.avail_out = static_cast<uInt>(file.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    file.resize(z.total_out);
    deflateEnd(&z);

    const walk_record r = walk(file, container_kind::zlib);
    EXPECT_EQ(r.problems, (problem_list{{problem_code::preset_dictionary, 1, 0}}));
    ASSERT_EQ(r.streams.size(), 1u);
    const recorded_stream& s = r.streams[0];
    EXPECT_TRUE(s.info.zlib.has_dictionary);
    EXPECT_EQ(s.info.zlib.dictionary_id, zlib_adler32(dictionary));
    EXPECT_EQ(s.info.zlib.header_size, 6u);
    EXPECT_EQ(s.info.data_offset, 6u);
    EXPECT_EQ(s.decode.result, MIRD_DISTANCE_TOO_FAR);
    EXPECT_FALSE(s.verdict.decoded);
    EXPECT_EQ(r.summary.result, walk_result::faults);

    // Given the dictionary, the stream decodes after it and its Adler-32,
    // over the data alone, holds.
    const walk_record given = walk(file, container_kind::zlib, &dictionary);
    EXPECT_EQ(given.problems, (problem_list{{problem_code::preset_dictionary, 1, 0}}));
    ASSERT_EQ(given.streams.size(), 1u);
    EXPECT_EQ(given.streams[0].info.history_size, dictionary.size());
    EXPECT_EQ(given.streams[0].decode.result, MIRD_OK);
    EXPECT_EQ(given.streams[0].output, data);
    EXPECT_EQ(given.streams[0].verdict.checksum.status, check_status::ok);
    EXPECT_EQ(given.summary.result, walk_result::clean);

    // Another dictionary: a fault at DICTID, and the stream decoded without.
    bytes other = dictionary;
    other.back() = '!';
    const walk_record wrong = walk(file, container_kind::zlib, &other);
    EXPECT_EQ(wrong.problems, (problem_list{{problem_code::preset_dictionary, 1, 0},
                                            {problem_code::dictionary_mismatch, 2, 0, true,
                                             zlib_adler32(other), zlib_adler32(dictionary)}}));
    ASSERT_EQ(wrong.streams.size(), 1u);
    EXPECT_EQ(wrong.streams[0].info.history_size, 0u);
    EXPECT_EQ(wrong.streams[0].decode.result, MIRD_DISTANCE_TOO_FAR);
}

// A raw stream after a dictionary of more than 32 KiB keeps its last 32 KiB
// as the history; a zlib stream without FDICT takes none.
TEST(Raw, AfterADictionary) {
    bytes dictionary = sample_text(40000);
    const bytes data(dictionary.end() - 3000, dictionary.end());
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())),
              Z_OK);
    bytes stream(4096);
    bytes in(data);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    stream.resize(z.total_out);
    deflateEnd(&z);

    const walk_record r = walk(stream, container_kind::raw, &dictionary);
    ASSERT_EQ(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].info.history_size, 32768u);
    EXPECT_EQ(r.streams[0].decode.result, MIRD_OK);
    EXPECT_EQ(r.streams[0].output, data);
    EXPECT_EQ(walk(stream, container_kind::raw).streams[0].decode.result, MIRD_DISTANCE_TOO_FAR);

    const walk_record plain = walk(zlib_stream(data), container_kind::zlib, &dictionary);
    ASSERT_EQ(plain.streams.size(), 1u);
    EXPECT_EQ(plain.streams[0].info.history_size, 0u);
    EXPECT_EQ(plain.streams[0].output, data);
}

// ---- raw ----

TEST(Raw, OneStreamAndWhatFollows) {
    const bytes data = sample_text(2000);
    const bytes stream = raw_deflate(data);
    const walk_record r = walk(stream, container_kind::raw);
    EXPECT_EQ(r.problems, problem_list{});
    EXPECT_EQ(r.summary.result, walk_result::clean);
    ASSERT_EQ(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].info.data_size, stream.size());
    EXPECT_EQ(r.streams[0].info.check, check_kind::none);
    EXPECT_EQ(r.streams[0].verdict.checksum.status, check_status::absent);
    EXPECT_EQ(r.streams[0].verdict.end_offset, stream.size());
    EXPECT_EQ(r.streams[0].output, data);

    bytes followed = stream;
    followed.push_back(0xFF);
    const walk_record f = walk(followed, container_kind::raw);
    EXPECT_EQ(f.problems,
              (problem_list{{problem_code::trailing_bytes, stream.size(), no_stream, true, 1, 0}}));
    EXPECT_EQ(f.summary.result, walk_result::faults);

    const walk_record empty = walk({}, container_kind::raw);
    ASSERT_EQ(empty.streams.size(), 1u);
    EXPECT_EQ(empty.streams[0].decode.result, MIRD_NO_INPUT);
    EXPECT_EQ(empty.summary.result, walk_result::faults);
}

// A callback that asks to stop ends the walk there.
TEST(Walk, StopsWhenAsked) {
    bytes file = gzip_member(to_bytes("one"));
    const bytes second = gzip_member(to_bytes("two"));
    file.insert(file.end(), second.begin(), second.end());
    walk_callbacks callbacks;
    callbacks.decode = mird_streams::decode_for_checks;
    callbacks.stream_done = [](void*, const stream_info&, const stream_decode*,
                               const stream_verdict&) { return 1; };
    const walk_summary summary = walk_gzip(file.data(), file.size(), callbacks);
    EXPECT_EQ(summary.result, walk_result::stopped);
    EXPECT_EQ(summary.streams, 1u);
}

// ---- Detection ----

TEST(Detect, FromTheFirstBytes) {
    const bytes text = sample_text(400);
    byte_writer empty_zip;
    empty_zip.le32(0x06054B50).le16(0).le16(0).le16(0).le16(0).le32(0).le32(0).le16(0);
    byte_writer behind_a_stub; // an end record at the end, after other bytes
    behind_a_stub.text("MZ stub").append(empty_zip.out);
    struct detect_case {
        const char* name;
        bytes file;
        container_kind kind;
    };
    const detect_case cases[] = {
        {"gzip", gzip_member(text), container_kind::gzip},
        {"zlib", zlib_stream(text), container_kind::zlib},
        {"zip local header", from_hex("50 4B 03 04 14 00"), container_kind::zip},
        {"empty zip", empty_zip.out, container_kind::zip},
        {"zip end record at the end", behind_a_stub.out, container_kind::zip},
        {"png", from_hex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D"), container_kind::png},
        {"raw", raw_deflate(text), container_kind::raw},
        {"zlib CM 8 but FCHECK wrong", from_hex("78 9D 03 00"), container_kind::raw},
        {"zlib CINFO 8", from_hex("88 1C 03 00"), container_kind::raw},
        {"empty", {}, container_kind::raw},
        {"one byte of gzip magic", from_hex("1F"), container_kind::raw},
    };
    for (const detect_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect_container(c.file.data(), c.file.size()), c.kind);
    }
}

// The claim detection rests on: no raw stream starts with the gzip, PNG or
// zip signatures, whatever follows them.
TEST(Detect, NoRawStreamStartsWithASignature) {
    const bytes signatures[] = {from_hex("1F 8B"), from_hex("89 50 4E 47 0D 0A 1A 0A"),
                                from_hex("50 4B 03 04"), from_hex("50 4B 05 06")};
    for (const bytes& signature : signatures) {
        for (unsigned seed = 0; seed < 50; ++seed) {
            bytes file = signature;
            const bytes tail = random_bytes(300, seed);
            file.insert(file.end(), tail.begin(), tail.end());
            const decode_outcome outcome = run_mird(file, std::nullopt, false);
            EXPECT_LT(outcome.result, 0);
            EXPECT_TRUE(outcome.result == MIRD_RESERVED_BLOCK ||
                        outcome.result == MIRD_STORED_LENGTH);
        }
    }
}

// A raw stream that reads as a zlib header: 78 01 passes every header check,
// but as zlib the rest does not decode, so raw wins.
TEST(Detect, RawStreamThatLooksLikeZlib) {
    byte_writer w;
    w.u8(0x78);                       // BFINAL 0, BTYPE 0 (stored), padding bits 01111
    w.le16(257).le16(~257u & 0xFFFF); // LEN, NLEN
    w.append(sample_text(257));       // the stored bytes
    w.u8(0x03).u8(0x00);              // a final fixed block holding only end-of-block
    const bytes& file = w.out;
    ASSERT_EQ(file[1], 0x01);
    EXPECT_EQ(detect_container(file.data(), file.size()), container_kind::zlib);
    EXPECT_EQ(walk(file, container_kind::raw).summary.result, walk_result::clean);
    EXPECT_NE(walk(file, container_kind::zlib).summary.result, walk_result::clean);
    EXPECT_EQ(choose_container(file.data(), file.size(), mird_streams::decode_for_checks, nullptr),
              container_kind::raw);
}

TEST(Detect, ChoiceKeepsTheFirstCandidateWhenItReadsOrNothingDoes) {
    const bytes text = sample_text(3000);
    const bytes zlib = zlib_stream(text);
    EXPECT_EQ(choose_container(zlib.data(), zlib.size(), mird_streams::decode_for_checks, nullptr),
              container_kind::zlib);
    // A zlib stream with a bad Adler-32 is still zlib: raw does not read it
    // either.
    bytes bad = zlib;
    bad.back() ^= 1;
    EXPECT_EQ(choose_container(bad.data(), bad.size(), mird_streams::decode_for_checks, nullptr),
              container_kind::zlib);
    // One candidate only: no walk at all, so no decode is needed.
    const bytes gzip = gzip_member(text);
    EXPECT_EQ(choose_container(gzip.data(), gzip.size(), nullptr, nullptr), container_kind::gzip);
    // Nor for a zlib stream whose header, read as a raw block, cannot
    // decode (78 9C: a stored block whose LEN and NLEN disagree).
    ASSERT_EQ(zlib[0], 0x78);
    ASSERT_EQ(zlib[1], 0x9C);
    struct counted {
        int calls = 0;
    } counting;
    const decode_function count_calls = [](void* context, const stream_info& info,
                                           stream_decode& decode) {
        auto& c = *static_cast<counted*>(context);
        ++c.calls;
        return mird_streams::decode_for_checks(nullptr, info, decode);
    };
    EXPECT_EQ(choose_container(zlib.data(), zlib.size(), count_calls, &counting),
              container_kind::zlib);
    EXPECT_EQ(counting.calls, 0);
}

} // namespace
