// The choice of streams (streams/stream_select.h): lists of numbers and
// ranges as --stream reads them, and which streams a choice takes, by
// number, by name, and by both.
#include "streams/stream_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mird_streams::index_range;
using mird_streams::parse_stream_ranges;
using mird_streams::stream_chosen;
using mird_streams::stream_selection;

TEST(StreamSelect, ListsAndRanges) {
    struct list_case {
        std::string text;
        bool ok;
        std::vector<index_range> ranges; // when ok
    };
    // A single number n is expected as the range {n, n}, and ranges come back in the order
    // written, neither sorted nor merged: "7,2" gives {7, 7} and then {2, 2}.
    const std::vector<list_case> cases = {
        {"3", true, {{3, 3}}},
        {"0", true, {{0, 0}}},
        {"2-5", true, {{2, 5}}},
        {"4-4", true, {{4, 4}}},
        {"1,4-6", true, {{1, 1}, {4, 6}}},
        {"7,2", true, {{7, 7}, {2, 2}}},
        {"18446744073709551615", true, {{UINT64_MAX, UINT64_MAX}}},
        {"18446744073709551616", false, {}}, // past 64 bits
        {"5-2", false, {}},                  // ends before it starts
        {"", false, {}},
        {",", false, {}},
        {"1,", false, {}},
        {",1", false, {}},
        {"1,,2", false, {}},
        {"1-", false, {}},
        {"-1", false, {}},
        {"1-2-3", false, {}},
        {"a", false, {}},
        {"1 ", false, {}},
        {" 1", false, {}},
        {"+1", false, {}},
    };
    for (const list_case& c : cases) {
        // The quotes make the empty text and the leading or trailing space of " 1" and "1 "
        // visible in a failure message.
        SCOPED_TRACE("\"" + c.text + "\"");
        // Both outputs are new for each case, so an error or range left by one text can't affect
        // the checks of the next.
        std::vector<index_range> ranges;
        std::string error;
        EXPECT_EQ(parse_stream_ranges(c.text, ranges, error), c.ok);
        // The message is tied to the result both ways: a refusal must give one, and an accepted
        // text must leave it empty.
        EXPECT_EQ(error.empty(), c.ok);
        if (c.ok) {
            // This has to be an ASSERT, since the loop below indexes `c.ranges` by the size of
            // `ranges`; a mismatch ends the whole test, later cases included.
            ASSERT_EQ(ranges.size(), c.ranges.size());
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                EXPECT_EQ(ranges[i].first, c.ranges[i].first);
                EXPECT_EQ(ranges[i].last, c.ranges[i].last);
            }
        }
    }
}

TEST(StreamSelect, WhichStreams) {
    stream_selection none;
    stream_selection numbers;
    numbers.ranges = {{1, 1}, {4, 6}};
    stream_selection glob;
    glob.has_pattern = true;
    glob.pattern = "docs/*.txt";
    // Copied after `numbers` has its ranges, so `both` holds 1 and 4-6 as well as its pattern. A
    // stream must then pass both: index 1 fails as "a.txt", and index 2 fails even as "a.md".
    stream_selection both = numbers;
    both.has_pattern = true;
    both.pattern = "*.md";
    struct choice_case {
        // Points at the selections above, which must outlive the table.
        const stream_selection* selection;
        std::uint64_t index;
        // Kept apart from `name` so that a case can carry a matching name and still count as
        // unnamed.
        bool has_name;
        std::string name;
        bool chosen;
    };
    const std::vector<choice_case> cases = {
        {&none, 0, false, "", true}, // no choice takes every stream
        {&none, 9, true, "x", true},
        {&numbers, 0, false, "", false},
        {&numbers, 1, false, "", true},
        {&numbers, 3, true, "a.md", false},
        {&numbers, 4, false, "", true}, // a range's ends are in it
        {&numbers, 6, false, "", true},
        {&numbers, 7, false, "", false},
        {&glob, 0, true, "docs/a.txt", true},
        {&glob, 0, true, "docs/sub/a.txt", true}, // '*' matches '/' too
        {&glob, 0, true, "docs/a.txt.gz", false},
        {&glob, 0, true, "a.txt", false},
        {&glob, 0, false, "docs/a.txt", false}, // no name matches no glob
        {&both, 1, true, "a.md", true},
        {&both, 1, true, "a.txt", false},
        {&both, 2, true, "a.md", false},
        {&both, 5, false, "", false},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + c.name);
        EXPECT_EQ(stream_chosen(*c.selection, c.index, c.has_name, c.name), c.chosen);
    }
    EXPECT_FALSE(mird_streams::selection_given(none));
    EXPECT_TRUE(mird_streams::selection_given(numbers));
    EXPECT_TRUE(mird_streams::selection_given(glob));
}

} // namespace
