// --diff A B: the parses of the first decodable stream of two files side by
// side, as when two encoders compressed the same data (modes.h): the files
// loaded, parsed and compared (diff_compare.h), and the result reported.
#include "modes.h"

#include "diff_compare.h"
#include "escaped_text.h"
#include "input.h"
#include "inspect_file.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace mird_inspect;

namespace {

bool read_file_parse(const std::string& name, const unsigned char* file, std::uint64_t size,
                     format_choice format, parse& out) {
    const mird_containers::container_kind kind = container_for(file, size, format);
    if (!read_parse(file, size, kind, out)) {
        std::fprintf(stderr, "mird-inspect: %s: no stream to compare\n",
                     mird_text::escaped_text(name).c_str());
        return false;
    }
    return true;
}

} // namespace

int run_diff(const options& opts, const reporter& report) {
    parse parses[2];
    for (std::size_t i = 0; i < 2; ++i) {
        // The file is needed only while it is parsed: the parse keeps what
        // the comparison uses.
        mird_inspect::loaded_input file;
        std::string error;
        const mird_inspect::load_status loaded =
            mird_inspect::load_input(opts.files[i], opts.max_input, file, error);
        if (loaded != mird_inspect::load_status::ok) {
            return mird_inspect::report_load_failure(opts.files[i], loaded, error, opts.max_input);
        }
        const bool found =
            read_file_parse(opts.files[i], file.data, file.size, opts.format, parses[i]);
        if (mird_inspect::input_shrank(file)) {
            return mird_inspect::report_shrank(opts.files[i]);
        }
        if (!found) {
            return 1;
        }
    }
    diff_result d = compare_parses(parses[0], parses[1]);
    d.file_a = &opts.files[0];
    d.file_b = &opts.files[1];
    report.diff(d);
    return d.same_bytes ? 0 : 1;
}
