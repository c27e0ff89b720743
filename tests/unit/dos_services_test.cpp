// The INT 21h services over POSIX, against real files: handles, byte counts,
// the DOS error code of each failure, find first with attributes and
// wildcards, and the memory functions.
#include "platform/msdos/dos_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ios>
#include <string>

#include "dos_fixtures.h"
#include "platform/host/process.h"
#include "platform/msdos/address_space.h"
#include "platform/msdos/dos_errors.h"
#include "tests/support/small_file_system.h"

namespace {

// Tests fill and inspect this buffer directly through address_space_host, with no DOS_ALLOCATE
// first. Reads and writes share it, so bytes left by one transfer stay there until a later one
// covers them.
constexpr std::uint16_t READ_BUFFER_SEGMENT = CONVENTIONAL_MEMORY_FIRST_SEGMENT;
constexpr FarPointer READ_BUFFER{READ_BUFFER_SEGMENT, 0};

// Builds AX from AH, the function number, and AL, its subfunction or mode: word(0x99, 0) is
// 0x9900. The shift is done in int, so the high byte is not lost before the cast.
std::uint16_t word(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

// Decides how AX is to be read after a call: a result when the flag is clear, a DOS error code
// when it is set. Tests therefore check this before they use AX as a handle or a count.
bool carry(const DosRegisters& regs) {
    return (regs.flags & DOS_CARRY_FLAG) != 0;
}

// Copies the name together with its terminating zero, hence the size plus one, and points DS:DX at
// it. There is one name area, so each call replaces the name before it. A failed ASSERT_NE leaves
// only this helper, and needs it to return void.
void put_name(DosRegisters& regs, const std::string& name) {
    std::uint8_t* area = address_space_host(DOS_NAME_POINTER, name.size() + 1);
    ASSERT_NE(area, nullptr);
    std::memcpy(area, name.c_str(), name.size() + 1);
    regs.ds = DOS_NAME_POINTER.segment;
    regs.dx = DOS_NAME_POINTER.offset;
}

// The mode travels in AL: the low bits choose the access (0 read, 1 write, 2 both) and 0x40 adds
// the deny-none sharing mode. The registers start zeroed, and on success AX of the returned copy
// is the handle.
DosRegisters open_file(const std::string& name, std::uint8_t mode) {
    DosRegisters regs{};
    regs.ax = word(DOS_OPEN, mode);
    put_name(regs, name);
    dos_posix_services(regs);
    return regs;
}

// Read and write take the same registers, so one helper serves both: handle in BX, count in CX,
// buffer in DS:DX. On success AX is the number of bytes moved, which can be smaller than the
// count.
DosRegisters transfer(std::uint8_t function, std::uint16_t handle, FarPointer buffer,
                      std::uint16_t count) {
    DosRegisters regs{};
    regs.ax = word(function, 0);
    regs.bx = handle;
    regs.cx = count;
    regs.ds = buffer.segment;
    regs.dx = buffer.offset;
    dos_posix_services(regs);
    return regs;
}

// Drops the result, since the callers only clean up or make a handle stale on purpose. A test of a
// failing close has to issue the call itself and look at the registers.
void close_handle(std::uint16_t handle) {
    DosRegisters regs{};
    regs.ax = word(DOS_CLOSE, 0);
    regs.bx = handle;
    dos_posix_services(regs);
}

// Two calls on one register set. The transfer area has to be set first, because find first writes
// its record there, and because put_name then reuses DS:DX for the name.
DosRegisters find_first(const std::string& name, std::uint8_t attribute) {
    DosRegisters regs{};
    regs.ax = word(DOS_SET_DTA, 0);
    regs.ds = DOS_SEARCH_RECORD_POINTER.segment;
    regs.dx = DOS_SEARCH_RECORD_POINTER.offset;
    dos_posix_services(regs);
    regs.ax = word(DOS_FIND_FIRST, 0);
    regs.cx = attribute;
    put_name(regs, name);
    dos_posix_services(regs);
    return regs;
}

class DosServices : public ::testing::Test {
  protected:
    // A fresh address space for each test keeps names, search records and allocated blocks of an
    // earlier one from showing up as results.
    void SetUp() override { address_space_reset(); }
    ScratchDirectory dir;
};

TEST_F(DosServices, OpenGivesAHandleInEachAccessModeWithoutCreatingOrTruncating) {
    std::string name = dir.make("PCBTEXT", "hello");
    const int expected_access[] = {O_RDONLY, O_WRONLY, O_RDWR};
    for (std::uint8_t access = 0; access <= 2; ++access) {
        SCOPED_TRACE(access);
        // The sharing bit is added to each access code, giving 0x40, 0x41 and 0x42. It must not
        // disturb the access that the descriptor ends up with.
        DosRegisters regs = open_file(name, static_cast<std::uint8_t>(access | 0x40));
        ASSERT_FALSE(carry(regs));
        int fd = regs.ax;
        // A DOS handle is the POSIX descriptor itself, so fcntl can inspect it. F_GETFL also
        // returns status flags, and the mask leaves just the access mode to compare.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, expected_access[access]);
        // Opening a fifo without hanging takes a non-blocking open, but the handle that is given
        // out must be a blocking one again.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        // Close-on-exec is a descriptor flag, read with F_GETFD rather than F_GETFL. Without it a
        // program started from this process would inherit the open file.
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        close_handle(regs.ax);
    }
    // The file has been opened for writing twice by now, so a truncating open would have left it
    // empty.
    EXPECT_EQ(read_bytes(name), "hello");

    // Read-write access on a name that does not exist: a creating open would succeed here and
    // leave an empty file behind.
    DosRegisters missing = open_file(dir.file("NEW"), 2);
    EXPECT_TRUE(carry(missing));
    EXPECT_EQ(missing.ax, DOS_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(dir.file("NEW")));
}

TEST_F(DosServices, OpenFailuresCarryTheDosCode) {
    dir.make("file", "x");
    std::filesystem::create_directory(dir.file("directory"));
    // Nobody holds the other end of this fifo, so a plain blocking open of it would wait forever
    // in either direction.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    (void)mknod(dir.file("block").c_str(), S_IFBLK | 0600, makedev(7, 0));
    // POSIX gives ENOENT both for a missing file and for a missing directory on the way, yet DOS
    // has separate codes, so the service has to tell them apart. The name with 4100 slashes is
    // past the host's path limit, although it would lead to an existing file if the slashes were
    // collapsed.
    struct Case {
        std::string name;
        std::uint8_t mode;
        std::uint16_t code;
    } cases[] = {
        {dir.file("missing"), 2, DOS_ERROR_FILE_NOT_FOUND},
        {dir.file("nodir/file"), 2, DOS_ERROR_PATH_NOT_FOUND},
        {dir.file("nodir/deeper/file"), 0, DOS_ERROR_PATH_NOT_FOUND},
        {dir.file("file/inside"), 2, DOS_ERROR_PATH_NOT_FOUND},  // ENOTDIR
        {dir.file("directory"), 0x40, DOS_ERROR_ACCESS_DENIED},  // opens, then refused
        {dir.file("directory"), 0x42, DOS_ERROR_ACCESS_DENIED},  // EISDIR
        {dir.file("fifo"), 0x40, DOS_ERROR_ACCESS_DENIED},       // must not hang either
        {dir.file("fifo"), 0x41, DOS_ERROR_ACCESS_DENIED},       // ENXIO: no reader
        {dir.file("block"), 0x40, DOS_ERROR_ACCESS_DENIED},      // when mknod may make it
        {"/dev/null", 0x42, DOS_ERROR_ACCESS_DENIED},            // a device holds no records
        {"/dev/zero", 0x40, DOS_ERROR_ACCESS_DENIED},
        {dir.file("file"), 3, DOS_ERROR_INVALID_ACCESS},
        {dir.file("file"), 0x50 | 2, DOS_ERROR_INVALID_ACCESS},
        {std::string(4100, '/') + dir.file("file"), 2, DOS_ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // The name with 4100 slashes would flood the failure message, so the trace shows no more
        // than 80 characters.
        SCOPED_TRACE(c.name.substr(0, 80));
        // Making a block device takes privileges. Where mknod failed, the name is simply missing
        // and would give the file-not-found code instead of the one in the table.
        if (c.name == dir.file("block") && !std::filesystem::exists(c.name)) continue;
        DosRegisters regs = open_file(c.name, c.mode);
        EXPECT_TRUE(carry(regs));
        EXPECT_EQ(regs.ax, c.code);
    }
}

TEST_F(DosServices, AnUnterminatedNameIsNotOpenedCutShort) {
    dir.make("file", "x");
    // A name that fills the whole name area with no zero byte in reach.
    std::string name = std::string(PATH_MAX, '/');
    // The area is filled by hand because put_name would add the zero byte that this test has to
    // leave out. Cut at any length, the text still names the root directory, which exists. Opening
    // that would give access denied, so the path-not-found code shows that no shortened name was
    // tried.
    std::uint8_t* area = address_space_host(DOS_NAME_POINTER, DOS_NAME_BYTES);
    std::memset(area, '/', DOS_NAME_BYTES);
    DosRegisters regs{};
    regs.ax = word(DOS_OPEN, 0);
    regs.ds = DOS_NAME_POINTER.segment;
    regs.dx = DOS_NAME_POINTER.offset;
    dos_posix_services(regs);
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_PATH_NOT_FOUND);
}

TEST_F(DosServices, ReadGoesOnUntilTheCountOrTheEndOfTheFile) {
    std::string contents;
    for (int i = 0; i < 100; ++i)
        contents.push_back(static_cast<char>('A' + i % 26));
    DosRegisters opened = open_file(dir.make("f", contents), 0);
    ASSERT_FALSE(carry(opened));
    // 100 bytes in requests of 60 come as 60, then 40, then 0. The short count and the final 0
    // both arrive with carry clear: the end of the file is not an error.
    const std::uint16_t expected_counts[] = {60, 40, 0};
    std::string got;
    for (std::uint16_t expected : expected_counts) {
        DosRegisters regs = transfer(DOS_READ, opened.ax, READ_BUFFER, 60);
        ASSERT_FALSE(carry(regs));
        EXPECT_EQ(regs.ax, expected);
        // Only AX bytes are taken. After the second read the last 20 bytes of the buffer still
        // belong to the first one, and appending all 60 would spoil the comparison.
        got.append(reinterpret_cast<const char*>(address_space_host(READ_BUFFER, 60)), regs.ax);
    }
    EXPECT_EQ(got, contents);
    close_handle(opened.ax);
}

// CX:DX is one offset: a position past 64 KiB is reached by its high word
// too, and DX:AX says where the file now stands.
TEST_F(DosServices, SeekGoesByTheWholeOffset) {
    std::string contents(0x10000, 'a');
    contents += "0123456789";
    DosRegisters opened = open_file(dir.make("f", contents), 0);
    ASSERT_FALSE(carry(opened));
    DosRegisters regs{};
    regs.ax = word(DOS_SEEK, 0);
    regs.bx = opened.ax;
    regs.cx = 1;
    regs.dx = 5;
    dos_posix_services(regs);
    ASSERT_FALSE(carry(regs));
    EXPECT_EQ(regs.dx, 1);
    EXPECT_EQ(regs.ax, 5);
    DosRegisters read = transfer(DOS_READ, opened.ax, READ_BUFFER, 3);
    ASSERT_EQ(read.ax, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(address_space_host(READ_BUFFER, 3)), 3),
              "567");
    close_handle(opened.ax);
}

TEST_F(DosServices, WriteGoesOverTheFileInPlace) {
    std::string name = dir.make("f", "0123456789");
    DosRegisters opened = open_file(name, 1);
    ASSERT_FALSE(carry(opened));
    std::memcpy(address_space_host(READ_BUFFER, 3), "ABC", 3);
    DosRegisters regs = transfer(DOS_WRITE, opened.ax, READ_BUFFER, 3);
    EXPECT_FALSE(carry(regs));
    EXPECT_EQ(regs.ax, 3);
    // A count of 0 at position 3 must leave the file alone. If it cut the file there, only "ABC"
    // would remain, and the last check expects all ten bytes.
    regs = transfer(DOS_WRITE, opened.ax, READ_BUFFER, 0);
    EXPECT_FALSE(carry(regs));
    EXPECT_EQ(regs.ax, 0);
    close_handle(opened.ax);
    EXPECT_EQ(read_bytes(name), "ABC3456789");
}

TEST_F(DosServices, TransferFailuresCarryTheDosCode) {
    // Devices that fail every transfer, by handles of their own: the open
    // function takes regular files only.
    int full = open("/dev/full", O_RDWR | O_CLOEXEC);
    ASSERT_GE(full, 0) << "needs /dev/full";
    // Every write to this device fails with ENOSPC, which gives the disk-full code without having
    // to fill a real disk.
    DosRegisters regs = transfer(DOS_WRITE, static_cast<std::uint16_t>(full), READ_BUFFER, 100);
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_DISK_FULL);
    close(full);

