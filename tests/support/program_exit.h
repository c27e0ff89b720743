// The end of the program as a test sees it: the exit hook throws the code
// instead of ending the process.
#pragma once

#include <utility>

struct ProgramExit {
    int code;
};

[[noreturn]] inline void throw_program_exit(int code) {
    throw ProgramExit{code};
}

// The code the operation ended the program with; -1 when it returned.
template <typename Operation>
int exit_code_of(Operation&& operation) {
    try {
        std::forward<Operation>(operation)();
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
    return -1;
}
