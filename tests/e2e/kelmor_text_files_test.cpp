// What kelmor-text does to the files around it: no output is one of its
// inputs, a file is replaced only as its user may, a PO file is read
// without a copy of it left anywhere, and a write that fails leaves the old
// file whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/kelmor_text_run.h"
#include "tests/support/files.h"
#include "tests/support/records.h"
#include "tests/support/traced_process.h"

namespace {

namespace fs = std::filesystem;

// Every file of a directory and its bytes.
std::map<std::string, std::string> contents_of(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (!entry.is_symlink() && entry.is_regular_file())
            files[entry.path().filename()] = read_bytes(entry.path());
    return files;
}

// A directory with an original, its translation, their PO file and the
// original's text, each also by a hard link (NAME.hard) and a symbolic
// link (NAME.link).
class KelmorTextFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(tool_path())) << tool_path() << " is not built";
        write_bytes(at("en"), prompt_record('A', "Hello") + prompt_record('B', "Bye"));
        write_bytes(at("de"), prompt_record('A', "Hallo") + prompt_record('B', "Tschau"));
        ASSERT_EQ(run({"export-po", "-o", at("de.po"), at("en"), at("de")}).status, 0);
        Result text = run({"dump", at("en")});
        ASSERT_EQ(text.status, 0);
        write_bytes(at("text"), text.out);
    }
    std::string at(const std::string& name) const { return scratch.file(name); }
    void link_each() const {
        for (const char* name : {"en", "de", "de.po", "text"}) {
            fs::create_hard_link(at(name), at(std::string(name) + ".hard"));
            fs::create_symlink(name, at(std::string(name) + ".link"));
        }
    }

    ScratchDirectory scratch;
};

}  // namespace

// Written over, an input would be lost: the translation's original, the
// translator's PO file, the text of a build. Refused before anything is
// read, whatever name leads to the file, with both names and exit 2.
TEST_F(KelmorTextFiles, AnOutputThatIsAnInputIsRefusedAndLeftAsItWas) {
    link_each();
    struct Case {
        std::vector<std::string> args;  // "@" stands for the output
        std::string victim;
        std::string input;  // the file standard input reads; empty for none
        std::string named;  // the input as the line names it
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{"import-po", "en", "de.po", "@"}, "en", "", "the original en"},
        {{"import-po", "en", "de.po", "@"}, "de.po", "", "the PO file de.po"},
        {{"import-po", "en", "-", "@"}, "de.po", "de.po", "the PO file (standard input)"},
        {{"export-po", "-o", "@", "en", "de"}, "en", "", "the original en"},
        {{"export-po", "-o", "@", "en", "de"}, "de", "", "the translation de"},
        {{"export-po", "-o", "@", "-"}, "en", "en", "the original (standard input)"},
        {{"build", "text", "@"}, "text", "", "the text text"},
        {{"set", "@", "1", "-"}, "en", "en", "the text (standard input)"},
    };
    // clang-format on
    const std::map<std::string, std::string> before = contents_of(scratch.path);
    for (const Case& c : cases) {
        for (const std::string& output :
             {c.victim, at(c.victim), c.victim + ".hard", c.victim + ".link"}) {
            ToolRun tool_run;
            tool_run.dir = scratch.path;
            tool_run.args = c.args;
            std::replace(tool_run.args.begin(), tool_run.args.end(), std::string("@"), output);
            if (!c.input.empty()) tool_run.input_file = at(c.input);
            SCOPED_TRACE(testing::PrintToString(tool_run.args));
            Result result = run_tool(tool_run);
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, "kelmor-text: " + output + ": is the same file as " + c.named +
                                      "\nkelmor-text: " + output + ": not written\n");
            EXPECT_EQ(contents_of(scratch.path), before);
        }
    }
    EXPECT_TRUE(fs::is_symlink(at("en.link")));
    // A new file, or one that only shares the bytes, is no input.
    write_bytes(at("copy"), read_bytes(at("en")));
    EXPECT_EQ(run({"import-po", "en", "de.po", "new"}, "", scratch.path).status, 0);
    EXPECT_EQ(run({"import-po", "en", "de.po", "copy"}, "", scratch.path).status, 0);
    EXPECT_EQ(read_bytes(at("copy")), read_bytes(at("de")));
}

