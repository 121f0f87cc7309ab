// mird-inspect's modes besides the default one (inspect_file.h): --scan,
// --salvage and --diff. Each returns the exit status it calls for.
#ifndef MIRD_INSPECT_MODES_H
#define MIRD_INSPECT_MODES_H

#include "options.h"
#include "report.h"

#include <cstdint>
#include <string>

namespace mird_inspect {

// --scan on one file: every raw, zlib and gzip stream, zip entry and PNG
// image found inside it, or those of them `selection` chooses (numbered from
// 0 in the order found). 0 when one was found and reported, 1 when none was
// found, 2 when finds were made but the selection chose none.
int run_scan(const std::string& name, const unsigned char* file, std::uint64_t size,
             const mird_streams::stream_selection& selection, const reporter& report);

// --salvage on one file: its streams to opts.output_dir, their maps on
// standard output. 0 when every stream came back exact, 1 when anything is
// lost, unknown or suspect, 2 when the directory or a file in it cannot be
// written.
int run_salvage(const std::string& name, const unsigned char* file, std::uint64_t size,
                const options& opts);

// --diff on the two files of `opts`.
int run_diff(const options& opts, const reporter& report);

} // namespace mird_inspect

#endif
