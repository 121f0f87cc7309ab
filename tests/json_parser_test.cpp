// The strict JSON parser the mird-inspect suites check every --json line
// with: what it must take, what it must refuse, and what it gives back.
#include "json_parser.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonParser, TakesWhatTheGrammarAllows) {
    const char* const documents[] = {
        R"({})",
        R"([])",
        R"({"a":[1,-2,0,0.5,-0.25,1e3,1E-3,2.5e+10],"b":{"c":null},"d":true,"e":false})",
        R"( { "spaced" : [ 1 , 2 ] } )",
        "{\"tab\":\"\\t\",\"all\":\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u0001 \\u00e9\"}",
        "{\"utf8\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x84\"}",
        R"({"pair":"\ud83d\udcc4"})",
        R"("a string alone")",
        R"(18446744073709551615)",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        const json_parsed p = parse_json(text);
        EXPECT_TRUE(p.ok) << p.error << " at " << p.at;
    }
}

TEST(JsonParser, RefusesTheRest) {
    const char* const documents[] = {
        "",
        R"({"a":1,})",                  // trailing comma
        R"([1,])",                      //
        R"({"a" 1})",                   // no colon
        R"({a:1})",                     // unquoted key
        R"({"a":1}{"b":2})",            // two values
        R"({"a":1,"a":2})",             // a key twice
        R"({"a":01})",                  // leading zero
        R"({"a":-})",                   // a sign alone
        R"({"a":1.})",                  // no digit after the point
        R"({"a":.5})",                  // no digit before it
        R"({"a":1e})",                  // no exponent digit
        R"({"a":+1})",                  // plus sign
        R"({"a":NaN})",                 //
        R"({"a":tru})",                 //
        R"({"a":'x'})",                 // single quotes
        R"({"a":"\x41"})",              // an escape JSON does not have
        R"({"a":"\u12"})",              // short \u
        R"({"a":"\ud83d"})",            // a high surrogate alone
        R"({"a":"\udcc4"})",            // a low surrogate alone
        "{\"a\":\"line\nbreak\"}",      // a raw control character
        "{\"a\":\"\x7F\x01\"}",         // 0x01 raw
        "{\"a\":\"\xFF\"}",             // not UTF-8
        "{\"a\":\"\xC3\"}",             // cut sequence
        "{\"a\":\"\xC0\xAF\"}",         // overlong
        "{\"a\":\"\xED\xA0\x80\"}",     // surrogate in UTF-8
        "{\"a\":\"\xF4\x90\x80\x80\"}", // above U+10FFFF
        R"({"a":"open)",                // not closed
        R"({"a":[1,2)",                 //
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_json(text).ok);
    }
    // Nesting has a limit, so that a runaway document cannot exhaust the stack.
    EXPECT_FALSE(parse_json(std::string(100, '[') + std::string(100, ']')).ok);
    EXPECT_TRUE(parse_json(std::string(50, '[') + std::string(50, ']')).ok);
}

TEST(JsonParser, GivesTheValuesBack) {
    const json_parsed p =
        parse_json(R"({"n":18446744073709551615,"s":-3,"t":"a\"\\\u00e9\ud83d\udcc4","l":[1,2]})");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.value.at("n").u64(), 18446744073709551615u);
    EXPECT_EQ(p.value.at("s").i64(), -3);
    EXPECT_THROW(p.value.at("s").u64(), std::invalid_argument);
    EXPECT_EQ(p.value.at("t").text, "a\"\\\xC3\xA9\xF0\x9F\x93\x84");
    ASSERT_EQ(p.value.at("l").items.size(), 2u);
    EXPECT_EQ(p.value.keys, (std::vector<std::string>{"n", "s", "t", "l"}));
    EXPECT_FALSE(p.value.has("missing"));
    EXPECT_THROW(p.value.at("missing"), std::out_of_range);
}

} // namespace
