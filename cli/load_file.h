// Loads a whole regular file into a new heap buffer.
#ifndef MIRD_LOAD_FILE_H
#define MIRD_LOAD_FILE_H

#include <cstdint>

// Returns a buffer from std::malloc holding the whole file at `path`, or null
// if the path does not name a non-empty regular file, or the file cannot be
// opened or read in full. `length` is set to 0 first, and to the file's size
// once the file has been opened, even if reading it then fails.
unsigned char* load_file(const char* path, std::uint64_t& length);

#endif
