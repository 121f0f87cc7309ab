// Loads mird-inspect's input (input.h). A regular file is mapped, not
// copied: its pages come in as the walk reads them and cost no heap, and
// its size is what the file system says, so a file of any size is bounded
// by what it holds. Standard input, pipes and devices have no size to ask
// for (/dev/zero never ends), so they are read into memory that grows as
// they go, up to --max-input.
//
// A mapped file that another process truncates while it is read raises
// SIGBUS at the first page past its new end. The guard here catches it for
// the mappings it knows, maps zero pages over the rest of that mapping, and
// lets the read go on; the caller then reports the file as changed.
#include "input.h"

#include "escaped_text.h"
#include "output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mird_inspect {

namespace {

// One mapping the SIGBUS guard knows. The handler reads these while the
// program may be changing them, so each field is a lock-free atomic.
struct guarded_mapping {
    std::atomic<std::uintptr_t> begin; // first byte of the mapping (page-aligned); 0: slot free
    std::atomic<std::size_t> size;     // its length in bytes
    std::atomic<bool> shrank;          // a page past the file's end was read
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
                  std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the SIGBUS handler may only touch lock-free atomics");

// Every mode holds one file at a time (--diff lets each go once it is
// parsed); the second slot is room to spare. A file loaded while every slot
// is taken is read instead of mapped.
constexpr int GUARD_SLOTS = 2;
guarded_mapping guards[GUARD_SLOTS];
std::atomic<std::uintptr_t> page_mask{0}; // ~(page size - 1), set with the handler

// Maps zero pages from the one holding `at` to the end of the guarded
// mapping that holds it, and marks it shrunk. False when `at` is in none,
// or the pages cannot be mapped.
bool zero_rest_of_mapping(std::uintptr_t at) {
    for (guarded_mapping& g : guards) {
        const std::uintptr_t begin = g.begin.load();
        const std::size_t size = g.size.load();
        if (begin == 0 || at < begin || at - begin >= size) {
            continue;
        }
        const std::uintptr_t page = at & page_mask.load();
        void* const zeros = ::mmap(reinterpret_cast<void*>(page), begin + size - page, PROT_READ,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) {
            return false;
        }
        g.shrank.store(true);
        return true;
    }
    return false;
}

// The handler. A fault inside a guarded mapping is a file cut short under
// us: the faulting read is retried on zero pages. Any other SIGBUS (one
// sent by kill() or sigqueue() has si_code 0 or less, and no address) takes
// the default action, at once or when the faulting access is retried.
void on_sigbus(int, siginfo_t* info, void*) {
    if (info->si_code > 0 &&
        zero_rest_of_mapping(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
    if (info->si_code <= 0) {
        ::raise(SIGBUS);
    }
}

// Installs the handler the first time a mapping is guarded. False when it
// cannot be.
bool install_guard() {
    static bool installed = false;
    if (installed) {
        return true;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) {
        return false;
    }
    page_mask.store(~(static_cast<std::uintptr_t>(page) - 1));
    struct sigaction action {};
    action.sa_sigaction = on_sigbus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, nullptr) != 0) {
        return false;
    }
    installed = true;
    return true;
}

// A free slot holding the mapping, or -1 when none is free.
int guard_mapping(const void* mapping, std::size_t size) {
    for (int i = 0; i < GUARD_SLOTS; ++i) {
        guarded_mapping& g = guards[i];
        if (g.begin.load() == 0) {
            g.shrank.store(false);
            g.size.store(size);
            g.begin.store(reinterpret_cast<std::uintptr_t>(mapping));
            return i;
        }
    }
    return -1;
}

// Makes the anonymous memory that `input` reads into `capacity` bytes long,
// keeping what it holds. Memory grown with mremap is moved, not copied, so
// that reading up to the limit takes about the limit at its peak, not the
// old and the new buffer at once. Throws std::bad_alloc when there is no
// more memory, as a vector would.
void grow_buffer(loaded_input& input, std::size_t capacity) {
    void* grown = MAP_FAILED;
    if (input.mapping == nullptr) {
        grown =
            ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    } else {
        grown = ::mremap(input.mapping, input.mapped_size, capacity, MREMAP_MAYMOVE);
    }
    if (grown == MAP_FAILED) {
        throw std::bad_alloc();
    }
    input.mapping = grown;
    input.mapped_size = capacity;
}

// Reads from `fd` to its end into anonymous memory of `input`, which grows
// as needed, but no more than `limit` bytes: room for one byte more is made,
// so that a read tells an input of exactly the limit from a longer one.
load_status read_to_end(int fd, std::uint64_t limit, loaded_input& input, std::string& error) {
    constexpr std::size_t FIRST = std::size_t{1} << 20;
    const std::uint64_t most = limit < UINT64_MAX - FIRST ? limit + 1 : UINT64_MAX - FIRST;
    std::size_t size = 0;
    for (;;) {
        if (size == input.mapped_size) {
            const std::uint64_t doubled = size < FIRST ? FIRST : std::uint64_t{size} * 2;
            grow_buffer(input, static_cast<std::size_t>(doubled < most ? doubled : most));
        }
        auto* const into = static_cast<unsigned char*>(input.mapping) + size;
        const ssize_t got = ::read(fd, into, input.mapped_size - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::strerror(errno);
            return load_status::failed;
        }
        if (got == 0) {
            input.data = size == 0 ? nullptr : static_cast<const unsigned char*>(input.mapping);
            input.size = size;
            return load_status::ok;
        }
        size += static_cast<std::size_t>(got);
        if (size > limit) {
            return load_status::too_long;
        }
    }
}

// Maps the regular file open as `fd`, of `size` bytes (above 0), into
// `input`. False when the system refuses (some file systems cannot map),
// or the guard has no room for it.
bool map_file(int fd, std::uint64_t size, loaded_input& input) {
    static_assert(sizeof(std::size_t) >= sizeof(std::uint64_t), "a file's size must fit");
    if (!install_guard()) {
        return false;
    }
    const auto length = static_cast<std::size_t>(size);
    void* const mapping = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping == MAP_FAILED) {
        return false;
    }
    const int slot = guard_mapping(mapping, length);
    if (slot < 0) {
        ::munmap(mapping, length);
        return false;
    }
    input.mapping = mapping;
    input.mapped_size = length;
    input.guard = slot;
    input.data = static_cast<const unsigned char*>(mapping);
    input.size = size;
    return true;
}

load_status load_open(int fd, std::uint64_t max_input, loaded_input& input, std::string& error) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = std::strerror(errno);
        return load_status::failed;
    }
    if (S_ISDIR(status.st_mode)) {
        error = "is a directory";
        return load_status::failed;
    }
    if (S_ISREG(status.st_mode) && status.st_size > 0 &&
        map_file(fd, static_cast<std::uint64_t>(status.st_size), input)) {
        return load_status::ok;
    }
    return read_to_end(fd, max_input, input, error);
}

} // namespace

