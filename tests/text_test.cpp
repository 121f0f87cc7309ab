// The shared text routines: which bytes are UTF-8, and JSON strings of any
// bytes, as mird-inspect and the page both write them.
#include "json_string.h"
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
        EXPECT_EQ(is_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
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
    };
    for (const escape_case& c : cases) {
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.json) << testing::PrintToString(c.text);
    }
}

} // namespace
