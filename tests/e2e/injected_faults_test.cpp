// The save's promises under real faults of the system calls, on real files:
// libfiu's POSIX preload (fiu-run -x) makes one fsync or close of the save
// fail, enabled from outside (fiu-ctrl) once the editing screen is up, so
// that loading is untouched; strace holds the save's fsync for a while, a
// gate inside the write, while a termination request comes in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/edit_screen_geometry.h"
#include "tests/support/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int EXIT_FATAL = 99;
constexpr int EXIT_BY_SIGNAL = 128;
constexpr const char* FIU_RUN = "/usr/bin/fiu-run";
constexpr const char* FIU_CTRL = "/usr/bin/fiu-ctrl";
constexpr const char* STRACE = "/usr/bin/strace";

// The sanitizer runtime of a GCC test build must come first among the
// preloaded libraries, before libfiu's; clang links its own in.
std::string preloaded_first() {
    return KELMOR_SANITIZER_RUNTIME;
}

// The sanitizers' options as the runner has them, and these.
std::string sanitizer_options(const std::string& more) {
    const char* given = std::getenv("ASAN_OPTIONS");
    std::string options = given != nullptr && given[0] != '\0' ? std::string(given) + ":" : "";
    return options + more;
}

// kelmor on PCBTEXT under fiu-run with the POSIX preload, remote control
// through FIFOs named after fifo_prefix.
PtyOptions under_fiu(const std::string& dir, const std::string& fifo_prefix) {
    PtyOptions options =
        kelmor_options(dir, {},
                       {{"ASAN_OPTIONS", sanitizer_options("verify_asan_link_order=0")},
                        {"KELMOR_PRELOAD_FIRST", preloaded_first()}});
    options.program = FIU_RUN;
    options.arguments = {"-x",
                         "-f",
                         fifo_prefix,
                         "--",
                         "/bin/sh",
                         "-c",
                         "LD_PRELOAD=\"$KELMOR_PRELOAD_FIRST $LD_PRELOAD\" exec \"$0\" \"$@\"",
                         KELMOR_BINARY,
                         "PCBTEXT"};
    return options;
}

struct InjectedFault {
    const char* name;
    const char* point;  // libfiu's name of the call
    int error_number;
    const char* report;
};

void PrintTo(const InjectedFault& fault, std::ostream* out) {
    *out << fault.name;
}

// clang-format off
const InjectedFault INJECTED_FAULTS[] = {
    {"FsyncInputOutputError", "posix/io/sync/fsync", EIO,    " DOS error [160] on file [PCBTEXT] during [WRITE]"},
    {"FsyncOverQuota",        "posix/io/sync/fsync", EDQUOT, " DOS error [39] on file [PCBTEXT] during [WRITE]"},
    {"CloseInputOutputError", "posix/io/oc/close",   EIO,    " DOS error [160] on file [PCBTEXT] during [CLOSE]"},
    {"CloseOverQuota",        "posix/io/oc/close",   EDQUOT, " DOS error [39] on file [PCBTEXT] during [CLOSE]"},
};
// clang-format on

class InjectedSaveFaults : public testing::TestWithParam<InjectedFault> {};

// A flush or a close that fails is a failed save: reported, the records
// rescued, exit 99; never a save that looks done.
TEST_P(InjectedSaveFaults, AFlushOrCloseThatFailsIsAFailedSave) {
    const InjectedFault& fault = GetParam();
    if (access(FIU_RUN, X_OK) != 0 || access(FIU_CTRL, X_OK) != 0)
        GTEST_SKIP() << "needs fiu-run and fiu-ctrl (fiu-utils)";
    ScratchDirectory dir;
    ScratchDirectory control;
    const std::string records = numbered_records(3, 'A', "English");
    write_bytes(dir.file("PCBTEXT"), records);
    const std::string fifo_prefix = control.file("fiu");
    PtySession session(under_fiu(dir.path, fifo_prefix));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }))
        << session.screen_text();
    session.send("Z");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(1, 1); }));
    // Once: the first such call after this is the save's.
    const std::string command = std::string(FIU_CTRL) + " -f " + fifo_prefix +
                                " -c 'enable name=" + fault.point +
                                ",failinfo=" + std::to_string(fault.error_number) + ",onetime' " +
                                std::to_string(session.pid());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
    EXPECT_EQ(screen_lines(session),
              (std::vector<std::string>{
                  "Saving: PCBTEXT", fault.report,
                  "Error: Cannot write file: PCBTEXT; records saved in PCBTEXT.save"}));
    std::string edited = records;
    edited[0] = 'Z';
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.save")), edited);
    EXPECT_TRUE(terminal_as_found(session));
}

INSTANTIATE_TEST_SUITE_P(Calls, InjectedSaveFaults, testing::ValuesIn(INJECTED_FAULTS),
                         [](const testing::TestParamInfo<InjectedFault>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The one child of a process (strace's tracee); -1 until there is one.
pid_t only_child(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

// The system call a process is in, as /proc shows it; -1 when it runs.
long system_call_of(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    call >> number;
    return number;
}

bool strace_works() {
    return std::system((std::string(STRACE) + " -qq -o /dev/null true 2>/dev/null").c_str()) == 0;
}

// A termination request that comes while the save's data is being flushed
// waits until the file is written whole and closed: the file is saved, no
// rescue is made of it, and the run ends as the signal asks.
TEST(TerminationHold, ASignalDuringTheWriteWaitsUntilTheFileIsSaved) {
    if (access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace";
    if (!strace_works())
        GTEST_SKIP() << "strace cannot trace here: ptrace is forbidden, or not emulated (as "
                        "under qemu's user-mode emulation)";
    ScratchDirectory dir;
    const std::string records = numbered_records(3, 'A', "English");
    write_bytes(dir.file("PCBTEXT"), records);
    // A tracer stops LeakSanitizer from working; the leak check has nothing
    // to do with this test.
    PtyOptions options =
        kelmor_options(dir.path, {}, {{"ASAN_OPTIONS", sanitizer_options("detect_leaks=0")}});
    options.program = STRACE;
    const std::string hold_us = "3000000";
    options.arguments = {"-f",          "-qq",       "--seccomp-bpf",
                         "-o",          "/dev/null", "-e",
                         "trace=fsync", "-e",        "inject=fsync:delay_enter=" + hold_us,
                         KELMOR_BINARY, "PCBTEXT"};
    PtySession session(options);
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }))
        << session.screen_text();
    const pid_t kelmor = only_child(session.pid());
    ASSERT_GT(kelmor, 0);
    session.send("Z");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(1, 1); }));
    session.send("\x1b");
    // The gate: the save waits in its fsync.
    ASSERT_TRUE(session.wait_until([&] { return system_call_of(kelmor) == SYS_fsync; }));
    ASSERT_EQ(kill(kelmor, SIGTERM), 0);
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_EQ(session.exit_status().code, EXIT_BY_SIGNAL + SIGTERM);
    std::string edited = records;
    edited[0] = 'Z';
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), edited);
    EXPECT_FALSE(fs::exists(dir.file("PCBTEXT.save")));
    EXPECT_EQ(session.output().find("saved in"), std::string::npos);
}

}  // namespace
