// Loading and saving end to end, on real files and real faults: what a save
// leaves on disk byte for byte, the messages and DOS error reports of files
// that cannot be found, opened, read or written, and names longer than DOS
// allowed. The tests run as root, so permissions refuse nothing; the faults
// come from what the files are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/address_space.h"
#include "tests/support/case_names.h"
#include "tests/support/pty_harness.h"

namespace {

using test_cases::PrintTo;

namespace fs = std::filesystem;

constexpr int EXIT_FATAL = 99;
constexpr int EXIT_EDITS_LOST = 98;

// The PC screen's rows that a line of this program's output fills: the
// console goes on at column 1 of the next row after column 80.
std::vector<std::string> wrapped(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        if (line.empty()) rows.emplace_back();
        for (std::size_t at = 0; at < line.size(); at += 80)
            rows.push_back(line.substr(at, 80));
    }
    return rows;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// --- Files that cannot be loaded ----------------------------------------

struct LoadFault {
    const char* name;
    std::vector<std::string> arguments;  // PCBTEXT exists; "prompts" is a directory
    const char* retry_count;
    std::string expected;
};

class LoadFaults : public testing::TestWithParam<LoadFault> {};

TEST_P(LoadFaults, EndTheRunWithTheirMessageBeforeTheScreenAndTouchNothing) {
    const LoadFault& fault = GetParam();
    ScratchDirectory dir;
    const std::string contents = numbered_records(3, 'A', "English");
    write_bytes(dir.file("PCBTEXT"), contents);
    fs::create_directory(dir.file("prompts"));
    fs::create_symlink("nothing", dir.file("dangling"));

    PtySession session(
        kelmor_options(dir.path, fault.arguments, {{"RETRY_COUNT", fault.retry_count}}));
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_TRUE(session.exit_status().exited);
    EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
    EXPECT_EQ(session.output(), fault.expected);
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), contents);
    EXPECT_TRUE(fs::is_empty(dir.file("prompts")));
    // Nothing was created either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadFaults,
    testing::Values(
        LoadFault{"MissingSecondFile",
                  {"PCBTEXT", "PCBTEXT.DEU"},
                  "1",
                  "Loading: PCBTEXT\r\nLoading: PCBTEXT.DEU\r\n"
                  "Error: File does not exist: PCBTEXT.DEU\r\n"},
        // The existence test comes first, so a missing directory is a
        // missing file here: no report, no pause.
        LoadFault{"MissingDirectory",
                  {"nowhere/PCBTEXT"},
                  "1",
                  "Loading: nowhere/PCBTEXT\r\nError: File does not exist: nowhere/PCBTEXT\r\n"},
        // A directory exists but cannot be opened as a file: one report per try.
        LoadFault{"DirectoryAsSecondFile",
                  {"PCBTEXT", "prompts"},
                  "2",
                  "Loading: PCBTEXT\r\nLoading: prompts\r\n"
                  " DOS error [ACCESS DENIED] on file [prompts] during [OPEN]\r\n"
                  " DOS error [ACCESS DENIED] on file [prompts] during [OPEN]\r\n"
                  "Error: Error opening: prompts\r\n"},
        // Opens, but every read fails with an I/O error, which is not tried
        // again: one report whatever RETRY_COUNT says, then the run ends
        // before anything could save records that were never read.
        LoadFault{"UnreadableSecondFile",
                  {"PCBTEXT", "/proc/self/mem"},
                  "2",
                  "Loading: PCBTEXT\r\nLoading: /proc/self/mem\r\n"
                  " DOS error [161] on file [/proc/self/mem] during [READ]\r\n"
                  "Error: Cannot read file: /proc/self/mem\r\n"},
        // A link to nothing names no file.
        LoadFault{"DanglingLink",
                  {"dangling"},
                  "1",
                  "Loading: dangling\r\nError: File does not exist: dangling\r\n"},
        // The name is the file's only with every byte: a trailing blank
        // makes it another name, and no such file exists.
        LoadFault{"TrailingBlank",
                  {"PCBTEXT "},
                  "1",
                  "Loading: PCBTEXT \r\nError: File does not exist: PCBTEXT \r\n"},
        // A terminal holds no records, and a read from it would wait for
        // keys: only a regular file is a prompt file.
        LoadFault{"TerminalAsFile",
                  {"/dev/tty"},
                  "1",
                  "Loading: /dev/tty\r\n"
                  " DOS error [ACCESS DENIED] on file [/dev/tty] during [OPEN]\r\n"
                  "Error: Error opening: /dev/tty\r\n"}),
    CaseName());

// --- What a save leaves on disk -------------------------------------------

enum class Names { one, two, same_twice };

