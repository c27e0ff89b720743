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
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/case_names.h"
#include "tests/support/edit_screen_geometry.h"
#include "tests/support/pty_harness.h"
#include "tests/support/traced_process.h"

namespace {

using test_cases::PrintTo;

namespace fs = std::filesystem;

constexpr int EXIT_FATAL = 99;
constexpr int EXIT_BY_SIGNAL = 128;
constexpr const char* FIU_RUN = "/usr/bin/fiu-run";
constexpr const char* FIU_CTRL = "/usr/bin/fiu-ctrl";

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

// Turns faults on in a kelmor under fiu-run, failing at once where the
// set-up is broken: the control FIFO that libfiu's preload makes must be
// there, and fiu-ctrl gets a few seconds, not the test's whole timeout.
::testing::AssertionResult enable_faults(pid_t pid, const std::string& fifo_prefix,
                                         const std::string& command) {
    const std::string fifo = fifo_prefix + "-" + std::to_string(pid) + ".in";
    if (!fs::exists(fifo))
        return ::testing::AssertionFailure() << "libfiu's preload is not running: no " << fifo;
    const std::string line = std::string("timeout 10 ") + FIU_CTRL + " -f " + fifo_prefix +
                             " -c '" + command + "' " + std::to_string(pid);
    if (std::system(line.c_str()) != 0) return ::testing::AssertionFailure() << line;
    return ::testing::AssertionSuccess();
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
    ASSERT_TRUE(enable_faults(session.pid(), fifo_prefix,
                              std::string("enable name=") + fault.point +
                                  ",failinfo=" + std::to_string(fault.error_number) + ",onetime"));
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

// --- Memory that runs out ----------------------------------------------------

// Memory that runs out at any moment after loading: libfiu fails every
// allocation from the editing screen on, or a share of them at random.
// Whatever the moment, no edit is lost: each file holds its edits (it was
// saved) or is as it was with its edits in its rescue file, which a
// closing line names; a run that met the fault ends with 99 and its line.
// A run at a random rate may meet no fault and save; the cases of every
// allocation show that the faults take effect at all.
enum class Trigger { esc, tab, resize, sigterm, sighup };

struct MemoryCase {
    const char* name;
    const char* faults;  // what fiu-ctrl turns on
    Trigger trigger;
    int runs;
};

// clang-format off
const MemoryCase MEMORY_CASES[] = {
    {"EveryAllocationThenEsc",    "enable name=libc/mm/*",                          Trigger::esc,     1},
    {"EveryAllocationThenAKey",   "enable name=libc/mm/*",                          Trigger::tab,     1},
    {"EveryAllocationThenResize", "enable name=libc/mm/*",                          Trigger::resize,  1},
    {"EveryAllocationThenSigterm", "enable name=libc/mm/*",                         Trigger::sigterm, 1},
    {"EveryAllocationThenSighup", "enable name=libc/mm/*",                          Trigger::sighup,  1},
    {"OneInFiveThenEsc",          "enable_random name=libc/mm/*,probability=0.2",   Trigger::esc,     4},
    {"OneInTwentyThenEsc",        "enable_random name=libc/mm/*,probability=0.05",  Trigger::esc,     4},
};
// clang-format on

class MemoryRunsOut : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryRunsOut, RescuesEveryFileWithEditsAndNamesEachRescue) {
    const MemoryCase& c = GetParam();
    if (access(FIU_RUN, X_OK) != 0 || access(FIU_CTRL, X_OK) != 0)
        GTEST_SKIP() << "needs fiu-run and fiu-ctrl (fiu-utils)";
    const bool every = c.runs == 1;
    for (int run = 0; run < c.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        PromptPair files;
        ScratchDirectory control;
        const std::string fifo_prefix = control.file("fiu");
        PtyOptions options = kelmor_options(files.dir.path, {});
        options.program = FIU_RUN;
        options.arguments = {"-x",  "-f", fifo_prefix, "--", KELMOR_BINARY_WITHOUT_ASAN,
                             "ONE", "TWO"};
        PtySession session(options);
        ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }))
            << session.screen_text();
        // The second edit is still in its field when the memory runs out.
        session.send("Z\tY");
        ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(2, 1); }));
        ASSERT_TRUE(enable_faults(session.pid(), fifo_prefix, c.faults));
        int signal_code = 0;
        switch (c.trigger) {
            case Trigger::esc:
                session.send("\x1b");
                break;
            case Trigger::tab:
                session.send("\t");
                break;
            case Trigger::resize:
                session.resize(20, 70);
                break;
            case Trigger::sigterm:
                signal_code = EXIT_BY_SIGNAL + SIGTERM;
                break;
            case Trigger::sighup:
                signal_code = EXIT_BY_SIGNAL + SIGHUP;
                break;
        }
        if (signal_code != 0) session.signal(signal_code - EXIT_BY_SIGNAL);
        ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
        const int code = session.exit_status().code;
        const std::string& output = session.output();
        if (every && signal_code == 0) {
            EXPECT_EQ(code, EXIT_FATAL) << output;
        } else if (every) {
            EXPECT_TRUE(code == EXIT_FATAL || code == signal_code) << code;
        } else {
            EXPECT_TRUE(code == EXIT_FATAL || code == 0) << code;
        }
        if (code == EXIT_FATAL) {
            EXPECT_NE(output.find("Error: Not enough memory to go on\r\n"), std::string::npos)
                << output.substr(output.size() > 400 ? output.size() - 400 : 0);
        }
        std::string first = files.first;
        first[record_start(1)] = 'Z';
        std::string second = files.second;
        second[record_start(1)] = 'Y';
        const std::pair<const char*, std::pair<std::string, std::string>> each[] = {
            {"ONE", {files.first, first}}, {"TWO", {files.second, second}}};
        for (const auto& [name, contents] : each) {
            SCOPED_TRACE(name);
            const std::string now = read_bytes(files.dir.file(name));
            const std::string rescue = std::string(name) + ".save";
            if (now == contents.second && !every) continue;
            EXPECT_EQ(now, contents.first) << "neither saved nor as it was";
            EXPECT_EQ(read_bytes(files.dir.file(rescue)), PromptPair::run_image(contents.second));
            EXPECT_NE(output.find(" " + rescue + "\r\n"), std::string::npos)
                << "the rescue is not named:\n"
                << output.substr(output.size() > 400 ? output.size() - 400 : 0);
        }
        EXPECT_TRUE(terminal_as_found(session));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, MemoryRunsOut, testing::ValuesIn(MEMORY_CASES), CaseName());