    // Address 0 of the process is never mapped: the read fails at once.
    int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(mem, 0) << "needs /proc";
    regs = transfer(DOS_READ, static_cast<std::uint16_t>(mem), READ_BUFFER, 100);
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_READ_FAULT);
    close(mem);

    // Writing through a read-only descriptor is EBADF in POSIX, the same error as for a closed
    // one, so both cases carry the invalid-handle code.
    DosRegisters read_only = open_file(dir.make("f", "x"), 0);
    regs = transfer(DOS_WRITE, read_only.ax, READ_BUFFER, 1);
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_INVALID_HANDLE);
    close_handle(read_only.ax);
    // Nothing is opened between the close and this read, so the number cannot have been given to
    // another file.
    regs = transfer(DOS_READ, read_only.ax, READ_BUFFER, 1);  // closed now
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_INVALID_HANDLE);

    // Handle 0 is standard input. The buffer has to be refused before any read starts, or the test
    // could sit waiting for input.
    regs = transfer(DOS_READ, 0, FarPointer{0, 0}, 10);  // no memory behind the buffer
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_INVALID_BLOCK);

    DosRegisters close_regs{};
    close_regs.ax = word(DOS_CLOSE, 0);
    close_regs.bx = 999;
    dos_posix_services(close_regs);
    EXPECT_TRUE(carry(close_regs));
    EXPECT_EQ(close_regs.ax, DOS_ERROR_INVALID_HANDLE);
}

