// --diff A B: the parses of the first decodable stream of two files side by
// side, as when two encoders compressed the same data (modes.h): the files
// loaded, parsed and compared (diff_compare.h), and the result reported.
#include "modes.h"

#include "diff_compare.h"
#include "input.h"
#include "inspect_file.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace mird_inspect;

namespace {

bool read_file_parse(const std::string& name, const std::vector<unsigned char>& file,
                     format_choice format, parse& out) {
    const mird_containers::container_kind kind = container_for(file.data(), file.size(), format);
    if (!read_parse(file.data(), file.size(), kind, out)) {
        std::fprintf(stderr, "mird-inspect: %s: no stream to compare\n", name.c_str());
        return false;
    }
    return true;
}

} // namespace

int run_diff(const options& opts, const reporter& report) {
    std::vector<unsigned char> files[2];
    parse parses[2];
    for (std::size_t i = 0; i < 2; ++i) {
        std::string error;
        if (!load_input(opts.files[i], files[i], error)) {
            std::fprintf(stderr, "mird-inspect: %s: %s\n", opts.files[i].c_str(), error.c_str());
            return 2;
        }
        if (!read_file_parse(opts.files[i], files[i], opts.format, parses[i])) {
            return 1;
        }
    }
    diff_result d = compare_parses(parses[0], parses[1]);
    d.file_a = &opts.files[0];
    d.file_b = &opts.files[1];
    report.diff(d);
    return d.same_bytes ? 0 : 1;
}
