// mird-inspect's input in-process: regular files mapped, pipes and devices
// read up to the limit, a mapped file cut short under the reader (the
// SIGBUS guard), and the sizes --max-input takes.
#include "input.h"
#include "options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using mird_inspect::input_shrank;
using mird_inspect::load_input;
using mird_inspect::load_status;
using mird_inspect::loaded_input;
using mird_inspect::parse_size;

std::size_t page_size() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

class InspectInput : public testing::Test {
  protected:
    static inline std::filesystem::path dir;
    static void SetUpTestSuite() {
        char name[] = "/tmp/mird-input-XXXXXX";
        dir = mkdtemp(name);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

    // A file of `size` bytes, byte i being i * 7 + 1 modulo 256.
    static std::string file_of(const std::string& name, std::size_t size) {
        const std::string path = (dir / name).string();
        std::vector<unsigned char> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<unsigned char>(i * 7 + 1);
        }
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (size > 0) {
            std::fwrite(bytes.data(), 1, size, f);
        }
        std::fclose(f);
        return path;
    }

    static bool holds_pattern(const loaded_input& in, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (in.data[i] != static_cast<unsigned char>(i * 7 + 1)) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(InspectInput, RegularFilesAreMappedWhateverTheLimit) {
    for (const std::size_t size : {std::size_t{1}, page_size(), 5 * page_size() + 3}) {
        SCOPED_TRACE(size);
        const std::string path = file_of("regular", size);
        loaded_input in;
        std::string error;
        // The limit is for what has no size: a mapped file is not read.
        ASSERT_EQ(load_input(path, 0, in, error), load_status::ok) << error;
        EXPECT_NE(in.mapping, nullptr);
        EXPECT_GE(in.guard, 0); // the file itself, guarded
        EXPECT_EQ(in.mapped_size, size);
        ASSERT_EQ(in.size, size);
        EXPECT_TRUE(holds_pattern(in, 0, size));
        EXPECT_FALSE(input_shrank(in));
    }
    // An empty file has nothing to map.
    loaded_input empty;
    std::string error;
    ASSERT_EQ(load_input(file_of("empty", 0), 0, empty, error), load_status::ok);
    EXPECT_EQ(empty.guard, -1);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.data, nullptr);
}

// Three files held at once: the guard has room for the two of --diff, and
// the third is read instead of mapped, with the same bytes.
TEST_F(InspectInput, MoreFilesThanTheGuardHoldsAreRead) {
    const std::size_t size = 3 * page_size();
    const std::string path = file_of("three", size);
    std::string error;
    {
        loaded_input in[3];
        for (loaded_input& one : in) {
            ASSERT_EQ(load_input(path, size, one, error), load_status::ok) << error;
            ASSERT_EQ(one.size, size);
            EXPECT_TRUE(holds_pattern(one, 0, size));
        }
        EXPECT_GE(in[0].guard, 0);
        EXPECT_GE(in[1].guard, 0);
        EXPECT_EQ(in[2].guard, -1); // read into memory of its own
        EXPECT_GT(in[2].mapped_size, size);
    }
    // Once they are gone, their slots serve again.
    loaded_input again[2];
    for (loaded_input& one : again) {
        ASSERT_EQ(load_input(path, 0, one, error), load_status::ok) << error;
        EXPECT_GE(one.guard, 0);
    }
}

// Pipes and devices have no size: read to their end, up to the limit and
// no further.
TEST_F(InspectInput, PipesAndDevicesAreReadUpToTheLimit) {
    struct limit_case {
        const char* label;
        std::string path; // "" for a pipe holding `piped` bytes
        std::size_t piped;
        std::uint64_t limit;
        load_status status;
        std::uint64_t size; // when ok
    };
    const limit_case cases[] = {
        {"/dev/zero, no limit reached", "/dev/zero", 0, 100000, load_status::too_long, 0},
        {"/dev/zero, limit 0", "/dev/zero", 0, 0, load_status::too_long, 0},
        {"/dev/null", "/dev/null", 0, 0, load_status::ok, 0},
        {"a pipe at the limit", "", 50000, 50000, load_status::ok, 50000},
        {"a pipe a byte over", "", 50000, 49999, load_status::too_long, 0},
        {"an empty pipe, limit 0", "", 0, 0, load_status::ok, 0},
        {"a pipe under a large limit", "", 60000, 3 << 20, load_status::ok, 60000},
        {"/dev/zero past two growths", "/dev/zero", 0, 3 << 20, load_status::too_long, 0},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = c.path;
        int ends[2] = {-1, -1};
        if (path.empty()) {
            ASSERT_EQ(pipe(ends), 0);
            const std::vector<unsigned char> bytes(c.piped, 'x');
            ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()),
                      static_cast<ssize_t>(bytes.size()));
            close(ends[1]);
            path = "/dev/fd/" + std::to_string(ends[0]);
        }
        loaded_input in;
        std::string error;
        EXPECT_EQ(load_input(path, c.limit, in, error), c.status) << error;
        EXPECT_EQ(in.guard, -1);
        // Room for the limit and a byte more, never past it.
        EXPECT_LE(in.mapped_size, c.limit + 1);
        if (c.status == load_status::too_long) {
            EXPECT_EQ(in.mapped_size, c.limit + 1);
        }
        if (c.status == load_status::ok) {
            ASSERT_EQ(in.size, c.size);
            EXPECT_EQ(std::count(in.data, in.data + in.size, 'x'), static_cast<long>(c.size));
        }
        if (ends[0] >= 0) {
            close(ends[0]);
        }
    }
}