struct SaveCase {
    const char* name;
    Names names;
    std::string first;
    std::string second;  // used when names is two
    std::string keys;    // typed before Esc, ending with the cursor at keys_cursor
    ScreenPosition keys_cursor;
    std::string first_after;
    std::string second_after;
};

std::vector<SaveCase> save_cases() {
    std::vector<SaveCase> cases;
    const ScreenPosition start = field_position(1);

    cases.push_back(
        {"EmptyFileBecomesOneBlankRecord", Names::one, "", "", "", start, blanks(80), ""});
    cases.push_back({"ShortFileIsFilledWithBlanksToOneRecord", Names::one, "Xhello", "", "", start,
                     "Xhello" + blanks(74), ""});

    const std::string with_partial =
        numbered_records(3, 'A', "English") + "a piece shorter than a record";
    cases.push_back({"PartialLastRecordStaysOnDisk", Names::one, with_partial, "", "", start,
                     with_partial, ""});

    const std::string oversized = numbered_records(830, 'A', "English") + "and a tail";
    cases.push_back(
        {"RecordsAfter819StayOnDisk", Names::one, oversized, "", "", start, oversized, ""});

    // The second file's count governs: the first grows to five records, the
    // bytes of its partial record leading its first new one.
    const std::string partial = "partial record, thirty bytes.";
    const std::string two_and_a_bit = numbered_records(2, 'A', "English") + partial;
    const std::string five = numbered_records(5, 'a', "Deutsch");
    cases.push_back({"SecondLongerGrowsTheFirst", Names::two, two_and_a_bit, five, "", start,
                     two_and_a_bit + blanks(5 * TEST_RECORD_BYTES - two_and_a_bit.size()), five});

    const std::string six = numbered_records(6, 'A', "English");
    const std::string two_with_tail = numbered_records(2, 'a', "Deutsch") + "seventeen bytes..";
    cases.push_back({"SecondShorterKeepsTheFirstsLaterRecords", Names::two, six, two_with_tail, "",
                     start, six, two_with_tail});

    // Written from the first buffer, then from the second: the second wins.
    const std::string three = numbered_records(3, 'A', "English");
    std::string three_from_second = three;
    three_from_second[0] = 'Y';
    cases.push_back({"SameFileTwiceEndsWithTheSecondBuffer", Names::same_twice, three, "", "Z\tY",
                     field_position(2, 1), three_from_second, ""});
    // The second save expects what the first left: the bytes it wrote, and
    // those after them that it did not touch.
    std::string partial_from_second = with_partial;
    partial_from_second[0] = 'Y';
    cases.push_back({"SameFileTwiceWithAPartialLastRecord", Names::same_twice, with_partial, "",
                     "Z\tY", field_position(2, 1), partial_from_second, ""});
    std::string oversized_from_second = oversized;
    oversized_from_second[0] = 'Y';
    cases.push_back({"SameFileTwiceWithMoreThan819Records", Names::same_twice, oversized, "",
                     "Z\tY", field_position(2, 1), oversized_from_second, ""});

    // Every byte value, in codes, texts, trailing blanks and hidden bytes.
    std::string every_byte;
    std::string every_byte_reversed;
    for (int i = 0; i < 4 * TEST_RECORD_BYTES; ++i) {
        every_byte.push_back(static_cast<char>(i % 256));
        every_byte_reversed.push_back(static_cast<char>(255 - i % 256));
    }
    every_byte.replace(record_start(2) + 40, 36, blanks(36));
    cases.push_back({"UnchangedFilesKeepEveryByte", Names::two, every_byte, every_byte_reversed, "",
                     start, every_byte, every_byte_reversed});
    return cases;
}

class Saving : public testing::TestWithParam<SaveCase> {};

TEST_P(Saving, LeavesExactlyTheseBytesOnDisk) {
    const SaveCase& save_case = GetParam();
    ScratchDirectory dir;
    write_bytes(dir.file("PCBTEXT"), save_case.first);
    std::vector<std::string> arguments{"PCBTEXT"};
    if (save_case.names == Names::two) {
        write_bytes(dir.file("PCBTEXT.DEU"), save_case.second);
        arguments.push_back("PCBTEXT.DEU");
    } else if (save_case.names == Names::same_twice) {
        arguments.push_back("PCBTEXT");
    }

    PtySession session(kelmor_options(dir.path, arguments));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }))
        << session.screen_text();
    std::string title = "Editing: PCBTEXT";
    if (arguments.size() == 2) title += "  Viewing: " + arguments[1];
    EXPECT_EQ(session.row_text(0), blanks(40 - title.size() / 2) + title);
    if (!save_case.keys.empty()) {
        session.send(save_case.keys);
        ASSERT_TRUE(session.wait_until([&] { return session.cursor() == save_case.keys_cursor; }));
    }
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_TRUE(session.exit_status().exited);
    EXPECT_EQ(session.exit_status().code, 0);

    EXPECT_EQ(occurrences(session.output(), "Loading: "), arguments.size());
    std::vector<std::string> lines;
    for (const std::string& name : arguments)
        lines.push_back("Saving: " + name);
    lines.insert(lines.end(), {"", SIGN_OFF_TITLE, SIGN_OFF_CREDIT});
    EXPECT_EQ(screen_lines(session), lines);

    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), save_case.first_after);
    if (save_case.names == Names::two) {
        EXPECT_EQ(read_bytes(dir.file("PCBTEXT.DEU")), save_case.second_after);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Saving, testing::ValuesIn(save_cases()), CaseName());

