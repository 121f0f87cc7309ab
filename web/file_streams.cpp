// Finding the streams of a file: for now every file is one raw DEFLATE
// stream; the container readers take over here.
#include "file_streams.h"

std::vector<found_stream> find_streams(const unsigned char* file, std::uint64_t size) {
    (void)file;
    return {found_stream{"raw", "", 0, size}};
}
