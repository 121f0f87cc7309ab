// A strict JSON parser (RFC 8259) for checking what programs print as JSON:
// objects, arrays, strings with every escape and with UTF-8 validated (RFC
// 3629: no overlong forms, no surrogates, nothing above U+10FFFF), numbers
// in the grammar's exact form, true, false and null. Anything the grammar
// does not allow is refused with the byte offset where it went wrong, and so
// is an object that names a key twice, which the grammar allows but no
// report of ours may print.
//
//   json_parsed p = parse_json(R"({"kind":"block","bit":3})");
//   p.ok                        -> true
//   p.value.at("bit").u64()     -> 3
//   p.value.at("kind").text     -> "block"
#ifndef MIRD_JSON_PARSER_H
#define MIRD_JSON_PARSER_H

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One node of a parsed document, tagged by `kind`; the other fields keep their defaults unless
// that kind uses them. A recursive descent parser fills the tree: parse_json starts it at the top
// value, value() picks a rule from the first byte, and object() and array() call value() again for
// what they hold. Every rule shares one cursor and the first error, and a false return unwinds the
// whole parse. Text is copied into the nodes, so the tree does not depend on the input buffer
// afterwards.
struct json_value {
    enum class type { null, boolean, number, string, array, object };
    type kind = type::null;
    bool boolean = false; // type::boolean
    // type::string: the decoded text (UTF-8). type::number: the number as
    // written, so that integers of any size compare exactly.
    std::string text;
    std::vector<json_value> items; // type::array
    // type::object: the member names in order, and values[i] is named keys[i].
    std::vector<std::string> keys;
    // Kept the same length as `keys`: find() uses an index into one to read the other, so anything
    // that adds to one must add to both.
    std::vector<json_value> values;

    bool is(type t) const { return kind == t; }

    // The member named `key`, or null when there is none (or this is no object).
    const json_value* find(std::string_view key) const {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == key) {
                return &values[i];
            }
        }
        return nullptr;
    }
    // The member named `key`; throws when there is none, so that a test
    // fails with the key's name.
    const json_value& at(std::string_view key) const {
        const json_value* value = find(key);
        if (value == nullptr) {
            throw std::out_of_range("no member \"" + std::string(key) + "\"");
        }
        return *value;
    }
    bool has(std::string_view key) const { return find(key) != nullptr; }

    // A number without sign, fraction or exponent, as an unsigned 64-bit value.
    std::uint64_t u64() const {
        std::uint64_t value = 0;
        const char* const end = text.data() + text.size();
        // from_chars stops at the first character it cannot use, so requiring it to reach the end
        // refuses whatever is left over: "1.5" stops at the point, "1e3" at the "e", and "-1"
        // matches nothing because the target is unsigned.
        if (kind != type::number || std::from_chars(text.data(), end, value).ptr != end) {
            throw std::invalid_argument("not an unsigned integer: " + text);
        }
        return value;
    }
    // A number without fraction or exponent, as a signed 64-bit value.
    std::int64_t i64() const {
        std::int64_t value = 0;
        const char* const end = text.data() + text.size();
        // With a signed target from_chars takes a leading minus, so "-7" is read whole, while
        // "7.0" stops at the point and throws.
        if (kind != type::number || std::from_chars(text.data(), end, value).ptr != end) {
            throw std::invalid_argument("not an integer: " + text);
        }
        return value;
    }
};

// `value` may be partly filled when the parse failed, so look at `ok` first. On success `at`
// equals the length of the input.
struct json_parsed {
    bool ok = false;
    json_value value;
    std::string error;  // why not, when !ok
    std::size_t at = 0; // the byte offset where it went wrong
};

namespace json_detail {

// The state of one parse. `text` is only a view, so the caller's buffer must live as long as the
// parse. Each rule starts at `at`, moves it past what it accepts, and returns false only after an
// error has been recorded.
struct parser {
    std::string_view text;
    std::size_t at = 0;
    std::string error;
    int depth = 0;

    static constexpr int MAX_DEPTH = 64;

    // Returns false so that a rule can write `return fail(...)`. Only the first reason is kept.
    // The offset is not stored here: it is wherever `at` stands, so nothing may move the cursor
    // once a rule has failed.
    bool fail(const char* why) {
        if (error.empty()) {
            error = why;
        }
        return false;
    }
    bool more() const { return at < text.size(); }
    // Needs more() to be true first, as the index is not checked. The cast keeps bytes of 0x80 and
    // above positive, which the range tests in string() and utf8_sequence() rely on.
    unsigned char peek() const { return static_cast<unsigned char>(text[at]); }

    // The four whitespace characters of the grammar, and nothing else.
    void skip_space() {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++at;
        }
    }

