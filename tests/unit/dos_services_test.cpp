// The INT 21h services over POSIX, against real files: handles, byte counts,
// the DOS error code of each failure, find first with attributes and
// wildcards, and the memory functions.
#include "platform/dos/dos_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

#include "dos_fixtures.h"
#include "platform/dos/address_space.h"
#include "platform/dos/dos_errors.h"

namespace {

constexpr std::uint16_t READ_BUFFER_SEGMENT = CONVENTIONAL_MEMORY_FIRST_SEGMENT;
constexpr FarPointer READ_BUFFER{READ_BUFFER_SEGMENT, 0};

std::uint16_t word(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

bool carry(const DosRegisters& regs) {
    return (regs.flags & DOS_CARRY_FLAG) != 0;
}

void put_name(DosRegisters& regs, const std::string& name) {
    std::uint8_t* area = address_space_host(DOS_NAME_POINTER, name.size() + 1);
    ASSERT_NE(area, nullptr);
    std::memcpy(area, name.c_str(), name.size() + 1);
    regs.ds = DOS_NAME_POINTER.segment;
    regs.dx = DOS_NAME_POINTER.offset;
}

DosRegisters open_file(const std::string& name, std::uint8_t mode) {
    DosRegisters regs{};
    regs.ax = word(DOS_OPEN, mode);
    put_name(regs, name);
    dos_posix_services(regs);
    return regs;
}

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

void close_handle(std::uint16_t handle) {
    DosRegisters regs{};
    regs.ax = word(DOS_CLOSE, 0);
    regs.bx = handle;
    dos_posix_services(regs);
}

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
    void SetUp() override { address_space_reset(); }
    ScratchDirectory dir;
};

TEST_F(DosServices, OpenGivesAHandleInEachAccessModeWithoutCreatingOrTruncating) {
    std::string name = dir.make("PCBTEXT", "hello");
    const int expected_access[] = {O_RDONLY, O_WRONLY, O_RDWR};
    for (std::uint8_t access = 0; access <= 2; ++access) {
        SCOPED_TRACE(access);
        DosRegisters regs = open_file(name, static_cast<std::uint8_t>(access | 0x40));
        ASSERT_FALSE(carry(regs));
        int fd = regs.ax;
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, expected_access[access]);
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        close_handle(regs.ax);
    }
    EXPECT_EQ(ScratchDirectory::read(name), "hello");

    DosRegisters missing = open_file(dir.file("NEW"), 2);
    EXPECT_TRUE(carry(missing));
    EXPECT_EQ(missing.ax, DOS_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(dir.file("NEW")));
}

TEST_F(DosServices, OpenFailuresCarryTheDosCode) {
    dir.make("file", "x");
    std::filesystem::create_directory(dir.file("directory"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    (void)mknod(dir.file("block").c_str(), S_IFBLK | 0600, makedev(7, 0));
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
        {dir.file("file"), 3, DOS_ERROR_INVALID_ACCESS},
        {dir.file("file"), 0x50 | 2, DOS_ERROR_INVALID_ACCESS},
        {std::string(4100, '/') + dir.file("file"), 2, DOS_ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 80));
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
    const std::uint16_t expected_counts[] = {60, 40, 0};
    std::string got;
    for (std::uint16_t expected : expected_counts) {
        DosRegisters regs = transfer(DOS_READ, opened.ax, READ_BUFFER, 60);
        ASSERT_FALSE(carry(regs));
        EXPECT_EQ(regs.ax, expected);
        got.append(reinterpret_cast<const char*>(address_space_host(READ_BUFFER, 60)), regs.ax);
    }
    EXPECT_EQ(got, contents);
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
    regs = transfer(DOS_WRITE, opened.ax, READ_BUFFER, 0);
    EXPECT_FALSE(carry(regs));
    EXPECT_EQ(regs.ax, 0);
    close_handle(opened.ax);
    EXPECT_EQ(ScratchDirectory::read(name), "ABC3456789");
}

TEST_F(DosServices, TransferFailuresCarryTheDosCode) {
    DosRegisters full = open_file("/dev/full", 2);
    ASSERT_FALSE(carry(full)) << "needs /dev/full";
    DosRegisters regs = transfer(DOS_WRITE, full.ax, READ_BUFFER, 100);
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_DISK_FULL);
    close_handle(full.ax);

    // Address 0 of the process is never mapped: the read fails at once.
    DosRegisters mem = open_file("/proc/self/mem", 0);
    ASSERT_FALSE(carry(mem)) << "needs /proc";
    regs = transfer(DOS_READ, mem.ax, READ_BUFFER, 100);
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_READ_FAULT);
    close_handle(mem.ax);

    DosRegisters read_only = open_file(dir.make("f", "x"), 0);
    regs = transfer(DOS_WRITE, read_only.ax, READ_BUFFER, 1);
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_INVALID_HANDLE);
    close_handle(read_only.ax);
    regs = transfer(DOS_READ, read_only.ax, READ_BUFFER, 1);  // closed now
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_INVALID_HANDLE);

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

