// Shared pieces of the editor's end-to-end tests: a scratch directory per
// test, prompt files built record by record and read back byte for byte, the
// editor's fixed texts, and the options that start it in a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "version.h"

inline constexpr int E2E_RECORD_BYTES = 80;
inline constexpr int E2E_SHOWN_TEXT_BYTES = 75;  // bytes 1..75 of a record
inline constexpr int E2E_MAX_RECORDS = 819;
inline constexpr int E2E_BUFFER_BYTES = E2E_MAX_RECORDS * E2E_RECORD_BYTES;
// Long enough for the 3 s pause after every DOS error report, with room.
inline constexpr int E2E_REPORT_TIMEOUT_MS = 30000;

// A directory of its own under /tmp, removed with everything in it.
struct ScratchDirectory {
    std::string path;

    ScratchDirectory() {
        char name[] = "/tmp/kelmor-e2e-XXXXXX";
        const char* made = mkdtemp(name);
        if (made != nullptr) path = made;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
};

inline void write_bytes(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One 80-byte record: the code, the shown text padded with blanks to 75
// bytes, then the four bytes that are never shown.
inline std::string prompt_record(char code, std::string_view text,
                                 std::string_view hidden = "    ") {
    std::string record(E2E_RECORD_BYTES, ' ');
    record[0] = code;
    record.replace(1, std::min<std::size_t>(text.size(), E2E_SHOWN_TEXT_BYTES),
                   text.substr(0, E2E_SHOWN_TEXT_BYTES));
    record.replace(1 + E2E_SHOWN_TEXT_BYTES, std::min<std::size_t>(hidden.size(), 4),
                   hidden.substr(0, 4));
    return record;
}

// Records that tell their file and number apart, with non-blank hidden
// bytes: the codes run through the letters, the texts say "<word> n".
inline std::string numbered_records(int count, char first_code, std::string_view word,
                                    std::string_view hidden = "#@!~") {
    std::string bytes;
    for (int n = 1; n <= count; ++n)
        bytes += prompt_record(static_cast<char>(first_code + (n - 1) % 26),
                               std::string(word) + " " + std::to_string(n), hidden);
    return bytes;
}

inline std::string blanks(std::size_t count) {
    return std::string(count, ' ');
}

// Where record n (1-based) starts in a file.
inline std::size_t record_start(int n) {
    return static_cast<std::size_t>(n - 1) * E2E_RECORD_BYTES;
}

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

// A file system of its own that a test can fill: a small tmpfs mounted at
// path, where this runner may mount one.
struct SmallFileSystem {
    std::string path;
    bool mounted = false;
    SmallFileSystem(const std::string& where, const char* size) : path(where) {
        std::filesystem::create_directory(path);
        std::string options = std::string("size=") + size;
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    // Takes all the space that is left.
    void fill() const {
        std::string filler = path + "/filler";
        int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
};

// Another process that holds a POSIX write lock on a whole file until it is
// let go (or destroyed), as another writer of prompt files does.
struct LockHolder {
    pid_t child = -1;
    int release_pipe[2] = {-1, -1};
    explicit LockHolder(const std::string& path) {
        int ready_pipe[2];
        if (pipe(ready_pipe) != 0 || pipe(release_pipe) != 0) return;
        child = fork();
        if (child == 0) {
            int fd = open(path.c_str(), O_RDWR);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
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
