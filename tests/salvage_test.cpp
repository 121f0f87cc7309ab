// Salvage of damaged streams: salvage_stream on a table of damage cases
// planted in zlib's streams (resync, placement, identities), the map's
// records and lines on hand-made pieces, and mird-inspect --salvage's exact
// output and status on fixtures built field by field.
#include "container_builder.h"
#include "event_checks.h"
#include "inspect_support.h"
#include "stream_builder.h"
#include "streams/salvage.h"
#include "streams/salvage_records.h"
#include "zlib_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using mird_streams::piece_status;
using mird_streams::salvage_input;
using mird_streams::salvage_piece;
using mird_streams::salvage_result;
using mird_streams::salvage_stream;

namespace {

// Numbered lines with a word from a small list on each: text that copies
// a lot, at many distances, in several blocks.
bytes numbered_text(std::size_t lines) {
    static const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
    std::string text;
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < lines; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += std::to_string(i) + " " + words[(seed >> 16) % 6] + " " + words[(seed >> 20) % 6] +
                "\n";
    }
    return bytes(text.begin(), text.end());
}

// What a damage does to the compressed bytes. wipe_to_header wipes the
// bytes that end one byte before the header of the first block to start at
// or after `at`, so that the next header follows the wiped span closely.
// wipe_and_final wipes as wipe does and sets BFINAL in the header of the
// second block after the span: a decode taken up after the span ends there,
// short of the stream's end.
// hole_to_header removes the bytes wipe_to_header would wipe.
enum class damage { none, wipe, garbage, cut, wipe_to_header, wipe_and_final, hole_to_header };

struct damage_case {
    const char* name;
    damage kind;
    double at;        // where, as a share of the compressed bytes
    std::size_t size; // bytes wiped, overwritten or kept (cut: none after `at`)
    bool size_stated; // the decoded size is given
    double min_exact; // the share of the original that must come back exact
};

bytes damaged(const bytes& stream, const damage_case& c) {
    bytes out = stream;
    auto at = static_cast<std::size_t>(static_cast<double>(stream.size()) * c.at);
    if (c.kind == damage::wipe_to_header || c.kind == damage::hole_to_header) {
        for (const mird_block& block : decode_with_events(stream).events.blocks) {
            if (block.bit / 8 >= at + c.size + 1) {
                at = static_cast<std::size_t>(block.bit / 8) - 1 - c.size;
                break;
            }
        }
    }
    std::uint32_t seed = 99;
    switch (c.kind) {
    case damage::none:
        break;
    case damage::wipe:
    case damage::wipe_to_header:
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(at),
                  out.begin() + static_cast<std::ptrdiff_t>(at + c.size), 0);
        break;
    case damage::wipe_and_final: {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(at),
                  out.begin() + static_cast<std::ptrdiff_t>(at + c.size), 0);
        int later = 0;
        for (const mird_block& block : decode_with_events(stream).events.blocks) {
            if (block.bit / 8 > at + c.size && ++later == 2) {
                out[block.bit / 8] |= static_cast<unsigned char>(1u << (block.bit % 8));
                break;
            }
        }
        break;
    }
    case damage::garbage:
        for (std::size_t i = at; i < at + c.size; ++i) {
            seed = seed * 1103515245u + 12345u;
            out[i] = static_cast<unsigned char>(seed >> 24);
        }
        break;
    case damage::cut:
        out.resize(at);
        break;
    case damage::hole_to_header:
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(at),
                  out.begin() + static_cast<std::ptrdiff_t>(at + c.size));
        break;
    }
    return out;
}

// Bytes per status, and exact bytes that differ from the original at their
// offset.
struct tally {
    std::uint64_t exact = 0;
    std::uint64_t wrong = 0;
    std::uint64_t unknown = 0;
    std::uint64_t suspect = 0;
    std::uint64_t lost = 0;
};

