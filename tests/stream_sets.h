// Sets of streams several suites run over: the edge-case fixtures the fuzzers
// are seeded with (fuzz/seeds.txt), and small valid streams from zlib and
// libdeflate that take in stored, fixed and dynamic blocks.
#ifndef MIRD_STREAM_SETS_H
#define MIRD_STREAM_SETS_H

#include "peer_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

struct fixture {
    int result;
    bytes stream;
    std::string line; // as written in the file, for messages
};

// The edge-case fixtures the fuzzers are seeded with: the expected result,
// then the stream in hex, one a line.
inline std::vector<fixture> seed_fixtures() {
    std::ifstream file(MIRD_SEEDS_FILE);
    EXPECT_TRUE(file.good()) << MIRD_SEEDS_FILE;
    std::vector<fixture> fixtures;
    std::string line;
    while (std::getline(file, line)) {
        const std::string fields = line.substr(0, line.find('#'));
        std::istringstream in(fields);
        int result = 0;
        if (!(in >> result)) {
            continue;
        }
        std::string hex;
        std::getline(in, hex);
        fixtures.push_back({result, from_hex(hex), line});
    }
    return fixtures;
}

// Valid streams: the fixtures that decode, and small streams from both
// compressors that take in stored, fixed and dynamic blocks.
inline std::vector<bytes> valid_streams() {
    std::vector<bytes> streams;
    for (const fixture& f : seed_fixtures()) {
        if (f.result == MIRD_OK) {
            streams.push_back(f.stream);
        }
    }
    for (const data_kind kind :
         {data_kind::text, data_kind::binary, data_kind::random, data_kind::runs}) {
        const bytes data = sample_data(kind, 1500, 5);
        for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
            streams.push_back(zlib_deflate(data, 6, 15, 8, strategy));
        }
        streams.push_back(zlib_deflate(data, 0, 15, 8, Z_DEFAULT_STRATEGY));
        streams.push_back(libdeflate_compress(data, 12));
    }
    return streams;
}

#endif
