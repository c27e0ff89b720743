#include "platform/msdos/dos_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/host/process.h"
#include "platform/msdos/address_space.h"
#include "platform/msdos/dos_errors.h"

std::uint16_t dos_error_from_errno(int error_number, DosErrorContext context) {
    for (const DosErrnoMapping& mapping : DOS_ERRNO_TABLE) {
        if (mapping.error_number != error_number) continue;
        if (context == DosErrorContext::read && mapping.while_reading != 0)
            return mapping.while_reading;
        if (context == DosErrorContext::write && mapping.while_writing != 0)
            return mapping.while_writing;
        return mapping.dos_error;
    }
    return DOS_ERROR_GENERAL_FAILURE;
}

namespace {

constexpr std::uint8_t DOS_MAJOR_VERSION = 7;
constexpr std::uint8_t DOS_MINOR_VERSION = 10;
constexpr std::uint8_t DOS_OEM_MICROSOFT = 0xFF;

// Open mode byte: bits 0-2 access, bit 3 reserved, bits 4-6 sharing, bit 7
// private to this process.
constexpr std::uint8_t OPEN_ACCESS_MASK = 0x07;
constexpr std::uint8_t OPEN_RESERVED_BIT = 0x08;
constexpr int OPEN_SHARING_SHIFT = 4;
constexpr std::uint8_t OPEN_SHARING_MASK = 0x07;
constexpr std::uint8_t OPEN_SHARING_DENY_NONE = 4;

// Directory entry attributes.
constexpr std::uint8_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr std::uint8_t ATTRIBUTE_HIDDEN = 0x02;
constexpr std::uint8_t ATTRIBUTE_SYSTEM = 0x04;
constexpr std::uint8_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr std::uint8_t ATTRIBUTE_ARCHIVE = 0x20;

// The search record of find first, as the disk transfer area holds it.
constexpr std::size_t SEARCH_ATTRIBUTE = 21;
constexpr std::size_t SEARCH_TIME = 22;
constexpr std::size_t SEARCH_DATE = 24;
constexpr std::size_t SEARCH_SIZE = 26;
constexpr std::size_t SEARCH_NAME = 30;
constexpr std::size_t SEARCH_NAME_BYTES = 13;

DosHandler installed_handler = nullptr;
FarPointer disk_transfer_area{};

std::uint8_t low_byte(std::uint16_t word) {
    return static_cast<std::uint8_t>(word & 0xFF);
}
std::uint8_t high_byte(std::uint16_t word) {
    return static_cast<std::uint8_t>(word >> 8);
}
std::uint16_t make_word(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

void succeed(DosRegisters& regs, std::uint16_t ax) {
    regs.flags = static_cast<std::uint16_t>(regs.flags & ~DOS_CARRY_FLAG);
    regs.ax = ax;
}

void fail(DosRegisters& regs, std::uint16_t dos_error) {
    regs.flags = static_cast<std::uint16_t>(regs.flags | DOS_CARRY_FLAG);
    regs.ax = dos_error;
}

// The zero-terminated name at DS:DX. False when no zero byte ends it within
// a host path's length: such a name could only be opened cut short.
bool name_at(const DosRegisters& regs, std::string& name) {
    std::uint32_t linear = std::uint32_t{regs.ds} * PARAGRAPH_BYTES + regs.dx;
    name.clear();
    for (std::size_t i = 0; i < PATH_MAX; ++i) {
        const std::uint8_t* byte = address_space_at(linear + static_cast<std::uint32_t>(i), 1);
        if (byte == nullptr) return false;
        if (*byte == 0) return true;
        name.push_back(static_cast<char>(*byte));
    }
    return false;
}

// ENOENT says only that something on the path is missing: DOS tells a missing
// file (2) from a missing directory (3).
std::uint16_t not_found_error(const std::string& path) {
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    std::size_t slash = parent.rfind('/');
    if (slash == std::string::npos) return DOS_ERROR_FILE_NOT_FOUND;
    parent.resize(slash == 0 ? 1 : slash);
    struct stat status {};
    if (stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return DOS_ERROR_FILE_NOT_FOUND;
    return DOS_ERROR_PATH_NOT_FOUND;
}

std::uint16_t path_error(int error_number, const std::string& path) {
    if (error_number == ENOENT) return not_found_error(path);
    // A FIFO without a reader or a socket answers ENXIO, as a missing device
    // would; it is refused as every entry that is not a file is.
    struct stat status {};
    if (error_number == ENXIO && stat(path.c_str(), &status) == 0 && !S_ISCHR(status.st_mode))
        return DOS_ERROR_ACCESS_DENIED;
    return dos_error_from_errno(error_number, DosErrorContext::other);
}

void get_version(DosRegisters& regs) {
    regs.ax = make_word(DOS_MINOR_VERSION, DOS_MAJOR_VERSION);
    regs.bx = make_word(DOS_OEM_MICROSOFT, 0);
    regs.cx = 0;
}

void open_file(DosRegisters& regs) {
    std::uint8_t mode = low_byte(regs.ax);
    std::uint8_t access = mode & OPEN_ACCESS_MASK;
    std::uint8_t sharing = (mode >> OPEN_SHARING_SHIFT) & OPEN_SHARING_MASK;
    if (access > 2 || sharing > OPEN_SHARING_DENY_NONE || (mode & OPEN_RESERVED_BIT) != 0) {
        fail(regs, DOS_ERROR_INVALID_ACCESS);
        return;
    }
    std::string name;
    if (!name_at(regs, name)) {
        fail(regs, DOS_ERROR_PATH_NOT_FOUND);
        return;
    }
    // Opens what exists and nothing else: no O_CREAT, no O_TRUNC. O_NONBLOCK
    // keeps a FIFO from hanging the open; it is taken off again below.
    int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = -1;
    do {
        fd = open(name.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail(regs, path_error(errno, name));
        return;
    }
    // Only a regular file holds records. Anything else is refused as DOS
    // refuses to open a directory: a terminal, a serial line or a FIFO would
    // block a read, or hand it keystrokes as file data.
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        fail(regs, DOS_ERROR_ACCESS_DENIED);
        return;
    }
    int status_flags = fcntl(fd, F_GETFL);
    if (status_flags != -1) fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
    // A handle above 7FFFh would read as a negative result, 0FFFFh as failure.
    if (fd > 0x7FFF) {
        close(fd);
        fail(regs, DOS_ERROR_TOO_MANY_OPEN_FILES);
        return;
    }
    succeed(regs, static_cast<std::uint16_t>(fd));
}

void close_file(DosRegisters& regs) {
    // Linux has let the descriptor go even when close reports EINTR. An
    // error here is one of the writes made before (a network file system).
    if (close(regs.bx) != 0 && errno != EINTR) {
        fail(regs, dos_error_from_errno(errno, DosErrorContext::write));
        return;
    }
    succeed(regs, 0);
}

void read_file(DosRegisters& regs) {
    std::size_t count = regs.cx;
    std::uint8_t* buffer = address_space_host({regs.ds, regs.dx}, count);
    if (buffer == nullptr) {
        fail(regs, DOS_ERROR_INVALID_BLOCK);
        return;
    }
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = read(regs.bx, buffer + done, count - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            fail(regs, dos_error_from_errno(errno, DosErrorContext::read));
            return;
        }
    }
    succeed(regs, static_cast<std::uint16_t>(done));
}

// The length a file had before a write, so that a write that fails can be
// taken back to it instead of leaving a file that is neither old nor new.
struct WriteExtent {
    bool known = false;
    off_t old_size = 0;
    off_t end = 0;
};

WriteExtent write_extent(int fd, std::size_t count) {
    WriteExtent extent;
    struct stat status {};
    off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return extent;
    extent.known = true;
    extent.old_size = status.st_size;
    extent.end = position + static_cast<off_t>(count);
    return extent;
}

void take_back_growth(int fd, const WriteExtent& extent) {
    struct stat status {};
    if (extent.known && fstat(fd, &status) == 0 && status.st_size > extent.old_size)
        (void)!ftruncate(fd, extent.old_size);
}

bool is_out_of_space(int error_number) {
    return error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG;
}

void write_file(DosRegisters& regs) {
    // DOS would truncate the file at the current position on a count of 0;
    // this program never asks for that, and a file is never truncated.
    std::size_t count = regs.cx;
    const std::uint8_t* buffer = address_space_host({regs.ds, regs.dx}, count);
    if (buffer == nullptr) {
        fail(regs, DOS_ERROR_INVALID_BLOCK);
        return;
    }
    int fd = regs.bx;
    // A write that grows the file first makes sure the disk has the room, so
    // that a full disk refuses it before a byte has changed. A file system
    // that cannot reserve space is written all the same; its growth is taken
    // back should the write fail.
    WriteExtent extent = write_extent(fd, count);
    if (extent.known && extent.end > extent.old_size) {
        off_t start = extent.end - static_cast<off_t>(count);
        int error_number = posix_fallocate(fd, start, static_cast<off_t>(count));
        if (is_out_of_space(error_number)) {
            take_back_growth(fd, extent);
            fail(regs, DOS_ERROR_DISK_FULL);
            return;
        }
    }
    std::size_t done = 0;
    while (done < count) {
        ssize_t put = write(fd, buffer + done, count - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put == 0) {
            break;  // short without an error: AX tells the caller
        } else if (errno != EINTR) {
            int error_number = errno;
            take_back_growth(fd, extent);
            fail(regs, dos_error_from_errno(error_number, DosErrorContext::write));
            return;
        }
    }
    if (done < count) take_back_growth(fd, extent);
    succeed(regs, static_cast<std::uint16_t>(done));
}

// Function 42h with AL 0: the file position set to CX:DX bytes from the
// start; DX:AX the new position.
void seek_file(DosRegisters& regs) {
    if (low_byte(regs.ax) != 0) {
        fail(regs, DOS_ERROR_INVALID_FUNCTION);
        return;
    }
    auto offset = static_cast<off_t>(std::uint32_t{regs.cx} << 16 | regs.dx);
    off_t position = lseek(regs.bx, offset, SEEK_SET);
    if (position < 0) {
        fail(regs, dos_error_from_errno(errno, DosErrorContext::other));
        return;
    }
    regs.dx = static_cast<std::uint16_t>(static_cast<std::uint32_t>(position) >> 16);
    succeed(regs, static_cast<std::uint16_t>(position & 0xFFFF));
}

// Function 68h: the file's data reaches the disk. An error that only shows
// here (a network file system, a quota, delayed allocation) fails the write.
void commit_file(DosRegisters& regs) {
    int result = -1;
    do {
        result = fsync(regs.bx);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // A file system that keeps no data of its own to flush has nothing to lose.
        if (errno == EINVAL || errno == EROFS) {
            succeed(regs, 0);
            return;
        }
        fail(regs, dos_error_from_errno(errno, DosErrorContext::write));
        return;
    }
    succeed(regs, 0);
}

// Function 5Ch: a region of a file locked against other writers, CX:DX its
// start and SI:DI its length. A POSIX record lock stands for it: advisory,
// but every program that writes prompt files takes one, and a lock that
// another process holds is a lock violation at once, as DOS gives it.
void lock_region(DosRegisters& regs) {
    std::uint8_t action = low_byte(regs.ax);
    if (action != DOS_LOCK && action != DOS_UNLOCK) {
        fail(regs, DOS_ERROR_INVALID_FUNCTION);
        return;
    }
    struct flock region {};
    region.l_type = action == DOS_LOCK ? F_WRLCK : F_UNLCK;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<off_t>(std::uint32_t{regs.cx} << 16 | regs.dx);
    region.l_len = static_cast<off_t>(std::uint32_t{regs.si} << 16 | regs.di);
    int result = -1;
    do {
        result = fcntl(regs.bx, F_SETLK, &region);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        fail(regs, errno == EACCES || errno == EAGAIN
                       ? DOS_ERROR_LOCK_VIOLATION
                       : dos_error_from_errno(errno, DosErrorContext::other));
        return;
    }
    succeed(regs, 0);
}

void put_dword(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Function 71A6h: what names a file whatever path leads to it. The volume
// serial number carries the device, the 64-bit file index the inode.
void file_info_by_handle(DosRegisters& regs) {
    std::uint8_t* record = address_space_host({regs.ds, regs.dx}, DOS_FILE_INFO_RECORD_BYTES);
    if (record == nullptr) {
        fail(regs, DOS_ERROR_INVALID_BLOCK);
        return;
    }
    struct stat status {};
    if (fstat(regs.bx, &status) != 0) {
        fail(regs, dos_error_from_errno(errno, DosErrorContext::other));
        return;
    }
    std::memset(record, 0, DOS_FILE_INFO_RECORD_BYTES);
    auto device = static_cast<std::uint64_t>(status.st_dev);
    auto inode = static_cast<std::uint64_t>(status.st_ino);
    auto size = static_cast<std::uint64_t>(status.st_size);
    record[0] = S_ISDIR(status.st_mode) ? ATTRIBUTE_DIRECTORY : ATTRIBUTE_ARCHIVE;
    put_dword(record + DOS_FILE_INFO_VOLUME, static_cast<std::uint32_t>(device ^ device >> 32));
    put_dword(record + DOS_FILE_INFO_SIZE_HIGH, static_cast<std::uint32_t>(size >> 32));
    put_dword(record + DOS_FILE_INFO_SIZE_LOW, static_cast<std::uint32_t>(size));
    put_dword(record + DOS_FILE_INFO_LINKS, static_cast<std::uint32_t>(status.st_nlink));
    put_dword(record + DOS_FILE_INFO_INDEX_HIGH, static_cast<std::uint32_t>(inode >> 32));
    put_dword(record + DOS_FILE_INFO_INDEX_LOW, static_cast<std::uint32_t>(inode));
    succeed(regs, 0);
}

void set_disk_transfer_area(DosRegisters& regs) {
    disk_transfer_area = {regs.ds, regs.dx};
}

void put_word(std::uint8_t* at, std::uint16_t value) {
    at[0] = low_byte(value);
    at[1] = high_byte(value);
}

struct FoundEntry {
    std::uint8_t attribute = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;
};

// Attributes and time stamp of a directory entry. A link that leads nowhere
// is still an entry of its directory.
bool describe_entry(int directory_fd, const char* path, const std::string& entry_name,
                    FoundEntry& entry) {
    struct stat status {};
    if (fstatat(directory_fd, path, &status, 0) != 0 &&
        fstatat(directory_fd, path, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    entry.attribute = ATTRIBUTE_ARCHIVE;
    if (S_ISDIR(status.st_mode)) entry.attribute = ATTRIBUTE_DIRECTORY;
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        entry.attribute |= ATTRIBUTE_READ_ONLY;
    if (entry_name.size() > 1 && entry_name[0] == '.' && entry_name != "..")
        entry.attribute |= ATTRIBUTE_HIDDEN;
    entry.size = std::cmp_greater(status.st_size, 0xFFFFFFFFu)
                     ? 0xFFFFFFFF
                     : static_cast<std::uint32_t>(status.st_size);
    tm local{};
    if (localtime_r(&status.st_mtime, &local) != nullptr && local.tm_year >= 80) {
        entry.time =
            static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
        entry.date = static_cast<std::uint16_t>((local.tm_year - 80) << 9 |
                                                (local.tm_mon + 1) << 5 | local.tm_mday);
    }
    return true;
}

// Hidden, system and directory entries are found only when the search
// attribute asks for them; read-only and archive entries always are.
bool attribute_allowed(std::uint8_t entry_attribute, std::uint8_t search_attribute) {
    constexpr std::uint8_t SELECTIVE = ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM | ATTRIBUTE_DIRECTORY;
    return (entry_attribute & SELECTIVE & ~search_attribute) == 0;
}

void fill_search_record(const FoundEntry& entry, const std::string& entry_name) {
    std::uint8_t* record = address_space_host(disk_transfer_area, DOS_SEARCH_RECORD_BYTES);
    if (record == nullptr) return;
    std::memset(record, 0, DOS_SEARCH_RECORD_BYTES);
    record[SEARCH_ATTRIBUTE] = entry.attribute;
    put_word(record + SEARCH_TIME, entry.time);
    put_word(record + SEARCH_DATE, entry.date);
    put_word(record + SEARCH_SIZE, static_cast<std::uint16_t>(entry.size & 0xFFFF));
    put_word(record + SEARCH_SIZE + 2, static_cast<std::uint16_t>(entry.size >> 16));
    std::size_t length = std::min(entry_name.size(), SEARCH_NAME_BYTES - 1);
    std::memcpy(record + SEARCH_NAME, entry_name.data(), length);
}

// DOS patterns know only "*" and "?": a "[" in a name stands for itself.
std::string fnmatch_pattern(const std::string& dos_pattern) {
    std::string pattern;
    for (char ch : dos_pattern) {
        if (ch == '[')
            pattern += "[[]";
        else
            pattern += ch;
    }
    return pattern;
}

void find_first(DosRegisters& regs) {
    std::uint8_t search_attribute = low_byte(regs.cx);
    std::string name;
    if (!name_at(regs, name)) {
        fail(regs, DOS_ERROR_PATH_NOT_FOUND);
        return;
    }
    std::size_t slash = name.rfind('/');
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    FoundEntry entry;
    if (last.find_first_of("*?") == std::string::npos) {
        if (!describe_entry(AT_FDCWD, name.c_str(), last, entry)) {
            fail(regs, path_error(errno, name));
            return;
        }
        if (!attribute_allowed(entry.attribute, search_attribute)) {
            fail(regs, DOS_ERROR_FILE_NOT_FOUND);
            return;
        }
        fill_search_record(entry, last);
        succeed(regs, 0);
        return;
    }
    std::string directory =
        slash == std::string::npos ? "." : name.substr(0, slash == 0 ? 1 : slash);
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        int error_number = errno;
        fail(regs, error_number == ENOENT
                       ? DOS_ERROR_PATH_NOT_FOUND
                       : dos_error_from_errno(error_number, DosErrorContext::other));
        return;
    }
    std::string pattern = fnmatch_pattern(last);
    while (const dirent* found = readdir(listing)) {
        std::string entry_name = found->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        if (fnmatch(pattern.c_str(), found->d_name, FNM_NOESCAPE) != 0) continue;
        if (!describe_entry(dirfd(listing), found->d_name, entry_name, entry)) continue;
        if (!attribute_allowed(entry.attribute, search_attribute)) continue;
        closedir(listing);
        fill_search_record(entry, entry_name);
        succeed(regs, 0);
        return;
    }
    closedir(listing);
    fail(regs, DOS_ERROR_NO_MORE_FILES);
}

void allocate_memory(DosRegisters& regs) {
    std::uint16_t segment = 0;
    std::uint16_t largest = 0;
    if (address_space_allocate(regs.bx, segment, largest)) {
        succeed(regs, segment);
    } else {
        fail(regs, DOS_ERROR_INSUFFICIENT_MEMORY);
        regs.bx = largest;
    }
}

void free_memory(DosRegisters& regs) {
    if (address_space_free(regs.es))
        succeed(regs, 0);
    else
        fail(regs, DOS_ERROR_INVALID_BLOCK);
}

}  // namespace

void dos_posix_services(DosRegisters& regs) {
    switch (high_byte(regs.ax)) {
        case DOS_SET_DTA:
            set_disk_transfer_area(regs);
            break;
        case DOS_GET_VERSION:
            get_version(regs);
            break;
        case DOS_OPEN:
            open_file(regs);
            break;
        case DOS_CLOSE:
            close_file(regs);
            break;
        case DOS_READ:
            read_file(regs);
            break;
        case DOS_WRITE:
            write_file(regs);
            break;
        case DOS_SEEK:
            seek_file(regs);
            break;
        case DOS_ALLOCATE:
            allocate_memory(regs);
            break;
        case DOS_FREE:
            free_memory(regs);
            break;
        case DOS_EXIT:
            process_exit(low_byte(regs.ax));
        case DOS_FIND_FIRST:
            find_first(regs);
            break;
        case DOS_LOCK_REGION:
            lock_region(regs);
            break;
        case DOS_COMMIT:
            commit_file(regs);
            break;
        case DOS_LONG_NAMES:
            if (low_byte(regs.ax) == DOS_FILE_INFO_BY_HANDLE)
                file_info_by_handle(regs);
            else
                fail(regs, DOS_ERROR_INVALID_FUNCTION);
            break;
        default:
            fail(regs, DOS_ERROR_INVALID_FUNCTION);
            break;
    }
}

void dos_interrupt(DosRegisters& regs) {
    if (installed_handler != nullptr)
        installed_handler(regs);
    else
        dos_posix_services(regs);
}

void dos_set_handler(DosHandler handler) {
    installed_handler = handler;
}