// AH and AL together select function 71A6h. The answer goes into the record at DS:DX, not into
// registers, so callers fetch it through address_space_host afterwards.
DosRegisters file_info(std::uint16_t handle) {
    DosRegisters regs{};
    regs.ax = word(DOS_LONG_NAMES, DOS_FILE_INFO_BY_HANDLE);
    regs.bx = handle;
    regs.ds = DOS_FILE_INFO_POINTER.segment;
    regs.dx = DOS_FILE_INFO_POINTER.offset;
    dos_posix_services(regs);
    return regs;
}

// Volume serial number and file index as function 71A6h gives them.
std::string identity_of(const std::string& name) {
    DosRegisters opened = open_file(name, 0);
    // A helper that returns a value cannot use ASSERT, so a failure comes back as a readable
    // marker that shows up in the failed comparison.
    if (carry(opened)) return "<not opened>";
    DosRegisters regs = file_info(opened.ax);
    // Closed before the result is checked, so the handle is released on the failure path too. The
    // record lies in the address space and outlives the handle.
    close_handle(opened.ax);
    if (carry(regs)) return "<no information>";
    const std::uint8_t* record =
        address_space_host(DOS_FILE_INFO_POINTER, DOS_FILE_INFO_RECORD_BYTES);
    // The identity is 12 raw bytes: 4 of the volume number, then 8 that take the high and low
    // halves of the index in one piece. The lengths are explicit because the bytes may contain
    // zeros.
    std::string identity(reinterpret_cast<const char*>(record + DOS_FILE_INFO_VOLUME), 4);
    identity.append(reinterpret_cast<const char*>(record + DOS_FILE_INFO_INDEX_HIGH), 8);
    return identity;
}

