// The built kelmor-text against real files: dump and build, set in place,
// diff, their errors and exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/e2e/kelmor_text_run.h"
#include "tests/support/address_space.h"
#include "tests/support/files.h"
#include "tests/support/records.h"

namespace {

namespace fs = std::filesystem;

// A text for build with records 1 to records in sequence, each of which would take 80 bytes in the
// prompt file.
std::string prompt_text_of_records(int records) {
    std::string text = "kelmor-text 1\n";
    for (int n = 1; n <= records; ++n)
        text += std::to_string(n) + " A prompt\n";
    return text;
}

// The entries directly in dir, sorted because a directory iterator has no fixed order. Tests
// compare the whole list, so a temporary file left behind shows up as an extra name.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a command line of gettext's tools in dir; gives its exit status.
int shell(const std::string& dir, const std::string& command) {
    // The quotes allow spaces in dir but not a single quote. When cd fails, && skips the command
    // and the result is not 0. A tool that is not installed gives the shell's 127, so it fails the
    // test that expected 0.
    std::string line = "cd '" + dir + "' && " + command;
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a program is on the PATH: a test that needs a tool of gettext
// that is not installed skips, naming it.
bool installed(const std::string& tool) {
    std::string line = "command -v '" + tool + "' > /dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// Googletest builds a new fixture object for each test, so each one starts with a scratch
// directory of its own and the short file names can be used again in every test.
class KelmorText : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so a tool that was not built is
    // reported once by its path and not as a string of odd exit codes.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(tool_path())) << tool_path() << " is not built";
        ASSERT_FALSE(scratch.path.empty());
    }
    std::string at(const std::string& name) const { return scratch.file(name); }

    ScratchDirectory scratch;
    // Initialised from scratch, so it has to stay declared after it: members are initialised in
    // the order of their declaration.
    fs::path dir = scratch.path;
};

}  // namespace

// Checks the round trip by feeding dump's output to build and comparing bytes. The samples stand
// for ordinary files, the random one for bytes of every kind.
TEST_F(KelmorText, DumpThenBuildGivesTheSameBytes) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 generator(5);
    // 70001 bytes are 875 records of 80 and one byte more, so the round trip also covers a file
    // that ends inside a record.
    std::string random(70001, '\0');
    for (char& byte : random)
        byte = static_cast<char>(generator() & 0xFF);
    write_bytes(at("random"), random);
    const std::string samples = std::string(KELMOR_SOURCE_DIR) + "/samples/";
    for (const std::string& file : {samples + "PCBTEXT", samples + "PCBTEXT.DEU", at("random")}) {
        SCOPED_TRACE(file);
        Result dump = run({"dump", file});
        ASSERT_EQ(dump.status, 0) << dump.err;
        write_bytes(at("text"), dump.out);
        Result build = run({"build", at("text"), at("built")});
        ASSERT_EQ(build.status, 0) << build.err;
        EXPECT_EQ(read_bytes(at("built")), read_bytes(file));
        // The same through standard input and output.
        Result piped = run({"build", "-", "-"}, dump.out);
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, read_bytes(file));
    }
    // Two bytes do not make a record, so dump marks them as partial, without splitting them into a
    // code and a text.
    EXPECT_EQ(run({"dump", "-"}, "AB").out, "kelmor-text 1\n0001 partial: AB\n");
}

