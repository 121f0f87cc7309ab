// A C++14 program built against an installed mird: decodes with events and
// traces through <mird.h>, including the C++ overload of mird that takes a
// trace writer. Exits non-zero on the first mismatch.
#include <mird.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Literals and matches share one type so that a single vector records the order in which they
// arrive.
struct token {
    char kind; // 'L' or 'M'
    std::uint64_t bit;
    unsigned bits;
};

bool events_match() {
    const unsigned char stream[] = {0x4B, 0x4C, 0x02, 0x41, 0x00};
    std::vector<token> tokens;
    // Value-initialisation leaves the callbacks not set below null.
    mird_events events{};
    events.context = &tokens;
    // Only a lambda without captures converts to a C function pointer, so the vector has to travel
    // through context.
    events.literal = [](void* context, const mird_literal* l) {
        static_cast<std::vector<token>*>(context)->push_back({'L', l->bit, l->bits});
        return 0;
    };
    events.match = [](void* context, const mird_match* m) {
        static_cast<std::vector<token>*>(context)->push_back({'M', m->bit, m->bits});
        return 0;
    };
    unsigned char out[6];
    std::uint64_t produced = sizeof out;
    std::uint64_t consumed = sizeof stream;
    const int result = mird_with_events(out, &produced, stream, &consumed, &events);
    // The size test comes before the indexing, which would otherwise run past a short vector.
    // After the 3 header bits, two 8-bit literals put the tokens at bits 3, 11 and 19.
    const bool ok = result == MIRD_OK && produced == 6 && std::string(out, out + 6) == "ababab" &&
                    tokens.size() == 3 && tokens[0].kind == 'L' && tokens[0].bit == 3 &&
                    tokens[1].bit == 11 && tokens[2].kind == 'M' && tokens[2].bit == 19 &&
                    tokens[2].bits == 12;
    if (!ok) {
        std::fprintf(stderr, "events: result %d (%s), %zu tokens\n", result,
                     mird_result_text(result), tokens.size());
    }
    return ok;
}

bool trace_matches() {
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    const unsigned char stream[] = {0x4B, 0x4C, 0x02, 0x41, 0x00};
    char buffer[MIRD_TRACE_MIN_BUFFER];
    mird_trace_writer writer;
    mird_trace_init(&writer, ends[1], buffer, sizeof buffer);
    std::uint64_t produced = 0;
    std::uint64_t consumed = sizeof stream;
    const int result = mird(nullptr, &produced, stream, &consumed, &writer);
    // The flush must come before the close, while the descriptor can still take buffered text.
    const int flushed = mird_trace_flush(&writer);
    // With the write end closed, read returns 0 rather than blocking if nothing was written.
    close(ends[1]);
    char text[64];
    const ssize_t size = read(ends[0], text, sizeof text);
    close(ends[0]);
    // size is tested before the cast, since -1 would become a huge length. The expected text is 17
    // bytes, well inside text.
    const bool ok = result == MIRD_OK && flushed == 0 && size >= 0 &&
                    std::string(text, static_cast<std::size_t>(size)) == "(L, 2)\n(M, 4, 2)\n";
    if (!ok) {
        std::fprintf(stderr, "trace: result %d, flush %d\n", result, flushed);
    }
    return ok;
}

} // namespace

int main() {
    bool ok = events_match();
    // The call stands on the left of && so that it runs even after an earlier failure.
    ok = trace_matches() && ok;
    std::printf("C++ consumer of mird %s: %s\n", MIRD_VERSION_STRING,
                ok ? "all checks passed" : "FAILED");
    return ok ? 0 : 1;
}