// Without a stated size lost spans take no room: the pieces after the last
// of them are compared aligned to the original's end, those between the
// first and the last not at all.
tally count(const salvage_result& r, const bytes& original) {
    tally t;
    std::uint64_t first_lost = r.bytes.size();
    std::uint64_t last_lost = 0;
    for (const salvage_piece& p : r.pieces) {
        if (p.status == piece_status::lost) {
            first_lost = std::min(first_lost, p.out_offset);
            last_lost = std::max(last_lost, p.out_offset);
        }
    }
    const std::uint64_t shift =
        original.size() > r.bytes.size() ? original.size() - r.bytes.size() : 0;
    for (const salvage_piece& p : r.pieces) {
        switch (p.status) {
        case piece_status::exact:
            for (std::uint64_t i = p.out_offset; i < p.out_offset + p.length; ++i) {
                if (i >= first_lost && i < last_lost) {
                    continue;
                }
                const std::uint64_t at = i >= last_lost && i >= first_lost ? i + shift : i;
                const bool right = at < original.size() && r.bytes[i] == original[at];
                (right ? t.exact : t.wrong) += 1;
            }
            break;
        case piece_status::unknown:
            t.unknown += p.length;
            break;
        case piece_status::suspect:
            t.suspect += p.length;
            break;
        case piece_status::lost:
            t.lost += p.length;
            break;
        }
    }
    return t;
}

class SalvageCases : public testing::TestWithParam<damage_case> {};

// Level 9, 15-bit window: blocks of some 16K symbols.
const bytes& original() {
    static const bytes text = numbered_text(40000);
    return text;
}
const bytes& compressed() {
    static const bytes stream = zlib_deflate(original(), 9, 15, 8, 0);
    return stream;
}

// A damaged stream as a wrapper would hand it over: its decoded size stated
// (the original's), its checksum failing.
salvage_input damaged_input(const bytes& data) {
    salvage_input in;
    in.data = data.data();
    in.size = data.size();
    in.size_stated = true;
    in.stated_size = original().size();
    in.unverified = true;
    return in;
}

