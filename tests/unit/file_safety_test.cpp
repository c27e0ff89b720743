// kelmor-text's file safety on real files: the whole-file replace, the lock
// it waits for, and the in-place change undone when its write fails.
#include "tools/file_safety.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

std::string file_of(std::size_t bytes, char fill) {
    return std::string(bytes, fill);
}

// Files may grow to limit bytes for the life of the object; a write beyond
// fails with EFBIG instead of a signal ending the test.
class FileSizeLimit {
  public:
    // The limit applies to the whole process, so the tests keep the object in a small block around
    // the one call that is to fail.
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // SIGXFSZ ends the process by default, so it is ignored before the limit goes down.
        previous_ = signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard
        // limit again, and the destructor could not restore it.
        rlimit lowered{limit, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    // A copy would restore the limit and the signal handling a second time, possibly in the middle
    // of another object's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace

TEST(FileSafety, ReplaceKeepsModeAndLinkAndLeavesNothingBeside) {
    ScratchDirectory dir;
    std::string real = dir.make("PCBTEXT", "old");
    // A mode that a newly created file would hardly get by itself, so finding it afterwards means
    // it was carried over.
    chmod(real.c_str(), 0604);
    // The target is relative and resolves from the link's own directory, not from the working
    // directory.
    fs::create_symlink("PCBTEXT", dir.file("link"));
    std::string error;
    ASSERT_TRUE(file_safety_replace(dir.file("link"), "new bytes", error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir.file("link")));
    EXPECT_EQ(read_bytes(real), "new bytes");
    struct stat info {};
    stat(real.c_str(), &info);
    // The mask removes the file type and keeps the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    // Just the file and the link: no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);

    // A name that does not exist yet is created, not refused.
    ASSERT_TRUE(file_safety_replace(dir.file("fresh"), "x", error)) << error;
    EXPECT_EQ(read_bytes(dir.file("fresh")), "x");
}

TEST(FileSafety, ReplaceRefusesWhatIsNoRegularFileAndKeepsTheOldOnFailure) {
    ScratchDirectory dir;
    fs::create_directory(dir.file("sub"));
    std::string error;
    EXPECT_FALSE(file_safety_replace(dir.file("sub"), "x", error));
    EXPECT_EQ(error, "not a regular file");
    fs::create_symlink("nowhere", dir.file("dangling"));
    EXPECT_FALSE(file_safety_replace(dir.file("dangling"), "x", error));
    // rfind() with position 0 tests for a prefix; the text after the colon is left open.
    EXPECT_EQ(error.rfind("a symbolic link to nothing: ", 0), 0u) << error;

    std::string old = dir.make("f", "old");
    {
        // 4096 bytes against a limit of 1024 make the write fail partway. The limit is lifted
        // before the directory is checked.
        FileSizeLimit limit(1024);
        EXPECT_FALSE(file_safety_replace(old, file_of(4096, 'n'), error));
    }
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(read_bytes(old), "old");
    // The three are sub, dangling and f.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 3);
}

TEST(FileSafety, ChangeInPlaceWritesThePlanAndUndoesAFailedOne) {
    ScratchDirectory dir;
    std::string name = dir.make("f", file_of(100, 'a'));
    struct stat before {};
    stat(name.c_str(), &before);
    std::string seen;
    auto small = [&seen](std::uint64_t file_size, std::string_view present, FileSafetyWrite& write,
                         std::string&) {
        seen = std::to_string(file_size) + ":" + std::string(present);
        write.offset = 10;
        write.bytes = "XY";
        return true;
    };
    std::string error;
    ASSERT_TRUE(file_safety_change_in_place(name, 95, 10, small, error)) << error;
    EXPECT_EQ(seen, "100:aaaaa");  // as far as the file has them
    EXPECT_EQ(read_bytes(name), file_of(10, 'a') + "XY" + file_of(88, 'a'));
    struct stat after {};
    stat(name.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // A growth past what the file may hold: the blanks that were written go
    // and the bytes over the old end are the old ones again.
    auto grow = [](std::uint64_t, std::string_view, FileSafetyWrite& write, std::string&) {
        write.offset = 50;
        write.blank_fill = 4000;
        write.bytes = "end";
        return true;
    };
    std::string kept = read_bytes(name);
    {
        FileSizeLimit limit(1024);
        EXPECT_FALSE(file_safety_change_in_place(name, 50, 50, grow, error));
    }
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(read_bytes(name), kept);

    auto refuse = [](std::uint64_t, std::string_view, FileSafetyWrite&, std::string& why) {
        why = "no such record";
        return false;
    };
    EXPECT_FALSE(file_safety_change_in_place(name, 0, 80, refuse, error));
    EXPECT_EQ(error, "no such record");
    EXPECT_EQ(read_bytes(name), kept);
    EXPECT_FALSE(file_safety_change_in_place(dir.file("missing"), 0, 80, small, error));
    EXPECT_EQ(error, "No such file or directory");
}

namespace {

// Standard input is the descriptor fd for the life of the object.
class StandardInputFrom {
  public:
    explicit StandardInputFrom(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StandardInputFrom() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

  private:
    int saved_;
};

// The file the descriptor has open is the one at path.
bool opens(const FileDescriptor& fd, const std::string& path) {
    struct stat by_fd {};
    struct stat by_name {};
    return fd.valid() && fstat(fd.get(), &by_fd) == 0 && stat(path.c_str(), &by_name) == 0 &&
           by_fd.st_ino == by_name.st_ino && by_fd.st_dev == by_name.st_dev;
}

}  // namespace

// An input read whole from the start of a regular file keeps it open, to be
// read again in place; a pipe, or standard input read from its middle, is
// not such a file.
TEST(FileSafety, ReadInputKeepsOnlyARegularFileReadFromItsStart) {
    ScratchDirectory dir;
    std::string name = dir.make("f.po", "0123456789");
    std::string bytes;
    std::string error;
    FileDescriptor source;
    ASSERT_TRUE(file_safety_read_input(name, 100, bytes, error, &source)) << error;
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_TRUE(opens(source, name));

    FileDescriptor file(open(name.c_str(), O_RDONLY));
    {
        StandardInputFrom input(file.get());
        FileDescriptor from_input;
        ASSERT_TRUE(file_safety_read_input("-", 100, bytes, error, &from_input)) << error;
        EXPECT_TRUE(opens(from_input, name));
    }
    lseek(file.get(), 4, SEEK_SET);
    {
        StandardInputFrom input(file.get());
        FileDescriptor from_middle;
        ASSERT_TRUE(file_safety_read_input("-", 100, bytes, error, &from_middle)) << error;
        EXPECT_EQ(bytes, "456789");
        EXPECT_FALSE(from_middle.valid());
    }
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    close(ends[1]);
    {
        StandardInputFrom input(ends[0]);
        FileDescriptor from_pipe;
        ASSERT_TRUE(file_safety_read_input("-", 100, bytes, error, &from_pipe)) << error;
        EXPECT_EQ(bytes, "abc");
        EXPECT_FALSE(from_pipe.valid());
    }
    close(ends[0]);
}