TEST_F(DosServices, FindFirstHonoursTheSearchAttributeAndWildcards) {
    dir.make("PCBTEXT", "record");
    dir.make(".hidden", "");
    dir.make("[ab]x", "");
    std::filesystem::create_directory(dir.file("SUB"));
    std::filesystem::create_directory(dir.file("EMPTY"));
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling"));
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
        if (!c.found) {
            EXPECT_EQ(regs.ax, c.code);
        }
    }
}

TEST_F(DosServices, FindFirstFillsInTheSearchRecord) {
    dir.make("PCBTEXT", std::string(70000, ' '));
    ASSERT_FALSE(carry(find_first(dir.file("PCB*"), 0x3F)));
    const std::uint8_t* record =
        address_space_host(DOS_SEARCH_RECORD_POINTER, DOS_SEARCH_RECORD_BYTES);
    EXPECT_EQ(record[21], 0x20);  // archive
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i)
        size = size << 8 | record[26 + i];
    EXPECT_EQ(size, 70000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 30), "PCBTEXT");
    ASSERT_FALSE(carry(find_first(dir.path, 0x3F)));
    EXPECT_EQ(record[21], 0x10);  // directory
}

TEST_F(DosServices, VersionIsSevenSoSharingModesApply) {
    DosRegisters regs{};
    regs.ax = word(DOS_GET_VERSION, 0);
    dos_posix_services(regs);
    EXPECT_EQ(regs.ax & 0xFF, 7);
}

TEST_F(DosServices, MemoryFunctionsHandOutAndTakeBackParagraphs) {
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
    EXPECT_EQ(regs.bx, 40);

    for (int expected_carry : {0, 1}) {  // the second free finds no block
        regs = {};
        regs.ax = word(DOS_FREE, 0);
        regs.es = segment;
        dos_posix_services(regs);
        EXPECT_EQ(regs.flags & DOS_CARRY_FLAG, expected_carry);
    }
    EXPECT_EQ(regs.ax, DOS_ERROR_INVALID_BLOCK);
}

TEST_F(DosServices, ExitAndUnknownFunctions) {
    process_set_exit_hook(throw_program_exit);
    DosRegisters regs{};
    regs.ax = word(DOS_EXIT, 42);
    try {
        dos_posix_services(regs);
        ADD_FAILURE() << "function 4Ch returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 42);
    }
    process_set_exit_hook(nullptr);

    regs = {};
    regs.ax = word(0x99, 0);
    dos_posix_services(regs);
    EXPECT_TRUE(carry(regs));
    EXPECT_EQ(regs.ax, DOS_ERROR_INVALID_FUNCTION);
}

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
        {ENOMEM, DosErrorContext::other, 8},       {ETXTBSY, DosErrorContext::other, 32},
        {EBUSY, DosErrorContext::other, 32},       {EAGAIN, DosErrorContext::read, 33},
        {ENOSPC, DosErrorContext::write, 39},      {EDQUOT, DosErrorContext::write, 39},
        {EFBIG, DosErrorContext::write, 39},       {EROFS, DosErrorContext::other, 150},
        {ENXIO, DosErrorContext::other, 152},      {ENODEV, DosErrorContext::other, 152},
        {ENOMEDIUM, DosErrorContext::read, 152},   {EIO, DosErrorContext::read, 161},
        {EIO, DosErrorContext::write, 160},        {EIO, DosErrorContext::other, 162},
        {EINVAL, DosErrorContext::other, 162},     {EOVERFLOW, DosErrorContext::read, 162},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error_number));
        EXPECT_EQ(dos_error_from_errno(c.error_number, c.context), c.code);
    }
}

}  // namespace
