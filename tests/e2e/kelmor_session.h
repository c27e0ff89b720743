// kelmor in a pseudo-terminal for the end-to-end tests: the options that
// start it, its fixed texts, what its screen shows, two prompt files to
// edit, and the means to refuse it something (another user, a full file
// system, another writer's lock). The files, records and the harness come
// from tests/support.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/edit_screen_geometry.h"
#include "tests/support/files.h"
#include "tests/support/pty_harness.h"
#include "tests/support/records.h"
#include "tests/support/small_file_system.h"
#include "version.h"

// Long enough for the 3 s pause after every DOS error report, with room.
inline constexpr int E2E_REPORT_TIMEOUT_MS = 30000;

inline const std::string& usage_text() {
    static const std::string text =
        "Use this program to edit your PCBoard 14.x-15.x PCBTEXT files.\r\n"
        "\r\n"
        "Usage: kelmor [drive:][\\path\\]pcbtext1 {[drive:][\\path\\]pcbtext2} \r\n";
    return text;
}

inline constexpr const char* SIGN_OFF_TITLE = "kelmor " KELMOR_VERSION " (" KELMOR_RELEASE_DATE ")";
inline constexpr const char* SIGN_OFF_CREDIT =
    "A prompt file editor for PCBoard 14.x-15.x, made for Unix terminals.";

inline std::string sign_off_text() {
    return std::string("\r\n") + SIGN_OFF_TITLE + "\r\n" + SIGN_OFF_CREDIT + "\r\n";
}

// Where kelmor puts a rescue that cannot go beside its file, unless a test
// says otherwise: inside the test's own directory, never the user's.
inline std::string e2e_state_home(const std::string& dir) {
    return dir + "/.state";
}

// kelmor on these files, started in dir so that names stay short.
inline PtyOptions kelmor_options(
    const std::string& dir, std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> environment = {}) {
    PtyOptions options;
    options.directory = dir;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    bool state_given = false;
    for (const auto& [name, value] : options.environment)
        state_given = state_given || name == "XDG_STATE_HOME" || name == "HOME";
    if (!state_given) options.environment.emplace_back("XDG_STATE_HOME", e2e_state_home(dir));
    return options;
}

// The edit loop has started: the first field is being edited.
inline bool editing_screen_is_up(const PtySession& session) {
    return session.screen_text().find("ESC [exit]") != std::string::npos &&
           session.screen_text().find("OVR") != std::string::npos;
}

// The terminal's rows from the top down to the last one that is not empty.
inline std::vector<std::string> screen_lines(const PtySession& session) {
    std::vector<std::string> lines;
    for (int row = 0; row < session.rows(); ++row)
        lines.push_back(session.row_text(row));
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// The user that runs kelmor where a test needs permissions to refuse
// something: root may write anywhere.
inline constexpr uid_t E2E_UNPRIVILEGED_ID = 65534;
inline constexpr const char* E2E_SETPRIV = "/usr/bin/setpriv";

// kelmor started as the unprivileged user, with the same environment; false
// when this runner cannot change users (it is not root, or has no setpriv).
inline bool run_unprivileged(PtyOptions& options) {
    if (geteuid() != 0 || access(E2E_SETPRIV, X_OK) != 0) return false;
    std::vector<std::string> arguments{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                       KELMOR_BINARY};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    options.program = E2E_SETPRIV;
    options.arguments = arguments;
    return true;
}

// Hands a path (and everything under it) to the unprivileged user.
inline void give_to_unprivileged(const std::string& path) {
    (void)!chown(path.c_str(), E2E_UNPRIVILEGED_ID, E2E_UNPRIVILEGED_ID);
    if (!std::filesystem::is_directory(path)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        (void)!lchown(entry.path().c_str(), E2E_UNPRIVILEGED_ID, E2E_UNPRIVILEGED_ID);
}

// Another process that holds a POSIX write lock on a file until it is let
// go (or destroyed), as another writer of prompt files does: on the whole
// file, or on length bytes from offset.
struct LockHolder {
    pid_t child = -1;
    int release_pipe[2] = {-1, -1};
    explicit LockHolder(const std::string& path, off_t offset = 0, off_t length = 0) {
        int ready_pipe[2];
        if (pipe(ready_pipe) != 0 || pipe(release_pipe) != 0) return;
        child = fork();
        if (child == 0) {
            int fd = open(path.c_str(), O_RDWR);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            whole.l_start = offset;
            whole.l_len = length;
            char byte = fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0 ? 'y' : 'n';
            (void)!write(ready_pipe[1], &byte, 1);
            (void)!read(release_pipe[0], &byte, 1);
            _exit(0);
        }
        char byte = 'n';
        if (child < 0 || read(ready_pipe[0], &byte, 1) != 1 || byte != 'y') child = -1;
        close(ready_pipe[0]);
        close(ready_pipe[1]);
    }
    bool holding() const { return child > 0; }
    void release() {
        if (child <= 0) return;
        (void)!write(release_pipe[1], "x", 1);
        int status = 0;
        waitpid(child, &status, 0);
        child = -1;
    }
    ~LockHolder() {
        release();
        for (int fd : release_pipe)
            if (fd >= 0) close(fd);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
};

// Two prompt files in a scratch directory, ONE with twelve records and TWO
// with ten beside it: the run holds ten, so a rescue writes 800 bytes of
// each and ONE's last two records are not among them.
struct PromptPair {
    static constexpr int FIRST_RECORDS = 12;
    static constexpr int SECOND_RECORDS = 10;
    static constexpr std::size_t RUN_BYTES = SECOND_RECORDS * TEST_RECORD_BYTES;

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
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
            std::string name = entry.path().filename().string();
            if (entry.is_symlink())
                entries[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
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
    // The first RUN_BYTES of records, as the run's buffer holds them.
    static std::string run_image(const std::string& records) {
        return records.substr(0, RUN_BYTES);
    }
};

// Waits for the editing screen with the cursor at the start of a field.
inline bool editing_at(PtySession& session, ScreenPosition field) {
    return session.wait_until(
        [&] { return editing_screen_is_up(session) && session.cursor() == field; });
}

inline bool terminal_as_found(const PtySession& session) {
    return same_terminal_modes(session.terminal_modes(), session.initial_modes());
}