// --- Files that cannot be saved -------------------------------------------

// What happens to the first file between loading and Esc; the second file
// is left alone and is saved all the same.
enum class Swap { symlink, other_file, deleted, directory, locked };

struct SaveFault {
    const char* name;
    Swap swap;
    std::string report;  // the DOS error report of the first file's save
    std::string error;   // the run's last line
};

class SaveFaults : public testing::TestWithParam<SaveFault> {};

// Nothing is written through a name that no longer leads to the file that
// was loaded, or that leads nowhere: the records the run holds go to the
// rescue file, and the error line says where.
TEST_P(SaveFaults, NothingIsWrittenThroughTheNameAndTheRecordsAreRescued) {
    const SaveFault& fault = GetParam();
    ScratchDirectory dir;
    const std::string first = numbered_records(2, 'A', "English");
    const std::string second = numbered_records(2, 'a', "Deutsch");
    const std::string victim = prompt_record('V', "someone else's file");
    write_bytes(dir.file("PCBTEXT"), first);
    write_bytes(dir.file("PCBTEXT.DEU"), second);
    write_bytes(dir.file("victim"), victim);
    // The rescue gets the mode the file had when it was loaded, whatever
    // the name leads to by then.
    fs::permissions(dir.file("PCBTEXT"), fs::perms(0600));
    fs::permissions(dir.file("victim"), fs::perms(0666));
    std::unique_ptr<LockHolder> holder;
    PtySession session(
        kelmor_options(dir.path, {"PCBTEXT", "PCBTEXT.DEU"}, {{"RETRY_COUNT", "1"}}));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }));
    session.send("Z");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(1, 1); }));

    switch (fault.swap) {
        case Swap::symlink:  // as ln -s victim P.new && mv -T P.new PCBTEXT does it
            fs::create_symlink("victim", dir.file("P.new"));
            fs::rename(dir.file("P.new"), dir.file("PCBTEXT"));
            break;
        case Swap::other_file:
            write_bytes(dir.file("P.new"), victim);
            fs::rename(dir.file("P.new"), dir.file("PCBTEXT"));
            break;
        case Swap::deleted:
            fs::remove(dir.file("PCBTEXT"));
            break;
        case Swap::directory:
            fs::remove(dir.file("PCBTEXT"));
            fs::create_directory(dir.file("PCBTEXT"));
            break;
        case Swap::locked:
            holder = std::make_unique<LockHolder>(dir.file("PCBTEXT"));
            ASSERT_TRUE(holder->holding());
            break;
    }
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_TRUE(session.exit_status().exited);
    EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
    EXPECT_EQ(screen_lines(session),
              wrapped({"Saving: PCBTEXT", fault.report, "Saving: PCBTEXT.DEU", fault.error}));
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));

    std::string rescued = first;
    rescued[0] = 'Z';
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.save")), rescued);
    EXPECT_EQ(fs::status(dir.file("PCBTEXT.save")).permissions(), fs::perms(0600));
    EXPECT_EQ(read_bytes(dir.file("victim")), victim);
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.DEU")), second);
    if (fault.swap == Swap::other_file) {
        EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), victim);
    }
    if (fault.swap == Swap::locked) {
        EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), first);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BetweenLoadingAndEsc, SaveFaults,
    testing::Values(
        SaveFault{"SwappedForASymlink", Swap::symlink,
                  " DOS error [17] on file [PCBTEXT] during [OPEN]",
                  "Error: File was replaced after loading: PCBTEXT; records saved in PCBTEXT.save"},
        SaveFault{"SwappedForAnotherFile", Swap::other_file,
                  " DOS error [17] on file [PCBTEXT] during [OPEN]",
                  "Error: File was replaced after loading: PCBTEXT; records saved in PCBTEXT.save"},
        SaveFault{"Deleted", Swap::deleted,
                  " DOS error [FILE NOT FOUND] on file [PCBTEXT] during [OPEN]",
                  "Error: Cannot update file: PCBTEXT; records saved in PCBTEXT.save"},
        // Another writer holds its lock for longer than the tries last.
        SaveFault{
            "LockedByAnotherWriter", Swap::locked,
            " DOS error [33] on file [PCBTEXT] during [LOCK]",
            "Error: File is locked by another program: PCBTEXT; records saved in PCBTEXT.save"},
        SaveFault{"ReplacedByADirectory", Swap::directory,
                  " DOS error [ACCESS DENIED] on file [PCBTEXT] during [OPEN]",
                  "Error: Cannot update file: PCBTEXT; records saved in PCBTEXT.save"}),
    CaseName());

