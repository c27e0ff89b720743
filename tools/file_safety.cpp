// Locking, the whole-file replace and the in-place change with its undo, for
// every kelmor-text command that writes a prompt file.
#include "tools/file_safety.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/write_all.h"

namespace {

constexpr int LOCK_POLL_MS = 10;
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t PERMISSION_BITS = 07777;
constexpr std::size_t READ_CHUNK = 65536;
// The longest name a directory entry may have, and what the temporary name
// of a replace adds to the file's own.
constexpr std::size_t NAME_BYTES_MAX = 255;
constexpr std::string_view TEMPORARY_SUFFIX = ".kelmor-text-XXXXXX";

// Holds back the signals that end a process while a file changes, so that
// it is left either as it was or as it is meant to be, never half-written.
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct HeldSignals {
    sigset_t previous;
};

HeldSignals hold_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal_number : ENDING_SIGNALS)
        sigaddset(&ending, signal_number);
    HeldSignals held{};
    sigprocmask(SIG_BLOCK, &ending, &held.previous);
    return held;
}

void release_signals(const HeldSignals& held) {
    sigprocmask(SIG_SETMASK, &held.previous, nullptr);
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a name stands for: a symbolic link is followed, so that it keeps
// pointing at the file it shares.
bool resolve_target(const std::string& name, std::string& target, struct stat& info, bool& exists,
                    std::string& error) {
    target = name;
    struct stat link_info {};
    if (lstat(name.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        char* resolved = realpath(name.c_str(), nullptr);
        if (resolved == nullptr) {
            error = std::string("a symbolic link to nothing: ") + std::strerror(errno);
            return false;
        }
        target = resolved;
        std::free(resolved);
    }
    exists = stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        error = std::strerror(errno);
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    return true;
}

enum class Locked { yes, busy, failed };

Locked lock_whole_file(int fd, short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    for (int waited = 0;; waited += LOCK_POLL_MS) {
        if (fcntl(fd, F_SETLK, &whole) == 0) return Locked::yes;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return Locked::failed;
        if (waited >= FILE_SAFETY_LOCK_WAIT_MS) return Locked::busy;
        usleep(LOCK_POLL_MS * 1000);
    }
}

// The name still leads to the file behind fd: a writer that replaced it
// (a replace renames a new file into place) may have had the lock first.
bool still_named(const std::string& name, int fd) {
    struct stat by_name {};
    struct stat by_handle {};
    return stat(name.c_str(), &by_name) == 0 && fstat(fd, &by_handle) == 0 &&
           by_name.st_dev == by_handle.st_dev && by_name.st_ino == by_handle.st_ino;
}

bool read_at(int fd, std::uint64_t offset, std::size_t length, std::string& bytes) {
    bytes.assign(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        ssize_t got =
            pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return true;
}

bool write_at(int fd, std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        offset += static_cast<std::uint64_t>(written);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A signal that was held back while a file changes: a long growth stops at
// it and puts the file back before the signal ends the program.
bool ending_signal_waits(const HeldSignals& held) {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int signal_number : ENDING_SIGNALS) {
        struct sigaction action {};
        sigaction(signal_number, nullptr, &action);
        // An ignored signal (nohup's hang-up) ends nothing once let through.
        if (sigismember(&pending, signal_number) == 1 &&
            sigismember(&held.previous, signal_number) != 1 && action.sa_handler != SIG_IGN)
            return true;
    }
    return false;
}

bool carry_out(int fd, const PromptTextWrite& plan, const HeldSignals& held, bool& interrupted) {
    interrupted = false;
    std::uint64_t offset = plan.offset;
    std::uint64_t fill = plan.blank_fill;
    const std::string blanks(READ_CHUNK, ' ');
    while (fill > 0) {
        if (ending_signal_waits(held)) {
            interrupted = true;
            return false;
        }
        std::size_t piece = fill < blanks.size() ? static_cast<std::size_t>(fill) : blanks.size();
        if (!write_at(fd, offset, std::string_view(blanks).substr(0, piece))) return false;
        offset += piece;
        fill -= piece;
    }
    return write_at(fd, offset, plan.bytes) && fsync(fd) == 0;
}

// After a failed write, the file as it was, as far as that can be done: the
// bytes that were there written back and the length it had.
void restore(int fd, std::uint64_t file_size, const PromptTextWrite& plan,
             std::string_view present) {
    if (plan.offset < file_size) {
        auto had = static_cast<std::size_t>(file_size - plan.offset);
        (void)write_at(fd, plan.offset, present.substr(0, had));
    }
    if (plan.offset + plan.blank_fill + plan.bytes.size() > file_size)
        (void)!ftruncate(fd, static_cast<off_t>(file_size));
    (void)fsync(fd);
}

}  // namespace

// O_NONBLOCK keeps a FIFO from hanging the open; a regular file ignores it.
int file_safety_open_locked(const std::string& name, FileLockUse use, std::string& error) {
    bool in_place = use == FileLockUse::writing_in_place;
    for (;;) {
        int fd =
            open(name.c_str(), (in_place ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            error = std::strerror(errno);
            return -1;
        }
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = "not a regular file";
            close(fd);
            return -1;
        }
        Locked locked = lock_whole_file(fd, in_place ? F_WRLCK : F_RDLCK);
        if (locked == Locked::yes && still_named(name, fd)) return fd;
        int lock_error = errno;
        close(fd);
        if (locked == Locked::busy) {
            error = "locked by another program; try again later";
            return -1;
        }
        if (locked == Locked::failed) {
            error = std::string("cannot lock it: ") + std::strerror(lock_error);
            return -1;
        }
    }
}

namespace {

// The whole of a locked file that is to be replaced.
bool read_locked(int fd, std::string& present, std::string& error) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > PROMPT_FILE_MAX_BYTES) {
        error = "larger than a prompt file can be";
        return false;
    }
    if (!read_at(fd, 0, static_cast<std::size_t>(size), present)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// With make, the bytes are made under the lock; else they are bytes.
bool replace(const std::string& name, const FileSafetyMaker* make, std::string_view given,
             std::string& error) {
    std::string target;
    struct stat info {};
    bool exists = false;
    if (!resolve_target(name, target, info, exists, error)) return false;

    std::string directory = directory_of(target);
    std::string base =
        target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    // The temporary name is the file's own with a dot before and a suffix
    // after, the file's part cut so that the whole stays a name the
    // directory can hold.
    std::size_t kept = NAME_BYTES_MAX - 1 - TEMPORARY_SUFFIX.size();
    std::string temporary = directory + "/." + base.substr(0, kept) + std::string(TEMPORARY_SUFFIX);
    // The file that is replaced stays locked until the new one is in its
    // place: no other writer's change goes into the old one unseen.
    int lock_fd = exists ? file_safety_open_locked(target, FileLockUse::replacing, error) : -1;
    if (exists && lock_fd < 0) return false;
    std::string made;
    if (make != nullptr) {
        std::string present;
        if ((lock_fd >= 0 && !read_locked(lock_fd, present, error)) ||
            !(*make)(present, made, error)) {
            if (lock_fd >= 0) close(lock_fd);
            return false;
        }
    }
    std::string_view bytes = make != nullptr ? std::string_view(made) : given;
    HeldSignals held = hold_signals();
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        int make_error = errno;
        release_signals(held);
        if (lock_fd >= 0) close(lock_fd);
        error = std::string("cannot write a new file beside it: ") + std::strerror(make_error);
        return false;
    }
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & PERMISSION_BITS;
        // Only a privileged user can give the file back its owner; anyone
        // else makes the new file their own, as any editor that saves does.
        if (info.st_uid != geteuid() || info.st_gid != getegid())
            (void)!fchown(fd, info.st_uid, info.st_gid);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = NEW_FILE_MODE & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
    int write_error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        write_error = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        write_error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        release_signals(held);
        if (lock_fd >= 0) close(lock_fd);
        error = std::strerror(write_error);
        return false;
    }
    // The rename itself lasts only once the directory is on disk too.
    int directory_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd >= 0) {
        fsync(directory_fd);
        close(directory_fd);
    }
    if (lock_fd >= 0) close(lock_fd);
    release_signals(held);
    return true;
}

}  // namespace