namespace {

constexpr uid_t NOBODY = 65534;
constexpr gid_t ROOT_GROUP = 0;

struct Owner {
    uid_t user;
    gid_t group;
    mode_t mode;
};

Owner owner_of(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

bool operator==(const Owner& a, const Owner& b) {
    return a.user == b.user && a.group == b.group && a.mode == b.mode;
}

void PrintTo(const Owner& owner, std::ostream* out) {
    *out << owner.user << ":" << owner.group << " " << std::oct << owner.mode;
}

// The whole-file writers, each writing the file "out" of the directory.
const std::vector<std::vector<std::string>> WHOLE_FILE_WRITERS = {
    {"build", "text", "out"},
    {"import-po", "en", "de.po", "out"},
    {"export-po", "-o", "out", "en", "de"},
};

}  // namespace

// A whole-file writer replaces only what its user could write in place, as
// set does: a translation made read-only to protect it, another user's file
// in a directory everyone may write, a group's file that its replacer is no
// member of. Each is refused with exit 2 and left as it was, its owner too.
TEST_F(KelmorTextFiles, OnlyAFileItsUserMayWriteIsReplacedAndItsOwnerStays) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
    ASSERT_EQ(chmod(scratch.path.c_str(), 0777), 0);
    struct Case {
        Owner owner;
        std::string why;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{NOBODY, NOBODY, 0444}, "Permission denied"},
        {{0, ROOT_GROUP, 0666}, "owned by another user; a new file in its place would be yours"},
        {{NOBODY, ROOT_GROUP, 0666}, "owned by a group of which you are no member; a new file in its place would not be the group's"},
    };
    // clang-format on
    const std::string old = prompt_record('X', "keep me");
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args : WHOLE_FILE_WRITERS) {
            SCOPED_TRACE(testing::PrintToString(args) + " " + c.why);
            write_bytes(at("out"), old);
            ASSERT_EQ(chown(at("out").c_str(), c.owner.user, c.owner.group), 0);
            ASSERT_EQ(chmod(at("out").c_str(), c.owner.mode), 0);
            ToolRun tool_run;
            tool_run.args = args;
            tool_run.dir = scratch.path;
            tool_run.user = NOBODY;
            Result result = run_tool(tool_run);
            EXPECT_EQ(result.status, 2);
            const std::string ending =
                "kelmor-text: out: " + c.why + "\nkelmor-text: out: not written\n";
            EXPECT_TRUE(result.err.ends_with(ending)) << result.err;
            EXPECT_EQ(read_bytes(at("out")), old);
            EXPECT_EQ(owner_of(at("out")), c.owner);
        }
    }
    // The file of its own that its user may write is replaced, and stays its.
    ASSERT_EQ(chown(at("out").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(chmod(at("out").c_str(), 0640), 0);
    ToolRun own;
    own.args = WHOLE_FILE_WRITERS[0];
    own.dir = scratch.path;
    own.user = NOBODY;
    EXPECT_EQ(run_tool(own).status, 0);
    EXPECT_EQ(read_bytes(at("out")), read_bytes(at("en")));
    EXPECT_EQ(owner_of(at("out")), (Owner{NOBODY, NOBODY, 0640}));
    fs::remove(at("out"));
    EXPECT_EQ(contents_of(scratch.path).size(), 4u);  // nothing left beside
}

namespace {

// A PO file read or written every way kelmor-text has: by name, from
// standard input as a file and as a pipe, to a file and to standard output.
std::vector<ToolRun> po_runs(const std::string& dir, const std::string& po) {
    std::vector<ToolRun> runs(6);
    runs[0].args = {"check", "--po", "de.po"};
    runs[1].args = {"import-po", "en", "de.po", "out"};
    runs[2].args = {"import-po", "en", "-", "out"};
    runs[2].input_file = dir + "/de.po";
    runs[3].args = {"import-po", "en", "-", "out"};
    runs[3].input = po;
    runs[3].input_through_pipe = true;
    runs[4].args = {"export-po", "-o", "out.po", "en", "de"};
    runs[5].args = {"export-po", "en", "de"};
    for (ToolRun& run : runs)
        run.dir = dir;
    return runs;
}

}  // namespace

// The library reads a PO file in place where it is a regular file, and
// other bytes from an anonymous file in memory: nothing is put in TMPDIR,
// so a TMPDIR that is missing stops nothing.
TEST_F(KelmorTextFiles, PoFilesNeedNoTemporaryDirectory) {
    const std::string po = read_bytes(at("de.po"));
    for (const std::string& temporary : {at("no-such-directory"), at("tmp")}) {
        SCOPED_TRACE(temporary);
        fs::create_directory(at("tmp"));
        for (ToolRun run : po_runs(scratch.path, po)) {
            SCOPED_TRACE(testing::PrintToString(run.args));
            run.environment = {{"TMPDIR", temporary}};
            Result result = run_tool(run);
            EXPECT_EQ(result.status, 0) << result.err;
        }
        EXPECT_EQ(read_bytes(at("out")), read_bytes(at("de")));
        EXPECT_TRUE(fs::is_empty(at("tmp")));
    }
    if (access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace to see that no copy is made";
    // A file is read where it is; only a pipe's bytes are copied, in memory.
    for (ToolRun run : po_runs(scratch.path, po)) {
        SCOPED_TRACE(testing::PrintToString(run.args));
        const bool copied = run.input_through_pipe || run.args[0] == "export-po";
        run.wrapper = {STRACE, "-f", "-qq", "-e", "trace=memfd_create", "-o", at("trace")};
        // LeakSanitizer cannot work under a tracer.
        run.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
        ASSERT_EQ(run_tool(run).status, 0);
        EXPECT_EQ(read_bytes(at("trace")).find("memfd_create(") != std::string::npos, copied);
    }
}

namespace {

// Starts kelmor-text as the run asks, standard input from input_file and
// its output thrown away; gives its pid (the wrapper's, if it has one).
pid_t start_tool(const ToolRun& run) {
    pid_t pid = fork();
    if (pid == 0) {
        int input = open(run.input_file.empty() ? "/dev/null" : run.input_file.c_str(), O_RDONLY);
        dup2(input, STDIN_FILENO);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        kelmor_text_run_detail::set_up_child(run);
        kelmor_text_run_detail::exec_tool(run.wrapper, run.args);
    }
    return pid;
}

// Ended by the signal, as the program itself or as strace passes it on.
bool ended_by(int status, int signal_number) {
    return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

}  // namespace

// Where no anonymous file can be named (no /proc/self/fd), the copy is a
// temporary file in TMPDIR, removed on every way out: after the parse, and
// when a termination request comes during it (held back until then).
TEST_F(KelmorTextFiles, WithoutProcTheTemporaryCopyIsRemovedEvenOnASignal) {
    if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "needs root and unshare, to hide /proc/self/fd";
    fs::create_directory(at("tmp"));
    fs::create_directory(at("empty"));
    ToolRun run;
    // An empty directory over the descriptors of the process that becomes
    // kelmor-text.
    run.wrapper = {"unshare", "-m", "sh", "-c",
                   "mount --bind '" + at("empty") + "' /proc/$$/fd && exec \"$0\" \"$@\""};
    run.environment = {{"TMPDIR", at("tmp")}};
    run.dir = scratch.path;
    run.args = {"import-po", "en", "-", "out"};
    run.input = read_bytes(at("de.po"));
    run.input_through_pipe = true;
    Result result = run_tool(run);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_bytes(at("out")), read_bytes(at("de")));
    EXPECT_TRUE(fs::is_empty(at("tmp")));

    // A PO file large enough that its parse takes a while.
    std::string big = read_bytes(at("de.po"));
    for (int n = 3; n < 200000; ++n)
        big += "\nmsgctxt \"" + std::to_string(n) + "\"\nmsgid \"x\"\nmsgstr \"y\"\n";
    write_bytes(at("big.po"), big);
    run.args = {"check", "--po", "-"};
    run.input_file = at("big.po");
    pid_t pid = start_tool(run);
    bool seen = false;
    for (int waited = 0; waited < 20000 && !seen; waited += 5) {
        seen = !fs::is_empty(at("tmp"));
        if (!seen) usleep(5 * 1000);
    }
    EXPECT_TRUE(seen) << "the temporary copy never appeared";
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(ended_by(status, SIGTERM)) << status;
    EXPECT_TRUE(fs::is_empty(at("tmp")));
}

namespace {

constexpr const char* FIU_RUN = "/usr/bin/fiu-run";

// kelmor-text under libfiu's POSIX preload with every fsync failing with
// error_number. The sanitizer runtime of a GCC test build must come first
// among the preloaded libraries, before libfiu's.
void with_failing_fsync(ToolRun& run, int error_number) {
    run.wrapper = {
        FIU_RUN, "-x",
        "-f",    "",
        "-c",    "enable name=posix/io/sync/fsync,failinfo=" + std::to_string(error_number),
        "--",    "/bin/sh",
        "-c",    "LD_PRELOAD=\"$KELMOR_PRELOAD_FIRST $LD_PRELOAD\" exec \"$0\" \"$@\""};
    // libfiu's preload keeps a string it never frees, which LeakSanitizer
    // would report at the exit.
    run.environment = {{"KELMOR_PRELOAD_FIRST", KELMOR_SANITIZER_RUNTIME},
                       {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
}

}  // namespace

// A flush that fails is a failed write: the whole-file writers leave the
// old file in its place and nothing beside it, set puts back what it
// wrote (and the length it grew by); each ends with its line and 2.
TEST_F(KelmorTextFiles, AFailingFlushLeavesTheOldFileWhole) {
    if (access(FIU_RUN, X_OK) != 0) GTEST_SKIP() << "needs fiu-run (fiu-utils)";
    struct Fault {
        int error_number;
        std::string message;
    };
    struct Case {
        std::vector<std::string> args;  // each writes the file "f"
        bool whole_file;
    };
    const std::vector<Fault> faults = {{EIO, "Input/output error"},
                                       {EDQUOT, "Disk quota exceeded"}};
    // clang-format off
    const std::vector<Case> cases = {
        {{"build", "text", "f"}, true},
        {{"import-po", "en", "de.po", "f"}, true},
        {{"export-po", "-o", "f", "en", "de"}, true},
        {{"set", "f", "2", "new"}, false},
        {{"set", "--grow", "f", "900", "new"}, false},
    };
    // clang-format on
    const std::string old = prompt_record('X', "old") + prompt_record('Y', "old") + "part";
    for (const Fault& fault : faults) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.args) + " " + fault.message);
            write_bytes(at("f"), old);
            const std::map<std::string, std::string> before = contents_of(scratch.path);
            ToolRun run;
            run.args = c.args;
            run.dir = scratch.path;
            with_failing_fsync(run, fault.error_number);
            Result result = run_tool(run);
            EXPECT_EQ(result.status, 2);
            const std::string ending = "kelmor-text: f: " + fault.message + "\n" +
                                       (c.whole_file ? "kelmor-text: f: not written\n" : "");
            EXPECT_TRUE(result.err.ends_with(ending)) << result.err;
            EXPECT_EQ(contents_of(scratch.path), before);
        }
    }
}

