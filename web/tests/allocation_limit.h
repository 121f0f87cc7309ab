// A limit on the size of one allocation for the tests, so that code meets
// std::bad_alloc where a browser's WebAssembly memory would run out. The
// program's operator new (replaced in allocation_limit.cpp) checks it.
#ifndef MIRD_WEB_ALLOCATION_LIMIT_H
#define MIRD_WEB_ALLOCATION_LIMIT_H

#include <cstddef>

// While not 0, operator new throws std::bad_alloc for more than this many
// bytes.
extern std::size_t allocation_limit;

#endif