// A termination request that comes while the save's data is being flushed
// waits until the file is written whole and closed: the file is saved, no
// rescue is made of it, and the run ends as the signal asks.
TEST(TerminationHold, ASignalDuringTheWriteWaitsUntilTheFileIsSaved) {
    if (std::string why = why_strace_cannot_trace(); !why.empty()) GTEST_SKIP() << why;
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

// kelmor under strace, which gives the named system calls their fault (its
// inject= words); -P limits them to the calls on that path. A tracer stops
// LeakSanitizer from working; the leak check has nothing to do with these.
PtyOptions under_strace(const std::string& dir, std::vector<std::string> arguments,
                        const std::vector<std::string>& faults, const std::string& only_path = "") {
    PtyOptions options =
        kelmor_options(dir, {}, {{"ASAN_OPTIONS", sanitizer_options("detect_leaks=0")}});
    options.program = STRACE;
    options.arguments = {"-f", "-qq", "-o", "/dev/null"};
    if (!only_path.empty()) options.arguments.insert(options.arguments.end(), {"-P", only_path});
    for (const std::string& fault : faults) {
        options.arguments.push_back("-e");
        options.arguments.push_back(fault);
    }
    options.arguments.push_back(KELMOR_BINARY);
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    return options;
}

// The same file named twice, by one name or through a hard link, whose
// first save's flush fails: the bytes of that save landed, so the second
// save finds them, writes over them and is saved; the first is a failed
// save with its rescue, and nothing is blamed on another program.
TEST(SameFileTwice, TheSecondSaveExpectsWhatTheFirstLeftThoughItsFlushFailed) {
    if (std::string why = why_strace_cannot_trace(); !why.empty()) GTEST_SKIP() << why;
    for (const char* second_name : {"P", "L"}) {
        SCOPED_TRACE(second_name);
        ScratchDirectory dir;
        const std::string records = numbered_records(3, 'A', "English");
        write_bytes(dir.file("P"), records);
        fs::create_hard_link(dir.file("P"), dir.file("L"));
        PtySession session(under_strace(dir.path, {"P", second_name},
                                        {"trace=fsync", "inject=fsync:error=EIO:when=1"}));
        ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }))
            << session.screen_text();
        session.send("Z\tY");
        ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(2, 1); }));
        session.send("\x1b");
        ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
        EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
        EXPECT_EQ(
            screen_lines(session),
            (std::vector<std::string>{"Saving: P", " DOS error [160] on file [P] during [WRITE]",
                                      std::string("Saving: ") + second_name,
                                      "Error: Cannot write file: P; records saved in P.save"}));
        std::string first = records;
        first[0] = 'Z';
        std::string second = records;
        second[0] = 'Y';
        EXPECT_EQ(read_bytes(dir.file("P")), second);
        EXPECT_EQ(read_bytes(dir.file("P.save")), first);
        EXPECT_FALSE(fs::exists(dir.file("P.save.1")));
    }
}

// One rule for every way the saving is ended: a file whose write has begun
// is finished, a file whose write has not begun is left as it was and
// rescued, and the closing lines (on standard error, once the terminal is
// given back) name each file saved and each rescue. The end comes while
// strace holds one call of one file's save: its lock, its comparison, or
// the flush of its write.
enum class Ending { ctrl_backslash, sigint, sigquit, sigterm, sighup };

struct Moment {
    const char* name;
    const char* file;  // whose call is held
    const char* call;
    long system_call;
    bool written;  // the file's write has begun at that moment
};

