/* A C11 program built against an installed mird: inflates a few small raw
 * DEFLATE streams through <mird.h>, checks result codes, counts and bytes,
 * decodes one with events, checking each event's bit offset, and picks one
 * up at its match with a history. Exits non-zero on the first mismatch. */
#include <mird.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

struct inflate_case {
    const char* name;
    unsigned char stream[16];
    size_t stream_size;
    uint64_t capacity;
    int result;
    uint64_t consumed; /* also the expected *src_len after 1 or 2: untouched */
    const char* output;
};

static int run(const struct inflate_case* c) {
    unsigned char buffer[64];
    uint64_t produced = c->capacity;
    uint64_t consumed = c->stream_size;
    const int result = mird_with_events(buffer, &produced, c->stream, &consumed, NULL);
    const uint64_t want_produced = result > 0 ? c->capacity : strlen(c->output);
    if (result != c->result || produced != want_produced || consumed != c->consumed ||
        (result <= 0 && memcmp(buffer, c->output, (size_t)produced) != 0)) {
        fprintf(stderr, "%s: result %d (%s), %llu produced, %llu consumed\n", c->name, result,
                mird_result_text(result), (unsigned long long)produced,
                (unsigned long long)consumed);
        return 0;
    }
    return 1;
}

/* What the events of 4B 4C 02 41 00 ("ab", then a match of 4 at distance 2)
 * must be, in order. */
struct seen {
    int blocks, literals, matches, ends, failures;
    int ok;
};

static int on_block(void* context, const mird_block* block) {
    struct seen* s = context;
    s->blocks++;
    s->ok &= block->bit == 0 && block->type == MIRD_BLOCK_FIXED && block->final == 1 &&
             block->header_bits == 3;
    return 0;
}

static int on_literal(void* context, const mird_literal* literal) {
    struct seen* s = context;
    /* 'a' at bit 3, 'b' at bit 11: 8-bit codes. */
    s->ok &= literal->bit == 3 + 8 * (uint64_t)s->literals && literal->bits == 8 &&
             literal->value == (unsigned)('a' + s->literals) &&
             literal->out == (uint64_t)s->literals;
    s->literals++;
    return 0;
}

static int on_match(void* context, const mird_match* match) {
    struct seen* s = context;
    s->matches++;
    s->ok &= match->bit == 19 && match->length == 4 && match->distance == 2 && match->out == 2 &&
             match->bits == 12 && match->length_code_bits == 7 && match->distance_code_bits == 5;
    return 0;
}

static int on_block_end(void* context, const mird_block_end* end) {
    struct seen* s = context;
    s->ends++;
    s->ok &= end->bit == 38 && end->out_bytes == 6 && end->literals == 2 && end->matches == 1 &&
             end->end_bits == 7;
    return 0;
}

static void on_failure(void* context, const mird_failure* failure) {
    struct seen* s = context;
    (void)failure;
    s->failures++;
}

static int events_match(void) {
    static const unsigned char stream[] = {0x4B, 0x4C, 0x02, 0x41, 0x00};
    struct seen s = {0, 0, 0, 0, 0, 1};
    const mird_events events = {&s, on_block, on_literal, on_match, on_block_end, on_failure};
    uint64_t produced = 0;
    uint64_t consumed = sizeof stream;
    const int result = mird_with_events(NULL, &produced, stream, &consumed, &events);
    if (result != MIRD_OK || produced != 6 || consumed != 5 || !s.ok || s.blocks != 1 ||
        s.literals != 2 || s.matches != 1 || s.ends != 1 || s.failures != 0) {
        fprintf(stderr, "events: result %d, %d blocks, %d literals, %d matches, ok %d\n", result,
                s.blocks, s.literals, s.matches, s.ok);
        return 0;
    }
    return 1;
}

/* The same stream picked up at its match (bit 19, inside the final fixed
 * block) after the history "zab": the match copies "ab" twice from it. An
 * unknown kind of start is refused. */
static int resume_matches(void) {
    static const unsigned char stream[] = {0x4B, 0x4C, 0x02, 0x41, 0x00};
    static const unsigned char history[] = {'z', 'a', 'b'};
    mird_start start;
    memset(&start, 0, sizeof start);
    start.bit = 19;
    start.kind = MIRD_START_FIXED;
    start.final = 1;
    start.history = history;
    start.history_size = sizeof history;
    unsigned char buffer[8];
    uint64_t produced = sizeof buffer;
    uint64_t consumed = sizeof stream;
    const int result = mird_resume(buffer, &produced, stream, &consumed, &start, NULL);
    start.kind = 9;
    uint64_t untouched = 0;
    const int refused = mird_resume(NULL, &untouched, stream, &consumed, &start, NULL);
    if (result != MIRD_OK || produced != 4 || consumed != 5 || memcmp(buffer, "abab", 4) != 0 ||
        refused != MIRD_BAD_START || untouched != 0 ||
        strcmp(mird_result_text(refused), "the start record cannot be followed") != 0) {
        fprintf(stderr, "resume: result %d (%s), %llu produced; refused %d\n", result,
                mird_result_text(result), (unsigned long long)produced, refused);
        return 0;
    }
    return 1;
}

int main(void) {
    static const struct inflate_case cases[] = {
        {"fixed literal, two bytes after", {0x4B, 0x04, 0x00, 0xFF, 0xFF}, 5, 16, MIRD_OK, 3, "a"},
        {"stored",
         {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'},
         10,
         16,
         MIRD_OK,
         10,
         "hello"},
        {"overlapping match", {0x4B, 0x4C, 0x02, 0x41, 0x00}, 5, 6, MIRD_OK, 5, "ababab"},
        {"no room", {0x4B, 0x4C, 0x02, 0x41, 0x00}, 5, 5, MIRD_NO_ROOM, 5, ""},
        {"truncated", {0x4B, 0x04}, 2, 16, MIRD_NO_INPUT, 2, ""},
        {"reserved block type", {0x07}, 1, 16, MIRD_RESERVED_BLOCK, 1, ""},
    };
    int ok = 1;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        ok = run(&cases[i]) && ok;
    }
    ok = events_match() && ok;
    ok = resume_matches() && ok;
    printf("C consumer of mird %s: %s\n", MIRD_VERSION_STRING, ok ? "all checks passed" : "FAILED");
    return ok ? 0 : 1;
}
