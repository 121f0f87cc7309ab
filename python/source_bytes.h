// The bytes the module's calls take: a borrowed view of any object with the
// buffer protocol, for the calls that are done before they return, and a
// file's bytes of its own for the objects that outlive the call (File,
// Stream), read from a path or copied from a buffer.
#ifndef MIRD_PYTHON_SOURCE_BYTES_H
#define MIRD_PYTHON_SOURCE_BYTES_H

#include <cstdint>
#include <memory>
#include <pybind11/pybind11.h>
#include <string>
#include <vector>

namespace mird_python {

// Immutable once made, so that it can be read with the GIL released and
// shared by a File and its Streams.
using file_bytes = std::shared_ptr<const std::vector<unsigned char>>;

// A buffer held for the duration of a call (bytes, bytearray, memoryview, a
// contiguous NumPy array, mmap ...). The exporter keeps it still while held:
// a bytearray cannot be resized then.
class buffer_view {
  public:
    // Raises TypeError for an object without the buffer protocol, and for a
    // buffer that is not contiguous.
    explicit buffer_view(const pybind11::handle& object);
    ~buffer_view();
    buffer_view(const buffer_view&) = delete;
    buffer_view& operator=(const buffer_view&) = delete;

    const unsigned char* data() const { return static_cast<const unsigned char*>(view_.buf); }
    std::uint64_t size() const { return static_cast<std::uint64_t>(view_.len); }

  private:
    Py_buffer view_;
};

// A file's bytes and the name its records carry.
struct loaded_source {
    file_bytes bytes;
    std::string name; // the path as given, or "-" for bytes passed in
};

// A str or os.PathLike is a path, read whole (use_error with its errno when
// it cannot be); any other object is a buffer, copied.
loaded_source load_source(const pybind11::object& source);

} // namespace mird_python

#endif
