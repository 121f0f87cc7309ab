// --diff A B: the parses of one stream of each of two files side by side, as
// when two encoders compressed the same data (modes.h): each side named as
// FILE, FILE:N or FILE:NAME, the files loaded, the streams compared as they
// decode (diff_compare.h), and the result reported, with every place the
// parses meet again.
#include "modes.h"

#include "diff_compare.h"
#include "escaped_text.h"
#include "input.h"
#include "inspect_file.h"

#include <cstdio>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace mird_inspect {

namespace {

// A side of --diff as given: the file, and the stream it names, if any.
struct side_name {
    std::string file;
    bool own_selection = false;
    mird_streams::stream_selection selection;
};

// FILE, or FILE:N (stream N, from 0) or FILE:NAME (the stream whose name
// matches NAME, a glob as for --entry), split at the last ':'. A file that
// exists under the whole word is that file.
side_name split_side(const std::string& word) {
    side_name side;
    side.file = word;
    struct stat st {};
    const std::size_t colon = word.rfind(':');
    if (colon == std::string::npos || colon + 1 == word.size() || stat(word.c_str(), &st) == 0) {
        return side;
    }
    side.file = word.substr(0, colon);
    side.own_selection = true;
    const std::string what = word.substr(colon + 1);
    if (what.find_first_not_of("0123456789") == std::string::npos) {
        std::string error;
        side.selection.ranges_text = what;
        if (mird_streams::parse_stream_ranges(what, side.selection.ranges, error)) {
            return side;
        }
        side.selection.ranges.clear();
    }
    side.selection.has_pattern = true;
    side.selection.pattern = what;
    return side;
}

// The meeting points, kept until the comparison's lines are out: in memory
// up to a few thousand, then in a temporary file, so that memory stays
// bounded however often the parses meet.
struct meeting_log {
    static constexpr std::size_t IN_MEMORY = 4096;
    std::vector<diff_meeting> kept;
    std::FILE* spill = nullptr;
    bool failed = false;

    ~meeting_log() {
        if (spill != nullptr) {
            std::fclose(spill);
        }
    }
    void add(const diff_meeting& m) {
        if (failed) {
            return;
        }
        if (spill == nullptr && kept.size() < IN_MEMORY) {
            kept.push_back(m);
            return;
        }
        if (spill == nullptr) {
            spill = std::tmpfile();
            if (spill == nullptr) {
                failed = true;
                return;
            }
        }
        failed = std::fwrite(&m, sizeof m, 1, spill) != 1;
    }
    // Each meeting in order to `report`.
    bool replay(const diff_result& d, const reporter& report) {
        for (const diff_meeting& m : kept) {
            report.diff_meeting(d, m);
        }
        if (spill == nullptr) {
            return true;
        }
        if (std::fflush(spill) != 0 || std::fseek(spill, 0, SEEK_SET) != 0) {
            return false;
        }
        diff_meeting m{};
        while (std::fread(&m, sizeof m, 1, spill) == 1) {
            report.diff_meeting(d, m);
        }
        return std::ferror(spill) == 0;
    }
};

void log_meeting(void* context, const diff_meeting& m) {
    static_cast<meeting_log*>(context)->add(m);
}

void no_stream(const std::string& word) {
    std::fprintf(stderr, "mird-inspect: %s: no stream to compare\n",
                 mird_text::escaped_text(word).c_str());
}

// A selection that chose nothing: a usage error.
int none_chosen(const std::string& word, const side_name& side,
                const mird_streams::stream_selection& selection) {
    if (side.own_selection) {
        std::fprintf(stderr, "mird-inspect: %s: %s has no such stream\n",
                     mird_text::escaped_text(word).c_str(),
                     mird_text::escaped_text(side.file).c_str());
    } else {
        std::fprintf(stderr, "mird-inspect: %s: no stream is chosen by %s\n",
                     mird_text::escaped_text(word).c_str(),
                     mird_text::escaped_text(mird_streams::selection_words(selection)).c_str());
    }
    return 2;
}

} // namespace

int run_diff(const options& opts, const reporter& report) {
    side_name names[2] = {split_side(opts.files[0]), split_side(opts.files[1])};
    mird_inspect::loaded_input files[2];
    diff_side sides[2];
    for (std::size_t i = 0; i < 2; ++i) {
        std::string error;
        const mird_inspect::load_status loaded =
            mird_inspect::load_input(names[i].file, opts.max_input, files[i], error);
        if (loaded != mird_inspect::load_status::ok) {
            return mird_inspect::report_load_failure(names[i].file, loaded, error, opts.max_input);
        }
        sides[i].file = files[i].data;
        sides[i].size = files[i].size;
        sides[i].kind = container_for(files[i].data, files[i].size, opts.format);
        const mird_streams::stream_selection* chosen =
            names[i].own_selection ? &names[i].selection : &opts.selection;
        sides[i].selection = mird_streams::selection_given(*chosen) ? chosen : nullptr;
    }
    meeting_log meetings;
    diff_result d{};
    const diff_status status = compare_streams(sides[0], sides[1], d, log_meeting, &meetings);
    for (std::size_t i = 0; i < 2; ++i) {
        if (mird_inspect::input_shrank(files[i])) {
            return mird_inspect::report_shrank(names[i].file);
        }
    }
    switch (status) {
    case diff_status::compared:
        break;
    case diff_status::no_stream_a:
        no_stream(opts.files[0]);
        return 1;
    case diff_status::no_stream_b:
        no_stream(opts.files[1]);
        return 1;
    case diff_status::none_chosen_a:
        return none_chosen(opts.files[0], names[0], opts.selection);
    case diff_status::none_chosen_b:
        return none_chosen(opts.files[1], names[1], opts.selection);
    case diff_status::no_memory:
        throw std::bad_alloc();
    }
    if (meetings.failed) {
        std::fprintf(stderr, "mird-inspect: cannot keep the places where the parses meet in a "
                             "temporary file\n");
        return 2;
    }
    // The sides as given, FILE:N included, head the columns.
    d.file_a = &opts.files[0];
    d.file_b = &opts.files[1];
    report.diff(d);
    if (!meetings.replay(d, report)) {
        std::fprintf(stderr, "mird-inspect: cannot read back the temporary file of the places "
                             "where the parses meet\n");
        return 2;
    }
    report.diff_end(d);
    return d.same_bytes ? 0 : 1;
}

} // namespace mird_inspect
