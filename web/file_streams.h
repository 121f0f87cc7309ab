// The DEFLATE streams a file holds, as its container gives them. A file of
// no known container is one raw stream (RFC 1951) from its first byte.
#ifndef MIRD_WEB_FILE_STREAMS_H
#define MIRD_WEB_FILE_STREAMS_H

#include <cstdint>
#include <string>
#include <vector>

// One stream: where its DEFLATE data starts and how many bytes of the file
// may belong to it (the decoder stops at the end of the final block, which
// may come before).
struct found_stream {
    std::string container; // "raw"
    std::string name;      // the name the container gives it; empty when none
    std::uint64_t offset;  // offset in the file of its first DEFLATE byte
    std::uint64_t size;    // bytes from `offset` the stream may use
};

// Every stream in the `size` bytes at `file`, in file order.
std::vector<found_stream> find_streams(const unsigned char* file, std::uint64_t size);

#endif
