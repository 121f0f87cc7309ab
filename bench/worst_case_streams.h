// The hostile inputs of the worst-case benchmark: raw DEFLATE streams (RFC
// 1951) built in memory, field by field, to make a bit-at-a-time decoder do
// the most work per input byte, each with what every decoder must make of it.
#ifndef MIRD_BENCH_WORST_CASE_STREAMS_H
#define MIRD_BENCH_WORST_CASE_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One case: a single stream, or many small streams decoded one after another
// as separate calls.
//
// Invariants: starts.front() == 0, starts.back() == input.size(), starts is
// increasing and has at least two entries; stream i is input[starts[i],
// starts[i + 1]). Every stream of a case ends in the same way: `expected` is
// mird's result on each (MIRD_OK, or the negative code of the fault), and
// each produces `decoded` bytes (before the fault, for a failing stream).
// Where a stream fails, zlib and libdeflate refuse it too.
struct worst_case {
    std::string name;                 // short, for the tables
    std::string description;          // one line, for the README
    std::vector<unsigned char> input; // the streams, back to back
    std::vector<std::size_t> starts;  // where each stream begins, and the end
    int expected = 0;                 // mird's result on every stream
    std::uint64_t decoded = 0;        // bytes each stream produces

    std::size_t stream_count() const { return starts.size() - 1; }
};

// Every case, in the order of the tables, each about `input_bytes` long.
// Reproducible: the same size gives the same bytes on every machine. The
// match-heavy cases decode to about 100 and 160 times their size.
std::vector<worst_case> make_worst_cases(std::size_t input_bytes);

#endif
