// The built kelmor-text run as a user runs it: its arguments, its standard
// input, its directory, its environment and its limits; what it wrote to
// standard output and standard error, and its exit code.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

inline std::string tool_path() {
    return (std::filesystem::path(KELMOR_BINARY).parent_path() / "kelmor-text").string();
}

struct ToolRun {
    std::vector<std::string> args;
    std::string input;                // standard input's bytes, from a file of them
    bool input_through_pipe = false;  // from a pipe instead
    std::string input_file;           // standard input is this file instead
    std::string dir;                  // to run in; empty: where the test runs
    std::vector<std::pair<std::string, std::string>> environment;  // set for the run
    rlim_t file_size_limit = RLIM_INFINITY;      // no file it writes grows past it
    rlim_t address_space_limit = RLIM_INFINITY;  // its memory is that short
    uid_t user = static_cast<uid_t>(-1);         // run as this user and its group
    std::vector<std::string> wrapper;            // a program and its arguments that run kelmor-text
};

struct Result {
    int status = -1;  // exit code; -1 when the program did not exit
    std::string out;
    std::string err;
};

namespace kelmor_text_run_detail {

// In a forked child: becomes kelmor-text with the arguments, perhaps under
// the wrapper.
[[noreturn]] inline void exec_tool(const std::vector<std::string>& wrapper,
                                   const std::vector<std::string>& args) {
    std::vector<std::string> words(wrapper);
    words.push_back(tool_path());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// In a forked child, before the exec: what the run asks of the process.
inline void set_up_child(const ToolRun& run) {
    signal(SIGPIPE, SIG_DFL);
    if (!run.dir.empty() && chdir(run.dir.c_str()) != 0) _exit(127);
    for (const auto& [name, value] : run.environment)
        setenv(name.c_str(), value.c_str(), 1);
    if (run.file_size_limit != RLIM_INFINITY) {
        // The write fails with EFBIG instead of a signal ending the program.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{run.file_size_limit, run.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (run.address_space_limit != RLIM_INFINITY) {
        rlimit limit{run.address_space_limit, run.address_space_limit};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (run.user != static_cast<uid_t>(-1) &&
        (setgroups(0, nullptr) != 0 || setgid(run.user) != 0 || setuid(run.user) != 0))
        _exit(127);
}

// The standard input of a run: a file of its bytes (unlinked: it goes with
// the last descriptor), the named file, or the read end of a pipe.
inline int input_of(const ToolRun& run, int& pipe_writer) {
    pipe_writer = -1;
    if (!run.input_file.empty()) return open(run.input_file.c_str(), O_RDONLY);
    if (run.input_through_pipe) {
        int ends[2];
        if (pipe(ends) != 0) return -1;
        pipe_writer = ends[1];
        return ends[0];
    }
    char input_name[] = "/tmp/kelmor-text-input-XXXXXX";
    int fd = mkstemp(input_name);
    if (fd < 0) return -1;
    unlink(input_name);
    if (write(fd, run.input.data(), run.input.size()) != static_cast<ssize_t>(run.input.size()) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace kelmor_text_run_detail

inline Result run_tool(const ToolRun& run) {
    using namespace kelmor_text_run_detail;
    Result result;
    int pipe_writer = -1;
    int input_fd = input_of(run, pipe_writer);
    int out_pipe[2];
    int err_pipe[2];
    if (input_fd < 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
    // A program that ends before it has read its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(input_fd, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (pipe_writer >= 0) close(pipe_writer);
        set_up_child(run);
        exec_tool(run.wrapper, run.args);
    }
    close(input_fd);
    close(out_pipe[1]);
    close(err_pipe[1]);
    std::string_view unsent = run.input;
    if (pipe_writer >= 0 && unsent.empty()) {
        close(pipe_writer);
        pipe_writer = -1;
    }
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {pipe_writer, POLLOUT, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 3, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            ssize_t sent = write(fds[2].fd, unsent.data(), unsent.size());
            if (sent > 0) unsent.remove_prefix(static_cast<std::size_t>(sent));
            if (sent <= 0 || unsent.empty()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    if (fds[2].fd >= 0) close(fds[2].fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// Runs kelmor-text with the arguments, standard input from input, in dir;
// with file_size_limit, no file it writes grows past that many bytes.
// With address_space_limit, its memory is that short.
inline Result run(const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& dir = "", rlim_t file_size_limit = RLIM_INFINITY,
                  rlim_t address_space_limit = RLIM_INFINITY) {
    ToolRun tool_run;
    tool_run.args = args;
    tool_run.input = input;
    tool_run.dir = dir;
    tool_run.file_size_limit = file_size_limit;
    tool_run.address_space_limit = address_space_limit;
    return run_tool(tool_run);
}

// Starts kelmor-text with the arguments, its output thrown away; gives its pid.
inline pid_t start(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        kelmor_text_run_detail::exec_tool({}, args);
    }
    return pid;
}
