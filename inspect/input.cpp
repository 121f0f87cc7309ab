// Reads a whole file or standard input into memory (input.h). A regular
// file is read straight into a buffer of its size; pipes and terminals have
// no size to ask for, so they are read in pieces until the end.
#include "input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads into bytes[size ..) until the end of the file, growing `bytes` a
// piece at a time. Returns false with errno set on a read error.
bool read_rest(int fd, std::vector<unsigned char>& bytes) {
    constexpr std::size_t PIECE = std::size_t{1} << 20;
    unsigned char piece[1 << 16];
    for (;;) {
        // A file whose size was known fills its buffer exactly; the read
        // that finds its end goes to a small piece, so the buffer is never
        // grown past the file.
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (bytes.capacity() - bytes.size() < static_cast<std::size_t>(got)) {
            bytes.reserve(bytes.size() + PIECE + bytes.size() / 2);
        }
        bytes.insert(bytes.end(), piece, piece + got);
    }
}

} // namespace

bool load_input(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    const bool standard_input = path == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    bool ok = true;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        error = "is a directory";
        ok = false;
    } else if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                error = std::strerror(errno);
                ok = false;
            } else if (got == 0) {
                bytes.resize(done); // the file shrank while it was read
            } else {
                done += static_cast<std::size_t>(got);
            }
        }
    }
    if (ok && !read_rest(fd, bytes)) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!standard_input) {
        ::close(fd);
    }
    return ok;
}