// What is read keeps its bytes as the memory grows (and moves): 5 MiB and
// a few bytes through a pipe, from a thread, the pattern checked.
TEST_F(InspectInput, ReadIntoMemoryThatGrows) {
    constexpr std::size_t size = (std::size_t{5} << 20) + 3;
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&ends] {
        std::vector<unsigned char> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<unsigned char>(i * 7 + 1);
        }
        for (std::size_t done = 0; done < size;) {
            const ssize_t put = write(ends[1], bytes.data() + done, size - done);
            if (put <= 0) {
                break;
            }
            done += static_cast<std::size_t>(put);
        }
        close(ends[1]);
    });
    loaded_input in;
    std::string error;
    const load_status status =
        load_input("/dev/fd/" + std::to_string(ends[0]), std::uint64_t{8} << 20, in, error);
    writer.join();
    close(ends[0]);
    ASSERT_EQ(status, load_status::ok) << error;
    ASSERT_EQ(in.size, size);
    EXPECT_EQ(in.mapped_size, std::size_t{8} << 20); // 1, 2, 4, then 8 MiB
    EXPECT_TRUE(holds_pattern(in, 0, size));
}

TEST_F(InspectInput, FilesThatCannotBeRead) {
    loaded_input in;
    std::string error;
    EXPECT_EQ(load_input((dir / "missing").string(), 10, in, error), load_status::failed);
    EXPECT_EQ(error, "No such file or directory");
    loaded_input folder;
    EXPECT_EQ(load_input(dir.string(), 10, folder, error), load_status::failed);
    EXPECT_EQ(error, "is a directory");
}

// A mapped file truncated while it is read: the pages past its new end read
// as zeros instead of raising SIGBUS, and the input says it shrank. The
// page holding the new end still reads the file (the system zeros the rest
// of that page).
TEST_F(InspectInput, FileCutShortWhileMapped) {
    const std::size_t page = page_size();
    const std::size_t size = 16 * page;
    const std::size_t kept = page + 10;
    const std::string path = file_of("shrinking", size);
    const std::string other_path = file_of("steady", size);
    loaded_input in;
    loaded_input other;
    std::string error;
    ASSERT_EQ(load_input(path, 0, in, error), load_status::ok);
    ASSERT_EQ(load_input(other_path, 0, other, error), load_status::ok);
    ASSERT_NE(in.mapping, nullptr);
    EXPECT_TRUE(holds_pattern(in, 0, page));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kept)), 0);
    EXPECT_TRUE(holds_pattern(in, 0, kept));
    bool zeros = true;
    for (std::size_t i = kept; i < size; ++i) {
        zeros = zeros && in.data[i] == 0;
    }
    EXPECT_TRUE(zeros);
    EXPECT_TRUE(input_shrank(in));
    // The other mapping is untouched, and not marked.
    EXPECT_TRUE(holds_pattern(other, 0, size));
    EXPECT_FALSE(input_shrank(other));
}

// A SIGBUS that is not about a guarded mapping still ends the program.
TEST_F(InspectInput, OtherSigbusStillEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            loaded_input in;
            std::string error;
            if (load_input(file_of("guarded", page_size()), 0, in, error) == load_status::ok) {
                std::raise(SIGBUS);
            }
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGBUS), "");
}

TEST(MaxInputSize, Sizes) {
    struct size_case {
        const char* text;
        bool valid;
        std::uint64_t bytes;
    };
    const size_case cases[] = {
        {"0", true, 0},
        {"1", true, 1},
        {"4096", true, 4096},
        {"1K", true, 1024},
        {"64K", true, 64 << 10},
        {"3M", true, 3 << 20},
        {"4G", true, std::uint64_t{4} << 30},
        {"18446744073709551615", true, ~std::uint64_t{0}},
        {"17179869183G", true, std::uint64_t{17179869183} << 30},
        {"", false, 0},
        {"K", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1k", false, 0},
        {"1KB", false, 0},
        {"1KiB", false, 0},
        {"1T", false, 0},
        {"1.5M", false, 0},
        {"0x10", false, 0},
        {"18446744073709551616", false, 0}, // 2^64
        {"17179869184G", false, 0},         // 2^64 too
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint64_t bytes = 12345;
        EXPECT_EQ(parse_size(c.text, bytes), c.valid);
        EXPECT_EQ(bytes, c.valid ? c.bytes : 12345u);
    }
}

} // namespace
