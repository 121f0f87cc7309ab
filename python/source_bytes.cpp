// Buffers borrowed for a call, and files read or copied for the objects that
// keep them (source_bytes.h).
#include "source_bytes.h"

#include "errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace py = pybind11;

namespace mird_python {

buffer_view::buffer_view(const py::handle& object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) {
        throw py::error_already_set();
    }
}

buffer_view::~buffer_view() {
    PyBuffer_Release(&view_);
}

namespace {

// The whole of the file at `path`; an errno value on failure, 0 on success.
int read_file(const std::string& path, std::vector<unsigned char>& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    // The size is a hint: a pipe or a growing file reads on to its end.
    out.reserve(status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0);
    unsigned char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (got == 0) {
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    ::close(fd);
    return 0;
}

} // namespace

loaded_source load_source(const py::object& source) {
    const py::module_ os = py::module_::import("os");
    const bool is_path =
        py::isinstance<py::str>(source) || py::isinstance(source, os.attr("PathLike"));
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    if (!is_path) {
        const buffer_view view(source);
        const py::gil_scoped_release unlocked;
        bytes->assign(view.data(), view.data() + view.size());
        return {bytes, "-"};
    }
    const std::string path = py::str(os.attr("fspath")(source));
    int error = 0;
    {
        const py::gil_scoped_release unlocked;
        error = read_file(path, *bytes);
    }
    if (error != 0) {
        throw use_error{error, path + ": " + std::strerror(error)};
    }
    return {bytes, path};
}

} // namespace mird_python