// Every name that leads to one file gives the same identity; another file,
// also one put in the place of the first, another one.
TEST_F(DosServices, FileInformationNamesTheFileNotThePath) {
    std::string name = dir.make("PCBTEXT", "records");
    // Same contents and same length as the first file, so nothing but the file itself can make the
    // two identities differ.
    std::string other = dir.make("OTHER", "records");
    std::filesystem::create_symlink(name, dir.file("link"));
    std::filesystem::create_hard_link(name, dir.file("hard"));
    std::string loaded = identity_of(name);
    EXPECT_EQ(identity_of(dir.file("link")), loaded);
    EXPECT_EQ(identity_of(dir.file("hard")), loaded);
    EXPECT_NE(identity_of(other), loaded);
    // The rename puts the other file under the old name. The first file lives on through its hard
    // link, so its index cannot be handed out again while the test compares.
    std::filesystem::rename(other, name);
    EXPECT_NE(identity_of(name), loaded);

    DosRegisters opened = open_file(name, 0);
    DosRegisters regs = file_info(opened.ax);
    const std::uint8_t* record =
        address_space_host(DOS_FILE_INFO_POINTER, DOS_FILE_INFO_RECORD_BYTES);
    // The size is stored low byte first, so for a length below 256 this one byte holds all of it.
    EXPECT_EQ(record[DOS_FILE_INFO_SIZE_LOW], 7);  // "records"
    close_handle(opened.ax);
    regs = file_info(opened.ax);  // closed now
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_INVALID_HANDLE);
}

