// The shared text routines: which bytes are UTF-8, JSON strings of any
// bytes, as mird-inspect and the page both write them, and names escaped
// for a terminal.
#include "escaped_text.h"
#include "json_string.h"
#include "name_text.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, WellFormedSequencesOnly) {
    struct utf8_case {
        std::string bytes;
        bool valid;
    };
    const utf8_case cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xc3\xa9", true},       // U+00E9
        {"\xe2\x82\xac", true},      // U+20AC
        {"\xf0\x9f\x98\x80", true},  // U+1F600
        {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF, the last
        {"caf\xe9", false},          // Latin-1, a lone lead byte
        {"\x80", false},             // a stray continuation byte
        {"\xc0\xaf", false},         // an overlong '/'
        {"\xe0\x80\xaf", false},     // overlong in three bytes
        {"\xed\xa0\x80", false},     // a surrogate, U+D800
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"\xe2\x82", false},         // cut short
    };
    for (const utf8_case& c : cases) {
        EXPECT_EQ(mird_text::is_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(JsonString, EscapesAndReplacements) {
    struct escape_case {
        std::string text;
        std::string json;
    };
    const escape_case cases[] = {
        {"plain.txt", R"("plain.txt")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {std::string("nul\0tab\tnewline\n", 16), R"("nul\u0000tab\tnewline\n")"},
        {"\x1f\x7f", R"("\u001f\u007f")"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        // Bytes that are not UTF-8 become U+FFFD, one each.
        {"caf\xe9.txt", "\"caf\xef\xbf\xbd.txt\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        // Characters that act when shown: C1 controls (NEL, CSI, the last),
        // bidirectional controls, line and paragraph separators.
        {"\xc2\x80\xc2\x85\xc2\x9b[2J\xc2\x9f", R"("\u0080\u0085\u009b[2J\u009f")"},
        {"\xd8\x9c", R"("\u061c")"},                       // ARABIC LETTER MARK
        {"\xe2\x80\x8e\xe2\x80\x8f", R"("\u200e\u200f")"}, // LRM, RLM
        {"a\xe2\x80\xae"
         "b\xe2\x80\xaa",
         R"("a\u202eb\u202a")"},                           // RLO, LRE
        {"\xe2\x81\xa6\xe2\x81\xa9", R"("\u2066\u2069")"}, // LRI, PDI
        {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"}, // LS, PS
        // Their neighbours are kept: U+00A0, U+061B, U+200D, U+2027,
        // U+202F, U+2065, U+206A.
        {"\xc2\xa0\xd8\x9b\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\"\xc2\xa0\xd8\x9b\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\""},
    };
    for (const escape_case& c : cases) {
        std::string out;
        mird_text::append_json_string(out, c.text);
        EXPECT_EQ(out, c.json) << testing::PrintToString(c.text);
    }
}

// Printable ASCII and the characters of well-formed UTF-8 that show as
// themselves are kept; controls, stray bytes and characters that act when
// shown are \xHH, byte by byte.
TEST(EscapedText, OnlyWhatShowsAsItselfIsKept) {
    struct escape_case {
        std::string bytes;
        std::string text;
    };
    const escape_case cases[] = {
        {"", ""},
        {"plain name.gz", "plain name.gz"},
        {"say \"hi\"", R"(say \"hi\")"},
        {"back\\slash", R"(back\\slash)"},
        {std::string("nul\0tab\tnewline\n", 16), R"(nul\x00tab\x09newline\x0a)"},
        {"\x1b[31mred\x1b[0m", R"(\x1b[31mred\x1b[0m)"}, // a terminal's colour codes
        {"\x7f", R"(\x7f)"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},           // U+00E9 shows as itself
        {"\xf0\x9f\x93\x84", "\xf0\x9f\x93\x84"}, // U+1F4C4, four bytes
        {"caf\xc3", R"(caf\xc3)"},                // a sequence cut short
        {"\xc0\xaf", R"(\xc0\xaf)"},              // an overlong '/'
        {"\xed\xa0\x80", R"(\xed\xa0\x80)"},      // a surrogate
        {"a\xe2\x80\xa8"
         "b",
         R"(a\xe2\x80\xa8b)"},                    // U+2028, line separator
        {"\xef\xbb\xbfx", R"(\xef\xbb\xbfx)"},    // U+FEFF, byte order mark
        {"\xe2\x80\x8fx", R"(\xe2\x80\x8fx)"},    // U+200F, right-to-left mark
        {"\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"}, // U+00A0, U+00BF: shown
        {"\xc2\x9b"
         "2J",
         R"(\xc2\x9b2J)"}, // U+009B, a CSI
        {"a\xe2\x80\xae"
         "b",
         R"(a\xe2\x80\xaeb)"}, // U+202E, right-to-left override
        {"\xff\xfe", R"(\xff\xfe)"},
    };
    for (const escape_case& c : cases) {
        EXPECT_EQ(mird_text::escaped_text(c.bytes), c.text) << testing::PrintToString(c.bytes);
    }
}

// Names decoded as their formats say: each byte a Latin-1 or code page 437
// character, or the bytes as they are when they read as UTF-8.
TEST(NameText, Decoding) {
    struct name_case {
        std::string bytes;
        std::string latin1;
        std::string cp437;
        std::string gzip; // gzip_text
        std::string zip;  // zip_text
    };
    const name_case cases[] = {
        {"", "", "", "", ""},
        {"plain.txt", "plain.txt", "plain.txt", "plain.txt", "plain.txt"},
        // Latin-1 'é'; code page 437 'Θ'; no UTF-8.
        {"n\xE9me", "n\xC3\xA9me", "n\xCE\x98me", "n\xC3\xA9me", "n\xCE\x98me"},
        // Code page 437 "æoå" (Latin-1 U+0091, a C1 control, 'o', U+0086).
        {"\x91o\x86", "\xC2\x91o\xC2\x86", "\xC3\xA6o\xC3\xA5", "\xC2\x91o\xC2\x86",
         "\xC3\xA6o\xC3\xA5"},
        // Code page 437's box drawing and its last byte, U+00A0.
        {"\xB0\xFF", "\xC2\xB0\xC3\xBF", "\xE2\x96\x91\xC2\xA0", "\xC2\xB0\xC3\xBF",
         "\xE2\x96\x91\xC2\xA0"},
        // Well-formed UTF-8 "ü": taken as it is by both rules.
        {"\xC3\xBC", "\xC3\x83\xC2\xBC", "\xE2\x94\x9C\xE2\x95\x9D", "\xC3\xBC", "\xC3\xBC"},
        // UTF-8 cut short: not UTF-8, so each byte a character.
        {"\xC3", "\xC3\x83", "\xE2\x94\x9C", "\xC3\x83", "\xE2\x94\x9C"},
        // Controls stay controls (the terminal escape deals with them).
        {"\x01\x7F", "\x01\x7F", "\x01\x7F", "\x01\x7F", "\x01\x7F"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(mird_text::latin1_text(c.bytes), c.latin1);
        EXPECT_EQ(mird_text::cp437_text(c.bytes), c.cp437);
        EXPECT_EQ(mird_text::gzip_text(c.bytes), c.gzip);
        EXPECT_EQ(mird_text::zip_text(c.bytes), c.zip);
    }
}

} // namespace
