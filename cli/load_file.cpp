// The driver's loader: one regular file, read whole into memory.
#include "load_file.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

unsigned char* load_file(const char* path, std::uint64_t& length) {
    length = 0;
    struct stat status {};
    if (stat(path, &status) != 0) {
        return nullptr;
    }
    // Directories, devices and pipes have no size to load.
    if (!S_ISREG(status.st_mode)) {
        return nullptr;
    }
    if (status.st_size <= 0) {
        return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    static_assert(sizeof(std::size_t) >= sizeof(std::uint64_t), "a file must fit in memory");

    std::FILE* const file = std::fopen(path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    auto* buffer = static_cast<unsigned char*>(std::malloc(size));
    if (buffer != nullptr && std::fread(buffer, 1, size, file) != size) {
        std::free(buffer);
        buffer = nullptr;
    }
    std::fclose(file);
    length = size;
    return buffer;
}
