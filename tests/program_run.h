// Runs one of the project's programs as a user runs it, for the golden
// command-line tests: fork and exec, standard output and standard error
// captured whole in anonymous in-memory files, the exit status kept.
// MIRD_TEST_WRAPPER, if set, holds words to put before the program (for
// example a valgrind command, as .ci/valgrind.sh does).
#ifndef MIRD_PROGRAM_RUN_H
#define MIRD_PROGRAM_RUN_H

#include "test_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct program_output {
    std::string out;
    std::string err;
    int status = -1; // exit status, or -1 if the program did not exit normally
};

struct program_input {
    std::string directory;                // the child's working directory ("" to keep ours)
    std::optional<std::string> input;     // standard input, through a pipe; else input_file
    std::string input_file = "/dev/null"; // standard input when `input` is not set
    bool full_output = false;             // standard output on /dev/full
    bool merged = false;                  // standard error on standard output, in one file
    std::uint64_t address_space = 0;      // a limit on the child's memory (RLIMIT_AS), or 0
};

// Runs `program` with `args`.
inline program_output run_program(const std::string& program, const std::vector<std::string>& args,
                                  const program_input& how = {}) {
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("MIRD_TEST_WRAPPER")) {
        std::istringstream split(wrapper);
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
    }
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const int out = memfd_create("stdout", 0);
    const int err = memfd_create("stderr", 0);
    int in[2] = {-1, -1};
    if (how.input) {
        // Written whole before the child starts: it must fit in the pipe.
        if (how.input->size() > 60000 || pipe(in) != 0 ||
            write(in[1], how.input->data(), how.input->size()) !=
                static_cast<ssize_t>(how.input->size())) {
            throw std::runtime_error("standard input for the child could not be set up");
        }
        close(in[1]);
    }
    const pid_t child = fork();
    if (child == 0) {
        if (how.input) {
            dup2(in[0], 0);
        } else {
            const int file = open(how.input_file.c_str(), O_RDONLY);
            if (file < 0) {
                _exit(124);
            }
            dup2(file, 0);
        }
        if (how.full_output) {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
        } else {
            dup2(out, 1);
        }
        dup2(how.merged ? out : err, 2);
        if (!how.directory.empty() && chdir(how.directory.c_str()) != 0) {
            _exit(126);
        }
        if (how.address_space != 0) {
            const rlimit limit{how.address_space, how.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0) {
                _exit(125);
            }
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (how.input) {
        close(in[0]);
    }
    int status = 0;
    waitpid(child, &status, 0);
    program_output result;
    result.out = read_whole_fd(out);
    result.err = read_whole_fd(err);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(out);
    close(err);
    return result;
}

#endif