// Another program changes the first file while the editing screen is up
// (in place: the same file): its change is never written over. The file is
// left as the other program made it, its records go to the rescue file, and
// the second file is saved all the same.
enum class Change { bytes, grown, shortened, kelmor_text_set, locked_later_record };

struct ChangeCase {
    const char* name;
    Change change;
};

void PrintTo(const ChangeCase& change_case, std::ostream* out) {
    *out << change_case.name;
}

class ChangedMeanwhile : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedMeanwhile, IsNeverWrittenOverAndTheEditsAreRescued) {
    const Change change = GetParam().change;
    ScratchDirectory dir;
    const std::string first = numbered_records(6, 'A', "English");
    const std::string second = numbered_records(6, 'a', "Deutsch");
    write_bytes(dir.file("PCBTEXT"), first);
    write_bytes(dir.file("PCBTEXT.DEU"), second);
    PtySession session(
        kelmor_options(dir.path, {"PCBTEXT", "PCBTEXT.DEU"}, {{"RETRY_COUNT", "1"}}));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }));
    session.send("Z\t");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(2); }));
    session.send("Y");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(2, 1); }));

    std::string changed = first;
    std::unique_ptr<LockHolder> holder;
    switch (change) {
        case Change::bytes:
            changed.replace(record_start(4) + 1, 5, "Other");
            break;
        case Change::grown:
            changed += prompt_record('N', "a new prompt");
            break;
        case Change::shortened:
            changed.resize(record_start(6));
            break;
        case Change::kelmor_text_set: {
            PtyOptions tool = kelmor_options(dir.path, {"set", "PCBTEXT", "2", "Set by a script"});
            tool.program = (fs::path(KELMOR_BINARY).parent_path() / "kelmor-text").string();
            CapturedRun set = run_without_terminal(tool);
            ASSERT_EQ(set.status.code, 0) << set.output;
            changed = read_bytes(dir.file("PCBTEXT"));
            ASSERT_NE(changed, first);
            break;
        }
        case Change::locked_later_record:
            // Another writer holds one record near the end, not the first.
            holder = std::make_unique<LockHolder>(dir.file("PCBTEXT"), record_start(5),
                                                  TEST_RECORD_BYTES);
            ASSERT_TRUE(holder->holding());
            break;
    }
    if (change != Change::kelmor_text_set && change != Change::locked_later_record) {
        // Written in place, as an editor that keeps the file's inode does.
        std::ofstream file(dir.file("PCBTEXT"), std::ios::binary | std::ios::in | std::ios::out);
        file.write(changed.data(), static_cast<std::streamsize>(changed.size()));
        file.close();
        if (change == Change::shortened) fs::resize_file(dir.file("PCBTEXT"), changed.size());
    }
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
    std::vector<std::string> lines{"Saving: PCBTEXT"};
    if (change == Change::locked_later_record) {
        lines.push_back(" DOS error [33] on file [PCBTEXT] during [LOCK]");
        lines.push_back("Saving: PCBTEXT.DEU");
        lines.push_back(
            "Error: File is locked by another program: PCBTEXT; records saved in PCBTEXT.save");
    } else {
        lines.push_back("Saving: PCBTEXT.DEU");
        lines.push_back(
            "Error: File was changed by another program since it was loaded: PCBTEXT; records "
            "saved in PCBTEXT.save");
    }
    EXPECT_EQ(screen_lines(session), wrapped(lines));

    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), changed);
    std::string rescued = first;
    rescued[0] = 'Z';
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.save")), rescued);
    std::string second_edited = second;
    second_edited[0] = 'Y';
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.DEU")), second_edited);
}

INSTANTIATE_TEST_SUITE_P(
    WhileEditing, ChangedMeanwhile,
    testing::Values(ChangeCase{"BytesChanged", Change::bytes}, ChangeCase{"Grown", Change::grown},
                    ChangeCase{"Shortened", Change::shortened},
                    ChangeCase{"KelmorTextSet", Change::kelmor_text_set},
                    ChangeCase{"LaterRecordLocked", Change::locked_later_record}),
    [](const testing::TestParamInfo<ChangeCase>& param_info) {
        return std::string(param_info.param.name);
    });

