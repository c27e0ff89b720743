// The end of the process.
#include "platform/host/process.h"

#include <cstdio>
#include <cstdlib>

namespace {

ExitHook exit_hook = nullptr;
LeaveHook leave_hook = nullptr;

}  // namespace

[[noreturn]] void process_exit(int code) {
    if (leave_hook != nullptr) leave_hook();
    std::fflush(nullptr);
    if (exit_hook != nullptr) exit_hook(code);
    std::exit(code);
}

void process_set_exit_hook(ExitHook hook) {
    exit_hook = hook;
}

void process_set_leave_hook(LeaveHook hook) {
    leave_hook = hook;
}