TEST_F(KelmorText, BuildRefusesAMalformedTextAndWritesNothing) {
    const std::string text =
        "kelmor-text 1\n"
        "0001 A fine\n"
        "0002 B bad \\q escape\n"
        "0003 C fine\n"
        "0005 D a gap\n";
    write_bytes(at("bad.txt"), text);
    Result result = run({"build", "bad.txt", "new"}, "", dir.string());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("kelmor-text: bad.txt:3: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("kelmor-text: bad.txt:5: record 4 belongs here"), std::string::npos)
        << result.err;
    // The directory listing must hold the input alone: neither the target nor a temporary file may
    // have been made.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"bad.txt"});

    // The same faulty text aimed at a file that exists, whose old contents must stay.
    write_bytes(at("old"), prompt_record('A', "old"));
    EXPECT_EQ(run({"build", "bad.txt", "old"}, "", dir.string()).status, 2);
    EXPECT_EQ(read_bytes(at("old")), prompt_record('A', "old"));

    Result missing = run({"build", at("no-such.txt"), at("new")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no-such.txt: No such file or directory"), std::string::npos);
    EXPECT_FALSE(fs::exists(at("new")));
}

// Builds through a symbolic link. The link must stay a link and the file it points to must be
// replaced. The old file has two records and the new text one, so leftover old bytes would show as
// well.
TEST_F(KelmorText, BuildReplacesAFileWholeKeepingItsModeAndLinks) {
    write_bytes(at("PCBTEXT"), prompt_record('A', "old") + prompt_record('B', "old"));
    // Set with chmod because the mode of a newly made file depends on the umask. The test needs
    // one known mode to find again on the replacement.
    chmod(at("PCBTEXT").c_str(), 0640);
    fs::create_symlink("PCBTEXT", at("link"));
    struct stat before {};
    stat(at("PCBTEXT").c_str(), &before);
    write_bytes(at("text"), "kelmor-text 1\n0001 A new\n");

    Result result = run({"build", at("text"), at("link")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(at("link")));
    EXPECT_EQ(read_bytes(at("PCBTEXT")), prompt_record('A', "new"));
    struct stat after {};
    stat(at("PCBTEXT").c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed into place
    // The list is in byte order, so the capitals of PCBTEXT come before link. A temporary file
    // left over from the replacement would be a fourth name.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"PCBTEXT", "link", "text"}));
}

// Changes record 2 of three, followed by a partial record, and compares the whole file, so a stray
// write to a neighbour or to the tail is seen. The four bytes given as the third argument must
// outlive a change of code and text.
TEST_F(KelmorText, SetChangesOneRecordInPlace) {
    const std::string tail = "part";
    write_bytes(at("f"), prompt_record('A', "one", "HHHH") +
                             prompt_record('B', "two", "\x01\x02\x03\x04") +
                             prompt_record('C', "three") + tail);
    struct stat before {};
    stat(at("f").c_str(), &before);

    // Three conversions in one argument: the escape \x1b becomes the byte 27, the UTF-8 pair C3 BC
    // becomes 81 in code page 437, and the doubled backslash becomes a single one.
    Result result = run({"set", at("f"), "2", "--code", "Q", "\\x1b[1mZwei \xC3\xBC \\\\"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_bytes(at("f")),
              prompt_record('A', "one", "HHHH") +
                  prompt_record('Q', "\x1b[1mZwei \x81 \\", "\x01\x02\x03\x04") +
                  prompt_record('C', "three") + tail);
    // After -- a text may begin with dashes and is not taken for an option. With no --code given,
    // the record keeps its code C.
    ASSERT_EQ(run({"set", at("f"), "3", "--", "-- menu --"}).status, 0);
    // Record n starts at byte (n - 1) * 80, so record 3 is at 160.
    EXPECT_EQ(read_bytes(at("f")).substr(160, 80), prompt_record('C', "-- menu --"));
    struct stat after {};
    stat(at("f").c_str(), &after);
    // The same inode shows that set wrote into the existing file, where build puts a new one in
    // its place.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// A text of - means one line from standard input. Its line end, LF or CRLF, is dropped and may be
// missing, and empty input gives an empty text. A u followed by the combining mark U+0308 becomes
// the single byte 81. After -- the dash is the text itself and the input is ignored. A second line
// or a 76th byte is refused.
TEST_F(KelmorText, SetReadsADashTextFromStandardInput) {
    struct Case {
        std::vector<std::string> text_args;
        std::string input;
        int status;
        std::string record;  // record 1 afterwards
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{"-"}, "hi\n", 0, prompt_record('A', "hi")},
        {{"-"}, "Gr\xC3\xBC\xC3\x9F dich\r\n", 0, prompt_record('A', "Gr\x81\xE1 dich")},
        {{"-"}, "no line end", 0, prompt_record('A', "no line end")},
        {{"-"}, "Mu\xCC\x88nchen (decomposed)\n", 0, prompt_record('A', "M\x81nchen (decomposed)")},
        {{"-"}, "", 0, prompt_record('A', "")},
        {{"--", "-"}, "ignored\n", 0, prompt_record('A', "-")},
        {{"-"}, "one\ntwo\n", 2, prompt_record('A', "old")},
        {{"-"}, std::string(76, 'x') + "\n", 2, prompt_record('A', "old")},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Written anew for each case, so a refused one must leave exactly "old" and no case sees
        // the result of the one before.
        write_bytes(at("f"), prompt_record('A', "old"));
        std::vector<std::string> args{"set", at("f"), "1"};
        args.insert(args.end(), c.text_args.begin(), c.text_args.end());
        Result result = run(args, c.input);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(read_bytes(at("f")), c.record);
    }
    // The exit code 2 alone would not tell this refusal from the one for a text that is too long,
    // so the message is checked as well.
    EXPECT_NE(run({"set", at("f"), "1", "-"}, "a\nb").err.find("more than one line"),
              std::string::npos);
}

TEST_F(KelmorText, SetRefusesBadInputAndLeavesTheFileAlone) {
    const std::string file = prompt_record('A', "one") + prompt_record('B', "two") + "part";
    struct Case {
        std::vector<std::string> args;  // the file comes first
        const char* message_part;
    };
    const std::vector<Case> cases = {
        {{"1", std::string(76, 'x')}, "76 bytes long; at most 75 fit"},
        {{"1", "a\tb"}, "tab must be written as the escape \\x09"},
        {{"1", "a\x1b[1m"}, "control character 27"},
        {{"1", "\\e[1m"}, "unknown escape \\e"},
        {{"1", "\xE2\x82\xAC"}, "U+20AC has no byte in code page 437"},
        {{"1", "--code", "AB", "x"}, "a code is one character"},
        {{"3", "x"}, "has 2 records; record 3 is beyond its end (--grow"},
        {{"0", "x"}, "record number is 1 or more"},
        {{"x1", "x"}, "record number is 1 or more"},
        {{"1"}, "takes a prompt file, a record number and a text"},
        {{"1", "-x"}, "unknown option -x (a TEXT that starts with - comes after --)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message_part);
        write_bytes(at("f"), file);
        std::vector<std::string> args{"set", at("f")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message_part), std::string::npos) << result.err;
        EXPECT_EQ(read_bytes(at("f")), file);
    }
    Result missing = run({"set", at("missing"), "1", "x", "--grow"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("missing: No such file or directory"), std::string::npos);
    EXPECT_FALSE(fs::exists(at("missing")));
}

// The file is one record and five bytes of a second. Growing to record 4 first fills up the
// partial one, so "Bpart" becomes code B with the text "part", then adds a blank record 3. Record
// 4 gets a blank for its code, as none was given. The result is 4 * 80 = 320 bytes.
TEST_F(KelmorText, SetGrowsTheFileOnlyWithGrow) {
    write_bytes(at("f"), prompt_record('A', "one") + "Bpart");
    Result refused = run({"set", at("f"), "4", "new"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(read_bytes(at("f")), prompt_record('A', "one") + "Bpart");

    Result grown = run({"set", "--grow", at("f"), "4", "new"});
    ASSERT_EQ(grown.status, 0) << grown.err;
    EXPECT_EQ(read_bytes(at("f")), prompt_record('A', "one") + prompt_record('B', "part") +
                                       prompt_record(' ', "") + prompt_record(' ', "new"));
}

TEST_F(KelmorText, AFailedGrowthLeavesTheFileAsItWas) {
    const std::string file = prompt_record('A', "one") + "Bpart";
    write_bytes(at("f"), file);
    // Record 100000 would need 8,000,000 bytes and the limit is 65,536, so the write must fail on
    // the way. The file has to come back to its 85 bytes, partial record included.
    Result result = run({"set", "--grow", at("f"), "100000", "new"}, "", "", 64 * 1024);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    EXPECT_EQ(read_bytes(at("f")), file);

    // The same limit for a build: the old file stays, and no piece of the
    // new one is left beside it.
    write_bytes(at("text"), prompt_text_of_records(2000));
    // 2000 records make 160,000 bytes, again more than the limit. The text itself is written by
    // the test process, to which the limit does not apply.
    Result build = run({"build", at("text"), at("f")}, "", "", 64 * 1024);
    EXPECT_EQ(build.status, 2);
    EXPECT_EQ(read_bytes(at("f")), file);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"f", "text"}));
}

// Two sets that grow one file at once: each holds its lock from reading the
// file to the end of its write, so neither writes blanks over the other's
// record. Without the lock this lost a record in about one trial in seven.
TEST_F(KelmorText, ConcurrentGrowingSetsLoseNoRecord) {
    // If one trial in seven goes wrong without the lock, 60 trials all pass by luck with a chance
    // of (6/7)^60, about one in ten thousand.
    constexpr int TRIALS = 60;
    for (int trial = 0; trial < TRIALS; ++trial) {
        write_bytes(at("f"), prompt_record('A', "one"));
        pid_t writers[2] = {start({"set", "--grow", at("f"), "3", "three"}),
                            start({"set", "--grow", at("f"), "5", "five"})};
        // Both writers are collected before the file is read, so what is checked is the finished
        // result and no writer reaches into the next trial.
        for (pid_t writer : writers) {
            int status = 0;
            ASSERT_EQ(waitpid(writer, &status, 0), writer);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "trial " << trial;
        }
        std::string file = read_bytes(at("f"));
        // The order of the two does not matter. If record 5 comes first, record 3 is written over
        // a blank one, and if record 3 comes first, the file grows once more. Both ways end at 400
        // bytes with the texts at 160 and 320.
        ASSERT_EQ(file.size(), 5u * 80) << "trial " << trial;
        ASSERT_EQ(file.substr(160, 80), prompt_record(' ', "three")) << "trial " << trial;
        ASSERT_EQ(file.substr(320, 80), prompt_record(' ', "five")) << "trial " << trial;
    }
}

// A writer that holds its lock a moment is waited for; its change stays.
TEST_F(KelmorText, SetAndBuildWaitForAnotherWritersLock) {
    write_bytes(at("f"), prompt_record('A', "one") + prompt_record('B', "two"));
    write_bytes(at("text"), "kelmor-text 1\n0001 A built\n0002 B built\n");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"set", at("f"), "2", "set"},
          std::vector<std::string>{"build", at("text"), at("f")}}) {
        SCOPED_TRACE(command[0]);
        // Read anew in each round, since build starts from the file as set left it.
        const std::string before = read_bytes(at("f"));
        // The lock must be held before the writer starts. It sits in a process of its own because
        // POSIX drops all locks a process has on a file as soon as it closes any descriptor of
        // that file: the read further down would release a lock held by the test itself.
        LockHolder holder(at("f"));
        ASSERT_TRUE(holder.holding());
        pid_t writer = start(command);
        // Time for the writer to start and come to the lock. A writer that did not wait would have
        // changed the file by then.
        usleep(200 * 1000);
        EXPECT_EQ(read_bytes(at("f")), before);  // still waiting
        holder.release();
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // build ran last and replaces the whole file, so the record that set changed in the first
    // round is overwritten too.
    EXPECT_EQ(read_bytes(at("f")), prompt_record('A', "built") + prompt_record('B', "built"));
}

// A writer that renamed a new file over the name while set waited for the
// old file's lock: set writes into the file the name now leads to, not into
// the old one that nobody will read again.
TEST_F(KelmorText, SetWritesTheFileTheNameLeadsToOnceLocked) {
    write_bytes(at("f"), prompt_record('A', "old") + prompt_record('B', "old"));
    LockHolder holder(at("f"));
    ASSERT_TRUE(holder.holding());
    pid_t writer = start({"set", at("f"), "2", "set"});
    usleep(300 * 1000);  // set has opened the old file and waits for its lock
    // Made under another name and then renamed, so the name f leads to a new file while the old
    // one lives on, still locked, for those that have it open.
    write_bytes(at("f.new"), prompt_record('A', "new") + prompt_record('B', "new"));
    ASSERT_EQ(rename(at("f.new").c_str(), at("f").c_str()), 0);
    holder.release();
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Record 1 tells which file is being read, record 2 who wrote last. Had set written into the
    // old file, record 2 would still say "new".
    EXPECT_EQ(read_bytes(at("f")), prompt_record('A', "new") + prompt_record('B', "set"));
}

// import-po takes the codes of the translation as it is once it holds its
// lock: a change another writer made while import-po waited is kept.
TEST_F(KelmorText, ImportPoTakesTheTranslationAsItIsOnceLocked) {
    write_bytes(at("en"), prompt_record('A', "Hello") + prompt_record('B', "Bye"));
    write_bytes(at("de"), prompt_record('A', "Hallo") + prompt_record('B', "Tschau"));
    // The catalog is exported while record 1 still has the code A.
    ASSERT_EQ(run({"export-po", "-o", at("de.po"), at("en"), at("de")}).status, 0);
    LockHolder holder(at("de"));
    ASSERT_TRUE(holder.holding());
    pid_t importer = start({"import-po", at("en"), at("de.po"), at("de")});
    usleep(300 * 1000);  // import-po has read the catalog and waits for the lock
    // The lock is advisory, so the test can write without asking for it. Only the code changes,
    // from A to X, and the texts stay as they are in the catalog.
    write_bytes(at("de"), prompt_record('X', "Hallo") + prompt_record('B', "Tschau"));
    holder.release();
    int status = 0;
    ASSERT_EQ(waitpid(importer, &status, 0), importer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Codes read before the lock was granted would bring the A back.
    EXPECT_EQ(read_bytes(at("de")), prompt_record('X', "Hallo") + prompt_record('B', "Tschau"));
}

// Names up to the longest a directory holds: build's temporary name is cut
// to fit beside them.
TEST_F(KelmorText, BuildAndSetReplaceFilesWithTheLongestNames) {
    write_bytes(at("text"), "kelmor-text 1\n0001 A built\n");
    // 255 bytes is the longest name the usual Linux file systems take, so a temporary name made by
    // adding to the full name would fail there.
    for (std::size_t length : {235u, 236u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = at(std::string(length, 'n'));
        write_bytes(name, prompt_record('A', "old"));
        Result built = run({"build", at("text"), name});
        EXPECT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(read_bytes(name), prompt_record('A', "built"));
        // set runs on the file that build has just put in place, so the long name is also opened
        // and changed directly.
        Result set = run({"set", name, "1", "set"});
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(read_bytes(name), prompt_record('A', "set"));
        // Removed after each length, so the list at the end shows a temporary file left behind by
        // any of the four rounds.
        fs::remove(name);
    }
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"text"}));
}

// The exit codes follow diff: 0 for no difference, 1 for some, 2 for trouble such as a missing
// file or argument. Keeping 2 apart lets a script tell a failed comparison from a found
// difference.
TEST_F(KelmorText, DiffExitCodesAndListings) {
    write_bytes(at("en"), prompt_record('A', "Welcome") + prompt_record('B', "Menu") +
                              prompt_record('C', "Bye"));
    write_bytes(at("de"), prompt_record('A', "Welcome") + prompt_record('B', "Men\x81"));

    Result same = run({"diff", at("en"), at("en")});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "");

    Result differ = run({"diff", at("en"), at("de")});
    EXPECT_EQ(differ.status, 1);
    // Record 1 is equal and not listed. Record 2 appears once from each side, with the byte 81
    // shown as UTF-8. Record 3 exists only in the first file, so it has no line with a plus.
    EXPECT_EQ(differ.out, "-0002 B Menu\n+0002 B Men\xC3\xBC\n-0003 C Bye\n");

    // --same turns the question round and lists the records whose text is equal in both files,
    // which in a translation are those still to be done.
    Result untranslated = run({"diff", "--same", at("en"), at("de")});
    EXPECT_EQ(untranslated.status, 1);
    EXPECT_EQ(untranslated.out, "0001 A Welcome\n");

    Result missing = run({"diff", at("en"), at("nothing")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("nothing: No such file or directory"), std::string::npos);
    EXPECT_EQ(run({"diff", at("en")}).status, 2);
}

// --same ends with 1 exactly when it lists a record, whatever else differs.
TEST_F(KelmorText, DiffSameExitsOneExactlyWhenItListsARecord) {
    write_bytes(at("en"), prompt_record('A', "Welcome") + prompt_record('B', "Menu"));
    write_bytes(at("de"), prompt_record('A', "Willkommen") + prompt_record('B', "Men\x81"));
    // Both records differ from the original in their code, and the first in its third argument
    // too. They must be listed all the same, because --same goes by the text.
    write_bytes(at("recoded"), prompt_record('X', "Welcome", "1") + prompt_record('Y', "Menu"));

    Result none_left = run({"diff", "--same", at("en"), at("de")});
    EXPECT_EQ(none_left.status, 0);
    EXPECT_EQ(none_left.out, "");
    Result all_left = run({"diff", "--same", at("en"), at("recoded")});
    EXPECT_EQ(all_left.status, 1);
    EXPECT_EQ(all_left.out, "0001 A Welcome\n0002 B Menu\n");
    // A file compared with itself gives 1 here and 0 with the plain diff: every record is listed
    // as the same.
    EXPECT_EQ(run({"diff", "--same", at("en"), at("en")}).status, 1);
}

TEST_F(KelmorText, UsageHelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        int status;
        bool usage;  // the usage text on standard error
    };
    const std::vector<Case> cases = {
        {{}, 2, true},
        {{"frobnicate"}, 2, true},
        {{"dump"}, 2, true},
        {{"dump", "a", "b"}, 2, true},
        {{"build", "a"}, 2, true},
        {{"diff", "--bogus", "a", "b"}, 2, true},
        {{"export-po", "--language", "de\nX-Evil: yes", "a"}, 2, true},
        {{"export-po", "--language=", "a"}, 2, true},
        {{"--help"}, 0, false},
        {{"set", "--help"}, 0, false},
        {{"--version"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Result result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err.find("usage: kelmor-text dump FILE") != std::string::npos, c.usage)
            << result.err;
        if (c.status == 2) {
            EXPECT_EQ(result.out, "");
        }
    }
    EXPECT_NE(run({"--help"}).out.find("0001 A Welcome aboard!"), std::string::npos);
    EXPECT_EQ(run({"--version"}).out.rfind("kelmor-text ", 0), 0u);
    // A language code is all --language takes: no other header field gets in.
    write_bytes(at("en"), prompt_record('A', "x"));
    for (const char* code : {"de", "pt_BR", "sr@latin", "zh-Hant"})
        EXPECT_EQ(run({"export-po", "--language", code, at("en")}).status, 0) << code;
    EXPECT_NE(run({"export-po", "--language", "de\nX-Evil: yes", at("en")})
                  .err.find("--language takes a language code"),
              std::string::npos);
}

// A prompt file's bytes would garble a terminal: build does not send them to one.
TEST_F(KelmorText, BuildWritesNoPromptFileToATerminal) {
    // As raw bytes these sequences would clear and reset a terminal. In the text they are written
    // as escapes, so a raw ESC could reach the screen only if build sent the finished prompt file
    // there.
    write_bytes(at("text"), "kelmor-text 1\n0001 A \\x1b[2J\\x1bc\n");
    int master = -1;
    // forkpty gives the child a new terminal as its standard input, output and error. run cannot
    // serve here, because its pipes are not terminals.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string program = tool_path();
        std::string text = at("text");
        // execl takes a variable number of arguments, so the closing null is cast to be passed as
        // a pointer.
        execl(program.c_str(), program.c_str(), "build", text.c_str(), "-",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the program has ended
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The refusal itself goes to the same terminal, since standard error is connected to it too,
    // so the screen must hold the message and no ESC.
    EXPECT_EQ(screen.find('\x1b'), std::string::npos);
    EXPECT_NE(screen.find("standard output is a terminal"), std::string::npos) << screen;
}

// Every pair of the shipped samples: the PO file passes msgfmt --check
// without a word, msgcat leaves it as it is, and import-po gives the
// translation back byte for byte.
TEST_F(KelmorText, PoFilesOfTheSamplesPassGettextAndComeBackWhole) {
    const std::string samples = std::string(KELMOR_SOURCE_DIR) + "/samples/";
    const std::string english = samples + "PCBTEXT";
    const std::string german = samples + "PCBTEXT.DEU";
    // The samples are paired in both directions, and English also with itself, where every
    // translation equals its original.
    for (const auto& [original, translation] :
         {std::pair{english, german}, std::pair{german, english}, std::pair{english, english}}) {
        SCOPED_TRACE(translation);
        Result exported = run({"export-po", "--language", "de", original, translation});
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(exported.err, "");
        write_bytes(at("de.po"), exported.out);
        // msgfmt can print warnings and still exit with 0, so its messages are kept in a file and
        // that file must be empty.
        EXPECT_EQ(shell(dir, "msgfmt --check -o /dev/null de.po 2> msgfmt.err"), 0);
        EXPECT_EQ(read_bytes(at("msgfmt.err")), "");
        EXPECT_EQ(shell(dir, "msgcat -o cat.po de.po"), 0);
        // Equal bytes after msgcat mean that export-po lays out its file just as gettext does, so
        // passing through gettext's tools causes no changes of its own.
        EXPECT_EQ(read_bytes(at("cat.po")), exported.out);

        Result imported = run({"import-po", original, "-", at("out")}, exported.out);
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(read_bytes(at("out")), read_bytes(translation));
        // import-po takes codes from a translation that is already there, so the target is removed
        // to let each pair start without one.
        fs::remove(at("out"));
    }
    Result pot = run({"export-po", "-o", at("en.pot"), english});
    ASSERT_EQ(pot.status, 0) << pot.err;
    EXPECT_EQ(shell(dir, "msgfmt --check -o /dev/null en.pot 2> /dev/null"), 0);
    EXPECT_EQ(shell(dir,
                    "msginit --no-translator --locale=de_DE.UTF-8 -i en.pot -o new.po "
                    "2> /dev/null"),
              0);
    // msginit leaves the entries untranslated. import-po falls back to the original for each of
    // them, so the result is the English file byte for byte.
    Result untouched = run({"import-po", english, at("new.po"), at("out")});
    ASSERT_EQ(untouched.status, 0) << untouched.err;
    EXPECT_EQ(read_bytes(at("out")), read_bytes(english));
}

// The original changes: msgmerge marks the entry fuzzy, and import-po keeps
// the original's new text for it, or the old translation with --use-fuzzy.
TEST_F(KelmorText, AChangedOriginalMakesItsEntryFuzzy) {
    const std::string samples = std::string(KELMOR_SOURCE_DIR) + "/samples/";
    const std::string german = read_bytes(samples + "PCBTEXT.DEU");
    // A copy, because set changes it in place below and the shipped sample must stay as it is.
    write_bytes(at("en"), read_bytes(samples + "PCBTEXT"));
    ASSERT_EQ(run({"export-po", "-o", at("de.po"), at("en"), samples + "PCBTEXT.DEU"}).status, 0);
    ASSERT_EQ(run({"set", at("en"), "2", "Your given name"}).status, 0);
    // A template of the changed original. msgmerge then matches the old catalog against it and
    // finds one entry whose msgid no longer fits exactly.
    ASSERT_EQ(run({"export-po", "-o", at("new.pot"), at("en")}).status, 0);
    ASSERT_EQ(shell(dir, "msgmerge --quiet -o merged.po de.po new.pot"), 0);

    Result strict = run({"import-po", at("en"), at("merged.po"), at("out")});
    ASSERT_EQ(strict.status, 0) << strict.err;
    EXPECT_NE(strict.err.find("merged.po: 65 translated, 1 fuzzy, 0 untranslated"),
              std::string::npos)
        << strict.err;
    std::string expected = german;
    // Record 2 starts at byte 80. All 80 bytes come from the changed original, and the rest must
    // equal the German sample.
    expected.replace(80, 80, read_bytes(at("en")).substr(80, 80));
    EXPECT_EQ(read_bytes(at("out")), expected);

    // The target now exists and holds the strict result, so this run also shows that the fuzzy
    // entry replaces the original's text in it.
    Result fuzzy = run({"import-po", "--use-fuzzy", at("en"), at("merged.po"), at("out")});
    ASSERT_EQ(fuzzy.status, 0) << fuzzy.err;
    EXPECT_EQ(read_bytes(at("out")), german);
}

// Every byte in codes, texts and bytes 76-79 comes back through msgcat and
// through CR LF line ends; no line of the PO file ends in a backslash.
TEST_F(KelmorText, EveryByteComesBackThroughMsgcat) {
    if (!installed("msgcat")) GTEST_SKIP() << "msgcat is not installed";
    write_bytes(at("en"), numbered_records(300, 'A', "Prompt"));
    write_bytes(at("de"), every_byte_records());
    Result exported = run({"export-po", "-o", "de.po", "en", "de"}, "", dir.string());
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    const std::string po = read_bytes(at("de.po"));
    EXPECT_EQ(po.find("\\\n"), std::string::npos);
    ASSERT_EQ(shell(dir, "msgcat -o cat.po de.po"), 0);
    EXPECT_TRUE(read_bytes(at("cat.po")) == po);
    std::string crlf;
    for (char c : po)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write_bytes(at("crlf.po"), crlf);
    // CR alone: as many bytes as the file read with LF line ends, which
    // must still be what the library reads, not the file as it lies.
    std::string cr = po;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    write_bytes(at("cr.po"), cr);
    for (const char* name : {"cat.po", "crlf.po", "cr.po"}) {
        SCOPED_TRACE(name);
        Result imported = run({"import-po", "en", name, "out"}, "", dir.string());
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_TRUE(read_bytes(at("out")) == read_bytes(at("de")));
        fs::remove(at("out"));
    }
}

// Blank records, one set to blank and the gaps set --grow leaves, go
// through msginit and msgmerge's fuzzy matching as entries of their own:
// none takes the header, and the import takes the merged file.
TEST_F(KelmorText, BlankRecordsGoThroughMsginitAndMsgmerge) {
    for (const char* tool : {"msginit", "msgmerge"})
        if (!installed(tool)) GTEST_SKIP() << tool << " is not installed";
    const std::string samples = std::string(KELMOR_SOURCE_DIR) + "/samples/";
    write_bytes(at("en"), read_bytes(samples + "PCBTEXT"));
    const std::string german = read_bytes(samples + "PCBTEXT.DEU");
    write_bytes(at("de"), german);
    ASSERT_EQ(
        run({"export-po", "--language", "de", "-o", "de.po", "en", "de"}, "", dir.string()).status,
        0);
    ASSERT_EQ(run({"set", at("en"), "30", ""}).status, 0);
    ASSERT_EQ(run({"set", "--grow", at("en"), "70", "A new prompt"}).status, 0);
    ASSERT_EQ(run({"export-po", "-o", "new.pot", "en"}, "", dir.string()).status, 0);
    ASSERT_EQ(shell(dir, "msgmerge --quiet --update de.po new.pot"), 0);
    const std::string merged = read_bytes(at("de.po"));
    EXPECT_EQ(merged.find("Content-Type"), merged.rfind("Content-Type")) << merged;

    Result imported = run({"import-po", "en", "de.po", "de"}, "", dir.string());
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The counts are msgfmt's for the same file.
    EXPECT_EQ(imported.err, "kelmor-text: de.po: 65 translated, 0 fuzzy, 5 untranslated\n");
    ASSERT_EQ(shell(dir, "LC_ALL=C msgfmt --statistics -o /dev/null de.po 2> statistics"), 0);
    EXPECT_EQ(read_bytes(at("statistics")), "65 translated messages, 5 untranslated messages.\n");
    const std::string english = read_bytes(at("en"));
    std::string expected = german.substr(0, 29 * 80) + english.substr(29 * 80, 80) +
                           german.substr(30 * 80) + english.substr(german.size());
    EXPECT_TRUE(read_bytes(at("de")) == expected);

    ASSERT_EQ(shell(dir,
                    "msginit --no-translator --locale=de_DE.UTF-8 -i new.pot -o new.po "
                    "2> /dev/null"),
              0);
    Result fresh = run({"import-po", "en", "new.po", "fresh"}, "", dir.string());
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_TRUE(read_bytes(at("fresh")) == english);
}

// A translation with records beyond the original's and a partial last
// record goes through export-po and import-po whole, each step saying what
// the PO file does not hold.
TEST_F(KelmorText, RecordsBeyondTheOriginalsAreKept) {
    const std::string samples = std::string(KELMOR_SOURCE_DIR) + "/samples/";
    write_bytes(at("en"), read_bytes(samples + "PCBTEXT"));
    const std::string german =
        read_bytes(samples + "PCBTEXT.DEU") + numbered_records(2, 'Q', "Mehr") + "xy";
    write_bytes(at("de"), german);
    Result exported = run({"export-po", "-o", "de.po", "en", "de"}, "", dir.string());
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err,
              "kelmor-text: de: warning: the translation has 2 records and a partial "
              "record beyond the original's records, which the PO file leaves out\n");
    Result imported = run({"import-po", "en", "de.po", "de"}, "", dir.string());
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.err.find("kelmor-text: de: warning: 2 records and a partial record beyond "
                                "the original's 66 records kept as they were\n"),
              std::string::npos)
        << imported.err;
    EXPECT_TRUE(read_bytes(at("de")) == german);
}

TEST_F(KelmorText, ImportPoWritesNothingFromAFaultyPoFile) {
    write_bytes(at("en"), prompt_record('A', "Hello @USER@") + prompt_record('B', "Bye"));
    const std::string header =
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    write_bytes(at("bad.po"), header +
                                  "msgctxt \"1\"\nmsgid \"Hello @USER@\"\nmsgstr \"Hallo\"\n\n" +
                                  "msgctxt \"2\"\nmsgid \"Bye\"\nmsgstr \"5 \xE2\x82\xAC\"\n");
    write_bytes(at("de"), prompt_record('A', "alt"));
    for (const std::string& target : {std::string("de"), std::string("new")}) {
        SCOPED_TRACE(target);
        Result result = run({"import-po", "en", "bad.po", target}, "", dir.string());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err,
                  "kelmor-text: bad.po:5: warning: record 1: @USER@ missing\n"
                  "kelmor-text: bad.po:9: record 2: character \xE2\x82\xAC U+20AC has no byte in "
                  "code page 437\n"
                  "kelmor-text: " +
                      target + ": not written\n");
    }
    EXPECT_EQ(read_bytes(at("de")), prompt_record('A', "alt"));
    EXPECT_FALSE(fs::exists(at("new")));
    write_bytes(at("broken.po"), header + "msgctxt \"1\"\nmsgid \"Hello\n");
    Result broken = run({"import-po", "en", "broken.po", "new"}, "", dir.string());
    EXPECT_EQ(broken.status, 2);
    EXPECT_EQ(broken.err.rfind("kelmor-text: broken.po:6: ", 0), 0u) << broken.err;
    EXPECT_FALSE(fs::exists(at("new")));
    // Every refusal, whatever it is, ends with the line that says so.
    const std::string last = "kelmor-text: new: not written\n";
    EXPECT_EQ(broken.err.substr(broken.err.size() - last.size()), last);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import-po", "en", "bad.po", "no/such/dir"},
          std::vector<std::string>{"export-po", "-o", "no/such/dir", "en"}}) {
        Result result = run(args, "", dir.string());
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("\nkelmor-text: no/such/dir: not written\n"), std::string::npos)
            << result.err;
    }
}

