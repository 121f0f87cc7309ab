// Prints the features (identify/features.h) of each stream of each file
// named, one tab-separated line per stream after a heading, for tuning
// classify.cpp's rules on the corpus's training part.
#include "identify/features.h"
#include "identify/identity.h"
#include "streams/stream_walk.h"
#include "streams/walk_decode.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reaches decode through the handler's untyped context pointer, since a stream's info is not where
// decode takes the file name from.
struct run {
    const char* name;
};

// Stream handler for the walk that prints: it reads the features, picks the best re-encoding
// trial, writes one row and then fills in the outcome from those same features, so the stream is
// not decoded separately for that.
int decode(void* context, const mird_containers::stream_info& info,
           mird_streams::stream_outcome& outcome) {
    const mird_identify::stream_features f = mird_identify::read_features(info);
    const std::vector<mird_identify::reencode_trial> trials =
        mird_identify::reencode_trials(f, info.data, false);
    std::string best = "-";
    // Below any real agreement, so the first trial replaces it even at 0. With no trials the row
    // ends in "-" and -1.0000.
    double agreement = -1;
    for (const mird_identify::reencode_trial& t : trials) {
        // A tie keeps the earlier trial unless the later one is exact. After 0.90, another 0.90
        // changes nothing, but an exact one takes over whatever its agreement.
        if (t.agreement > agreement || t.exact) {
            agreement = t.agreement;
            // A family "x" at level 6 gives "x:6", or "x:6!" when the trial was exact.
            best = std::string(t.family) + ":" + std::to_string(t.level) + (t.exact ? "!" : "");
        }
    }
    // The 35 values must stay in the order of main's heading. The casts matter because printf does
    // not convert its arguments to fit %llu.
    std::printf(
        "%s\t%llu\t%d\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu"
        "\t%u\t%u\t%u\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu"
        "\t%u\t%u\t%d\t%u\t%s\t%.4f\n",
        static_cast<const run*>(context)->name, static_cast<unsigned long long>(f.produced),
        f.decoded ? 1 : 0, static_cast<unsigned long long>(f.blocks),
        static_cast<unsigned long long>(f.stored_blocks),
        static_cast<unsigned long long>(f.fixed_blocks),
        static_cast<unsigned long long>(f.empty_blocks),
        static_cast<unsigned long long>(f.ends_with_empty ? 1 : 0),
        static_cast<unsigned long long>(f.common_symbols),
        static_cast<unsigned long long>(f.common_count),
        static_cast<unsigned long long>(f.nonfinal_coded),
        static_cast<unsigned long long>(f.max_symbols),
        static_cast<unsigned long long>(f.max_stored_len),
        static_cast<unsigned long long>(f.common_out_bytes),
        static_cast<unsigned long long>(f.common_out_count), f.min_length, f.max_length,
        f.max_distance, static_cast<unsigned long long>(f.far_threes),
        static_cast<unsigned long long>(f.long_matches),
        static_cast<unsigned long long>(f.lazy_chances),
        static_cast<unsigned long long>(f.lazy_taken),
        static_cast<unsigned long long>(f.literal_matches),
        static_cast<unsigned long long>(f.hclen_untrimmed),
        static_cast<unsigned long long>(f.hlit_untrimmed),
        static_cast<unsigned long long>(f.hdist_untrimmed),
        static_cast<unsigned long long>(f.unused_coded),
        static_cast<unsigned long long>(f.suboptimal), static_cast<unsigned long long>(f.no_repeat),
        f.gzip_xfl, f.gzip_os, f.gzip_mtime ? 1 : 0, f.zlib_level, best.c_str(), agreement);
    // A stream that failed to decode still gets its row, with 0 in the decoded column, before the
    // failure is reported here.
    outcome.decode.result = f.decoded ? MIRD_OK : MIRD_NO_INPUT;
    outcome.decode.consumed = f.consumed;
    outcome.decode.produced = f.produced;
    return 0;
}

// Has decode's signature but prints nothing, so choosing the container below adds no rows to the
// table.
int quiet(void*, const mird_containers::stream_info& info, mird_streams::stream_outcome& outcome) {
    return mird_streams::decode_for_checks(nullptr, info, outcome.decode);
}

} // namespace

int main(int argc, char** argv) {
    std::printf("file\tproduced\tdecoded\tblocks\tstored\tfixed\tempty\tends_empty\tcommon_sym\t"
                "common_count\tnonfinal\tmax_sym\tmax_stored\tcommon_out\tcommon_out_count\t"
                "min_len\tmax_len\tmax_dist\tfar3\tlen258\tlazy_ch\tlazy_tk\tlit_match\t"
                "hclen_u\thlit_u\thdist_u\tunused\tsubopt\tno_rep\txfl\tos\tmtime\tflevel\t"
                "best\tagree\n");
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                               std::istreambuf_iterator<char>());
        // Must outlive walk_streams, as the handler holds only its address.
        run r{argv[i]};
        mird_streams::stream_handler handler;
        handler.context = &r;
        handler.decode = decode;
        // Settles the container kind first, with the silent callback; only the walk after it
        // prints.
        const auto kind =
            mird_streams::choose_stream_container(bytes.data(), bytes.size(), quiet, nullptr);
        mird_streams::walk_streams(bytes.data(), bytes.size(), kind, handler);
    }
    return 0;
}
