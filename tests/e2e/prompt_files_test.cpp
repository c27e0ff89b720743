// Loading and saving end to end, on real files and real faults: what a save
// leaves on disk byte for byte, the messages and DOS error reports of files
// that cannot be found, opened, read or written, and names longer than DOS
// allowed. The tests run as root, so permissions refuse nothing; the faults
// come from what the files are.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int EXIT_FATAL = 99;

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

void PrintTo(const LoadFault& fault, std::ostream* out) {
    *out << fault.name;
}

class LoadFaults : public testing::TestWithParam<LoadFault> {};

TEST_P(LoadFaults, EndTheRunWithTheirMessageBeforeTheScreenAndTouchNothing) {
    const LoadFault& fault = GetParam();
    ScratchDirectory dir;
    const std::string contents = numbered_records(3, 'A', "English");
    write_bytes(dir.file("PCBTEXT"), contents);
    fs::create_directory(dir.file("prompts"));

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
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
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
                  "Error: Cannot read file: /proc/self/mem\r\n"}),
    [](const testing::TestParamInfo<LoadFault>& param_info) {
        return std::string(param_info.param.name);
    });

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

void PrintTo(const SaveCase& save_case, std::ostream* out) {
    *out << save_case.name;
}

std::vector<SaveCase> save_cases() {
    std::vector<SaveCase> cases;
    const ScreenPosition start{2, 35};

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
                     two_and_a_bit + blanks(5 * E2E_RECORD_BYTES - two_and_a_bit.size()), five});

    const std::string six = numbered_records(6, 'A', "English");
    const std::string two_with_tail = numbered_records(2, 'a', "Deutsch") + "seventeen bytes..";
    cases.push_back({"SecondShorterKeepsTheFirstsLaterRecords", Names::two, six, two_with_tail, "",
                     start, six, two_with_tail});

    // Written from the first buffer, then from the second: the second wins.
    const std::string three = numbered_records(3, 'A', "English");
    std::string three_from_second = three;
    three_from_second[0] = 'Y';
    cases.push_back({"SameFileTwiceEndsWithTheSecondBuffer", Names::same_twice, three, "", "Z\tY",
                     ScreenPosition{2, 56}, three_from_second, ""});

    // Every byte value, in codes, texts, trailing blanks and hidden bytes.
    std::string every_byte;
    std::string every_byte_reversed;
    for (int i = 0; i < 4 * E2E_RECORD_BYTES; ++i) {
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

INSTANTIATE_TEST_SUITE_P(Files, Saving, testing::ValuesIn(save_cases()),
                         [](const testing::TestParamInfo<SaveCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// --- Files that cannot be saved -------------------------------------------

TEST(SaveFaults, FailedWriteIsReportedAndTheOtherFileIsStillSaved) {
    ScratchDirectory dir;
    const std::string first = numbered_records(2, 'A', "English");
    write_bytes(dir.file("PCBTEXT"), first);
    // /dev/full reads as 65520 zero bytes, so the run holds 819 records,
    // and refuses every write.
    PtySession session(kelmor_options(dir.path, {"PCBTEXT", "/dev/full"}));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }));
    session.send("Z");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == ScreenPosition{2, 36}; }));
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
    EXPECT_TRUE(session.exit_status().exited);
    EXPECT_EQ(session.exit_status().code, EXIT_FATAL);
    EXPECT_EQ(screen_lines(session),
              (std::vector<std::string>{"Saving: PCBTEXT", "Saving: /dev/full",
                                        " DOS error [39] on file [/dev/full] during [WRITE]",
                                        "Error: Cannot write file: /dev/full"}));
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));

    std::string first_after = first + blanks(E2E_BUFFER_BYTES - first.size());
    first_after[0] = 'Z';
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), first_after);
}

struct VanishCase {
    const char* name;
    bool first_vanishes;
};

void PrintTo(const VanishCase& vanish_case, std::ostream* out) {
    *out << vanish_case.name;
}

class DirectoryVanishes : public testing::TestWithParam<VanishCase> {};

// The directory of one file goes away while the user edits: its save
// cannot open it (one report: a missing directory is not tried again), the
// other file is saved all the same, and nothing is created in its place.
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
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == ScreenPosition{2, 55}; }));
    session.send("Y");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == ScreenPosition{2, 56}; }));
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
    lines.push_back(first_vanishes ? "Error: Cannot update file: one/PCBTEXT"
                                   : "Error: Cannot update file: two/PCBTEXT.DEU");
    EXPECT_EQ(screen_lines(session), lines);

    std::string first_edited = first;
    first_edited[0] = 'Z';
    std::string second_edited = second;
    second_edited[0] = 'Y';
    EXPECT_FALSE(fs::exists(dir.file(gone)));
    if (first_vanishes) {
        EXPECT_EQ(read_bytes(dir.file("one.gone/PCBTEXT")), first);
        EXPECT_EQ(read_bytes(dir.file("two/PCBTEXT.DEU")), second_edited);
    } else {
        EXPECT_EQ(read_bytes(dir.file("one/PCBTEXT")), first_edited);
        EXPECT_EQ(read_bytes(dir.file("two.gone/PCBTEXT.DEU")), second);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DirectoryVanishes,
                         testing::Values(VanishCase{"First", true}, VanishCase{"Second", false}),
                         [](const testing::TestParamInfo<VanishCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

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
    EXPECT_EQ(session.cell(2, 35).text, "A");
    EXPECT_EQ(session.cell(2, 55).text, "a");

    session.send("Z\t");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == ScreenPosition{2, 55}; }));
    session.send("Y");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor() == ScreenPosition{2, 56}; }));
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