TEST_F(KelmorText, CheckListsFindingsAndExitsOneForThem) {
    write_bytes(at("en"), prompt_record('A', "Hello @USER@") + prompt_record('B', "@X0FBye"));
    write_bytes(at("good"), prompt_record('A', "Hallo @USER@") + prompt_record('B', "@X0FTsch"));
    write_bytes(at("bad"), prompt_record('A', "Hallo") + prompt_record('C', "@X0F@X0FTsch"));
    Result good = run({"check", at("en"), at("good")});
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "");
    Result bad = run({"check", at("en"), at("bad")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out,
              "record 1: @USER@ missing\n"
              "record 2: @X0F extra\n"
              "record 2: code C, original B\n");
    ASSERT_EQ(run({"export-po", "-o", at("bad.po"), at("en"), at("bad")}).status, 0);
    Result po = run({"check", "--po", "bad.po"}, "", dir.string());
    EXPECT_EQ(po.status, 1);
    EXPECT_EQ(po.out,
              "bad.po:19: record 1: @USER@ missing\n"
              "bad.po:27: record 2: @X0F extra\n"
              "bad.po:27: record 2: code C, original B\n");
    EXPECT_EQ(run({"check", at("en")}).status, 2);
}

// Inputs that are no prompt files at all end with kelmor-text's own line
// and 2: only regular files and standard input are read, and a file larger
// than a prompt file can be is refused by its size, before it is read.
TEST_F(KelmorText, InputsThatAreNoPromptFilesEndWithAnErrorLine) {
    write_bytes(at("en"), prompt_record('A', "x"));
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    { std::ofstream sparse(at("2GiB"), std::ios::binary); }
    ASSERT_EQ(truncate(at("2GiB").c_str(), off_t{1} << 31), 0);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{"dump", "/dev/zero"}, "kelmor-text: /dev/zero: not a regular file\n"},
        {{"dump", "fifo"}, "kelmor-text: fifo: not a regular file\n"},
        {{"dump", "."}, "kelmor-text: .: Is a directory\n"},
        {{"dump", "2GiB"}, "kelmor-text: 2GiB: too large: 2147483648 bytes; at most 2147483647 are read\n"},
        {{"diff", "en", "2GiB"}, "kelmor-text: 2GiB: too large: 2147483648 bytes; at most 2147483647 are read\n"},
        {{"export-po", "/dev/zero"}, "kelmor-text: /dev/zero: not a regular file\nkelmor-text: standard output: not written\n"},
        {{"build", "/dev/zero", "out"}, "kelmor-text: /dev/zero: not a regular file\n"},
        {{"import-po", "en", "fifo", "out"}, "kelmor-text: fifo: not a regular file\nkelmor-text: out: not written\n"},
        {{"check", "--po", "/dev/null"}, "kelmor-text: /dev/null: not a regular file\n"},
        {{"set", "--grow", "en", "26843546", "x"}, "kelmor-text: en: record 26843546 would make the file larger than a prompt file can be (2147483647 bytes)\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Result result = run(c.args, "", dir.string());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_FALSE(fs::exists(at("out")));
    EXPECT_EQ(read_bytes(at("en")), prompt_record('A', "x"));
    // Standard input is read however it comes, up to the same size.
    EXPECT_EQ(run({"dump", "-"}, "AB").status, 0);
}