TEST_P(SalvageCases, NoExactByteIsWrongAndEnoughComesBack) {
    const damage_case& c = GetParam();
    const bytes data = damaged(compressed(), c);
    salvage_input in;
    in.data = data.data();
    in.size = data.size();
    in.size_stated = c.size_stated;
    in.stated_size = original().size();
    // What the wrapper's checksum would say of a damaged stream that
    // decodes to its end.
    in.unverified = c.kind != damage::none;
    const salvage_result r = salvage_stream(in, 0x2A);
    const tally t = count(r, original());
    EXPECT_EQ(t.wrong, 0u);
    EXPECT_GE(static_cast<double>(t.exact), c.min_exact * static_cast<double>(original().size()));
    // The pieces tile the output, and the output holds the fill byte
    // wherever a byte is not exact.
    std::uint64_t at = 0;
    for (const salvage_piece& p : r.pieces) {
        EXPECT_EQ(p.out_offset, at);
        at += p.length;
        if (p.status != piece_status::exact) {
            for (std::uint64_t i = p.out_offset; i < p.out_offset + p.length; ++i) {
                ASSERT_EQ(r.bytes[i], 0x2A) << i;
            }
        }
    }
    EXPECT_EQ(at, r.bytes.size());
    if (c.size_stated) {
        EXPECT_EQ(r.bytes.size(), original().size());
    }
    EXPECT_EQ(r.all_exact, c.kind == damage::none);
    if (c.kind == damage::none) {
        EXPECT_EQ(r.bytes, original());
        ASSERT_EQ(r.pieces.size(), 1u);
        EXPECT_EQ(r.resyncs, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, SalvageCases,
    testing::Values(
        // name, damage, at, bytes, size stated, exact share at least
        damage_case{"none", damage::none, 0, 0, false, 1.0},
        damage_case{"none_stated", damage::none, 0, 0, true, 1.0},
        damage_case{"wiped_sector", damage::wipe, 0.3, 512, true, 0.85},
        damage_case{"wiped_sector_no_size", damage::wipe, 0.3, 512, false, 0.45},
        damage_case{"wiped_early", damage::wipe, 0.05, 512, true, 0.8},
        // The damaged block's code, similar to the next block's, must not
        // be taken past that block's header.
        damage_case{"wiped_to_header", damage::wipe_to_header, 0.3, 512, true, 0.8},
        // The decode runs on through the hole with the code of the block
        // before it, and fails past the next header.
        damage_case{"hole_to_header", damage::hole_to_header, 0.5, 4096, true, 0.5},
        // A final block that ends far from the stream's end is no end.
        damage_case{"wiped_then_final", damage::wipe_and_final, 0.3, 512, true, 0.3},
        // Decodes to its end: nothing says where, all suspect.
        damage_case{"garbage", damage::garbage, 0.6, 512, true, 0},
        damage_case{"cut_in_half", damage::cut, 0.5, 0, true, 0.45},
        damage_case{"cut_no_size", damage::cut, 0.5, 0, false, 0.45}),
    [](const testing::TestParamInfo<damage_case>& info) { return std::string(info.param.name); });

// Every unknown byte copies a byte that the original holds at the distance
// its identity says, back from the start of the decode that made it.
TEST(Salvage, UnknownBytesCopyTheLostBytesTheirIdentitiesName) {
    const damage_case c{"wiped", damage::wipe, 0.3, 512, true, 0};
    const bytes data = damaged(compressed(), c);
    salvage_input in = damaged_input(data);
    const salvage_result r = salvage_stream(in, 0);
    ASSERT_EQ(r.resyncs, 1u);
    std::uint64_t decode_start = 0;
    std::uint64_t unknown = 0;
    for (std::size_t i = 0; i < r.pieces.size(); ++i) {
        const salvage_piece& p = r.pieces[i];
        if (i > 0 && r.pieces[i - 1].status == piece_status::lost) {
            decode_start = p.out_offset;
        }
        if (p.status != piece_status::unknown) {
            continue;
        }
        ASSERT_FALSE(p.copies.empty());
        for (std::uint64_t o = p.out_offset; o < p.out_offset + p.length; ++o) {
            bool found = false;
            for (const auto& [lo, hi] : p.copies) {
                ASSERT_LE(lo, hi);
                for (std::uint64_t k = lo; k <= hi && !found; ++k) {
                    found = k <= decode_start && original()[decode_start - k] == original()[o];
                }
            }
            EXPECT_TRUE(found) << o;
            ++unknown;
        }
    }
    EXPECT_GT(unknown, 0u);
}

// After the redo with the bytes before the gap as history, only copies of
// the gap (and of the suspect bytes before it) stay unknown.
TEST(Salvage, WithTheGapKnownOnlyCopiesOfTheGapStayUnknown) {
    const damage_case c{"wiped", damage::wipe, 0.3, 512, true, 0};
    const bytes data = damaged(compressed(), c);
    salvage_input in = damaged_input(data);
    const salvage_result r = salvage_stream(in, 0);
    std::uint64_t not_exact = 0; // suspect and lost bytes before the resumed decode
    bool resumed = false;
    for (const salvage_piece& p : r.pieces) {
        if (!resumed && p.status != piece_status::exact) {
            not_exact += p.length;
        }
        resumed = resumed || p.status == piece_status::lost;
        if (p.status == piece_status::unknown) {
            ASSERT_TRUE(resumed);
            EXPECT_LE(p.copies.back().second, not_exact) << p.out_offset;
        }
    }
}

// A flipped bit decodes on without a fault; a span the wrapper knows is
// damaged (a PNG chunk whose CRC fails) says where: the decode stops at it
// and is taken up after it.
TEST(Salvage, ASpanTheWrapperKnowsDamagedIsCutOut) {
    bytes data = compressed();
    const std::size_t at = data.size() * 4 / 10;
    data[at] ^= 0x10;
    salvage_input in = damaged_input(data);
    in.damaged_spans = {{at - 100, at + 100}};
    const salvage_result r = salvage_stream(in, 0);
    const tally t = count(r, original());
    EXPECT_EQ(t.wrong, 0u);
    EXPECT_EQ(r.resyncs, 1u);
    EXPECT_GE(static_cast<double>(t.exact), 0.8 * static_cast<double>(original().size()));
    EXPECT_EQ(r.bytes.size(), original().size());
}

// A stream that decodes to its end while its wrapper's checks fail says
// nothing of where it went wrong: all of it is suspect.
TEST(Salvage, AnUnverifiedStreamIsSuspectWhole) {
    salvage_input in;
    in.data = compressed().data();
    in.size = compressed().size();
    in.unverified = true;
    const salvage_result r = salvage_stream(in, 0);
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_EQ(r.pieces[0].status, piece_status::suspect);
    EXPECT_EQ(r.pieces[0].length, original().size());
    EXPECT_FALSE(r.all_exact);
}

// Random bytes: pieces that tile the output, and no exact byte claimed
// beyond what the decode produced.
TEST(Salvage, RandomBytesEndWithPiecesThatTileTheOutput) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        bytes data(600);
        std::uint32_t s = seed;
        for (unsigned char& b : data) {
            s = s * 1103515245u + 12345u;
            b = static_cast<unsigned char>(s >> 24);
        }
        salvage_input in;
        in.data = data.data();
        in.size = data.size();
        const salvage_result r = salvage_stream(in, 0);
        std::uint64_t at = 0;
        for (const salvage_piece& p : r.pieces) {
            EXPECT_EQ(p.out_offset, at);
            at += p.length;
        }
        EXPECT_EQ(at, r.bytes.size()) << seed;
    }
}

