// The signals that reach kelmor from outside, end to end: a hang-up or a
// termination request on the editing screen rescues every changed buffer to
// a new NAME.save file and touches no prompt file; Break and crashes save
// nothing; a stop and a continue hand the terminal back and take it again;
// and every way out leaves the terminal as it was found.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int EXIT_BREAK = 255;
constexpr int EXIT_BY_SIGNAL = 128;
constexpr int EXIT_EDITS_LOST = 98;

// The terminal's cursor (0-based) at the start of slots 1..4 of the top
// record row: the two codes, then the two texts.
constexpr ScreenPosition CODE1_FIELD{2, 35};
constexpr ScreenPosition CODE2_FIELD{2, 55};
constexpr ScreenPosition TEXT1_FIELD{3, 1};
constexpr ScreenPosition TEXT2_FIELD{4, 1};

// Twelve records in the file being edited, ten beside it: the run holds ten,
// so a rescue writes 800 bytes of each and the first file's last two
// records are not among them.
constexpr int FIRST_RECORDS = 12;
constexpr int SECOND_RECORDS = 10;
constexpr std::size_t RUN_BYTES = SECOND_RECORDS * E2E_RECORD_BYTES;

struct PromptPair {
    ScratchDirectory dir;
    std::string first = numbered_records(FIRST_RECORDS, 'A', "English");
    std::string second = numbered_records(SECOND_RECORDS, 'a', "Deutsch");

    PromptPair() {
        write_bytes(dir.file("ONE"), first);
        write_bytes(dir.file("TWO"), second);
    }
    PtyOptions options() const { return kelmor_options(dir.path, {"ONE", "TWO"}); }
    // Every entry of the directory and what it holds (a symbolic link: "->"
    // and its target), so that a test sees anything created or changed.
    std::map<std::string, std::string> listing() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::directory_iterator(dir.path)) {
            std::string name = entry.path().filename().string();
            if (entry.is_symlink())
                entries[name] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_directory())
                entries[name] = "(directory)";
            else
                entries[name] = read_bytes(entry.path().string());
        }
        return entries;
    }
    std::map<std::string, std::string> untouched() const {
        return {{"ONE", first}, {"TWO", second}};
    }
};

