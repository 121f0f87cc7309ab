// Reads a whole file or standard input into memory (input.h). Pipes and
// terminals have no size to ask for, so everything is read in pieces until
// the end.
#include "input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool load_input(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    const bool standard_input = path == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            error = "is a directory";
            if (!standard_input) {
                ::close(fd);
            }
            return false;
        }
        if (S_ISREG(status.st_mode) && status.st_size > 0) {
            bytes.reserve(static_cast<std::size_t>(status.st_size));
        }
    }
    bytes.clear();
    constexpr std::size_t PIECE = std::size_t{1} << 20;
    bool ok = true;
    for (;;) {
        const std::size_t old_size = bytes.size();
        bytes.resize(old_size + PIECE);
        const ssize_t got = ::read(fd, bytes.data() + old_size, PIECE);
        if (got < 0) {
            if (errno == EINTR) {
                bytes.resize(old_size);
                continue;
            }
            error = std::strerror(errno);
            bytes.resize(old_size);
            ok = false;
            break;
        }
        bytes.resize(old_size + static_cast<std::size_t>(got));
        if (got == 0) {
            break;
        }
    }
    if (!standard_input) {
        ::close(fd);
    }
    return ok;
}