// The calls that lock and seek, by their names on this architecture: a
// 32-bit one makes the calls with 64-bit offsets.
#if defined(SYS_fcntl64)
constexpr const char* LOCK_CALL = "fcntl64";
constexpr long LOCK_CALL_NUMBER = SYS_fcntl64;
#else
constexpr const char* LOCK_CALL = "fcntl";
constexpr long LOCK_CALL_NUMBER = SYS_fcntl;
#endif
#if defined(SYS__llseek)
constexpr const char* SEEK_CALL = "_llseek";
constexpr long SEEK_CALL_NUMBER = SYS__llseek;
#else
constexpr const char* SEEK_CALL = "lseek";
constexpr long SEEK_CALL_NUMBER = SYS_lseek;
#endif

// clang-format off
const Moment MOMENTS[] = {
    {"FirstLocked",   "ONE", LOCK_CALL, LOCK_CALL_NUMBER, false},
    {"SecondCompared", "TWO", SEEK_CALL, SEEK_CALL_NUMBER, false},
    {"FirstWritten",  "ONE", "fsync", SYS_fsync, true},
};
// clang-format on

struct EndingCase {
    const char* name;
    Ending ending;
    int exit_code;
};

// clang-format off
const EndingCase ENDINGS[] = {
    {"CtrlBackslash", Ending::ctrl_backslash, 255},
    {"Sigint",        Ending::sigint,         255},
    {"Sigquit",       Ending::sigquit,        255},
    {"Sigterm",       Ending::sigterm,        EXIT_BY_SIGNAL + SIGTERM},
    {"Sighup",        Ending::sighup,         EXIT_BY_SIGNAL + SIGHUP},
};
// clang-format on

void PrintTo(const Moment& moment, std::ostream* out) {
    *out << moment.name;
}

void PrintTo(const EndingCase& ending, std::ostream* out) {
    *out << ending.name;
}

class EndOfSaving : public testing::TestWithParam<std::tuple<Moment, EndingCase>> {};

TEST_P(EndOfSaving, FinishesTheWriteBegunAndRescuesTheRest) {
    const Moment& moment = std::get<0>(GetParam());
    const EndingCase& ending = std::get<1>(GetParam());
    if (std::string why = why_strace_cannot_trace(); !why.empty()) GTEST_SKIP() << why;
    PromptPair files;
    const std::string held = files.dir.file(moment.file);
    PtySession session(under_strace(files.dir.path, {"ONE", "TWO"},
                                    {std::string("trace=") + moment.call,
                                     std::string("inject=") + moment.call + ":delay_enter=2000000"},
                                    held));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }))
        << session.screen_text();
    const pid_t kelmor = only_child(session.pid());
    ASSERT_GT(kelmor, 0);
    session.send("Z\tY");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(2, 1); }));
    session.send("\x1b");
    ASSERT_TRUE(session.wait_until([&] { return system_call_of(kelmor) == moment.system_call; }))
        << "the save never reached the held call";
    switch (ending.ending) {
        case Ending::ctrl_backslash:
            session.send("\x1c");
            break;
        case Ending::sigint:
            ASSERT_EQ(kill(kelmor, SIGINT), 0);
            break;
        case Ending::sigquit:
            ASSERT_EQ(kill(kelmor, SIGQUIT), 0);
            break;
        case Ending::sigterm:
            ASSERT_EQ(kill(kelmor, SIGTERM), 0);
            break;
        case Ending::sighup:
            ASSERT_EQ(kill(kelmor, SIGHUP), 0);
            break;
    }
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_EQ(session.exit_status().code, ending.exit_code);

    std::string first = files.first;
    first[record_start(1)] = 'Z';
    const bool one_saved = std::string(moment.file) == "TWO" || moment.written;
    std::map<std::string, std::string> expected{{"TWO", files.second}};
    std::vector<std::string> lines;
    if (one_saved) {
        expected["ONE"] = first;
        lines.push_back("Saved: ONE");
    } else {
        expected["ONE"] = files.first;
        expected["ONE.save"] = PromptPair::run_image(first);
        lines.push_back("Edits of ONE saved in: ONE.save");
    }
    lines.push_back("Edits of TWO saved in: TWO.save");
    // The second file's edit is its code of record 1, slot 2.
    std::string two_rescued = PromptPair::run_image(files.second);
    two_rescued[record_start(1)] = 'Y';
    expected["TWO.save"] = two_rescued;
    EXPECT_EQ(files.listing(), expected);
    const std::string& output = session.output();
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = output.find(line + "\r\n", at);
        EXPECT_NE(at, std::string::npos) << line << " in\n" << output.substr(output.size() - 300);
    }
    EXPECT_TRUE(terminal_as_found(session));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, EndOfSaving, testing::Combine(testing::ValuesIn(MOMENTS), testing::ValuesIn(ENDINGS)),
    [](const testing::TestParamInfo<std::tuple<Moment, EndingCase>>& param_info) {
        return std::string(std::get<0>(param_info.param).name) + std::get<1>(param_info.param).name;
    });

}  // namespace