// Offset and length are 32-bit values split over register pairs, high half first: CX:DX and SI:DI.
// An offset of 0x12345 becomes CX = 1 and DX = 0x2345.
DosRegisters lock_call(std::uint8_t action, std::uint16_t handle, std::uint32_t offset,
                       std::uint32_t length) {
    DosRegisters regs{};
    regs.ax = word(DOS_LOCK_REGION, action);
    regs.bx = handle;
    regs.cx = static_cast<std::uint16_t>(offset >> 16);
    regs.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
    regs.si = static_cast<std::uint16_t>(length >> 16);
    regs.di = static_cast<std::uint16_t>(length & 0xFFFF);
    dos_posix_services(regs);
    return regs;
}

// A region that another process holds is a lock violation at once; one
// beside it, or the same one once it is let go, is not.
TEST_F(DosServices, LockRegionKeepsOtherWritersOut) {
    std::string name = dir.make("PCBTEXT", std::string(160, 'x'));
    // Two pipes keep the processes in step: the child reports on the first that it has tried the
    // lock, and waits on the second until the parent has finished its cases.
    int ready[2];
    int finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    // The lock must be held by a second process, because fcntl record locks never conflict within
    // the process that owns them.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(name.c_str(), O_RDWR);
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        region.l_start = 0;
        region.l_len = 80;
        // F_SETLK does not wait. The child sends the outcome, so the parent stops when the lock
        // was not obtained instead of testing against a free region.
        char byte = fcntl(fd, F_SETLK, &region) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(finish[0], &byte, 1);
        // Ends the child at once, without running the fixture's destructors or the rest of the
        // test run a second time. Its lock goes with it.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    DosRegisters opened = open_file(name, 2);
    ASSERT_FALSE(carry(opened));
    struct Case {
        std::uint32_t offset;
        std::uint32_t length;
        bool locked_out;
    } cases[] = {{0, 80, true}, {79, 2, true}, {0, 160, true}, {80, 80, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        DosRegisters regs = lock_call(DOS_LOCK, opened.ax, c.offset, c.length);
        EXPECT_EQ(carry(regs), c.locked_out);
        if (c.locked_out) {
            EXPECT_EQ(regs.ax, DOS_ERROR_LOCK_VIOLATION);
        } else {
            // A granted region is released again, and the unlock is checked with the same offset
            // and length.
            EXPECT_FALSE(carry(lock_call(DOS_UNLOCK, opened.ax, c.offset, c.length)));
        }
    }
    (void)!write(finish[1], "x", 1);
    int status = 0;
    // The child's lock is certain to be gone only when the process has ended. Locking all 160
    // bytes before this wait would be a race.
    waitpid(child, &status, 0);
    EXPECT_FALSE(carry(lock_call(DOS_LOCK, opened.ax, 0, 160)));
    EXPECT_FALSE(carry(lock_call(DOS_UNLOCK, opened.ax, 0, 160)));
    // Action 2 is neither lock nor unlock, and is refused as an unknown function although handle
    // and region are valid.
    EXPECT_EQ(lock_call(2, opened.ax, 0, 160).ax, DOS_ERROR_INVALID_FUNCTION);
    close_handle(opened.ax);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]})
        close(fd);
}