std::string deep_path(const std::string& start, std::size_t length);

// A closing line longer than 255 characters goes on on the next rows whole:
// the rescue file's name at its end is all there.
TEST(ClosingLines, ALongLineIsNeverCut) {
    ScratchDirectory dir;
    const std::string name = deep_path(dir.path + "/prompts", 200);
    ASSERT_EQ(name.size(), 200U);
    const std::string records = numbered_records(2, 'A', "English");
    write_bytes(name, records);
    PtySession session(kelmor_options(dir.path, {name}, {{"RETRY_COUNT", "1"}}));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }));
    session.send("Z");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(1, 1); }));
    fs::remove(name);
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
    const std::string line =
        "Error: Cannot update file: " + name + "; records saved in " + name + ".save";
    ASSERT_GT(line.size(), 255U);
    std::vector<std::string> rows = screen_lines(session);
    const std::vector<std::string> expected = wrapped({line});
    ASSERT_GE(rows.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(rows.end() - static_cast<std::ptrdiff_t>(expected.size()),
                                       rows.end()),
              expected);
    std::string rescued = records;
    rescued[0] = 'Z';
    EXPECT_EQ(read_bytes(name + ".save"), rescued);
}

// A closing line is readable whole at every terminal size: where the
// terminal cannot show it whole (narrower than the PC screen, or too short
// for its rows), it goes to standard error too once the terminal is given
// back, wrapped there by the terminal itself; where it can, only the screen
// has it.
TEST(ClosingLines, AreReadableWholeAtEveryTerminalSize) {
    struct SizeCase {
        int rows;
        int columns;
        bool on_standard_error;
    };
    // clang-format off
    const SizeCase cases[] = {
        {25, 80, false},
        {24, 80, false},
        {25, 79, true},
        {20, 60, true},
        {2,  80, true},
    };
    // clang-format on
    const std::string line =
        "Error: File was changed by another program since it was loaded: PCBTEXT; records "
        "saved in PCBTEXT.save";
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        ScratchDirectory dir;
        const std::string records = numbered_records(3, 'A', "English");
        write_bytes(dir.file("PCBTEXT"), records);
        PtyOptions options = kelmor_options(dir.path, {"PCBTEXT"});
        options.rows = c.rows;
        options.columns = c.columns;
        PtySession session(options);
        // However little of it the terminal shows, it shows the first field.
        ASSERT_TRUE(session.wait_for_text("Code: A")) << session.screen_text();
        session.send("Z");
        ASSERT_TRUE(session.wait_for_text("Code: Z")) << session.screen_text();
        std::string changed = records;
        changed[record_start(2)] = 'X';
        write_bytes(dir.file("PCBTEXT"), changed);
        session.send("\x1b");
        ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
        EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
        EXPECT_EQ(session.output().ends_with(line + "\r\n"), c.on_standard_error)
            << session.output().substr(session.output().size() - 200);
        if (!c.on_standard_error) {
            EXPECT_EQ(session.row_text(1) + session.row_text(2), line);
        }
    }
}

// A file made read-only while the user edits cannot be saved by a user who
// is not root; its records go to the rescue file beside it.
TEST(SaveFaultsUnprivileged, AFileMadeReadOnlyIsRescued) {
    ScratchDirectory dir;
    const std::string first = numbered_records(2, 'A', "English");
    write_bytes(dir.file("PCBTEXT"), first);
    fs::permissions(dir.path, fs::perms::all);
    give_to_unprivileged(dir.path);
    PtyOptions options = kelmor_options(dir.path, {"PCBTEXT"}, {{"RETRY_COUNT", "1"}});
    if (!run_unprivileged(options)) GTEST_SKIP() << "cannot run as another user here";
    PtySession session(options);
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }));
    session.send("Z");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(1, 1); }));
    fs::permissions(dir.file("PCBTEXT"), fs::perms::owner_read | fs::perms::group_read);
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
    EXPECT_EQ(
        screen_lines(session),
        wrapped({"Saving: PCBTEXT", " DOS error [ACCESS DENIED] on file [PCBTEXT] during [OPEN]",
                 "Error: Cannot update file: PCBTEXT; records saved in PCBTEXT.save"}));
    std::string rescued = first + blanks(0);
    rescued[0] = 'Z';
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), first);
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.save")), rescued);
}

