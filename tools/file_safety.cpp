// Locking, the whole-file replace and the in-place change with its undo, for
// every kelmor-text command that writes a prompt file.
#include "tools/file_safety.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/write_all.h"
#include "tools/file_descriptor.h"
#include "tools/held_signals.h"

namespace {

constexpr int LOCK_POLL_MS = 10;
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t PERMISSION_BITS = 07777;
constexpr std::size_t READ_CHUNK = 65536;
// The longest name a directory entry may have, and what the temporary name
// of a replace adds to the file's own.
constexpr std::size_t NAME_BYTES_MAX = 255;
constexpr std::string_view TEMPORARY_SUFFIX = ".kelmor-text-XXXXXX";

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

bool carry_out(int fd, const FileSafetyWrite& plan, const HeldSignals& held, bool& interrupted) {
    interrupted = false;
    std::uint64_t offset = plan.offset;
    std::uint64_t fill = plan.blank_fill;
    const std::string blanks(READ_CHUNK, ' ');
    while (fill > 0) {
        if (held.ending_signal_waits()) {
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
void restore(int fd, std::uint64_t file_size, const FileSafetyWrite& plan,
             std::string_view present) {
    if (plan.offset < file_size) {
        auto had = static_cast<std::size_t>(file_size - plan.offset);
        (void)write_at(fd, plan.offset, present.substr(0, had));
    }
    if (plan.offset + plan.blank_fill + plan.bytes.size() > file_size)
        (void)!ftruncate(fd, static_cast<off_t>(file_size));
    (void)fsync(fd);
}

// O_NONBLOCK keeps a FIFO from hanging the open; a regular file ignores it.
FileDescriptor open_locked(const std::string& name, FileLockUse use, std::string& error) {
    bool in_place = use == FileLockUse::writing_in_place;
    for (;;) {
        FileDescriptor fd(open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd.valid()) {
            error = std::strerror(errno);
            return fd;
        }
        struct stat info {};
        if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            error = "not a regular file";
            return {};
        }
        Locked locked = lock_whole_file(fd.get(), in_place ? F_WRLCK : F_RDLCK);
        if (locked == Locked::yes && still_named(name, fd.get())) return fd;
        int lock_error = errno;
        if (locked == Locked::busy) {
            error = "locked by another program; try again later";
            return {};
        }
        if (locked == Locked::failed) {
            error = std::string("cannot lock it: ") + std::strerror(lock_error);
            return {};
        }
    }
}

// The whole of a locked file that is to be replaced.
bool read_locked(int fd, std::uint64_t limit, std::string& present, std::string& error) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit) {
        error = "larger than a prompt file can be";
        return false;
    }
    if (!read_at(fd, 0, static_cast<std::size_t>(size), present)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// The new file of a replace, beside the old one: removed again unless it
// has been put in the old one's place.
class NewFile {
  public:
    // The file's own name with a dot before and a suffix after, the name's
    // part cut so that the whole stays a name the directory can hold.
    NewFile(const std::string& directory, const std::string& base)
        : path_(directory + "/." + base.substr(0, NAME_BYTES_MAX - 1 - TEMPORARY_SUFFIX.size()) +
                std::string(TEMPORARY_SUFFIX)) {
        fd_ = FileDescriptor(mkostemp(path_.data(), O_CLOEXEC));
        if (!fd_.valid()) path_.clear();
    }
    ~NewFile() {
        fd_.close();
        if (!path_.empty()) unlink(path_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int fd() const { return fd_.get(); }
    bool made() const { return fd_.valid(); }
    bool close() { return fd_.close(); }
    bool put_in_place_of(const std::string& target) {
        if (rename(path_.c_str(), target.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

  private:
    std::string path_;
    FileDescriptor fd_;
};

// The mode a new file gets: the old one's, or what the umask leaves.
mode_t mode_for(bool exists, const struct stat& old) {
    if (exists) return old.st_mode & PERMISSION_BITS;
    mode_t mask = umask(0);
    umask(mask);
    return NEW_FILE_MODE & ~mask;
}

// The new file gets the old one's owner and group. Another user's file
// (in a directory that others may write too) would become its replacer's,
// and a group's file would leave the group: such a file is not replaced.
bool keep_owner(int fd, const struct stat& old, std::string& error) {
    struct stat made {};
    if (fstat(fd, &made) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if ((made.st_uid == old.st_uid && made.st_gid == old.st_gid) ||
        fchown(fd, old.st_uid, old.st_gid) == 0)
        return true;
    error = made.st_uid != old.st_uid
                ? "owned by another user; a new file in its place would be yours"
                : "owned by a group of which you are no member; a new file in its place would "
                  "not be the group's";
    return false;
}

// With make, the bytes are made under the lock; else they are bytes.
bool replace(const std::string& name, std::uint64_t limit, const FileSafetyMaker* make,
             std::string_view given, std::string& error) {
    std::string target;
    struct stat info {};
    bool exists = false;
    if (!resolve_target(name, target, info, exists, error)) return false;

    // The file that is replaced stays locked until the new one is in its
    // place: no other writer's change goes into the old one unseen.
    FileDescriptor lock;
    if (exists) {
        lock = open_locked(target, FileLockUse::replacing, error);
        if (!lock.valid()) return false;
        // The mode and owner to keep are those of the file that is locked,
        // which another writer may have put in place meanwhile.
        if (fstat(lock.get(), &info) != 0) {
            error = std::strerror(errno);
            return false;
        }
    }
    std::string made;
    if (make != nullptr) {
        std::string present;
        if ((lock.valid() && !read_locked(lock.get(), limit, present, error)) ||
            !(*make)(present, made, error))
            return false;
    }
    std::string_view bytes = make != nullptr ? std::string_view(made) : given;
    std::string directory = directory_of(target);
    HeldSignals held;
    NewFile file(directory, base_of(target));
    if (!file.made()) {
        error = std::string("cannot write a new file beside it: ") + std::strerror(errno);
        return false;
    }
    if (exists && !keep_owner(file.fd(), info, error)) return false;
    bool ok = fchmod(file.fd(), mode_for(exists, info)) == 0 && write_all(file.fd(), bytes) &&
              fsync(file.fd()) == 0 && file.close() && file.put_in_place_of(target);
    if (!ok) {
        error = std::strerror(errno);
        return false;
    }
    // The rename itself lasts only once the directory is on disk too.
    FileDescriptor directory_fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory_fd.valid()) fsync(directory_fd.get());
    return true;
}

}  // namespace

int file_safety_open_locked(const std::string& name, FileLockUse use, std::string& error) {
    return open_locked(name, use, error).release();
}

bool file_safety_replace(const std::string& name, std::string_view bytes, std::string& error) {
    return replace(name, 0, nullptr, bytes, error);
}

bool file_safety_replace_from(const std::string& name, std::uint64_t limit,
                              const FileSafetyMaker& make, std::string& error) {
    return replace(name, limit, &make, {}, error);
}

bool file_safety_change_in_place(const std::string& name, std::uint64_t read_offset,
                                 std::size_t read_length, const FileSafetyPlanner& plan,
                                 std::string& error) {
    // Locked from the read to the end of the write: another writer of the
    // same file waits, and its change is not lost.
    FileDescriptor fd = open_locked(name, FileLockUse::writing_in_place, error);
    if (!fd.valid()) return false;
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    auto file_size = static_cast<std::uint64_t>(info.st_size);
    std::string present;
    if (read_offset < file_size && !read_at(fd.get(), read_offset, read_length, present)) {
        error = std::strerror(errno);
        return false;
    }
    FileSafetyWrite write;
    if (!plan(file_size, present, write, error)) return false;
    HeldSignals held;
    bool interrupted = false;
    bool ok = carry_out(fd.get(), write, held, interrupted);
    int write_error = errno;
    if (!ok) restore(fd.get(), file_size, write, present);
    if (!fd.close() && ok) {
        ok = false;
        write_error = errno;
    }
    if (interrupted) {
        error = "interrupted; the file is as it was";
        return false;
    }
    if (!ok) error = std::strerror(write_error);
    return ok;
}

bool file_safety_read_input(const std::string& name, std::uint64_t limit, std::string& bytes,
                            std::string& error, FileDescriptor* source) {
    bytes.clear();
    FileDescriptor owned;
    int fd = STDIN_FILENO;
    if (name == "-" && source != nullptr) {
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && lseek(fd, 0, SEEK_CUR) == 0)
            owned = FileDescriptor(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    }
    if (name != "-") {
        // O_NONBLOCK: a FIFO's open would wait for a writer before the check
        // below could refuse it.
        owned = FileDescriptor(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!owned.valid()) {
            error = std::strerror(errno);
            return false;
        }
        fd = owned.get();
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
            return false;
        }
        if (static_cast<std::uint64_t>(info.st_size) > limit) {
            error = "too large: " + std::to_string(info.st_size) + " bytes; at most " +
                    std::to_string(limit) + " are read";
            return false;
        }
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    std::vector<char> chunk(READ_CHUNK);
    for (;;) {
        ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            bytes.clear();
            return false;
        }
        if (got == 0) {
            if (source != nullptr) *source = std::move(owned);
            return true;
        }
        // A file that grows while it is read, or standard input, is stopped
        // at the limit too.
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            error = "too large: more than " + std::to_string(limit) + " bytes; at most " +
                    std::to_string(limit) + " are read";
            bytes.clear();
            return false;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}