TEST_F(DosServices, CommitFlushesARegularFileAndRefusesABadHandle) {
    DosRegisters opened = open_file(dir.make("PCBTEXT", "x"), 2);
    DosRegisters regs{};
    regs.ax = word(DOS_COMMIT, 0);
    regs.bx = opened.ax;
    dos_posix_services(regs);
    EXPECT_FALSE(carry(regs));
    close_handle(opened.ax);
    // Only AX is loaded again, since results come back in it. BX still holds the number of the
    // handle that has just been closed.
    regs.ax = word(DOS_COMMIT, 0);
    dos_posix_services(regs);
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_INVALID_HANDLE);
}

// A write that would grow a file on a full disk fails before it changes a
// byte: the file keeps its length and its contents. One that stays within
// the file's length still goes over it in place.
TEST_F(DosServices, AWriteThatCannotGrowTheFileLeavesItAsItWas) {
    SmallFileSystem disk(dir.file("disk"), "64k");
    // Mounting takes privileges that a test machine may not give, so the test is skipped there
    // rather than failed.
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
    // 80 * 66 is 5280 bytes, and the tail makes 5287, so the file does not end on a page boundary.
    // The unused rest of its last page could take part of a longer write even on a full disk,
    // which is how a write that fails late would change the file.
    const std::string before = std::string(80 * 66, 'o') + "partial";
    std::string name = disk.path + "/PCBTEXT";
    { std::ofstream(name, std::ios::binary) << before; }
    // The file has to exist before the disk is filled, or there would be no room to write it.
    disk.fill();
    struct Case {
        const char* what;
        std::uint16_t count;
        bool fits;
    } cases[] = {{"within the file", 80 * 66, true}, {"growing it", 65520, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DosRegisters opened = open_file(name, 2);
        ASSERT_FALSE(carry(opened));
        // The failing write carries a letter of its own, so a single 'm' in the file afterwards
        // would show that part of it went through.
        std::memset(address_space_host(READ_BUFFER, c.count), c.fits ? 'n' : 'm', c.count);
        DosRegisters regs = transfer(DOS_WRITE, opened.ax, READ_BUFFER, c.count);
        close_handle(opened.ax);
        EXPECT_EQ(carry(regs), !c.fits);
        std::string after = read_bytes(name);
        if (c.fits) {
            EXPECT_EQ(regs.ax, c.count);
            EXPECT_EQ(after, std::string(c.count, 'n') + "partial");
        } else {
            EXPECT_EQ(regs.ax, DOS_ERROR_DISK_FULL);
            EXPECT_EQ(after, std::string(80 * 66, 'n') + "partial");
        }
    }
}

TEST_F(DosServices, FindFirstHonoursTheSearchAttributeAndWildcards) {
    dir.make("PCBTEXT", "record");
    dir.make(".hidden", "");
    dir.make("[ab]x", "");
    std::filesystem::create_directory(dir.file("SUB"));
    std::filesystem::create_directory(dir.file("EMPTY"));
    // The target does not exist, so a lookup that follows the link would miss it. The directory
    // entry itself is what counts as found.
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    // Attribute 0x3F admits directories and hidden entries, and 0x00 leaves both out; a leading
    // dot makes a name hidden. A plain name without a match gives file not found, a pattern
    // without one gives no more files, and a missing directory gives path not found for both. The
    // empty directory also shows that "." and ".." do not match "*".
    struct Case {
        std::string name;
        std::uint8_t attribute;
        bool found;
        std::uint16_t code;  // when not found
    } cases[] = {
        {dir.file("PCBTEXT"), 0x3F, true, 0},
        {dir.file("PCBTEXT"), 0x00, true, 0},
        {dir.file("SUB"), 0x3F, true, 0},
        {dir.file("SUB"), 0x00, false, DOS_ERROR_FILE_NOT_FOUND},
        {dir.file(".hidden"), 0x3F, true, 0},
        {dir.file(".hidden"), 0x00, false, DOS_ERROR_FILE_NOT_FOUND},
        {dir.file("dangling"), 0x3F, true, 0},
        {dir.file("missing"), 0x3F, false, DOS_ERROR_FILE_NOT_FOUND},
        {dir.file("nodir/PCBTEXT"), 0x3F, false, DOS_ERROR_PATH_NOT_FOUND},
        {dir.file("PCB*"), 0x3F, true, 0},
        {dir.file("PCB?EXT"), 0x3F, true, 0},
        {dir.file("*.XYZ"), 0x3F, false, DOS_ERROR_NO_MORE_FILES},
        {dir.file("EMPTY/*"), 0x3F, false, DOS_ERROR_NO_MORE_FILES},
        {dir.file("nodir/*"), 0x3F, false, DOS_ERROR_PATH_NOT_FOUND},
        {dir.file(".h*"), 0x00, false, DOS_ERROR_NO_MORE_FILES},
        {dir.file("[ab]*"), 0x3F, true, 0},  // the bracket stands for itself
        {dir.file("a*"), 0x3F, false, DOS_ERROR_NO_MORE_FILES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " attribute " + std::to_string(c.attribute));
        DosRegisters regs = find_first(c.name, c.attribute);
        EXPECT_EQ(carry(regs), !c.found);
        // AX is compared only for failures, where it holds the error code.
        if (!c.found) {
            EXPECT_EQ(regs.ax, c.code);
        }
    }
}

TEST_F(DosServices, FindFirstFillsInTheSearchRecord) {
    // 70000 does not fit in 16 bits, so the size is right only if the upper half of the field is
    // filled in as well.
    dir.make("PCBTEXT", std::string(70000, ' '));
    ASSERT_FALSE(carry(find_first(dir.file("PCB*"), 0x3F)));
    const std::uint8_t* record =
        address_space_host(DOS_SEARCH_RECORD_POINTER, DOS_SEARCH_RECORD_BYTES);
    EXPECT_EQ(record[21], 0x20);  // archive
    std::uint32_t size = 0;
    // The size is put together from its highest byte down. 70000 is 0x11170, stored as 70 11 01
    // 00, and the steps give 0, 1, 0x111 and 0x11170.
    for (int i = 3; i >= 0; --i)
        size = size << 8 | record[26 + i];
    EXPECT_EQ(size, 70000u);
    // The record holds the bare name of the match, zero-terminated, without the directory that was
    // searched.
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 30), "PCBTEXT");
    ASSERT_FALSE(carry(find_first(dir.path, 0x3F)));
    // The second search has overwritten the same record, so the pointer taken earlier now shows
    // the directory's attribute.
    EXPECT_EQ(record[21], 0x10);  // directory
}

