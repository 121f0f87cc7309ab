// The program's operator new and delete over malloc and free, with the
// limit of allocation_limit.h. In a unit of their own, so that the compiler
// never sees a delete inlined against a new it does not know is the same
// replacement.
#include "allocation_limit.h"

#include <cstdlib>
#include <new>

std::size_t allocation_limit = 0;

void* operator new(std::size_t size) {
    if (allocation_limit != 0 && size > allocation_limit) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
