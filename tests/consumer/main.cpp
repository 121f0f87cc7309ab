// Inflates a few small raw DEFLATE streams through the installed <mird.h>
// and libmird.a, checking result codes, counts, bytes and one trace; exits
// non-zero on the first mismatch.
#include <mird.h>

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

struct inflate_case {
    const char* name;
    std::vector<unsigned char> stream;
    std::uint64_t capacity;
    int result;
    std::uint64_t consumed; // also the expected *src_len after 1 or 2: untouched
    std::string_view output;
};

bool run(const inflate_case& c) {
    // The buffer is exactly as large as the capacity passed to mird.
    std::vector<unsigned char> buffer(c.capacity);
    std::uint64_t produced = c.capacity;
    std::uint64_t consumed = c.stream.size();
    const int result = mird(buffer.data(), &produced, c.stream.data(), &consumed, nullptr);
    // On 1 and 2 mird leaves both counts as they were.
    const std::uint64_t want_produced = result > 0 ? c.capacity : c.output.size();
    // On a positive result produced still holds the capacity, not a count of bytes written, so the
    // view is left empty.
    const std::string_view got(reinterpret_cast<const char*>(buffer.data()),
                               result > 0 ? 0 : produced);
    // Output is compared for zero and negative results alike: the reserved block case must report
    // no bytes produced and one consumed.
    if (result != c.result || produced != want_produced || consumed != c.consumed ||
        (result <= 0 && got != c.output)) {
        std::fprintf(stderr, "%s: result %d, %llu produced, %llu consumed\n", c.name, result,
                     static_cast<unsigned long long>(produced),
                     static_cast<unsigned long long>(consumed));
        return false;
    }
    return true;
}

mird_trace_writer trace;
char trace_buffer[MIRD_TRACE_MIN_BUFFER];

// The trace goes to a pipe so that it can be read back and compared.
bool trace_matches() {
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    const unsigned char stream[] = {0x4B, 0x4C, 0x02, 0x41, 0x00};
    std::uint64_t produced = 0;
    std::uint64_t consumed = sizeof stream;
    mird_trace_init(&trace, ends[1], trace_buffer, sizeof trace_buffer);
    // No output buffer is given and produced starts at 0, yet the call must succeed and report the
    // full size, 6.
    const int result = mird(nullptr, &produced, stream, &consumed, &trace);
    const bool flushed = mird_trace_flush(&trace) == 0;
    // Closing the write end first lets read see end of file instead of waiting when the trace is
    // empty.
    close(ends[1]);
    char text[64];
    const ssize_t size = read(ends[0], text, sizeof text);
    close(ends[0]);
    const std::string_view want = "(L, 2)\n(M, 4, 2)\n";
    if (result != MIRD_OK || !flushed || produced != 6 || size < 0 ||
        std::string_view(text, static_cast<std::size_t>(size)) != want) {
        // text has no terminating zero, so the precision bounds the print. It is clamped to 0
        // because printf treats a negative precision as if none were given.
        std::fprintf(stderr, "trace: result %d, trace %.*s\n", result,
                     static_cast<int>(size < 0 ? 0 : size), text);
        return false;
    }
    return true;
}

} // namespace

int main() {
    // The first stream uses 3 header bits, an 8-bit literal and a 7-bit end code: 18 bits, so 3
    // bytes are consumed and the two 0xFF stay unread. Cut to 2 bytes, it lacks the last 2 bits
    // and becomes the truncated case. The match stream yields 6 bytes, so a capacity of 5 is one
    // short.
    const inflate_case cases[] = {
        {"fixed literal, two bytes after", {0x4B, 0x04, 0x00, 0xFF, 0xFF}, 16, MIRD_OK, 3, "a"},
        {"stored",
         {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'},
         16,
         MIRD_OK,
         10,
         "hello"},
        {"overlapping match", {0x4B, 0x4C, 0x02, 0x41, 0x00}, 6, MIRD_OK, 5, "ababab"},
        {"no room", {0x4B, 0x4C, 0x02, 0x41, 0x00}, 5, MIRD_NO_ROOM, 5, ""},
        {"truncated", {0x4B, 0x04}, 16, MIRD_NO_INPUT, 2, ""},
        {"reserved block type", {0x07}, 16, MIRD_RESERVED_BLOCK, 1, ""},
    };
    bool ok = true;
    for (const inflate_case& c : cases) {
        // run(c) comes first so that one failed case does not skip the rest.
        ok = run(c) && ok;
    }
    ok = trace_matches() && ok;
    std::puts(ok ? "consumer: all checks passed" : "consumer: FAILED");
    return ok ? 0 : 1;
}
