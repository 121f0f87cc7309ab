// libFuzzer target: the whole input is a raw DEFLATE stream, decoded in
// measuring mode and in inflate mode with exactly enough room, with and
// without a trace, and checked against the reference walk.
//
// Invariants, each a crash when broken:
// - every call returns a known code and keeps its counts as `checked_mird` says;
// - the result and counts do not depend on the mode, on the trace writer, or
//   on the capacity value passed in measuring mode;
// - the counts and the trace text are those of the reference walk, and on
//   success the trace's literal counts and match lengths add up to the bytes
//   produced less the bytes of stored blocks;
// - without a trace writer nothing at all is written to standard output, and
//   a writer whose descriptor cannot be written still lets the decode finish;
// - the overload without a writer argument writes the same trace to standard
//   output;
// - inflate mode writes the bytes of the reference walk, with or without a
//   trace;
// - mird_with_events, in both modes, reports every block, token, block end
//   and failure with exactly the fields and bit offsets the walk finds.
#include "event_log.h"
#include "fuzz_support.h"
#include "reference_walk.h"

#include <cerrno>

namespace {

guarded_buffer input_area;
guarded_buffer output_area;
guarded_buffer second_output_area;
trace_capture capture;
mird_trace_writer broken_writer;
char broken_buffer[MIRD_TRACE_MIN_BUFFER];

// Sum of the literal counts and match lengths of a trace; crashes on a line
// that is not one of the two trace formats.
std::uint64_t trace_bytes(const std::string& trace) {
    std::uint64_t total = 0;
    std::size_t at = 0;
    while (at < trace.size()) {
        const std::size_t end = trace.find('\n', at);
        FUZZ_CHECK(end != std::string::npos);
        const std::string line = trace.substr(at, end - at);
        unsigned long long count = 0;
        int length = 0;
        int distance = 0;
        char tail = 0;
        if (std::sscanf(line.c_str(), "(L, %llu%c", &count, &tail) == 2 && tail == ')') {
            FUZZ_CHECK(count > 0);
            total += count;
        } else if (std::sscanf(line.c_str(), "(M, %d, %d%c", &length, &distance, &tail) == 3 &&
                   tail == ')') {
            FUZZ_CHECK(length >= 3 && length <= 258);
            FUZZ_CHECK(distance >= 1 && distance <= 32768);
            total += static_cast<std::uint64_t>(length);
        } else {
            FUZZ_FAIL("a trace line of neither kind");
        }
        at = end + 1;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    capture_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned char* const src = place_input(input_area, data, size);
    const reference::walk_outcome expected =
        reference::walk(src, size, {.keep_output = true, .log_events = true});

    // Measuring mode, traced. The capacity passed must not matter.
    const run_outcome measured = checked_mird(nullptr, 0, src, size, capture.start());
    const std::string trace = capture.finish();
    FUZZ_CHECK(measured.result == expected.result);
    if (measured.result <= 0) {
        FUZZ_CHECK(measured.produced == expected.produced);
        FUZZ_CHECK(measured.consumed == expected.consumed);
    }
    FUZZ_CHECK(trace == expected.trace);
    if (measured.result == MIRD_OK) {
        FUZZ_CHECK(trace_bytes(trace) == measured.produced - expected.stored_bytes);
    }

    // Measuring mode without a trace: nothing reaches standard output.
    const long long stdout_before = standard_output_size();
    const run_outcome untraced = checked_mird(nullptr, ~std::uint64_t{0}, src, size, nullptr);
    FUZZ_CHECK(standard_output_size() == stdout_before);
    FUZZ_CHECK(untraced.result == measured.result);
    if (measured.result <= 0) {
        FUZZ_CHECK(untraced == measured);
    }

    // The overload that traces to standard output.
    clear_standard_output();
    std::uint64_t plain_produced = 0;
    std::uint64_t plain_consumed = size;
    const int plain = mird(nullptr, &plain_produced, src, &plain_consumed);
    FUZZ_CHECK(plain == measured.result);
    if (plain <= 0) {
        FUZZ_CHECK(plain_produced == measured.produced && plain_consumed == measured.consumed);
    }
    FUZZ_CHECK(standard_output_text() == trace);
    clear_standard_output();

    // A writer that cannot write: the decode is unaffected, and the failure
    // shows at the flush exactly when there was text to write.
    mird_trace_init(&broken_writer, -1, broken_buffer, sizeof broken_buffer);
    const run_outcome broken = checked_mird(nullptr, 12345, src, size, &broken_writer);
    FUZZ_CHECK(broken.result == measured.result);
    if (measured.result <= 0) {
        FUZZ_CHECK(broken.consumed == measured.consumed && broken.produced == measured.produced);
    }
    FUZZ_CHECK((mird_trace_flush(&broken_writer) == 0) == trace.empty());
    FUZZ_CHECK(broken_writer.error == (trace.empty() ? 0 : EBADF));

    // With events, measuring: every event with every field as the walk
    // found it, failures included, and the same result and counts.
    event_log::recorder recorder;
    const mird_events events = recorder.events();
    std::uint64_t event_produced = 0;
    std::uint64_t event_consumed = size;
    const int with_events =
        mird_with_events(nullptr, &event_produced, src, &event_consumed, &events);
    FUZZ_CHECK(with_events == measured.result);
    if (with_events <= 0) {
        FUZZ_CHECK(event_produced == measured.produced && event_consumed == measured.consumed);
    }
    FUZZ_CHECK(recorder.text == expected.events);

    // Inflate mode with exactly the room the walk says the stream needs, in a
    // buffer that ends at the guard page.
    const std::uint64_t room = expected.produced;
    unsigned char* const out = output_area.place(room);
    const run_outcome inflated = checked_mird(out, room, src, size, capture.start());
    FUZZ_CHECK(inflated.result == measured.result);
    if (measured.result <= 0) {
        FUZZ_CHECK(inflated == measured);
    }
    FUZZ_CHECK(capture.finish() == trace);
    FUZZ_CHECK(room == 0 || std::memcmp(out, expected.output.data(), room) == 0);

    // The same events when inflating into that room.
    recorder.text.clear();
    std::uint64_t inflated_produced = room;
    std::uint64_t inflated_consumed = size;
    FUZZ_CHECK(mird_with_events(out, &inflated_produced, src, &inflated_consumed, &events) ==
               measured.result);
    FUZZ_CHECK(recorder.text == expected.events);

    unsigned char* const out_untraced = second_output_area.place(room);
    const run_outcome inflated_untraced = checked_mird(out_untraced, room, src, size, nullptr);
    FUZZ_CHECK(standard_output_size() == stdout_before);
    FUZZ_CHECK(inflated_untraced == inflated);
    if (inflated.result <= 0 && inflated.produced > 0) {
        FUZZ_CHECK(std::memcmp(out, out_untraced, inflated.produced) == 0);
    }
    return 0;
}
