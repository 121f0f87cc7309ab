// Byte counts past 32 bits: a file over 4 GiB read by the tool, and a stream
// of a few megabytes that decodes to more than 4 GiB. Both are slow (they
// touch gigabytes), so they carry the CTest label "slow".
#include "byte_writer.h"
#include "program_run.h"
#include "stream_builder.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>

namespace {

constexpr std::uint64_t FOUR_GIB = std::uint64_t{1} << 32;

TEST(LargeCounts, FileOverFourGibibytes) {
    // An empty final stored block, then 4 GiB of zeros as a sparse file.
    char path[] = "/tmp/mird-large-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const bytes head = from_hex("01 00 00 FF FF");
    ASSERT_EQ(write(fd, head.data(), head.size()), 5);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(FOUR_GIB + 5)), 0);
    close(fd);

    const int out = memfd_create("stdout", 0);
    const int err = memfd_create("stderr", 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out, 1);
        dup2(err, 2);
        execl(MIRD_EXE, MIRD_EXE, path, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    unlink(path);
    char text[256] = {};
    ASSERT_GE(pread(out, text, sizeof text - 1, 0), 0);
    EXPECT_STREQ(text, "4294967296 compressed bytes unused\n");
    char message[256] = {};
    ASSERT_GE(pread(err, message, sizeof message - 1, 0), 0);
    EXPECT_STREQ(message, "mird() succeeded uncompressing 0 bytes\n");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(out);
    close(err);
}

// A dynamic block of 'a' and then `matches` 258-byte matches at distance
// 1: a few megabytes that decode to 1 + 258 * matches bytes of 'a'.
bytes many_matches(std::uint64_t matches) {
    // Literal/length code: 285 = 0, 'a' = 10, 256 = 11; one distance code,
    // symbol 0 (distance 1) = 0. Each pair of zero bits is a 258-byte match.
    std::vector<int> litlen(286, 0);
    litlen[285] = 1;
    litlen['a'] = 2;
    litlen[256] = 2;
    bit_writer w;
    dynamic_header(w, true, litlen, {1});
    w.code(2, 2); // 'a'
    for (std::uint64_t i = 0; i < matches / 16; ++i) {
        w.bits(0, 32); // 16 matches
    }
    w.code(3, 2); // end of block
    return w.out;
}

TEST(LargeCounts, StreamDecodingPastFourGibibytes) {
    constexpr std::uint64_t matches = 17'000'000;
    const bytes stream = many_matches(matches);
    const std::uint64_t expected = 1 + matches * 258;
    ASSERT_GT(expected, FOUR_GIB);

    std::uint64_t produced = 0;
    std::uint64_t consumed = stream.size();
    EXPECT_EQ(mird(nullptr, &produced, stream.data(), &consumed, nullptr), 0);
    EXPECT_EQ(produced, expected);
    EXPECT_EQ(consumed, stream.size());
}

// gzip's ISIZE holds the size modulo 2^32: mird-inspect says that the size
// it checked is that, in text and in JSON.
TEST(LargeCounts, GzipSizeModuloFourGibibytes) {
    constexpr std::uint64_t matches = 17'000'000;
    const std::uint64_t size = 1 + matches * 258;
    ASSERT_GT(size, FOUR_GIB);
    // The CRC-32 of `size` bytes of 'a', a mebibyte at a time.
    const bytes run(1 << 20, 'a');
    uLong crc = crc32(0, nullptr, 0);
    for (std::uint64_t left = size; left > 0;) {
        const std::uint64_t n = std::min<std::uint64_t>(left, run.size());
        crc = crc32(crc, run.data(), static_cast<uInt>(n));
        left -= n;
    }
    const std::uint32_t isize = static_cast<std::uint32_t>(size & 0xFFFFFFFF);
    byte_writer w;
    w.u8(0x1F).u8(0x8B); // ID1, ID2
    w.u8(8);             // CM: DEFLATE
    w.u8(0);             // FLG: no optional fields
    w.le32(0);           // MTIME: not set
    w.u8(0);             // XFL
    w.u8(3);             // OS: Unix
    w.append(many_matches(matches));
    w.le32(static_cast<std::uint32_t>(crc)); // CRC32
    w.le32(isize);                           // ISIZE: the size modulo 2^32
    char path[] = "/tmp/mird-isize-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, w.out.data(), w.out.size()), static_cast<ssize_t>(w.out.size()));
    close(fd);

    const program_output text = run_program(MIRD_INSPECT_EXE, {path});
    const program_output json = run_program(MIRD_INSPECT_EXE, {"--json", path});
    unlink(path);
    EXPECT_EQ(text.status, 0);
    const std::string line = "size " + std::to_string(isize) + " ok (modulo 2^32)\n";
    EXPECT_NE(text.out.find(line), std::string::npos) << text.out;
    EXPECT_EQ(json.status, 0);
    const std::string fields = "\"size_status\":\"ok\",\"size_expected\":" + std::to_string(isize) +
                               ",\"size_actual\":" + std::to_string(isize) +
                               ",\"size_modulo\":4294967296,";
    EXPECT_NE(json.out.find(fields), std::string::npos) << json.out;
}

} // namespace