bool file_safety_replace(const std::string& name, std::string_view bytes, std::string& error) {
    return replace(name, nullptr, bytes, error);
}

bool file_safety_replace_from(const std::string& name, const FileSafetyMaker& make,
                              std::string& error) {
    return replace(name, &make, {}, error);
}

bool file_safety_change_in_place(const std::string& name, std::uint64_t read_offset,
                                 std::size_t read_length, const FileSafetyPlanner& plan,
                                 std::string& error) {
    // Locked from the read to the end of the write: another writer of the
    // same file waits, and its change is not lost.
    int fd = file_safety_open_locked(name, FileLockUse::writing_in_place, error);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        close(fd);
        return false;
    }
    auto file_size = static_cast<std::uint64_t>(info.st_size);
    std::string present;
    if (read_offset < file_size && !read_at(fd, read_offset, read_length, present)) {
        error = std::strerror(errno);
        close(fd);
        return false;
    }
    PromptTextWrite write;
    if (!plan(file_size, present, write, error)) {
        close(fd);
        return false;
    }
    HeldSignals held = hold_signals();
    bool interrupted = false;
    bool ok = carry_out(fd, write, held, interrupted);
    int write_error = errno;
    if (!ok) restore(fd, file_size, write, present);
    if (close(fd) != 0 && ok) {
        ok = false;
        write_error = errno;
    }
    release_signals(held);
    if (interrupted) {
        error = "interrupted; the file is as it was";
        return false;
    }
    if (!ok) {
        error = std::strerror(write_error);
        return false;
    }
    return true;
}

bool file_safety_read_input(const std::string& name, std::uint64_t limit, std::string& bytes,
                            std::string& error) {
    bytes.clear();
    int fd = STDIN_FILENO;
    if (name != "-") {
        // O_NONBLOCK: a FIFO's open would wait for a writer before the check
        // below could refuse it.
        fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
            close(fd);
            return false;
        }
        if (static_cast<std::uint64_t>(info.st_size) > limit) {
            error = "too large: " + std::to_string(info.st_size) + " bytes; at most " +
                    std::to_string(limit) + " are read";
            close(fd);
            return false;
        }
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    std::vector<char> chunk(READ_CHUNK);
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0) break;
        // A file that grows while it is read, or standard input, is stopped
        // at the limit too.
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            error = "too large: more than " + std::to_string(limit) + " bytes; at most " +
                    std::to_string(limit) + " are read";
            ok = false;
            break;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    if (fd != STDIN_FILENO) close(fd);
    if (!ok) bytes.clear();
    return ok;
}