bool editing_at(PtySession& session, ScreenPosition field) {
    return session.wait_until(
        [&] { return editing_screen_is_up(session) && session.cursor() == field; });
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool terminal_as_found(const PtySession& session) {
    return same_terminal_modes(session.terminal_modes(), session.initial_modes());
}

// The first run bytes of records, as the run's buffer holds them.
std::string run_image(const std::string& records) {
    return records.substr(0, RUN_BYTES);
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

void PrintTo(const RescueCase& rescue_case, std::ostream* out) {
    *out << rescue_case.name;
}

int signal_of(Ending ending) {
    return ending == Ending::sigterm ? SIGTERM : SIGHUP;
}

const RescueCase RESCUE_CASES[] = {
    {"SighupFirstFileOnly", Ending::sighup, true, false},
    {"SighupBothFiles", Ending::sighup, true, true},
    {"HangUpBothFiles", Ending::hang_up, true, true},
    {"SigtermBothFiles", Ending::sigterm, true, true},
    {"SigtermSecondFileOnly", Ending::sigterm, false, true},
    {"SighupNothingEdited", Ending::sighup, false, false},
    {"HangUpNothingEdited", Ending::hang_up, false, false},
    {"SigtermNothingEdited", Ending::sigterm, false, false},
    {"SigtermEditUndone", Ending::sigterm, true, false, false, {}, "ONE.save", "TWO.save", true},
    {"SighupWhileTypingInAField", Ending::sighup, true, false, true},
    {"HangUpWhileTypingInAField", Ending::hang_up, true, true, true},
    {"ExistingSaveFilesAreKept",
     Ending::sigterm,
     true,
     true,
     false,
     {{"ONE.save", "an older rescue"},
      {"TWO.save", "-> elsewhere"},
      {"TWO.save.1", "another older rescue"}},
     "ONE.save.1",
     "TWO.save.2"},
};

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
    }
    if (c.edit_first && !c.edit_undone) {
        struct stat saved {};
        ASSERT_EQ(stat(files.dir.file(c.first_save).c_str(), &saved), 0);
        EXPECT_EQ(saved.st_mode & 0777, 0640u);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, Rescue, testing::ValuesIn(RESCUE_CASES),
                         [](const testing::TestParamInfo<RescueCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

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
// is named by XDG_STATE_HOME or found under HOME. A name whose rescue name
// is too long for any directory has no place at all: a line says so and the
// exit code tells it apart.
enum class StatePlace { xdg_state_home, home, name_too_long };

struct FallbackCase {
    const char* name;
    StatePlace place;
};

void PrintTo(const FallbackCase& fallback_case, std::ostream* out) {
    *out << fallback_case.name;
}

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
    if (place == StatePlace::name_too_long) {
        EXPECT_EQ(session.exit_status().code, EXIT_EDITS_LOST);
        EXPECT_NE(session.output().find("Error: The edits of " + file +
                                        " could not be saved anywhere\r\n"),
                  std::string::npos);
        EXPECT_TRUE(fs::is_empty(state));
        return;
    }
    EXPECT_EQ(session.exit_status().code, EXIT_BY_SIGNAL + SIGTERM);
    std::string rescued = records;
    rescued[0] = 'Z';
    EXPECT_EQ(read_bytes(state + "/PCBTEXT.save"), rescued);
    EXPECT_EQ(fs::status(state).permissions(), fs::perms::owner_all);
    EXPECT_NE(session.output().find("Edits of PCBTEXT saved in: " + state + "/PCBTEXT.save\r\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Places, RescueFallback,
                         testing::Values(FallbackCase{"XdgStateHome", StatePlace::xdg_state_home},
                                         FallbackCase{"Home", StatePlace::home},
                                         FallbackCase{"NameTooLong", StatePlace::name_too_long}),
                         [](const testing::TestParamInfo<FallbackCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// A termination request during the pause after a failed open of a save
// ends the pause at once: a file already saved stays saved, and every file
// not yet saved goes to its rescue file. RETRY_COUNT would keep the open
// trying for minutes.
struct SavingCase {
    const char* name;
    const char* blocked;  // the file whose save meets a directory in its place
};

void PrintTo(const SavingCase& saving_case, std::ostream* out) {
    *out << saving_case.name;
}

class TerminationWhileSaving : public testing::TestWithParam<SavingCase> {};

TEST_P(TerminationWhileSaving, EndsTheRetriesAtOnceAndRescuesWhatIsNotSaved) {
    const std::string blocked = GetParam().blocked;
    PromptPair files;
    PtySession session(kelmor_options(files.dir.path, {"ONE", "TWO"}, {{"RETRY_COUNT", "10"}}));
    ASSERT_TRUE(editing_at(session, CODE1_FIELD));
    session.send("Z\tY\t");
    ASSERT_TRUE(editing_at(session, TEXT1_FIELD));
    fs::rename(files.dir.file(blocked), files.dir.file("away"));
    fs::create_directory(files.dir.file(blocked));
    session.send("\x1b");
    const std::string report = " DOS error [ACCESS DENIED] on file [" + blocked + "] during [OPEN]";
    ASSERT_TRUE(session.wait_for_text(report)) << session.screen_text();
    auto signalled = std::chrono::steady_clock::now();
    session.signal(SIGTERM);
    // A generous bound that only catches the retries going on (3 s each).
    ASSERT_TRUE(session.wait_for_exit(2500));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(2500));
    EXPECT_EQ(session.exit_status().code, EXIT_BY_SIGNAL + SIGTERM);
    fs::remove(files.dir.file(blocked));
    fs::rename(files.dir.file("away"), files.dir.file(blocked));

    std::string first = files.first;
    first[record_start(1)] = 'Z';
    std::string first_rescued = run_image(first);
    std::string second = files.second;
    second[record_start(1)] = 'Y';
    std::map<std::string, std::string> expected;
    if (blocked == "ONE") {
        EXPECT_EQ(
            screen_lines(session),
            (std::vector<std::string>{"Saving: ONE", report, "Edits of ONE saved in: ONE.save",
                                      "Edits of TWO saved in: TWO.save"}));
        expected = {{"ONE", files.first},
                    {"TWO", files.second},
                    {"ONE.save", first_rescued},
                    {"TWO.save", second}};
    } else {
        EXPECT_EQ(screen_lines(session),
                  (std::vector<std::string>{"Saving: ONE", "Saving: TWO", report,
                                            "Edits of TWO saved in: TWO.save"}));
        expected = {{"ONE", first}, {"TWO", files.second}, {"TWO.save", second}};
    }
    EXPECT_EQ(files.listing(), expected);
    EXPECT_TRUE(terminal_as_found(session));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationWhileSaving,
                         testing::Values(SavingCase{"FirstFileBlocked", "ONE"},
                                         SavingCase{"SecondFileBlocked", "TWO"}),
                         [](const testing::TestParamInfo<SavingCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// --- Break ---------------------------------------------------------------------

class BreakSignals : public testing::TestWithParam<int> {};

TEST_P(BreakSignals, EndWithCaretCAndSaveNothingAnywhere) {
    PromptPair files;
    PtySession session(files.options());
    ASSERT_TRUE(editing_at(session, CODE1_FIELD));
    session.send("Z\tY\t");
    ASSERT_TRUE(editing_at(session, TEXT1_FIELD));
    session.signal(GetParam());
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, EXIT_BREAK);
    EXPECT_NE(session.screen_text().find("^C"), std::string::npos) << session.screen_text();
    EXPECT_EQ(files.listing(), files.untouched());
    EXPECT_TRUE(terminal_as_found(session));
    EXPECT_TRUE(session.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Signals, BreakSignals, testing::Values(SIGINT, SIGQUIT),
                         [](const testing::TestParamInfo<int>& param_info) {
                             return std::string(param_info.param == SIGINT ? "SIGINT" : "SIGQUIT");
                         });

// --- Stop and continue, and a resize signal --------------------------------------

char process_state(pid_t pid) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat_file, line);
    // The state follows the command name, which is in parentheses.
    std::size_t name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() ? line[name_end + 2] : '?';
}

// The screen that bytes alone put on a fresh terminal of 80x25, as
// PtySession::screen_text gives it.
std::string replayed_text(const std::string& bytes) {
    constexpr int ROWS = 25;
    constexpr int COLUMNS = 80;
    VTerm* vterm = vterm_new(ROWS, COLUMNS);
    vterm_set_utf8(vterm, 1);
    VTermScreen* screen = vterm_obtain_screen(vterm);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vterm, bytes.data(), bytes.size());
    std::string text;
    for (int row = 0; row < ROWS; ++row) {
        char line[4 * COLUMNS];
        std::size_t length =
            vterm_screen_get_text(screen, line, sizeof line, VTermRect{row, row + 1, 0, COLUMNS});
        std::string row_text(line, std::min(length, sizeof line));
        while (!row_text.empty() && row_text.back() == ' ')
            row_text.pop_back();
        text += row_text + "\n";
    }
    vterm_free(vterm);
    return text;
}

TEST(StopAndContinue, HandTheTerminalBackThenRedrawWholeAndEditingGoesOn) {
    PromptPair files;
    PtySession session(files.options());
    ASSERT_TRUE(editing_at(session, CODE1_FIELD));
    session.send("Z");
    ASSERT_TRUE(editing_at(session, {CODE1_FIELD.row, CODE1_FIELD.column + 1}));
    const std::string picture = session.screen_text();
    const struct termios raw = session.terminal_modes();
    ASSERT_FALSE(same_terminal_modes(raw, session.initial_modes()));

    session.signal(SIGTSTP);
    ASSERT_TRUE(session.wait_until([&] { return process_state(session.pid()) == 'T'; }));
    EXPECT_TRUE(terminal_as_found(session));
    EXPECT_TRUE(session.cursor_visible());

    // What the program wrote before it stopped is all there by now.
    session.pump(0);
    const std::size_t before = session.output().size();
    const std::string clear = terminfo_string("xterm-256color", "clear");
    session.signal(SIGCONT);
    // Whole: the terminal is cleared and every cell is sent again.
    ASSERT_TRUE(session.wait_until([&] {
        return same_terminal_modes(session.terminal_modes(), raw) &&
               session.output().find(clear, before) != std::string::npos &&
               session.screen_text() == picture;
    }));
    // The redraw alone shows the whole picture on a terminal that had nothing.
    const std::string redraw = session.output().substr(before);
    EXPECT_EQ(replayed_text(redraw), picture);

    session.send("\tY\x1b");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, 0);
    std::string first = files.first;
    first[record_start(1)] = 'Z';
    std::string second = files.second;
    second[record_start(1)] = 'Y';
    EXPECT_EQ(files.listing(),
              (std::map<std::string, std::string>{{"ONE", first}, {"TWO", second}}));
    EXPECT_TRUE(terminal_as_found(session));
}

TEST(ResizeSignal, RedrawsTheWholeScreenAtOnceAndEditingGoesOn) {
    PromptPair files;
    PtySession session(files.options());
    ASSERT_TRUE(editing_at(session, CODE1_FIELD));
    const std::string picture = session.screen_text();
    std::size_t before = session.output().size();
    session.signal(SIGWINCH);
    ASSERT_TRUE(session.wait_until([&] {
        return session.output().find(terminfo_string("xterm-256color", "clear"), before) !=
                   std::string::npos &&
               session.screen_text() == picture && session.cursor() == CODE1_FIELD;
    }));
    session.send("Z\x1b");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, 0);
    EXPECT_EQ(read_bytes(files.dir.file("ONE"))[0], 'Z');
}

// --- Crashes -------------------------------------------------------------------------

// The sanitizers of a test build catch faults themselves and end with an
// exit code; for the program's own handler to be seen, as in a release
// build, they leave these signals alone. No core file is left behind.
class SignalsReachTheProgram {
  public:
    SignalsReachTheProgram() {
        const char* options = std::getenv("ASAN_OPTIONS");
        saved_ = options != nullptr ? options : "";
        had_ = options != nullptr;
        std::string ours = saved_.empty() ? "" : saved_ + ":";
        ours += "handle_segv=0:handle_sigbus=0:handle_abort=0";
        setenv("ASAN_OPTIONS", ours.c_str(), 1);
        getrlimit(RLIMIT_CORE, &core_);
        struct rlimit none = core_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
    ~SignalsReachTheProgram() {
        if (had_)
            setenv("ASAN_OPTIONS", saved_.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
        setrlimit(RLIMIT_CORE, &core_);
    }
    SignalsReachTheProgram(const SignalsReachTheProgram&) = delete;
    SignalsReachTheProgram& operator=(const SignalsReachTheProgram&) = delete;

  private:
    std::string saved_;
    bool had_ = false;
    struct rlimit core_ {};
};

// True when nothing after the terminal's last attribute reset sets one again.
bool attributes_reset_at_end(const std::string& output, const std::string& sgr0) {
    std::size_t reset = output.rfind(sgr0);
    if (reset == std::string::npos) return false;
    for (std::size_t at = output.find("\x1b[", reset + sgr0.size()); at != std::string::npos;
         at = output.find("\x1b[", at + 2)) {
        std::size_t end = output.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && output[end] == 'm') return false;
    }
    return true;
}

class Crash : public testing::TestWithParam<int> {};

TEST_P(Crash, RestoresTheTerminalThenDiesWithTheSignal) {
    PromptPair files;
    SignalsReachTheProgram plain_signals;
    PtySession session(files.options());
    ASSERT_TRUE(editing_at(session, CODE1_FIELD));
    session.send("Z\t");
    // The field being edited is in colour: there is a pen to put back.
    ASSERT_TRUE(editing_at(session, CODE2_FIELD));
    session.signal(GetParam());
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_TRUE(session.exit_status().signalled);
    EXPECT_EQ(session.exit_status().signal_number, GetParam());
    EXPECT_TRUE(terminal_as_found(session));
    EXPECT_TRUE(session.cursor_visible());
    EXPECT_NE(session.private_mode(7), 0);
    EXPECT_TRUE(
        attributes_reset_at_end(session.output(), terminfo_string("xterm-256color", "sgr0")));
    EXPECT_EQ(files.listing(), files.untouched());
}

INSTANTIATE_TEST_SUITE_P(Signals, Crash, testing::Values(SIGSEGV, SIGABRT, SIGBUS),
                         [](const testing::TestParamInfo<int>& param_info) {
                             switch (param_info.param) {
                                 case SIGSEGV:
                                     return std::string("SIGSEGV");
                                 case SIGABRT:
                                     return std::string("SIGABRT");
                                 default:
                                     return std::string("SIGBUS");
                             }
                         });

}  // namespace
