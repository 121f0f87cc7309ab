// mird-inspect: shows how the DEFLATE streams in the files people have were
// parsed, raw or inside gzip, zlib, zip and PNG, with bit offsets, costs and
// failures in words; lists tokens and headers, scans and compares. Built on
// the decoder's events (mird.h) and the container readers (containers/).
//
// Exit status: 0 when every stream decodes and every check matches, 1 for
// malformed, truncated or mismatching data, 2 for usage and I/O errors and
// out of memory.
#include "input.h"
#include "inspect_file.h"
#include "modes.h"
#include "options.h"
#include "output.h"

#include <cstdio>
#include <cstring>
#include <new>

using namespace mird_inspect;

namespace {

// One file of the default mode or of --scan; the exit status it calls for.
int run_file(const std::string& name, const options& opts, const reporter& report) {
    try {
        loaded_input file;
        std::string error;
        const load_status loaded = load_input(name, opts.max_input, file, error);
        if (loaded != load_status::ok) {
            return report_load_failure(name, loaded, error, opts.max_input);
        }
        int status = 0;
        if (opts.mode == run_mode::scan) {
            status = run_scan(name, file.data, file.size, opts.selection, report);
        } else if (opts.mode == run_mode::salvage) {
            status = run_salvage(name, file.data, file.size, opts);
        } else {
            status = inspect_file(name, file.data, file.size, opts, report);
        }
        return input_shrank(file) ? report_shrank(name) : status;
    } catch (const std::bad_alloc&) {
        report_out_of_memory(name);
        return 2;
    }
}

} // namespace

int main(int argc, char** argv) {
    options opts;
    if (parse_options(argc, argv, opts) != 0) {
        return 2;
    }
    if (opts.mode == run_mode::help) {
        print_help();
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (opts.mode == run_mode::version) {
        print_version();
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    const reporter& report = opts.json ? json_reporter : text_reporter;
    if (opts.dictionary_given) {
        loaded_input dictionary;
        std::string error;
        const load_status loaded = load_input(opts.dictionary, opts.max_input, dictionary, error);
        if (loaded != load_status::ok) {
            return report_load_failure(opts.dictionary, loaded, error, opts.max_input);
        }
        opts.dictionary_bytes.assign(dictionary.data, dictionary.data + dictionary.size);
    }

    int status = 0;
    if (opts.mode == run_mode::diff) {
        try {
            status = run_diff(opts, report);
        } catch (const std::bad_alloc&) {
            report_out_of_memory(opts.files[0] + " and " + opts.files[1]);
            status = 2;
        }
    } else {
        for (const std::string& name : opts.files) {
            const int file_status = run_file(name, opts, report);
            if (file_status > status) {
                status = file_status;
            }
        }
    }
    const int write_error = flush_output();
    if (write_error != 0) {
        std::fprintf(stderr, "mird-inspect: write error on standard output: %s\n",
                     std::strerror(write_error));
        return 2;
    }
    return status;
}