// The first file on a small disk with no room left, the second elsewhere:
// 66 records beside 819, so the first grows to 819 records when saved.
struct FullDiskFiles {
    ScratchDirectory dir;
    SmallFileSystem disk{dir.file("disk"), "64k"};
    const std::string first = numbered_records(66, 'A', "English");
    const std::string second = numbered_records(TEST_MAX_RECORDS, 'a', "Deutsch");
    // False where no tmpfs can be mounted.
    bool lay_out() const {
        if (!disk.mounted) return false;
        write_bytes(dir.file("disk/PCBTEXT"), first);
        write_bytes(dir.file("PCBTEXT.DEU"), second);
        disk.fill();
        return true;
    }
};

// Types Z into the first file's code and Y into the second's, then Esc.
void edit_both_codes_and_save(PtySession& session) {
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }));
    session.send("Z\t");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(2); }));
    session.send("Y");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(2, 1); }));
    session.send("\x1b");
}

// A save that grows a file on a full disk leaves it as it was, never torn;
// its rescue cannot go beside it on that disk either, and goes to the state
// directory, or, when that is full too, nowhere: then the run says so and
// ends with its own exit code, and no part of a rescue is left anywhere.
struct FullDiskCase {
    const char* name;
    bool state_on_full_disk;
    int exit_code;
};

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, AGrowingSaveLeavesTheFileAsItWasAndTheRescueGoesWhereThereIsRoom) {
    const FullDiskCase& full_case = GetParam();
    const FullDiskFiles files;
    if (!files.lay_out()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const ScratchDirectory& dir = files.dir;
    const std::string& first = files.first;
    const std::string& second = files.second;
    const std::string state =
        full_case.state_on_full_disk ? dir.file("disk/state") : dir.file("state");
    PtySession session(
        kelmor_options(dir.path, {"disk/PCBTEXT", "PCBTEXT.DEU"}, {{"XDG_STATE_HOME", state}}));
    ASSERT_NO_FATAL_FAILURE(edit_both_codes_and_save(session));
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_EQ(session.exit_status().code, full_case.exit_code);
    const std::string rescue = state + "/kelmor/PCBTEXT.save";
    const std::string error =
        full_case.state_on_full_disk
            ? "Error: Cannot write file: disk/PCBTEXT; the edits could not be saved anywhere"
            : "Error: Cannot write file: disk/PCBTEXT; records saved in " + rescue;
    EXPECT_EQ(
        screen_lines(session),
        wrapped({"Saving: disk/PCBTEXT", " DOS error [39] on file [disk/PCBTEXT] during [WRITE]",
                 "Saving: PCBTEXT.DEU", error}));
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));

    EXPECT_EQ(read_bytes(dir.file("disk/PCBTEXT")), first);
    std::string second_edited = second;
    second_edited[0] = 'Y';
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.DEU")), second_edited);
    EXPECT_FALSE(fs::exists(dir.file("disk/PCBTEXT.save")));
    if (full_case.state_on_full_disk) {
        EXPECT_FALSE(fs::exists(rescue));
    } else {
        std::string rescued = first + blanks(TEST_BUFFER_BYTES - first.size());
        rescued[0] = 'Z';
        EXPECT_EQ(read_bytes(rescue), rescued);
        EXPECT_EQ(fs::status(state + "/kelmor").permissions(), fs::perms::owner_all);
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, FullDisk,
                         testing::Values(FullDiskCase{"RescueInTheStateDirectory", false,
                                                      EXIT_FATAL},
                                         FullDiskCase{"RescueNowhere", true, EXIT_EDITS_LOST}),
                         CaseName());

struct VanishCase {
    const char* name;
    bool first_vanishes;
};

class DirectoryVanishes : public testing::TestWithParam<VanishCase> {};