// A termination request while a file is written waits until the write is
// done or undone: a replace held in its flush puts the whole new file in
// place, a growth that set makes stops and puts the file back; then the
// signal ends the program.
TEST_F(KelmorTextFiles, ATerminationRequestWaitsUntilTheFileIsWholeAgain) {
    if (std::string why = why_strace_cannot_trace(); !why.empty()) GTEST_SKIP() << why;
    const std::string old = prompt_record('X', "old") + "part";
    struct Case {
        std::vector<std::string> args;  // each writes the file "f"
        const char* held_call;          // what strace holds a while
        long call_number;
        std::string afterwards;  // the file once the program has ended
    };
    const std::vector<Case> cases = {
        {{"build", "text", "f"}, "fsync", SYS_fsync, read_bytes(at("en"))},
        {{"set", "--grow", "f", "100000", "new"}, "pwrite64", SYS_pwrite64, old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held_call);
        write_bytes(at("f"), old);
        ToolRun run;
        run.args = c.args;
        run.dir = scratch.path;
        run.wrapper = {STRACE,
                       "-f",
                       "-qq",
                       "-o",
                       "/dev/null",
                       "-e",
                       std::string("trace=") + c.held_call,
                       "-e",
                       std::string("inject=") + c.held_call + ":delay_enter=300000"};
        // LeakSanitizer cannot work under a tracer.
        run.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
        pid_t tracer = start_tool(run);
        // The child is looked for again each time: strace tries its ptrace
        // features on a short-lived child of its own before it starts the
        // tool, and a busy machine can show that one first.
        pid_t tool = -1;
        bool held = false;
        for (int waited = 0; waited < 20000 && !held; waited += 1) {
            tool = only_child(tracer);
            held = tool > 0 && system_call_of(tool) == c.call_number;
            if (!held) usleep(1000);
        }
        ASSERT_TRUE(held);
        ASSERT_EQ(kill(tool, SIGTERM), 0);
        int status = 0;
        ASSERT_EQ(waitpid(tracer, &status, 0), tracer);
        EXPECT_TRUE(ended_by(status, SIGTERM) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM))
            << status;
        EXPECT_EQ(read_bytes(at("f")), c.afterwards);
        std::map<std::string, std::string> files = contents_of(scratch.path);
        EXPECT_EQ(files.size(), 5u);  // en, de, de.po, text, f: nothing beside
    }
}