// ---- the map's records and lines ----

struct piece_format_case {
    salvage_piece piece;
    const char* record;
    const char* line;
};

TEST(SalvageMap, EachStatusHasItsRecordAndLine) {
    const piece_format_case cases[] = {
        {{0, true, 9, piece_status::exact, 80, {}},
         R"({"kind":"piece","stream":3,"out_offset":0,"bytes":9,"status":"exact","bit":80})",
         "  at 0: 9 bytes exact, from bit 80\n"},
        {{9, true, 1, piece_status::suspect, 80, {}},
         R"({"kind":"piece","stream":3,"out_offset":9,"bytes":1,"status":"suspect","bit":80})",
         "  at 9: 1 byte suspect, from bit 80\n"},
        {{10, false, 0, piece_status::lost, 400, {}},
         R"({"kind":"piece","stream":3,"out_offset":10,"bytes":null,"status":"lost","bit":400})",
         "  at 10: unknown length lost, after bit 400\n"},
        {{10, true, 25, piece_status::lost, 400, {}},
         R"({"kind":"piece","stream":3,"out_offset":10,"bytes":25,"status":"lost","bit":400})",
         "  at 10: 25 bytes lost, after bit 400\n"},
        {{35, true, 4, piece_status::unknown, 512, {{1, 3}, {7, 7}}},
         R"({"kind":"piece","stream":3,"out_offset":35,"bytes":4,"status":"unknown","bit":512,)"
         R"("copies":[[1,3],[7,7]]})",
         "  at 35: 4 bytes unknown, from bit 512, copying 1-3 7\n"},
    };
    for (const piece_format_case& c : cases) {
        std::string record;
        mird_streams::append_piece_record(record, 3, c.piece);
        EXPECT_EQ(record, c.record);
        std::string line;
        mird_streams::append_piece_line(line, c.piece);
        EXPECT_EQ(line, c.line);
    }
}

// ---- mird-inspect --salvage ----

// Ten literals '0' to '9' in one final fixed-code block, 90 bits:
//   bit  0  BFINAL 1, BTYPE 01
//   bit  3  literals '0'..'9', 8 bits each
//   bit 83  end of block, 7 bits
bytes digits_stream() {
    bit_writer w;
    fixed_header(w, true);
    for (int c = '0'; c <= '9'; ++c) {
        fixed_symbol(w, c);
    }
    fixed_symbol(w, mird_format::END_OF_BLOCK);
    return w.out;
}

const bytes digits = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

