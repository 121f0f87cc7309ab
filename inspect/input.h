// mird-inspect's input: a regular file mapped into memory as it is, or
// standard input, a pipe or a device read into memory up to a limit.
#ifndef MIRD_INSPECT_INPUT_H
#define MIRD_INSPECT_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace mird_inspect {

// --max-input's default: what standard input, a pipe or a device may bring.
inline constexpr std::uint64_t default_max_input = std::uint64_t{4} << 30; // 4 GiB

// One input, whole, while it is inspected. Invariants: `data` points at
// `size` bytes (null when size is 0), at the start of `mapping`, which is
// the file mapped read-only (guard >= 0: registered for the SIGBUS guard,
// see input_shrank) or anonymous memory the bytes were read into (guard
// -1), or null when nothing is held. The record unmaps it when destroyed,
// and is not copied, so that one record owns each mapping.
struct loaded_input {
    const unsigned char* data = nullptr;
    std::uint64_t size = 0;
    void* mapping = nullptr;     // the file or the bytes read, or null
    std::size_t mapped_size = 0; // its length: the file's size, or the room read into
    int guard = -1;              // the file's slot in the SIGBUS guard's table, or -1

    loaded_input() = default;
    loaded_input(const loaded_input&) = delete;
    loaded_input& operator=(const loaded_input&) = delete;
    ~loaded_input();
};

// What load_input found.
enum class load_status {
    ok,
    failed,   // the file cannot be opened, read or mapped: `error` says why
    too_long, // standard input or a non-regular file holds more than the limit
};

// Loads `path` ("-": standard input) into `input`, which must be new. A
// regular file of some size is mapped, whatever its size; anything else
// (standard input, a pipe, a device, a regular file whose size says 0, as
// some in /proc do) is read to its end, but no further than `max_input`
// bytes. On failure `error` holds the reason in words (strerror's, or "is a
// directory").
load_status load_input(const std::string& path, std::uint64_t max_input, loaded_input& input,
                       std::string& error);

// Whether the mapped file became shorter than when it was mapped, and a
// page past its new end was read: the system then raises SIGBUS, and the
// guard maps zero bytes over the rest of the mapping so that the reading
// goes on, and remembers it here. What was reported since is about bytes
// the file no longer holds.
bool input_shrank(const loaded_input& input);

// "mird-inspect: NAME: reason" on standard error for an input that did not
// load (after what the report has buffered), the name escaped; returns 2,
// the exit status for it.
int report_load_failure(const std::string& name, load_status status, const std::string& error,
                        std::uint64_t max_input);

// "mird-inspect: NAME: the file shrank while it was read", as above, for a
// file of which input_shrank is true; returns 2.
int report_shrank(const std::string& name);

} // namespace mird_inspect

#endif
