#pragma once

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Whether an address-space limit (RLIMIT_AS) holds here: a child under a
// 64 MiB limit asks for 256 MiB and must be refused. A kernel always
// refuses; qemu's user-mode emulation takes the limit and ignores it, so the
// tests of how a program meets such a limit cannot run there.
inline bool address_space_limit_holds() {
    constexpr rlim_t LIMIT = rlim_t{64} << 20;
    constexpr size_t ASKED = size_t{256} << 20;
    pid_t pid = fork();
    if (pid == 0) {
        rlimit limit{LIMIT, LIMIT};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(1);
        void* mapped =
            mmap(nullptr, ASKED, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        _exit(mapped == MAP_FAILED ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

inline constexpr const char* ADDRESS_SPACE_LIMIT_IGNORED =
    "the address-space limit is not enforced here (qemu's user-mode emulation ignores it)";