    bool literal(std::string_view word) {
        // substr clips at the end of the input, so a short tail such as "tru" simply compares
        // unequal. The cursor moves only on a match, which leaves the error offset at the start of
        // the word. What follows the word is left to the caller: in "truex" the "x" is refused
        // there.
        if (text.substr(at, word.size()) != word) {
            return fail("unknown literal");
        }
        at += word.size();
        return true;
    }

    static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(json_value& out) {
        const std::size_t start = at;
        if (more() && peek() == '-') {
            ++at;
        }
        if (!more() || !digit(peek())) {
            return fail("a number needs a digit");
        }
        // A zero must be the whole integer part: "0", "-0" and "0.5" pass, while "01" fails with
        // the offset on the "1".
        if (peek() == '0') {
            ++at;
            if (more() && digit(peek())) {
                return fail("a number has a leading zero");
            }
        } else {
            while (more() && digit(peek())) {
                ++at;
            }
        }
        if (more() && peek() == '.') {
            ++at;
            if (!more() || !digit(peek())) {
                return fail("a fraction needs a digit");
            }
            while (more() && digit(peek())) {
                ++at;
            }
        }
        if (more() && (peek() == 'e' || peek() == 'E')) {
            ++at;
            if (more() && (peek() == '+' || peek() == '-')) {
                ++at;
            }
            if (!more() || !digit(peek())) {
                return fail("an exponent needs a digit");
            }
            while (more() && digit(peek())) {
                ++at;
            }
        }
        out.kind = json_value::type::number;
        // The slice runs from the sign, if any, to the last accepted character, so "-0" and "1E+2"
        // keep their spelling. No numeric conversion happens here, so size and precision cannot
        // make a number fail.
        out.text = std::string(text.substr(start, at - start));
        return true;
    }

    static int hex_digit(unsigned char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // The four hex digits after "\u".
    bool hex4(std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (!more() || hex_digit(peek()) < 0) {
                return fail("\\u needs four hex digits");
            }
            value = value << 4 | static_cast<std::uint32_t>(hex_digit(peek()));
            ++at;
        }
        return true;
    }