// The directory of one file goes away while the user edits: its save
// cannot open it (one report: a missing directory is not tried again), the
// other file is saved all the same, nothing is created in its place, and
// its records go to the state directory.
TEST_P(DirectoryVanishes, FileIsNotUpdatedAndTheOtherIsSaved) {
    const bool first_vanishes = GetParam().first_vanishes;
    ScratchDirectory dir;
    fs::create_directory(dir.file("one"));
    fs::create_directory(dir.file("two"));
    const std::string first = numbered_records(2, 'A', "English");
    const std::string second = numbered_records(2, 'a', "Deutsch");
    write_bytes(dir.file("one/PCBTEXT"), first);
    write_bytes(dir.file("two/PCBTEXT.DEU"), second);
    PtySession session(kelmor_options(dir.path, {"one/PCBTEXT", "two/PCBTEXT.DEU"}));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }));

    const std::string gone = first_vanishes ? "one" : "two";
    fs::rename(dir.file(gone), dir.file(gone + ".gone"));
    session.send("Z\t");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(2); }));
    session.send("Y");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(2, 1); }));
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_EQ(session.exit_status().code, EXIT_FATAL);

    std::vector<std::string> lines{"Saving: one/PCBTEXT"};
    const std::string report =
        first_vanishes ? " DOS error [DIR NOT FOUND] on file [one/PCBTEXT] during [OPEN]"
                       : " DOS error [DIR NOT FOUND] on file [two/PCBTEXT.DEU] during [OPEN]";
    if (first_vanishes) lines.push_back(report);
    lines.push_back("Saving: two/PCBTEXT.DEU");
    if (!first_vanishes) lines.push_back(report);
    // Its directory is gone, so the rescue goes to the state directory.
    const std::string rescue =
        e2e_state_home(dir.path) +
        (first_vanishes ? "/kelmor/PCBTEXT.save" : "/kelmor/PCBTEXT.DEU.save");
    lines.push_back((first_vanishes ? "Error: Cannot update file: one/PCBTEXT"
                                    : "Error: Cannot update file: two/PCBTEXT.DEU") +
                    std::string("; records saved in ") + rescue);
    EXPECT_EQ(screen_lines(session), wrapped(lines));

    std::string first_edited = first;
    first_edited[0] = 'Z';
    std::string second_edited = second;
    second_edited[0] = 'Y';
    EXPECT_FALSE(fs::exists(dir.file(gone)));
    if (first_vanishes) {
        EXPECT_EQ(read_bytes(dir.file("one.gone/PCBTEXT")), first);
        EXPECT_EQ(read_bytes(dir.file("two/PCBTEXT.DEU")), second_edited);
        EXPECT_EQ(read_bytes(rescue), first_edited);
    } else {
        EXPECT_EQ(read_bytes(dir.file("one/PCBTEXT")), first_edited);
        EXPECT_EQ(read_bytes(dir.file("two.gone/PCBTEXT.DEU")), second);
        EXPECT_EQ(read_bytes(rescue), second_edited);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DirectoryVanishes,
                         testing::Values(VanishCase{"First", true}, VanishCase{"Second", false}),
                         CaseName());

// A termination request in the pause after a failed write ends the pause at
// once: the failed file's records are already in their rescue file, and the
// file not yet saved goes to its own.
TEST(FullDiskTermination, ThePauseAfterAFailedWriteEndsAtOnce) {
    const FullDiskFiles files;
    if (!files.lay_out()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const ScratchDirectory& dir = files.dir;
    const std::string& first = files.first;
    const std::string& second = files.second;
    PtySession session(kelmor_options(dir.path, {"disk/PCBTEXT", "PCBTEXT.DEU"}));
    ASSERT_NO_FATAL_FAILURE(edit_both_codes_and_save(session));
    ASSERT_TRUE(session.wait_for_text(" DOS error [39] on file [disk/PCBTEXT] during [WRITE]"));
    auto signalled = std::chrono::steady_clock::now();
    session.signal(SIGTERM);
    // The pause would last 3 s; a bound that only catches it going on.
    ASSERT_TRUE(session.wait_for_exit(2500));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(2500));
    EXPECT_EQ(session.exit_status().code, 128 + SIGTERM);
    EXPECT_EQ(read_bytes(dir.file("disk/PCBTEXT")), first);
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.DEU")), second);
    std::string first_rescued = first + blanks(TEST_BUFFER_BYTES - first.size());
    first_rescued[0] = 'Z';
    std::string second_rescued = second;
    second_rescued[0] = 'Y';
    EXPECT_EQ(read_bytes(e2e_state_home(dir.path) + "/kelmor/PCBTEXT.save"), first_rescued);
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT.DEU.save")), second_rescued);
}

// --- Memory running out ------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED_BUILD = true;
#else
constexpr bool SANITIZED_BUILD = false;
#endif

constexpr std::size_t KIB = 1024;

// kelmor edits and saves under an address-space limit; whatever the limit,
// it ends by exiting, never by a signal, with the terminal as it was found.
ExitStatus run_with_address_space(const std::string& dir, std::size_t bytes) {
    PtyOptions options = kelmor_options(dir, {});
    options.program = "/usr/bin/prlimit";
    options.arguments = {"--as=" + std::to_string(bytes), "--", KELMOR_BINARY, "PCBTEXT",
                         "PCBTEXT"};
    PtySession session(options);
    const int short_wait_ms = 2000;
    if (session.wait_until([&] { return editing_screen_is_up(session); }, short_wait_ms)) {
        session.send("Z\t");
        session.send("\x1b");
    }
    if (!session.wait_for_exit(E2E_REPORT_TIMEOUT_MS)) return {};
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes())) << bytes;
    return session.exit_status();
}