class SalvageCommand : public InspectFiles {
  protected:
    static bytes written(const std::string& path) {
        std::ifstream f(dir / path, std::ios::binary);
        return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
};

// A whole gzip member: written whole, one exact piece from the first bit of
// its DEFLATE data (byte 10: no FNAME), status 0.
TEST_F(SalvageCommand, AWholeStreamIsWrittenWholeAndExact) {
    gzip_member m;
    m.deflate = abc_stream();
    m.decoded = abc_decoded;
    const std::string file = fixture("whole.gz", build_gzip(m));
    const program_output text = inspect({"--salvage", "-o", "whole", file});
    EXPECT_EQ(text.out, "whole.gz: stream 0 (gzip): whole, 9 bytes to whole/0\n"
                        "  at 0: 9 bytes exact, from bit 80\n");
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(written("whole/0"), abc_decoded);
    const program_output json = inspect({"--salvage", "--json", "-o", "whole", file});
    EXPECT_EQ(json.out,
              R"({"kind":"piece","stream":0,"out_offset":0,"bytes":9,"status":"exact","bit":80})"
              "\n");
    EXPECT_EQ(json.status, 0);
}

// A zip entry cut after 6 of its 12 DEFLATE bytes: the five literals read
// whole are exact, and the entry's stated size (10) gives the lost span its
// length; the fill byte stands in for it. The entry's data starts at byte
// 35 (30-byte local header, "a.txt"): bit 280.
TEST_F(SalvageCommand, ACutZipEntryKeepsItsSizeWithTheLostSpanFilled) {
    zip_entry e;
    e.data = cut(digits_stream(), 6);
    e.decoded = digits;
    const std::string file = fixture("cut.zip", build_zip({{e}, "", {}}));
    const program_output text = inspect({"--salvage", "-o", "cut", "--fill=0x2a", file});
    EXPECT_EQ(text.out, "cut.zip: stream 0 (zip): salvaged, 10 bytes to cut/0\n"
                        "  at 0: 5 bytes exact, from bit 280\n"
                        "  at 5: 5 bytes lost, after bit 328\n");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(written("cut/0"), (bytes{'0', '1', '2', '3', '4', '*', '*', '*', '*', '*'}));
    const program_output json = inspect({"--salvage", "-j", "-o", "cut", file});
    EXPECT_EQ(json.out,
              R"({"kind":"piece","stream":0,"out_offset":0,"bytes":5,"status":"exact","bit":280})"
              "\n"
              R"({"kind":"piece","stream":0,"out_offset":5,"bytes":5,"status":"lost","bit":328})"
              "\n");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(written("cut/0"), (bytes{'0', '1', '2', '3', '4', 0, 0, 0, 0, 0}));
}

// A gzip member cut inside its DEFLATE data: its ISIZE is gone with the
// trailer, so the lost span has no length and takes no room.
TEST_F(SalvageCommand, ACutGzipMemberHasALostSpanOfUnknownLength) {
    gzip_member m;
    m.deflate = digits_stream();
    m.decoded = digits;
    const std::string file = fixture("cut.gz", cut(build_gzip(m), 10 + 6));
    const program_output json = inspect({"--salvage", "--json", "-o", "cutgz", file});
    EXPECT_EQ(json.out,
              R"({"kind":"piece","stream":0,"out_offset":0,"bytes":5,"status":"exact","bit":80})"
              "\n"
              R"({"kind":"piece","stream":0,"out_offset":5,"bytes":null,"status":"lost","bit":128})"
              "\n");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(written("cutgz/0"), (bytes{'0', '1', '2', '3', '4'}));
}

// Forty literals '0'..'9' four times in one final fixed-code block, bytes
// 20 to 27 of it wiped to 00: the gzip CRC fails, the wiped span says
// where. Literal 19 (bits 155 to 162) runs into the span, and any token
// that starts within 48 bits of it (the longest a token can be) may: from
// literal 14 (bit 115) on, suspect. After the span the 13 bytes left are
// too few for trials from 32 bits to meet: the rest is lost, and with the
// decode not reaching the trailer, ISIZE does not count.
TEST_F(SalvageCommand, AWipedSpanCutsTheDecodeAndTheTokenIntoItIsSuspect) {
    bit_writer w;
    fixed_header(w, true); // bit 0: BFINAL 1, BTYPE 01
    bytes decoded;
    for (int i = 0; i < 40; ++i) {
        const int c = '0' + i % 10;
        fixed_symbol(w, c); // bit 3 + 8i: the literal, 8 bits
        decoded.push_back(static_cast<unsigned char>(c));
    }
    fixed_symbol(w, mird_format::END_OF_BLOCK); // bit 323: 7 bits
    gzip_member m;
    m.deflate = w.out;
    std::fill(m.deflate.begin() + 20, m.deflate.begin() + 28, 0);
    m.decoded = decoded;
    const std::string file = fixture("wiped.gz", build_gzip(m));
    const program_output text = inspect({"--salvage", "-o", "wiped", file});
    EXPECT_EQ(text.out, "wiped.gz: stream 0 (gzip): salvaged, 20 bytes to wiped/0\n"
                        "  at 0: 14 bytes exact, from bit 80\n"
                        "  at 14: 6 bytes suspect, from bit 80\n"
                        "  at 20: unknown length lost, after bit 240\n");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(written("wiped/0"), (bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                                         '0', '1', '2', '3', 0,   0,   0,   0,   0,   0}));
}

