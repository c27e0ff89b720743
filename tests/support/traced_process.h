// A program run under strace, which holds one of its system calls a while
// (a gate inside a write), as the tests that send it a signal there see it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

inline constexpr const char* STRACE = "/usr/bin/strace";

// The one child of a process (strace's tracee); -1 until there is one.
inline pid_t only_child(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

// The system call a process is in, as /proc shows it; -1 when it runs.
inline long system_call_of(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    call >> number;
    return number;
}

// Empty where strace can trace here; else the reason a test skips.
inline std::string why_strace_cannot_trace() {
    if (access(STRACE, X_OK) != 0) return "needs strace";
    if (std::system((std::string(STRACE) + " -qq -o /dev/null true 2>/dev/null").c_str()) != 0)
        return "strace cannot trace here: ptrace is forbidden, or not emulated (as under qemu's "
               "user-mode emulation)";
    return "";
}
