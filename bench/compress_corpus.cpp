// Compresses one file into a raw DEFLATE stream (no zlib or gzip wrapper)
// with zlib or libdeflate at a given level, for the benchmark corpus.
//
// Usage: compress_corpus zlib|libdeflate LEVEL SOURCE DEST
// The whole file is compressed in one call, so the stream is exactly what
// each library makes of the input as a whole.
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "compress_corpus: %s\n", message.c_str());
    std::exit(1);
}

std::vector<unsigned char> read_whole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(std::string("cannot open ") + path);
    }
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) {
        fail(std::string("cannot read ") + path);
    }
    return data;
}

std::vector<unsigned char> with_zlib(const std::vector<unsigned char>& source, int level) {
    z_stream stream{};
    // Window bits -15: raw DEFLATE with the full 32 KiB window. Memory level
    // 8 and the default strategy are what zlib's own tools use.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        fail("deflateInit2 failed");
    }
    std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(source.size())));
    stream.next_in = const_cast<unsigned char*>(source.data());
    stream.avail_in = static_cast<uInt>(source.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        fail("zlib deflate did not finish");
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<unsigned char> with_libdeflate(const std::vector<unsigned char>& source, int level) {
    libdeflate_compressor* const compressor = libdeflate_alloc_compressor(level);
    if (compressor == nullptr) {
        fail("libdeflate_alloc_compressor failed (level out of range?)");
    }
    std::vector<unsigned char> out(libdeflate_deflate_compress_bound(compressor, source.size()));
    const std::size_t size = libdeflate_deflate_compress(compressor, source.data(), source.size(),
                                                         out.data(), out.size());
    libdeflate_free_compressor(compressor);
    if (size == 0) {
        fail("libdeflate_deflate_compress failed");
    }
    out.resize(size);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: compress_corpus zlib|libdeflate LEVEL SOURCE DEST\n");
        return 2;
    }
    const std::string library = argv[1];
    const int level = std::atoi(argv[2]);
    const std::vector<unsigned char> source = read_whole(argv[3]);
    if (source.size() > 0xFFFFFFFFu) {
        fail("sources above 4 GiB are not supported");
    }
    std::vector<unsigned char> stream;
    if (library == "zlib") {
        stream = with_zlib(source, level);
    } else if (library == "libdeflate") {
        stream = with_libdeflate(source, level);
    } else {
        fail("unknown library " + library);
    }

    // Written under a temporary name and renamed, so that an interrupted run
    // never leaves a truncated stream that looks complete.
    const std::string temporary = std::string(argv[4]) + ".part";
    std::FILE* const out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        fail("cannot create " + temporary);
    }
    const bool written = std::fwrite(stream.data(), 1, stream.size(), out) == stream.size();
    if (std::fclose(out) != 0 || !written) {
        fail("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), argv[4]) != 0) {
        fail(std::string("cannot rename to ") + argv[4]);
    }
    return 0;
}