TEST_F(DosServices, VersionIsSevenSoSharingModesApply) {
    DosRegisters regs{};
    regs.ax = word(DOS_GET_VERSION, 0);
    dos_posix_services(regs);
    // The major version is in AL alone, so AH is masked off. From version 3 on, dos_open adds the
    // sharing mode to its mode byte.
    EXPECT_EQ(regs.ax & 0xFF, 7);
}

TEST_F(DosServices, MemoryFunctionsHandOutAndTakeBackParagraphs) {
    // Replaces the fixture's address space with one of 100 paragraphs, small enough to run out.
    address_space_reset(100);
    DosRegisters regs{};
    regs.ax = word(DOS_ALLOCATE, 0);
    regs.bx = 60;
    dos_posix_services(regs);
    ASSERT_FALSE(carry(regs));
    std::uint16_t segment = regs.ax;
    EXPECT_EQ(segment, CONVENTIONAL_MEMORY_FIRST_SEGMENT);

    regs = {};
    regs.ax = word(DOS_ALLOCATE, 0);
    regs.bx = 50;
    dos_posix_services(regs);
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_INSUFFICIENT_MEMORY);
    // A refused request reports in BX the largest block still to be had: 100 - 60 = 40. No
    // paragraph is spent on bookkeeping.
    EXPECT_EQ(regs.bx, 40);

    for (int expected_carry : {0, 1}) {  // the second free finds no block
        regs = {};
        regs.ax = word(DOS_FREE, 0);
        regs.es = segment;
        dos_posix_services(regs);
        // Carry is the lowest bit of the flags, so the masked value can be compared with 0 or 1
        // directly.
        EXPECT_EQ(regs.flags & DOS_CARRY_FLAG, expected_carry);
    }
    EXPECT_EQ(regs.ax, DOS_ERROR_INVALID_BLOCK);
}

