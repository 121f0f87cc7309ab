// mird-inspect's modes besides the default one (inspect_file.h): --scan,
// --salvage and --diff. Each returns the exit status it calls for.
#ifndef MIRD_INSPECT_MODES_H
#define MIRD_INSPECT_MODES_H

#include "options.h"
#include "report.h"

#include <cstdint>
#include <string>

// --scan on one file: every raw, zlib and gzip stream found inside it. 0
// when one was found, 1 when none was.
int run_scan(const std::string& name, const unsigned char* file, std::uint64_t size,
             const reporter& report);

// --salvage on one file: its streams to opts.output_dir, their maps on
// standard output. 0 when every stream came back exact, 1 when anything is
// lost, unknown or suspect, 2 when the directory or a file in it cannot be
// written.
int run_salvage(const std::string& name, const unsigned char* file, std::uint64_t size,
                const options& opts);

// --diff on the two files of `opts`.
int run_diff(const options& opts, const reporter& report);

#endif