// Two gzip members, the first a reserved block (byte 07: BFINAL 1, BTYPE
// 3): the first fails at bit 3 and has nothing to take up again; its data
// ends at the second member's header (file byte 19), where the walk goes
// on: the second is written whole, as stream 1, its data at byte 29.
TEST_F(SalvageCommand, AfterADamagedMemberTheWalkGoesOnAtTheNextHeader) {
    gzip_member first;
    first.deflate = {0x07};
    gzip_member second;
    second.deflate = abc_stream();
    second.decoded = abc_decoded;
    const std::string file = fixture("two.gz", concat({build_gzip(first), build_gzip(second)}));
    const program_output text = inspect({"--salvage", "-o", "two", file});
    EXPECT_EQ(text.out, "two.gz: stream 0 (gzip): salvaged, 0 bytes to two/0\n"
                        "  at 0: unknown length lost, after bit 83\n"
                        "two.gz: stream 1 (gzip): whole, 9 bytes to two/1\n"
                        "  at 0: 9 bytes exact, from bit 232\n");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(written("two/1"), abc_decoded);
}

// A stored zip entry is its own bytes: written whole and exact when its
// CRC-32 agrees, suspect (and filled) when it does not. Its data starts at
// byte 35: bit 280.
TEST_F(SalvageCommand, AStoredZipEntryIsWrittenWholeOrSuspect) {
    zip_entry e;
    e.method = 0;
    e.data = digits;
    e.decoded = digits;
    const std::string good = fixture("stored.zip", build_zip({{e}, "", {}}));
    const program_output r = inspect({"--salvage", "--json", "-o", "stored", good});
    EXPECT_EQ(r.out,
              R"({"kind":"piece","stream":0,"out_offset":0,"bytes":10,"status":"exact","bit":280})"
              "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(written("stored/0"), digits);
    e.crc = 0x12345678;
    const std::string bad = fixture("stored-bad.zip", build_zip({{e}, "", {}}));
    const program_output b = inspect({"--salvage", "--json", "-o", "stored-bad", bad});
    EXPECT_EQ(
        b.out,
        R"({"kind":"piece","stream":0,"out_offset":0,"bytes":10,"status":"suspect","bit":280})"
        "\n");
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(written("stored-bad/0"), bytes(10, 0));
}

// Usage errors and a directory that cannot be made: status 2, a clear
// message, nothing written.
TEST_F(SalvageCommand, UsageErrorsAndAnUnmakeableDirectoryGiveStatus2) {
    gzip_member m;
    m.deflate = abc_stream();
    m.decoded = abc_decoded;
    const std::string file = fixture("usage.gz", build_gzip(m));
    const std::string blocker = fixture("blocker", {});
    struct usage_case {
        std::vector<std::string> args;
        const char* err;
    };
    const usage_case cases[] = {
        {{"--salvage", file}, "mird-inspect: --salvage needs -o DIR\n"},
        {{"-o", "d", file}, "mird-inspect: -o and --fill go only with --salvage\n"},
        {{"--salvage", "-o", "d", "--fill=256", file},
         "mird-inspect: bad byte for --fill (0 to 255, or 0x00 to 0xff): 256\n"},
        {{"--salvage", "-o", "d", file, file}, "mird-inspect: --salvage takes exactly one file\n"},
        {{"--salvage", "--scan", "-o", "d", file},
         "mird-inspect: --salvage goes with neither --scan nor --diff\n"},
        {{"--salvage", "--stream", "0", "-o", "d", file},
         "mird-inspect: --salvage writes every stream: it takes no --stream or --entry\n"},
        {{"--salvage", "--identify", "-o", "d", file},
         "mird-inspect: --salvage and --identify do not go together\n"},
    };
    for (const usage_case& c : cases) {
        const program_output r = inspect(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(c.err) + "Try 'mird-inspect --help' for more information.\n");
        EXPECT_EQ(r.status, 2);
    }
    const program_output r = inspect({"--salvage", "-o", blocker, file});
    EXPECT_EQ(r.err, "mird-inspect: cannot create directory blocker: Not a directory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
}

} // namespace