TEST_F(DosServices, ExitAndUnknownFunctions) {
    // The hook turns the end of the program into an exception, so the test run survives the call
    // and can look at the exit code, which was passed in AL.
    process_set_exit_hook(throw_program_exit);
    DosRegisters regs{};
    regs.ax = word(DOS_EXIT, 42);
    try {
        dos_posix_services(regs);
        // Reached only if the call comes back, which an exit must not do even when it has been
        // hooked.
        ADD_FAILURE() << "function 4Ch returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 42);
    }
    // The hook is process-wide, so it is taken out again before other tests run.
    process_set_exit_hook(nullptr);

    regs = {};
    regs.ax = word(0x99, 0);
    dos_posix_services(regs);
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_INVALID_FUNCTION);
}

// The codes are written as plain numbers, so a wrong value in a named constant is caught too. The
// context matters when errno does not say what was being done: EIO is 161 for a read, 160 for a
// write and 162 otherwise.
TEST(DosErrorTable, ErrnoBecomesTheDosCode) {
    struct Case {
        int error_number;
        DosErrorContext context;
        std::uint16_t code;
    } cases[] = {
        {ENOENT, DosErrorContext::other, 2},       {ENOTDIR, DosErrorContext::other, 3},
        {ENAMETOOLONG, DosErrorContext::other, 3}, {ELOOP, DosErrorContext::other, 3},
        {EMFILE, DosErrorContext::other, 4},       {ENFILE, DosErrorContext::other, 4},
        {EACCES, DosErrorContext::other, 5},       {EPERM, DosErrorContext::other, 5},
        {EISDIR, DosErrorContext::other, 5},       {EBADF, DosErrorContext::read, 6},
        {ENOMEM, DosErrorContext::other, 8},       {EXDEV, DosErrorContext::other, 17},
        {ETXTBSY, DosErrorContext::other, 32},     {EBUSY, DosErrorContext::other, 32},
        {EAGAIN, DosErrorContext::read, 33},       {ENOSPC, DosErrorContext::write, 39},
        {EDQUOT, DosErrorContext::write, 39},      {EFBIG, DosErrorContext::write, 39},
        {EROFS, DosErrorContext::other, 150},      {ENXIO, DosErrorContext::other, 152},
        {ENODEV, DosErrorContext::other, 152},     {ENOMEDIUM, DosErrorContext::read, 152},
        {EIO, DosErrorContext::read, 161},         {EIO, DosErrorContext::write, 160},
        {EIO, DosErrorContext::other, 162},        {EINVAL, DosErrorContext::other, 162},
        {EOVERFLOW, DosErrorContext::read, 162},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error_number));
        EXPECT_EQ(dos_error_from_errno(c.error_number, c.context), c.code);
    }
}

}  // namespace