// Out of memory, kelmor-text ends with its line and 2, in its own code and
// inside libgettextpo. The sanitizers' allocator cannot run short so: only
// a build without them runs this (the package's).
TEST_F(KelmorText, OutOfMemoryEndsWithAnErrorLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator ends the program when memory runs out";
#else
    if (!address_space_limit_holds()) GTEST_SKIP() << ADDRESS_SPACE_LIMIT_IGNORED;
    constexpr rlim_t LIMIT = 160u << 20;
    write_bytes(at("big"), std::string(60u << 20, 'A'));
    Result dump = run({"dump", at("big")}, "", "", RLIM_INFINITY, LIMIT);
    EXPECT_EQ(dump.status, 2);
    EXPECT_EQ(dump.err, "kelmor-text: memory exhausted\n");

    write_bytes(at("en"), prompt_record('A', "x"));
    write_bytes(at("big.po"),
                "msgctxt \"1\"\nmsgid \"x\"\nmsgstr \"" + std::string(50u << 20, 'x') + "\"\n");
    Result import =
        run({"import-po", at("en"), at("big.po"), at("out")}, "", "", RLIM_INFINITY, LIMIT);
    EXPECT_EQ(import.status, 2);
    EXPECT_EQ(import.err, "kelmor-text: memory exhausted\n");
    EXPECT_FALSE(fs::exists(at("out")));
#endif
}
