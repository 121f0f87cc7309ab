// Choosing streams by number and by name (stream_select.h).
#include "streams/stream_select.h"

#include <fnmatch.h>

namespace mird_streams {

namespace {

// Reads the decimal number at text[at ...], moving `at` past it. False when
// there is no digit there or the number needs more than 64 bits.
bool read_number(const std::string& text, std::size_t& at, std::uint64_t& value) {
    // Returns before touching `value` or `at` when no digit is here, which also covers `at`
    // standing at the end of the text.
    if (at >= text.size() || text[at] < '0' || text[at] > '9') {
        return false;
    }
    value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        // Tested before the multiplication, since unsigned overflow would wrap silently. With
        // `value` at 1844674407370955161, a 5 still fits and gives UINT64_MAX, while a 6 lowers
        // the limit to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

} // namespace

bool selection_given(const stream_selection& selection) {
    return !selection.ranges.empty() || selection.has_pattern;
}

// Appends to `ranges` without clearing it, and ranges read before an error stay there, so a caller
// should use them only on true. "0,3-5" gives {0,0} and {3,5}; `error` is set only on false.
bool parse_stream_ranges(const std::string& text, std::vector<index_range>& ranges,
                         std::string& error) {
    std::size_t at = 0;
    for (;;) {
        index_range range{};
        if (!read_number(text, at, range.first)) {
            error = "a stream number (from 0), a range N-M, or a list of them joined by commas";
            return false;
        }
        // A lone number is a range of itself, which lets stream_chosen test one form only; both
        // ends are inclusive.
        range.last = range.first;
        if (at < text.size() && text[at] == '-') {
            ++at;
            if (!read_number(text, at, range.last)) {
                error = "a range is two stream numbers joined by '-'";
                return false;
            }
            if (range.last < range.first) {
                error = "a range ends before it starts";
                return false;
            }
        }
        ranges.push_back(range);
        if (at == text.size()) {
            return true;
        }
        if (text[at] != ',') {
            error = "a stream number (from 0), a range N-M, or a list of them joined by commas";
            return false;
        }
        // A comma must be followed by another number: "1," goes round again, finds no digit at the
        // end and fails.
        ++at;
    }
}

// Ranges are alternatives to one another, but the ranges and the pattern must both accept the
// stream. With neither given, every stream is chosen.
bool stream_chosen(const stream_selection& selection, std::uint64_t index, bool has_name,
                   const std::string& name) {
    if (!selection.ranges.empty()) {
        bool in_range = false;
        for (const index_range& range : selection.ranges) {
            in_range = in_range || (range.first <= index && index <= range.last);
        }
        if (!in_range) {
            return false;
        }
    }
    // With flags 0, `*` also matches '/', so "*.txt" takes "dir/a.txt". A stream without a name
    // fails even the pattern "*".
    if (selection.has_pattern) {
        // A name holding a 0 byte (a zip name may) is matched up to it, as
        // fnmatch reads C strings.
        if (!has_name || fnmatch(selection.pattern.c_str(), name.c_str(), 0) != 0) {
            return false;
        }
    }
    return true;
}

bool stream_has_name(const mird_containers::stream_info& info) {
    return info.kind == mird_containers::container_kind::zip ||
           (info.kind == mird_containers::container_kind::gzip && info.gzip.has_name);
}

// The pattern is matched against the name as stored in `info`, not the converted text that
// stream_name_text returns.
bool stream_chosen(const stream_selection& selection, const mird_containers::stream_info& info) {
    return stream_chosen(selection, info.index, stream_has_name(info), info.name);
}

// Gives, for example, "--stream 0,3-5 and --entry *.txt", or an empty string when nothing is
// selected.
std::string selection_words(const stream_selection& selection) {
    std::string words;
    if (!selection.ranges.empty()) {
        words = "--stream " + selection.ranges_text;
    }
    if (selection.has_pattern) {
        words += words.empty() ? "--entry " : " and --entry ";
        words += selection.pattern;
    }
    return words;
}

} // namespace mird_streams