loaded_input::~loaded_input() {
    if (mapping == nullptr) {
        return;
    }
    // Out of the guard's table first: the address range is free once unmapped.
    if (guard >= 0) {
        guards[guard].begin.store(0);
    }
    ::munmap(mapping, mapped_size);
}

load_status load_input(const std::string& path, std::uint64_t max_input, loaded_input& input,
                       std::string& error) {
    if (path == "-") {
        return load_open(STDIN_FILENO, max_input, input, error);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return load_status::failed;
    }
    const load_status status = load_open(fd, max_input, input, error);
    // A mapping stays valid once its file is closed.
    ::close(fd);
    return status;
}

bool input_shrank(const loaded_input& input) {
    return input.guard >= 0 && guards[input.guard].shrank.load();
}

int report_load_failure(const std::string& name, load_status status, const std::string& error,
                        std::uint64_t max_input) {
    flush_output();
    const std::string shown = mird_text::escaped_text(name);
    if (status == load_status::too_long) {
        std::fprintf(stderr, "mird-inspect: %s: longer than --max-input (%llu bytes)\n",
                     shown.c_str(), static_cast<unsigned long long>(max_input));
    } else {
        std::fprintf(stderr, "mird-inspect: %s: %s\n", shown.c_str(), error.c_str());
    }
    return 2;
}

int report_shrank(const std::string& name) {
    flush_output();
    std::fprintf(stderr, "mird-inspect: %s: the file shrank while it was read\n",
                 mird_text::escaped_text(name).c_str());
    return 2;
}

} // namespace mird_inspect
