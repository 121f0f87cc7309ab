// Byte counts past 32 bits: a file over 4 GiB read by the tool, and a stream
// of a few megabytes that decodes to more than 4 GiB. Both are slow (they
// touch gigabytes), so they carry the CTest label "slow".
#include "stream_builder.h"
#include "test_support.h"

#include <gtest/gtest.h>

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

TEST(LargeCounts, StreamDecodingPastFourGibibytes) {
    // Literal/length code: 285 = 0, 'a' = 10, 256 = 11; one distance code,
    // symbol 0 (distance 1) = 0. Each pair of zero bits is a 258-byte match.
    std::vector<int> litlen(286, 0);
    litlen[285] = 1;
    litlen['a'] = 2;
    litlen[256] = 2;
    bit_writer w;
    dynamic_header(w, true, litlen, {1});
    w.code(2, 2); // 'a'
    constexpr std::uint64_t matches = 17'000'000;
    for (std::uint64_t i = 0; i < matches / 16; ++i) {
        w.bits(0, 32); // 16 matches
    }
    w.code(3, 2); // end of block
    const std::uint64_t expected = 1 + matches * 258;
    ASSERT_GT(expected, FOUR_GIB);

    std::uint64_t produced = 0;
    std::uint64_t consumed = w.out.size();
    EXPECT_EQ(mird(nullptr, &produced, w.out.data(), &consumed, nullptr), 0);
    EXPECT_EQ(produced, expected);
    EXPECT_EQ(consumed, w.out.size());
}

} // namespace
