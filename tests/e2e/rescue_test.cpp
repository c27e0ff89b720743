// The rescue of edits end to end: a hang-up or a termination request on the
// editing screen writes each changed buffer, and only those, to a new
// NAME.save file beside its prompt file, with that file's permissions, or
// to the state directory where it cannot go there, says where each went,
// and touches no prompt file; while loading there is nothing to rescue, and
// a termination during a save's retries ends them at once. (Every signal on
// the editing screen, with an edit in each file: signals_test.cpp.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/case_names.h"
#include "tests/support/edit_screen_geometry.h"
#include "tests/support/pty_harness.h"

namespace {

using test_cases::PrintTo;

namespace fs = std::filesystem;

constexpr int EXIT_BY_SIGNAL = 128;

constexpr ScreenPosition CODE1_FIELD = field_position(1);
constexpr ScreenPosition TEXT1_FIELD = field_position(3);
constexpr ScreenPosition TEXT2_FIELD = field_position(4);

std::string run_image(const std::string& records) {
    return PromptPair::run_image(records);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// --- Hang-up and termination on the editing screen ----------------------------

enum class Ending { sighup, hang_up, sigterm };

struct RescueCase {
    const char* name;
    Ending ending;
    bool edit_first;
    bool edit_second;
    // The first file's edit stays in the field being edited: the user has
    // not moved on when the end comes.
    bool still_in_field = false;
    // Entries made before the run, by name: a text is a file, "->" and a
    // name a symbolic link to that name in the directory.
    std::map<std::string, std::string> existing = {};
    // Where the rescue of each edited file must go.
    const char* first_save = "ONE.save";
    const char* second_save = "TWO.save";
    // The edit is put back as it was before the end: nothing differs.
    bool edit_undone = false;
};

int signal_of(Ending ending) {
    return ending == Ending::sigterm ? SIGTERM : SIGHUP;
}

// clang-format off
const RescueCase RESCUE_CASES[] = {
    {"SighupFirstFileOnly", Ending::sighup, true, false},
    {"SigtermSecondFileOnly", Ending::sigterm, false, true},
    {"SighupNothingEdited", Ending::sighup, false, false},
    {"HangUpNothingEdited", Ending::hang_up, false, false},
    {"SigtermNothingEdited", Ending::sigterm, false, false},
    {"SigtermEditUndone", Ending::sigterm, true, false, false, {}, "ONE.save", "TWO.save", true},
    {"SighupWhileTypingInAField", Ending::sighup, true, false, true},
    {"HangUpWhileTypingInAField", Ending::hang_up, true, true, true},
    {"ExistingSaveFilesAreKept", Ending::sigterm, true, true, false, {{"ONE.save", "an older rescue"}, {"TWO.save", "-> elsewhere"}, {"TWO.save.1", "another older rescue"}}, "ONE.save.1", "TWO.save.2"},
};
// clang-format on

class Rescue : public testing::TestWithParam<RescueCase> {};

TEST_P(Rescue, WritesEachChangedBufferToANewSaveFileAndLeavesThePromptFiles) {
    const RescueCase& c = GetParam();
    PromptPair files;
    // A rescue is as private as the file it comes from.
    fs::permissions(files.dir.file("ONE"), fs::perms(0640));
    for (const auto& [name, contents] : c.existing) {
        if (contents.starts_with("-> "))
            fs::create_symlink(contents.substr(3), files.dir.file(name));
        else
            write_bytes(files.dir.file(name), contents);
    }
    std::map<std::string, std::string> expected = files.listing();

    PtySession session(files.options());
    ASSERT_TRUE(editing_at(session, CODE1_FIELD)) << session.screen_text();
    std::string first = run_image(files.first);
    std::string second = run_image(files.second);
    // The first file's code, the second file's code, the first file's text
    // typed over the start of the record's own, and on to the last field.
    if (c.edit_first) session.send("Z");
    session.send("\t");
    if (c.edit_second) session.send("Y");
    session.send("\t");
    if (c.edit_first) session.send("New text");
    if (!c.still_in_field) session.send("\t");
    if (c.edit_first) {
        first[record_start(1)] = 'Z';
        first.replace(record_start(1) + 1, 8, "New text");
    }
    if (c.edit_second) second[record_start(1)] = 'Y';
    ScreenPosition last_field = TEXT2_FIELD;
    if (c.still_in_field) last_field = {TEXT1_FIELD.row, TEXT1_FIELD.column + 8};
    if (c.edit_undone) {
        // Back to the first file's code and text, and what they held; the
        // text's edit is put back by typing, still in its field.
        ASSERT_TRUE(editing_at(session, last_field));
        const std::string back_tab = terminfo_string("xterm-256color", "kcbt");
        session.send(back_tab + back_tab + back_tab + files.first[record_start(1)] + "\t\t" +
                     files.first.substr(record_start(1) + 1, 8));
        first = run_image(files.first);
        last_field = {TEXT1_FIELD.row, TEXT1_FIELD.column + 8};
    }
    ASSERT_TRUE(editing_at(session, last_field)) << session.screen_text();

    int signal_number = signal_of(c.ending);
    if (c.ending == Ending::hang_up)
        session.hang_up();
    else
        session.signal(signal_number);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_TRUE(session.exit_status().exited);
    EXPECT_EQ(session.exit_status().code, EXIT_BY_SIGNAL + signal_number);
    if (c.ending != Ending::hang_up) {
        EXPECT_TRUE(terminal_as_found(session));
        EXPECT_TRUE(session.cursor_visible());
    }

    if (c.edit_first && !c.edit_undone) expected[c.first_save] = first;
    if (c.edit_second) expected[c.second_save] = second;
    EXPECT_EQ(files.listing(), expected);
    // Where each rescue went, one line a file, after the terminal is back.
    if (c.ending != Ending::hang_up) {
        std::string notes;
        if (c.edit_first && !c.edit_undone)
            notes += std::string("Edits of ONE saved in: ") + c.first_save + "\r\n";
        if (c.edit_second) notes += std::string("Edits of TWO saved in: ") + c.second_save + "\r\n";
        EXPECT_EQ(occurrences(session.output(), "saved in"), occurrences(notes, "saved in"));
        EXPECT_NE(session.output().find(notes), std::string::npos);
        // Below the whole picture, each on a row of its own, not written
        // over the picture from the cursor's row on.
        if (!notes.empty()) {
            const std::vector<std::string> rows = screen_lines(session);
            const std::string first_note = notes.substr(0, notes.find("\r\n"));
            const auto at = std::find(rows.begin(), rows.end(), first_note);
            ASSERT_NE(at, rows.end()) << session.screen_text();
            EXPECT_NE(std::find_if(rows.begin(), at,
                                   [](const std::string& row) {
                                       return row.find("ESC [exit]") != std::string::npos;
                                   }),
                      at)
                << session.screen_text();
        }
    }
    if (c.edit_first && !c.edit_undone) {
        struct stat saved {};
        ASSERT_EQ(stat(files.dir.file(c.first_save).c_str(), &saved), 0);
        EXPECT_EQ(saved.st_mode & 0777, 0640u);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, Rescue, testing::ValuesIn(RESCUE_CASES), CaseName());

// Outside the editing screen there is nothing to rescue: during the pause
// after a DOS error report while loading, the signal ends the run at once.
class TerminationWhileLoading : public testing::TestWithParam<int> {};

TEST_P(TerminationWhileLoading, EndsTheRunAtOnceAndWritesNothing) {
    PromptPair files;
    fs::create_directory(files.dir.file("DIR"));
    std::map<std::string, std::string> before = files.listing();
    PtySession session(kelmor_options(files.dir.path, {"ONE", "DIR"}, {{"RETRY_COUNT", "1"}}));
    ASSERT_TRUE(session.wait_for_text(" DOS error [ACCESS DENIED] on file [DIR] during [OPEN]"))
        << session.screen_text();
    session.signal(GetParam());
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, EXIT_BY_SIGNAL + GetParam());
    EXPECT_EQ(session.screen_text().find("Error: "), std::string::npos) << session.screen_text();
    EXPECT_EQ(files.listing(), before);
    EXPECT_TRUE(terminal_as_found(session));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationWhileLoading, testing::Values(SIGHUP, SIGTERM),
                         [](const testing::TestParamInfo<int>& param_info) {
                             return std::string(param_info.param == SIGHUP ? "SIGHUP" : "SIGTERM");
                         });

// --- Where a rescue goes when it cannot go beside its file -------------------

// The prompt files are writable but their directory is not (as in many BBS
// trees): the rescue goes to the state directory, made private, whether it
// is named by XDG_STATE_HOME or found under HOME. A name too long to take
// ".save" there is shortened to its start and a hash of its path.
enum class StatePlace { xdg_state_home, home, name_too_long };

struct FallbackCase {
    const char* name;
    StatePlace place;
};

class RescueFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(RescueFallback, GoesToTheStateDirectoryOrSaysThatItFoundNoPlace) {
    const StatePlace place = GetParam().place;
    ScratchDirectory dir;
    const std::string file =
        place == StatePlace::name_too_long ? std::string(252, 'p') : std::string("PCBTEXT");
    const std::string records = numbered_records(3, 'A', "English");
    fs::create_directory(dir.file("bbs"));
    fs::create_directory(dir.file("home"));
    write_bytes(dir.file("bbs/" + file), records);
    give_to_unprivileged(dir.path);
    fs::permissions(dir.path, fs::perms::all);
    fs::permissions(dir.file("bbs"), fs::perms(0555));
    std::vector<std::pair<std::string, std::string>> environment{{"HOME", dir.file("home")}};
    if (place != StatePlace::home) environment.emplace_back("XDG_STATE_HOME", dir.file("home/xdg"));
    PtyOptions options = kelmor_options(dir.file("bbs"), {file}, environment);
    if (!run_unprivileged(options)) GTEST_SKIP() << "cannot run as another user here";
    PtySession session(options);
    ASSERT_TRUE(editing_at(session, CODE1_FIELD)) << session.screen_text();
    session.send("Z");
    ASSERT_TRUE(editing_at(session, {CODE1_FIELD.row, CODE1_FIELD.column + 1}));
    session.signal(SIGTERM);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_TRUE(terminal_as_found(session));
    EXPECT_EQ(read_bytes(dir.file("bbs/" + file)), records);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("bbs")), fs::directory_iterator()), 1);

    const std::string state = place == StatePlace::home ? dir.file("home/.local/state/kelmor")
                                                        : dir.file("home/xdg/kelmor");
    EXPECT_EQ(session.exit_status().code, EXIT_BY_SIGNAL + SIGTERM);
    std::string rescue = state + "/PCBTEXT.save";
    if (place == StatePlace::name_too_long) {
        ASSERT_EQ(std::distance(fs::directory_iterator(state), fs::directory_iterator()), 1);
        rescue = fs::directory_iterator(state)->path().string();
        const std::string name = fs::path(rescue).filename().string();
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(name.starts_with(file.substr(0, 100))) << name;
        EXPECT_TRUE(name.ends_with(".save")) << name;
    }
    std::string rescued = records;
    rescued[0] = 'Z';
    EXPECT_EQ(read_bytes(rescue), rescued);
    EXPECT_EQ(fs::status(state).permissions(), fs::perms::owner_all);
    EXPECT_NE(session.output().find("Edits of " + file + " saved in: " + rescue + "\r\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Places, RescueFallback,
                         testing::Values(FallbackCase{"XdgStateHome", StatePlace::xdg_state_home},
                                         FallbackCase{"Home", StatePlace::home},
                                         FallbackCase{"NameTooLong", StatePlace::name_too_long}),
                         CaseName());

// A name too long to take ".save" anywhere needs the state directory, also
// for root. That directory is used only when it is the user's own and no
// one else can write to it, and XDG_STATE_HOME only when it is absolute;
// else the rescue goes to the next place, under HOME.
enum class StateDirectory { open_to_all, group_writable, someone_elses, symbolic_link, relative };

struct StateDirectoryCase {
    const char* name;
    StateDirectory kind;
};

class UnsafeStateDirectory : public testing::TestWithParam<StateDirectoryCase> {};

TEST_P(UnsafeStateDirectory, IsPassedOverForTheOneUnderHome) {
    const StateDirectory kind = GetParam().kind;
    ScratchDirectory dir;
    const std::string file(252, 'p');
    const std::string records = numbered_records(3, 'A', "English");
    write_bytes(dir.file(file), records);
    fs::create_directory(dir.file("home"));
    const std::string unsafe = dir.file("xdg/kelmor");
    fs::create_directories(unsafe);
    std::string state_home = dir.file("xdg");
    if (kind == StateDirectory::open_to_all) fs::permissions(unsafe, fs::perms::all);
    if (kind == StateDirectory::group_writable) fs::permissions(unsafe, fs::perms(0770));
    if (kind == StateDirectory::symbolic_link) {
        // A private directory of the user's own, but reached through a link.
        fs::remove(unsafe);
        fs::create_directory(dir.file("elsewhere"));
        fs::permissions(dir.file("elsewhere"), fs::perms::owner_all);
        fs::create_directory_symlink(dir.file("elsewhere"), unsafe);
    }
    if (kind == StateDirectory::someone_elses) {
        fs::permissions(unsafe, fs::perms::owner_all);
        give_to_unprivileged(unsafe);
    }
    if (kind == StateDirectory::relative) state_home = "xdg";
    PtySession session(kelmor_options(
        dir.path, {file}, {{"HOME", dir.file("home")}, {"XDG_STATE_HOME", state_home}}));
    ASSERT_TRUE(editing_at(session, CODE1_FIELD)) << session.screen_text();
    session.send("Z");
    ASSERT_TRUE(editing_at(session, {CODE1_FIELD.row, CODE1_FIELD.column + 1}));
    session.signal(SIGTERM);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, EXIT_BY_SIGNAL + SIGTERM);
    EXPECT_TRUE(fs::is_empty(unsafe));
    const std::string state = dir.file("home/.local/state/kelmor");
    ASSERT_TRUE(fs::is_directory(state));
    ASSERT_EQ(std::distance(fs::directory_iterator(state), fs::directory_iterator()), 1);
    const std::string rescue = fs::directory_iterator(state)->path().string();
    std::string rescued = records;
    rescued[0] = 'Z';
    EXPECT_EQ(read_bytes(rescue), rescued);
    EXPECT_NE(session.output().find("Edits of " + file + " saved in: " + rescue + "\r\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Places, UnsafeStateDirectory,
    testing::Values(StateDirectoryCase{"WritableByAll", StateDirectory::open_to_all},
                    StateDirectoryCase{"WritableByTheGroup", StateDirectory::group_writable},
                    StateDirectoryCase{"SomeoneElses", StateDirectory::someone_elses},
                    StateDirectoryCase{"ASymbolicLink", StateDirectory::symbolic_link},
                    StateDirectoryCase{"RelativeXdgStateHome", StateDirectory::relative}),
    CaseName());

// No byte of a file name reaches the terminal as a control in the lines on
// standard error: C1 codes, as bytes or as characters, and bytes that are
// no text in the locale are shown as '?', as C0 codes are.
struct NameCase {
    const char* locale;
    const char* shown;
};

void PrintTo(const NameCase& name_case, std::ostream* out) {
    *out << name_case.locale;
}

class NamesOnStandardError : public testing::TestWithParam<NameCase> {};

TEST_P(NamesOnStandardError, ShowEveryControlAndStrayByteAsAQuestionMark) {
    ScratchDirectory dir;
    const std::string file =
        "A\x9b"
        "B\xff"
        "C\xc3\xa9\xc2\x9b\x1b";
    const std::string records = numbered_records(2, 'A', "English");
    write_bytes(dir.file(file), records);
    PtyOptions options = kelmor_options(dir.path, {file});
    options.locale = GetParam().locale;
    PtySession session(options);
    ASSERT_TRUE(editing_at(session, CODE1_FIELD)) << session.screen_text();
    session.send("Z");
    ASSERT_TRUE(editing_at(session, {CODE1_FIELD.row, CODE1_FIELD.column + 1}));
    session.signal(SIGTERM);
    ASSERT_TRUE(session.wait_for_exit());
    const std::string shown = GetParam().shown;
    EXPECT_NE(session.output().find("Edits of " + shown + " saved in: " + shown + ".save\r\n"),
              std::string::npos)
        << session.output().substr(session.output().size() > 200 ? session.output().size() - 200
                                                                 : 0);
    std::string rescued = records;
    rescued[0] = 'Z';
    EXPECT_EQ(read_bytes(dir.file(file + ".save")), rescued);
}

INSTANTIATE_TEST_SUITE_P(Locales, NamesOnStandardError,
                         testing::Values(NameCase{"C.UTF-8", "A?B?C\xc3\xa9??"},
                                         NameCase{"C", "A?B?C?????"}),
                         [](const testing::TestParamInfo<NameCase>& param_info) {
                             return std::string(param_info.param.locale[1] == '.' ? "Utf8"
                                                                                  : "Ascii");
                         });

// A termination request or a Break during the pause after a failed open of
// a save ends the pause at once: a file already saved stays saved, and every
// file not yet saved goes to its rescue file. Every rescue file made is
// named in the closing lines, also that of a file whose save failed before.
// RETRY_COUNT would keep the open trying for minutes.
enum class SaveEnding { sigterm, ctrl_backslash };

struct SavingCase {
    const char* name;
    const char* blocked;  // the file whose save meets a directory in its place
    bool first_replaced;  // ONE is replaced by another file before Esc
    SaveEnding ending;
    std::vector<std::string> lines;  // after the report of the blocked file
};

const char* const ONE_BLOCKED = "Error: Cannot update file: ONE; records saved in ONE.save";
const char* const TWO_BLOCKED = "Error: Cannot update file: TWO; records saved in TWO.save";
const char* const ONE_REPLACED =
    "Error: File was replaced after loading: ONE; records saved in ONE.save";
const char* const ONE_RESCUED = "Edits of ONE saved in: ONE.save";
const char* const TWO_RESCUED = "Edits of TWO saved in: TWO.save";
const char* const ONE_SAVED = "Saved: ONE";

// clang-format off
const SavingCase SAVING_CASES[] = {
    {"FirstFileBlocked",              "ONE", false, SaveEnding::sigterm,        {ONE_RESCUED, TWO_RESCUED}},
    {"SecondFileBlocked",             "TWO", false, SaveEnding::sigterm,        {ONE_SAVED, TWO_RESCUED}},
    {"FirstReplacedSecondBlocked",    "TWO", true,  SaveEnding::sigterm,        {ONE_REPLACED, TWO_RESCUED}},
    {"BreakFirstFileBlocked",         "ONE", false, SaveEnding::ctrl_backslash, {"^C", ONE_BLOCKED, TWO_RESCUED}},
    {"BreakSecondFileBlocked",        "TWO", false, SaveEnding::ctrl_backslash, {"^C", ONE_SAVED, TWO_BLOCKED}},
    {"BreakFirstReplacedSecondBlocked", "TWO", true, SaveEnding::ctrl_backslash, {"^C", ONE_REPLACED, TWO_BLOCKED}},
};
// clang-format on

class EndedWhileSaving : public testing::TestWithParam<SavingCase> {};

TEST_P(EndedWhileSaving, EndsTheRetriesAtOnceAndRescuesAndNamesWhatIsNotSaved) {
    const SavingCase& c = GetParam();
    const std::string blocked = c.blocked;
    PromptPair files;
    const std::string replacement = prompt_record('R', "another program's file");
    PtySession session(kelmor_options(files.dir.path, {"ONE", "TWO"}, {{"RETRY_COUNT", "10"}}));
    ASSERT_TRUE(editing_at(session, CODE1_FIELD));
    session.send("Z\tY\t");
    ASSERT_TRUE(editing_at(session, TEXT1_FIELD));
    if (c.first_replaced) {
        write_bytes(files.dir.file("ONE.new"), replacement);
        fs::rename(files.dir.file("ONE.new"), files.dir.file("ONE"));
    }
    fs::rename(files.dir.file(blocked), files.dir.file("away"));
    fs::create_directory(files.dir.file(blocked));
    session.send("\x1b");
    const std::string report = " DOS error [ACCESS DENIED] on file [" + blocked + "] during [OPEN]";
    ASSERT_TRUE(session.wait_for_text(report, E2E_REPORT_TIMEOUT_MS)) << session.screen_text();
    auto signalled = std::chrono::steady_clock::now();
    if (c.ending == SaveEnding::sigterm)
        session.signal(SIGTERM);
    else
        session.send("\x1c");
    // A generous bound that only catches the retries going on (3 s each).
    ASSERT_TRUE(session.wait_for_exit(2500));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(2500));
    EXPECT_EQ(session.exit_status().code,
              c.ending == SaveEnding::sigterm ? EXIT_BY_SIGNAL + SIGTERM : 255);
    fs::remove(files.dir.file(blocked));
    fs::rename(files.dir.file("away"), files.dir.file(blocked));

    std::vector<std::string> lines{"Saving: ONE"};
    if (c.first_replaced) lines.push_back(" DOS error [17] on file [ONE] during [OPEN]");
    if (blocked == "TWO") lines.push_back("Saving: TWO");
    lines.push_back(report);
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(screen_lines(session), lines);

    std::string first = files.first;
    first[record_start(1)] = 'Z';
    std::string second = files.second;
    second[record_start(1)] = 'Y';
    std::map<std::string, std::string> expected{{"TWO", files.second}, {"TWO.save", second}};
    if (blocked == "ONE" || c.first_replaced) {
        expected["ONE"] = c.first_replaced ? replacement : files.first;
        expected["ONE.save"] = run_image(first);
    } else {
        expected["ONE"] = first;
    }
    EXPECT_EQ(files.listing(), expected);
    EXPECT_TRUE(terminal_as_found(session));
}

INSTANTIATE_TEST_SUITE_P(Endings, EndedWhileSaving, testing::ValuesIn(SAVING_CASES), CaseName());

// The closing lines of the saves that failed, noted on standard error when
// a Break or a termination request ends the saving, show every control
// character of a name, C0, DEL and C1 (as a byte or as a character), as one
// '?', as every other line does. The first file was changed by another
// program meanwhile; the second's open meets a directory in its place and
// waits to try again, and the end comes in that pause.
TEST(NamesOnStandardError, TheErrorLinesOfAnEndedSavingShowControlBytesAsQuestionMarks) {
    const std::pair<const char*, int> endings[] = {
        {"Ctrl-\\", 0}, {"SIGQUIT", SIGQUIT}, {"SIGTERM", SIGTERM}};
    for (const auto& [ending, signal_number] : endings) {
        SCOPED_TRACE(ending);
        ScratchDirectory dir;
        const std::string file =
            "A\x7f"
            "B\x1b"
            "C\xc2\x9b"
            "D\x9b";
        const std::string records = numbered_records(2, 'A', "English");
        write_bytes(dir.file(file), records);
        write_bytes(dir.file("TWO"), records);
        PtySession session(kelmor_options(dir.path, {file, "TWO"}, {{"RETRY_COUNT", "10"}}));
        ASSERT_TRUE(editing_at(session, CODE1_FIELD)) << session.screen_text();
        session.send("Z");
        ASSERT_TRUE(editing_at(session, {CODE1_FIELD.row, CODE1_FIELD.column + 1}));
        std::string changed = records;
        changed[record_start(2)] = 'X';
        write_bytes(dir.file(file), changed);
        fs::rename(dir.file("TWO"), dir.file("away"));
        fs::create_directory(dir.file("TWO"));
        session.send("\x1b");
        ASSERT_TRUE(session.wait_for_text("[TWO] during [OPEN]", E2E_REPORT_TIMEOUT_MS));
        if (signal_number != 0)
            session.signal(signal_number);
        else
            session.send("\x1c");
        ASSERT_TRUE(session.wait_for_exit(E2E_REPORT_TIMEOUT_MS));
        const std::string shown = "A?B?C?D?";
        const std::string line =
            "Error: File was changed by another program since it was loaded: " + shown +
            "; records saved in " + shown + ".save\r\n";
        EXPECT_NE(session.output().find(line), std::string::npos) << session.output().substr(
            session.output().size() > 300 ? session.output().size() - 300 : 0);
        std::string rescued = records;
        rescued[0] = 'Z';
        EXPECT_EQ(read_bytes(dir.file(file + ".save")), rescued);
        EXPECT_EQ(read_bytes(dir.file(file)), changed);
    }
}

}  // namespace