TEST(MemoryPressure, AnAddressSpaceLimitNeverEndsTheRunWithASignal) {
    if (SANITIZED_BUILD) GTEST_SKIP() << "the sanitizers need more address space than any limit";
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs prlimit";
    if (!address_space_limit_holds()) GTEST_SKIP() << ADDRESS_SPACE_LIMIT_IGNORED;
    ScratchDirectory dir;
    write_bytes(dir.file("PCBTEXT"), numbered_records(30, 'A', "English"));
    // The least address space in which a whole run succeeds, to the
    // nearest 64 KiB; the sweep covers the limits just below it, where
    // start-up, loading or the screen is the first to run out.
    std::size_t fails = 1024 * KIB;
    std::size_t works = 512 * 1024 * KIB;
    while (works - fails > 64 * KIB) {
        std::size_t middle = (fails + works) / 2;
        write_bytes(dir.file("PCBTEXT"), numbered_records(30, 'A', "English"));
        ExitStatus status = run_with_address_space(dir.path, middle);
        ASSERT_TRUE(status.finished);
        EXPECT_FALSE(status.signalled) << middle;
        (status.exited && status.code == 0 ? works : fails) = middle;
    }
    for (std::size_t bytes = works > 2048 * KIB ? works - 2048 * KIB : 0; bytes <= works;
         bytes += 128 * KIB) {
        write_bytes(dir.file("PCBTEXT"), numbered_records(30, 'A', "English"));
        ExitStatus status = run_with_address_space(dir.path, bytes);
        ASSERT_TRUE(status.finished) << bytes;
        EXPECT_TRUE(status.exited) << bytes;
        EXPECT_FALSE(status.signalled) << bytes << " ended by signal " << status.signal_number;
    }
}

// --- Long names -------------------------------------------------------------

// A path of exactly length characters under start, through directories of
// 30-character names; the directories are made.
std::string deep_path(const std::string& start, std::size_t length) {
    std::string path = start;
    for (int level = 1; path.size() + 1 + 30 + 1 + 10 < length; ++level) {
        std::string name = "level" + std::to_string(level) + "_";
        path += "/" + name + std::string(30 - name.size(), 'd');
    }
    fs::create_directories(path);
    path += "/";
    path += std::string(length - path.size(), 'f');
    return path;
}

// A file at the name's first cut characters, where a program that cut the
// name would go instead.
std::string place_decoy(const std::string& path, std::size_t cut, const std::string& contents) {
    std::string decoy = path.substr(0, cut);
    EXPECT_NE(path[cut - 1], '/');
    EXPECT_NE(path[cut], '/');
    write_bytes(decoy, contents);
    return decoy;
}

TEST(PromptFiles, LongNamesOpenExactlyTheNamedFilesAndAreShownCut) {
    ScratchDirectory dir;
    const std::string name1 = deep_path(dir.path + "/english", 100);
    const std::string name2 = deep_path(dir.path + "/german", 200);
    ASSERT_EQ(name1.size(), 100U);
    ASSERT_EQ(name2.size(), 200U);
    const std::string first = numbered_records(2, 'A', "English");
    const std::string second = numbered_records(2, 'a', "Deutsch");
    write_bytes(name1, first);
    write_bytes(name2, second);
    const std::string decoy = prompt_record('D', "decoy");
    std::vector<std::string> decoys{place_decoy(name1, 64, decoy), place_decoy(name2, 64, decoy),
                                    place_decoy(name2, 128, decoy)};

    PtySession session(kelmor_options(dir.path, {name1, name2}));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }));
    // The names as shown are cut at 128 characters; the files are the ones named.
    const std::string shown2 = name2.substr(0, 128);
    EXPECT_EQ(session.output().find("Loading: " + name1 + "\r\nLoading: " + shown2 + "\r\n"), 0U);
    EXPECT_EQ(session.cell(field_position(1).row, field_position(1).column).text, "A");
    EXPECT_EQ(session.cell(field_position(2).row, field_position(2).column).text, "a");

    session.send("Z\t");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(2); }));
    session.send("Y");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == field_position(2, 1); }));
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, 0);
    EXPECT_EQ(screen_lines(session), wrapped({"Saving: " + name1, "Saving: " + shown2, "",
                                              SIGN_OFF_TITLE, SIGN_OFF_CREDIT}));

    std::string first_edited = first;
    first_edited[0] = 'Z';
    std::string second_edited = second;
    second_edited[0] = 'Y';
    EXPECT_EQ(read_bytes(name1), first_edited);
    EXPECT_EQ(read_bytes(name2), second_edited);
    for (const std::string& path : decoys)
        EXPECT_EQ(read_bytes(path), decoy) << path;
}

}  // namespace
