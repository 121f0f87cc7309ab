// mird-inspect's input: a whole file, or all of standard input, in memory.
#ifndef MIRD_INSPECT_INPUT_H
#define MIRD_INSPECT_INPUT_H

#include <string>
#include <vector>

// Reads all of `path` ("-": standard input) into `bytes`. On failure returns
// false with the reason (strerror's words, or "is a directory") in `error`.
bool load_input(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);

#endif
