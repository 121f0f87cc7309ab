// Buffers that end flush against an unmapped page, so that the first access
// past their end faults: shared by the fuzz targets and the no-room sweep.
#ifndef MIRD_GUARDED_BUFFER_H
#define MIRD_GUARDED_BUFFER_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

// A mapping whose last page is PROT_NONE. `place` hands out `size` bytes that
// end flush against that page, so the first access past them faults even
// where AddressSanitizer's redzones would not reach (and in code it does not
// instrument). Zero bytes are placed at the guard page itself. The mapping
// only grows, and is reused between calls so that each costs no system call.
//
// Invariants: base is null and usable 0, or base maps usable + one page
// bytes, the last page PROT_NONE; usable is a multiple of the page size.
struct guarded_buffer {
    unsigned char* base = nullptr;
    std::size_t usable = 0; // bytes before the guard page

    guarded_buffer() = default;
    guarded_buffer(const guarded_buffer&) = delete;
    guarded_buffer& operator=(const guarded_buffer&) = delete;
    ~guarded_buffer() { release(); }

    unsigned char* place(std::size_t size) {
        if (base == nullptr || size > usable) {
            grow(size);
        }
        return base + (usable - size);
    }

  private:
    static std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

    void release() {
        if (base != nullptr) {
            munmap(base, usable + page_size());
            base = nullptr;
            usable = 0;
        }
    }

    // A failure here is the machine's, not the code's under test: say so and
    // stop, which a fuzzer keeps as a crash and a test reports as one.
    void grow(std::size_t size) {
        const std::size_t page = page_size();
        release();
        const std::size_t wanted = (size + page - 1) / page * page;
        void* const mapping = mmap(nullptr, wanted + page, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) {
            std::perror("guarded_buffer: mmap");
            std::abort();
        }
        base = static_cast<unsigned char*>(mapping);
        usable = wanted;
        if (mprotect(base + usable, page, PROT_NONE) != 0) {
            std::perror("guarded_buffer: mprotect");
            std::abort();
        }
    }
};

#endif
