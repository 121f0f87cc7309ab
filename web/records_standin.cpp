// mird-web-records: writes the JSON Lines records of every stream in a file
// (stream_records.h) as `mird-inspect --json FILE` will. A stand-in for that
// program, so that the page's tests can compare the page with records made
// apart from it; delete it, and its lines in CMakeLists.txt, once
// mird-inspect exists.
//
//   mird-web-records --json FILE
//
// Exit status: 0 when every stream decoded, 1 when one did not (its error
// record says why), 2 for a wrong command line or a file that cannot be
// loaded (with a message on standard error).
#include "file_streams.h"
#include "load_file.h"
#include "stream_analysis.h"
#include "stream_records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--json") != 0) {
        std::fprintf(stderr, "usage: mird-web-records --json FILE\n");
        return 2;
    }
    std::uint64_t size = 0;
    unsigned char* const file = load_file(argv[2], size);
    if (file == nullptr) {
        std::fprintf(stderr,
                     "mird-web-records: cannot load %s (not a non-empty regular file, "
                     "or unreadable)\n",
                     argv[2]);
        return 2;
    }
    int status = 0;
    std::uint64_t index = 0;
    for (const found_stream& found : find_streams(file, size)) {
        const stream_shape shape =
            measure_stream(file + found.offset, found.size, ~std::uint64_t{0});
        const std::string text = stream_records(index, found, shape, stream_check{"none"});
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (shape.result != MIRD_OK) {
            status = 1;
        }
        ++index;
    }
    std::free(file);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "mird-web-records: write error on standard output\n");
        return 2;
    }
    return status;
}
