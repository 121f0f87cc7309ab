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
#include "stream_analysis.h"
#include "stream_records.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The whole of the regular file at `path` into `file`; false if it is not a
// non-empty regular file, is too large for this process's memory (under
// Node the program is 32-bit), or cannot be read in full.
bool load_whole_file(const char* path, std::vector<unsigned char>& file) {
    struct stat status {};
    if (stat(path, &status) != 0) {
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        return false;
    }
    if (status.st_size <= 0) {
        return false;
    }
    if (static_cast<std::uint64_t>(status.st_size) > SIZE_MAX) {
        return false;
    }
    std::FILE* const stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        return false;
    }
    file.resize(static_cast<std::size_t>(status.st_size));
    const bool whole = std::fread(file.data(), 1, file.size(), stream) == file.size();
    std::fclose(stream);
    return whole;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--json") != 0) {
        std::fprintf(stderr, "usage: mird-web-records --json FILE\n");
        return 2;
    }
    std::vector<unsigned char> file;
    if (!load_whole_file(argv[2], file)) {
        std::fprintf(stderr,
                     "mird-web-records: cannot load %s (not a non-empty regular file, "
                     "or unreadable)\n",
                     argv[2]);
        return 2;
    }
    int status = 0;
    std::uint64_t index = 0;
    for (const found_stream& found : find_streams(file.data(), file.size())) {
        const stream_shape shape =
            measure_stream(file.data() + found.offset, found.size, ~std::uint64_t{0});
        const std::string text = stream_records(index, found, shape, stream_check{"none"});
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (shape.result != MIRD_OK) {
            status = 1;
        }
        ++index;
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "mird-web-records: write error on standard output\n");
        return 2;
    }
    return status;
}