    // Expects a code point that is no surrogate and not above 0x10FFFF; string() sees to both
    // before calling. The lead byte takes the top bits and each later byte six more: U+00E9
    // becomes C3 A9, and U+20AC becomes E2 82 AC.
    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // One UTF-8 sequence starting at a byte of 0x80 or above, copied to `out`.
    bool utf8_sequence(std::string& out) {
        const unsigned lead = peek();
        std::size_t size = 0;
        // The range allowed for the second byte. Some lead bytes narrow it, and that alone rules
        // out overlong forms, surrogates and values that are too large; later bytes always have
        // the full 0x80 to 0xBF. For example, ED A0 80 would be U+D800, and is refused because A0
        // is above 9F.
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            size = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            size = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // overlong below U+0800
            high = lead == 0xED ? 0x9F : 0xBF; // surrogates U+D800-DFFF
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            size = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;  // overlong below U+10000
            high = lead == 0xF4 ? 0x8F : 0xBF; // above U+10FFFF
        } else {
            // Covers stray continuation bytes (0x80 to 0xBF), C0 and C1, which could only start
            // overlong forms, and F5 upwards, which would lie above U+10FFFF.
            return fail("a byte that does not start UTF-8");
        }
        // Must come before byte(i) is used, since that lambda indexes without a check.
        if (text.size() - at < size) {
            return fail("UTF-8 cut short");
        }
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
        if (byte(1) < low || byte(1) > high) {
            return fail("invalid UTF-8");
        }
        for (std::size_t i = 2; i < size; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) {
                return fail("invalid UTF-8");
            }
        }
        // The cursor has not moved until here, so an error in any byte of the sequence is reported
        // at its lead byte.
        out.append(text.substr(at, size));
        at += size;
        return true;
    }

    // Appends the decoded text to `out` without clearing it, so callers pass an empty string.
    // After a failure `out` holds what was decoded up to that point. Used for both member names
    // and string values.
    bool string(std::string& out) {
        if (!more() || peek() != '"') {
            return fail("a string must start with a quote");
        }
        ++at;
        for (;;) {
            if (!more()) {
                return fail("a string is not closed");
            }
            const unsigned char c = peek();
            if (c == '"') {
                ++at;
                return true;
            }
            if (c < 0x20) {
                return fail("a control character in a string must be escaped");
            }
            if (c >= 0x80) {
                if (!utf8_sequence(out)) {
                    return false;
                }
                continue;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                ++at;
                continue;
            }
            ++at;
            if (!more()) {
                return fail("an escape is cut short");
            }
            const unsigned char e = peek();
            ++at;
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t code = 0;
                if (!hex4(code)) {
                    return false;
                }
                // Checked before the high half, so a low surrogate is accepted only as the second
                // part of a pair.
                if (code >= 0xDC00 && code <= 0xDFFF) {
                    return fail("a low surrogate without a high one");
                }
                if (code >= 0xD800 && code <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (text.substr(at, 2) != "\\u") {
                        return fail("a high surrogate without a low one");
                    }
                    at += 2;
                    if (!hex4(low)) {
                        return false;
                    }
                    if (low < 0xDC00 || low > 0xDFFF) {
                        return fail("a high surrogate without a low one");
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, code);
                break;
            }
            default:
                return fail("an unknown escape");
            }
        }
    }

    // Reads one value with the whitespace on both sides of it, so object() and array() can test
    // for a comma or closing bracket straight after. `out` must be freshly made: the "false" case,
    // for one, leaves `boolean` at its default.
    bool value(json_value& out) {
        // Bounds the recursion, and with it the stack a hostile or broken input can use. Scalars
        // count too: 64 nested arrays pass if the innermost is empty, but a number inside that one
        // would be level 65 and fail.
        if (++depth > MAX_DEPTH) {
            return fail("nested too deeply");
        }
        skip_space();
        if (!more()) {
            return fail("a value is missing");
        }
        bool ok = false;
        switch (peek()) {
        case '{':
            ok = object(out);
            break;
        case '[':
            ok = array(out);
            break;
        case '"':
            out.kind = json_value::type::string;
            ok = string(out.text);
            break;
        case 't':
            out.kind = json_value::type::boolean;
            out.boolean = true;
            ok = literal("true");
            break;
        case 'f':
            out.kind = json_value::type::boolean;
            ok = literal("false");
            break;
        case 'n':
            out.kind = json_value::type::null;
            ok = literal("null");
            break;
        // Any other first byte lands here, so a stray character such as "x" or "]" is reported as
        // a number that needs a digit.
        default:
            ok = number(out);
            break;
        }
        // The early returns above skip this, which does no harm because a failure ends the whole
        // parse.
        --depth;
        if (ok) {
            skip_space();
        }
        return ok;
    }

    bool object(json_value& out) {
        out.kind = json_value::type::object;
        ++at; // {
        skip_space();
        // The empty object is handled apart so that the loop can insist on a member each time.
        // That is also why a trailing comma fails: after "," the loop wants a key and finds "}".
        if (more() && peek() == '}') {
            ++at;
            return true;
        }
        for (;;) {
            skip_space();
            std::string key;
            if (!string(key)) {
                return false;
            }
            if (out.find(key) != nullptr) {
                return fail("a key appears twice in one object");
            }
            skip_space();
            if (!more() || peek() != ':') {
                return fail("a key must be followed by a colon");
            }
            ++at;
            json_value member;
            if (!value(member)) {
                return false;
            }
            // Name and value are added together, only once the value has parsed, which keeps the
            // two vectors in step.
            out.keys.push_back(std::move(key));
            out.values.push_back(std::move(member));
            if (more() && peek() == ',') {
                ++at;
                continue;
            }
            if (more() && peek() == '}') {
                ++at;
                return true;
            }
            return fail("an object needs a comma or a closing brace");
        }
    }

    bool array(json_value& out) {
        out.kind = json_value::type::array;
        ++at; // [
        skip_space();
        // As with objects, only an empty array may close here. In "[1,]" the loop calls value()
        // after the comma, and that fails on the "]".
        if (more() && peek() == ']') {
            ++at;
            return true;
        }
        for (;;) {
            json_value item;
            if (!value(item)) {
                return false;
            }
            out.items.push_back(std::move(item));
            if (more() && peek() == ',') {
                ++at;
                continue;
            }
            if (more() && peek() == ']') {
                ++at;
                return true;
            }
            return fail("an array needs a comma or a closing bracket");
        }
    }
};

} // namespace json_detail

// Parses `text` as exactly one JSON value (whitespace around it allowed).
inline json_parsed parse_json(std::string_view text) {
    json_detail::parser p;
    p.text = text;
    json_parsed result;
    // value() has already skipped trailing whitespace, so anything left is a second item: "1 2"
    // fails at offset 2. If value() itself failed, its own error stands and this test is not
    // reached.
    if (p.value(result.value) && p.more()) {
        p.fail("more after the value");
    }
    // Success is read from the error text, so a rule that returned false without calling fail()
    // would pass for a good parse.
    result.ok = p.error.empty();
    result.error = p.error;
    result.at = p.at;
    return result;
}

#endif
