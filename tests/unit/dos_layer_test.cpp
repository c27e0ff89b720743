// The DOS layer: RETRY_COUNT, the report line and its pause, the retry rules
// of open and read, whole names, writes that must be whole, existence, and
// the tick-based clock and delay, on real files and a DOS that fails on demand.
#include "dos/dos_layer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ios>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/memory.h"
#include "dos_fixtures.h"
#include "platform/msdos/address_space.h"
#include "platform/msdos/dos_errors.h"

namespace {

constexpr std::uint32_t START_TICK = 1000;
constexpr std::uint32_t PAUSE_TICKS = 55;  // 3000 ms, in ticks of 55 ms, ends past 3000

// A DOS that fails one function with a fixed code (or completes a write
// short) and passes everything else to the POSIX services, counting calls.
struct FailingDos {
    static inline std::uint8_t function = 0;
    static inline std::uint16_t code = 0;
    static inline bool short_write = false;
    static inline std::uint8_t major_version = 7;
    static inline int calls[256] = {};
    static void handler(DosRegisters& regs) {
        std::uint8_t ah = static_cast<std::uint8_t>(regs.ax >> 8);
        ++calls[ah];
        if (ah == DOS_GET_VERSION) {
            regs.ax = major_version;
            return;
        }
        if (ah == function && short_write) {
            regs.flags = static_cast<std::uint16_t>(regs.flags & ~DOS_CARRY_FLAG);
            regs.ax = static_cast<std::uint16_t>(regs.cx - 1);
            return;
        }
        if (ah == function) {
            regs.flags |= DOS_CARRY_FLAG;
            regs.ax = code;
            return;
        }
        dos_posix_services(regs);
    }
    static void install(std::uint8_t failing_function, std::uint16_t failing_code) {
        function = failing_function;
        code = failing_code;
        short_write = false;
        major_version = 7;
        std::fill(std::begin(calls), std::end(calls), 0);
        dos_set_handler(handler);
    }
};

// Keeps the open mode byte that DOS was given.
struct ModeProbe {
    static inline std::uint8_t seen = 0;
    static void handler(DosRegisters& regs) {
        if (regs.ax >> 8 == DOS_GET_VERSION) {
            regs.ax = FailingDos::major_version;
            return;
        }
        if (regs.ax >> 8 == DOS_OPEN) seen = static_cast<std::uint8_t>(regs.ax & 0xFF);
        dos_posix_services(regs);
    }
};

std::string report(std::string_view error, std::string_view name, std::string_view operation) {
    return " DOS error [" + std::string(error) + "] on file [" + std::string(name) + "] during [" +
           std::string(operation) + "]\r\n";
}

class DosLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        address_space_reset();
        FakeClock::install(START_TICK);
        CapturedReports::install();
        retry_count = 5;
        dos_getmem(buffer, 65520);
    }
    void TearDown() override {
        dos_freemem(buffer);
        dos_set_handler(nullptr);
        FakeClock::remove();
        init_dos_layer();
    }

    static std::vector<std::string> texts() {
        std::vector<std::string> result;
        for (const ReportLine& line : CapturedReports::lines)
            result.push_back(line.text);
        return result;
    }
    // Every line is followed by one whole pause before anything else happens.
    static void expect_pauses(std::size_t count) {
        ASSERT_EQ(CapturedReports::lines.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(CapturedReports::lines[i].tick, START_TICK + i * PAUSE_TICKS);
        EXPECT_EQ(FakeClock::ticks, START_TICK + count * PAUSE_TICKS);
    }

    std::string read_all(std::int16_t handle) {
        std::int16_t got = dos_read(handle, buffer, 65520);
        if (got < 0) return "<failed>";
        return {reinterpret_cast<const char*>(address_space_host(buffer, 65520)),
                static_cast<std::size_t>(got)};
    }

    ScratchDirectory dir;
    FarPointer buffer{};
};

TEST(RetryCount, ComesFromTheEnvironment) {
    struct Case {
        std::optional<const char*> value;
        std::int16_t tries;
    } cases[] = {
        {std::nullopt, 5},
        {"", 5},
        {"0", 5},
        {"abc", 5},
        {"3 ", 5},
        {"  3", 3},
        {"+3", 3},
        {"$A", 10},
        {"$a", 10},
        {"-$A", -10},
        {"-1", -1},
        {"99999999999", 5},
        {"3x", 5},
        {"+", 5},
        {"$", 5},
        {"0x10", 5},
        {"2147483647", 32767},
        {"2147483648", 5},
        {"-2147483648", -32768},
        {"40000", 32767},
        {"$7FFFFFFF", 32767},
        {"$FFFFFFFF", 5},
        {"\t3", 5},
    };
    const char* saved = std::getenv("RETRY_COUNT");
    std::string saved_value = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? std::string("\"") + *c.value + "\"" : std::string("unset"));
        if (c.value)
            setenv("RETRY_COUNT", *c.value, 1);
        else
            unsetenv("RETRY_COUNT");
        init_dos_layer();
        EXPECT_EQ(retry_count, c.tries);
    }
    if (saved != nullptr)
        setenv("RETRY_COUNT", saved_value.c_str(), 1);
    else
        unsetenv("RETRY_COUNT");
}

TEST_F(DosLayer, OpenGivesTheHandleAndReadsToTheEnd) {
    std::string name = dir.make("PCBTEXT", "record one");
    std::int16_t handle = dos_open(name, DOS_MODE_READ_WRITE);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_all(handle), "record one");
    EXPECT_EQ(dos_read(handle, buffer, 65520), 0);  // end of file is 0, not -1
    dos_close(handle);
    EXPECT_TRUE(CapturedReports::lines.empty());
    EXPECT_EQ(FakeClock::ticks, START_TICK);
}

TEST_F(DosLayer, OpenAddsDenyNoneFromDosThreeOnAndAsksEveryTry) {
    std::filesystem::create_directory(dir.file("directory"));
    for (int major : {2, 3, 7}) {
        SCOPED_TRACE(major);
        FailingDos::install(0, 0);
        FailingDos::major_version = static_cast<std::uint8_t>(major);
        retry_count = 3;
        EXPECT_EQ(dos_open(dir.file("directory"), DOS_MODE_READ), -1);
        EXPECT_EQ(FailingDos::calls[DOS_GET_VERSION], 3);
        EXPECT_EQ(FailingDos::calls[DOS_OPEN], 3);
    }
    // The mode byte itself: a version-2 DOS gets the plain access code.
    std::string name = dir.make("f", "");
    for (auto [major, expected] : {std::pair{2, 0x02}, std::pair{3, 0x42}}) {
        FailingDos::major_version = static_cast<std::uint8_t>(major);
        dos_set_handler(ModeProbe::handler);
        std::int16_t handle = dos_open(name, DOS_MODE_READ_WRITE);
        EXPECT_EQ(ModeProbe::seen, expected);
        dos_close(handle);
    }
}

TEST_F(DosLayer, OpenOfAMissingFileIsSilent) {
    EXPECT_EQ(dos_open(dir.file("missing"), DOS_MODE_READ_WRITE), -1);
    EXPECT_TRUE(CapturedReports::lines.empty());
    EXPECT_EQ(FakeClock::ticks, START_TICK);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST_F(DosLayer, OpenInAMissingDirectoryReportsOnceAndGivesUp) {
    std::string name = dir.file("nodir/PCBTEXT");
    EXPECT_EQ(dos_open(name, DOS_MODE_READ_WRITE), -1);
    EXPECT_EQ(texts(), std::vector<std::string>{report("DIR NOT FOUND", name, "OPEN")});
    expect_pauses(1);
    EXPECT_EQ(last_dos_error, DOS_ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_regs.ax, 0xFFFF);
}

TEST_F(DosLayer, OpenRefusedIsTriedRetryCountTimes) {
    std::filesystem::create_directory(dir.file("directory"));
    retry_count = 3;
    std::string name = dir.file("directory");
    EXPECT_EQ(dos_open(name, DOS_MODE_READ_WRITE), -1);
    EXPECT_EQ(texts(), std::vector<std::string>(3, report("ACCESS DENIED", name, "OPEN")));
    expect_pauses(3);

    // Other codes are tried again too, and shown as their number.
    CapturedReports::install();
    FakeClock::install(START_TICK);
    FailingDos::install(DOS_OPEN, DOS_ERROR_WRITE_PROTECTED);
    retry_count = 2;
    EXPECT_EQ(dos_open(dir.make("f", ""), DOS_MODE_READ_WRITE), -1);
    EXPECT_EQ(texts(), std::vector<std::string>(2, report("150", dir.file("f"), "OPEN")));
    expect_pauses(2);
}

TEST_F(DosLayer, NoTriesAtAllWhenRetryCountIsNegative) {
    std::string name = dir.make("f", "x");
    FailingDos::install(0, 0);
    retry_count = -1;
    EXPECT_EQ(dos_open(name, DOS_MODE_READ_WRITE), -1);
    EXPECT_EQ(dos_read(0, buffer, 10), -1);
    EXPECT_EQ(FailingDos::calls[DOS_OPEN] + FailingDos::calls[DOS_READ], 0);
    EXPECT_TRUE(CapturedReports::lines.empty());
    EXPECT_EQ(FakeClock::ticks, START_TICK);
}

// A name reaches the file system byte for byte: a trailing blank or control
// character is part of it, and without it the name is another file's.
TEST_F(DosLayer, NamesReachDosByteForByte) {
    std::string plain = dir.make("PCBTEXT", "plain");
    std::string padded = dir.make("PCBTEXT \t", "padded");
    std::int16_t handle = dos_open(padded, DOS_MODE_READ);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_all(handle), "padded");
    dos_close(handle);
    EXPECT_TRUE(dos_exists(padded));
    EXPECT_FALSE(dos_exists(plain + " \x1a"));
    EXPECT_EQ(dos_open(plain + "  \t\r\n", DOS_MODE_READ), -1);
    EXPECT_TRUE(dos_open_found_nothing());
    EXPECT_TRUE(CapturedReports::lines.empty());

    FailingDos::install(0, 0);
    EXPECT_EQ(dos_open("", DOS_MODE_READ), -1);
    EXPECT_FALSE(dos_exists(""));
    EXPECT_EQ(FailingDos::calls[DOS_OPEN] + FailingDos::calls[DOS_FIND_FIRST], 0);
    EXPECT_TRUE(CapturedReports::lines.empty());
}

TEST_F(DosLayer, LongNamesOpenExactlyTheNamedFile) {
    for (std::size_t length : {65u, 129u, 250u}) {
        SCOPED_TRACE(length);
        std::string name = dir.file(std::string(length - dir.path.size() - 1, 'n'));
        ASSERT_EQ(name.size(), length);
        std::string cut = name.substr(0, 64);
        // The file that a name cut at 64 characters would have opened.
        std::ofstream(cut, std::ios::binary) << "the wrong file";
        EXPECT_FALSE(dos_exists(name));
        EXPECT_EQ(dos_open(name, DOS_MODE_READ_WRITE), -1);
        std::ofstream(name, std::ios::binary) << "the named file";
        EXPECT_TRUE(dos_exists(name));
        std::int16_t handle = dos_open(name, DOS_MODE_READ_WRITE);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(read_all(handle), "the named file");
        dos_close(handle);
        EXPECT_EQ(dos_name, cut);
        std::filesystem::remove(name);
        std::filesystem::remove(cut);
    }
}

TEST_F(DosLayer, ANameTooLongForTheHostIsNeverCutIntoAnother) {
    // Cut at any length, this name is "/": a directory that exists.
    std::string name = std::string(PATH_MAX + 10, '/') + dir.make("f", "x").substr(1);
    EXPECT_FALSE(dos_exists(name));
    EXPECT_EQ(dos_open(name, DOS_MODE_READ_WRITE), -1);
    EXPECT_EQ(texts(),
              std::vector<std::string>{report("DIR NOT FOUND", std::string(64, '/'), "OPEN")});

    // A zero byte inside a name would end it early just the same.
    CapturedReports::install();
    EXPECT_FALSE(dos_exists(dir.file("f") + std::string(1, '\0') + "tail"));
    EXPECT_EQ(dos_open(dir.file("f") + std::string(1, '\0') + "tail", DOS_MODE_READ), -1);
    EXPECT_EQ(texts(),
              std::vector<std::string>{report("DIR NOT FOUND", dir.file("f") + "?tail", "OPEN")});
}

TEST_F(DosLayer, TheReportShowsControlBytesOfANameAsQuestionMarks) {
    std::string odd = dir.make("a\x1b[2Jb", "escaped");
    std::int16_t handle = dos_open(odd, DOS_MODE_READ);
    ASSERT_GE(handle, 0);  // the name's own bytes reach the file system
    EXPECT_EQ(read_all(handle), "escaped");
    dos_close(handle);
    std::string missing = dir.file("nodir/a\x1b[2Jb");
    dos_open(missing, DOS_MODE_READ);
    EXPECT_EQ(texts(),
              std::vector<std::string>{report("DIR NOT FOUND", dir.file("nodir/a?[2Jb"), "OPEN")});
}

TEST_F(DosLayer, ReadFailuresAreReportedAgainstTheLastNamedFile) {
    std::int16_t handle = dos_open("/proc/self/mem", DOS_MODE_READ);
    ASSERT_GE(handle, 0) << "needs /proc";
    EXPECT_EQ(dos_read(handle, buffer, 100), -1);
    dos_close(handle);
    EXPECT_EQ(texts(), std::vector<std::string>{report("161", "/proc/self/mem", "READ")});
    expect_pauses(1);

    // A bad handle is not tried again; the line names the file last looked up.
    CapturedReports::install();
    FakeClock::install(START_TICK);
    std::string name = dir.make("PCBTEXT", "");
    ASSERT_TRUE(dos_exists(name));
    FailingDos::install(DOS_READ, DOS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(dos_read(7, buffer, 65520), -1);
    EXPECT_EQ(FailingDos::calls[DOS_READ], 1);
    EXPECT_EQ(texts(), std::vector<std::string>{report("6", name, "READ")});
    expect_pauses(1);
}

TEST_F(DosLayer, ReadRefusedIsTriedRetryCountTimes) {
    std::string name = dir.make("PCBTEXT", "");
    std::int16_t handle = dos_open(name, DOS_MODE_READ);
    FailingDos::install(DOS_READ, DOS_ERROR_ACCESS_DENIED);
    retry_count = 3;
    EXPECT_EQ(dos_read(handle, buffer, 65520), -1);
    EXPECT_EQ(FailingDos::calls[DOS_READ], 3);
    EXPECT_EQ(texts(), std::vector<std::string>(3, report("ACCESS DENIED", name, "READ")));
    expect_pauses(3);
    dos_close(handle);
}

TEST_F(DosLayer, SeekGoesByTheWholeOffset) {
    std::string contents(0x20000, 'a');
    contents.replace(0x10005, 3, "567");
    std::int16_t handle = dos_open(dir.make("PCBTEXT", contents), DOS_MODE_READ_WRITE);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(dos_seek(handle, 0x10005));
    ASSERT_EQ(dos_read(handle, buffer, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(address_space_host(buffer, 3)), 3), "567");
    dos_close(handle);
}

TEST_F(DosLayer, WriteIsTrueOnlyWhenEveryByteWasWritten) {
    std::string name = dir.make("PCBTEXT", "0123456789");
    std::int16_t handle = dos_open(name, DOS_MODE_READ_WRITE);
    std::memcpy(address_space_host(buffer, 4), "ABCD", 4);
    EXPECT_TRUE(dos_write(handle, buffer, 4));
    dos_close(handle);
    EXPECT_EQ(read_bytes(name), "ABCD456789");
    EXPECT_TRUE(CapturedReports::lines.empty());

    struct Case {
        const char* what;
        std::uint16_t code;  // 0: a short write without an error
        const char* error_text;
    } cases[] = {
        {"short", 0, "39"},
        {"refused", DOS_ERROR_ACCESS_DENIED, "ACCESS DENIED"},
        {"write-protected", DOS_ERROR_WRITE_PROTECTED, "150"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedReports::install();
        FakeClock::install(START_TICK);
        FailingDos::install(DOS_WRITE, c.code);
        FailingDos::short_write = c.code == 0;
        EXPECT_FALSE(dos_write(3, buffer, 80));
        EXPECT_EQ(FailingDos::calls[DOS_WRITE], 1);  // never tried again
        EXPECT_EQ(texts(), std::vector<std::string>{report(c.error_text, name, "WRITE")});
        expect_pauses(1);
    }

    // A device that is always full, reached by a handle of its own: kelmor
    // itself opens only regular files.
    dos_set_handler(nullptr);
    CapturedReports::install();
    FakeClock::install(START_TICK);
    EXPECT_TRUE(dos_exists("/dev/full"));
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << "needs /dev/full";
    EXPECT_FALSE(dos_write(static_cast<std::int16_t>(full), buffer, 65520));
    dos_close(static_cast<std::int16_t>(full));
    EXPECT_EQ(texts(), std::vector<std::string>{report("39", "/dev/full", "WRITE")});
}

// A file counts as written only once its data is on the disk and its
// handle closed: an error that only the commit or the close reports (a
// network file system, a quota) is a failed write, reported once, never
// tried again.
TEST_F(DosLayer, CommitAndCloseFailuresAreReported) {
    std::string name = dir.make("PCBTEXT", "records");
    struct Case {
        std::uint8_t function;
        std::uint16_t code;
        const char* error_text;
        const char* operation;
    } cases[] = {
        {DOS_COMMIT, DOS_ERROR_DISK_FULL, "39", "WRITE"},
        {DOS_COMMIT, DOS_ERROR_WRITE_FAULT, "160", "WRITE"},
        {DOS_CLOSE, DOS_ERROR_WRITE_FAULT, "160", "CLOSE"},
        {DOS_CLOSE, DOS_ERROR_INVALID_HANDLE, "6", "CLOSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error_text);
        std::int16_t handle = dos_open(name, DOS_MODE_READ_WRITE);
        ASSERT_GE(handle, 0);
        CapturedReports::install();
        FakeClock::install(START_TICK);
        FailingDos::install(c.function, c.code);
        bool committed = dos_commit(handle);
        bool closed = dos_close(handle);
        EXPECT_EQ(committed, c.function != DOS_COMMIT);
        EXPECT_EQ(closed, c.function != DOS_CLOSE);
        EXPECT_EQ(FailingDos::calls[c.function], 1);
        EXPECT_EQ(texts(), std::vector<std::string>{report(c.error_text, name, c.operation)});
        expect_pauses(1);
        dos_set_handler(nullptr);
        if (c.function == DOS_CLOSE) dos_close(handle);
    }
    std::int16_t handle = dos_open(name, DOS_MODE_READ_WRITE);
    CapturedReports::install();
    EXPECT_TRUE(dos_commit(handle));
    EXPECT_TRUE(dos_close(handle));
    EXPECT_TRUE(CapturedReports::lines.empty());
}

// Opening again for a save goes only into the file that was loaded: a name
// that now leads elsewhere is refused with error 17, and a file that has
// gone is reported, neither tried again.
TEST_F(DosLayer, ReopenOpensOnlyTheFileThatWasLoaded) {
    std::string name = dir.make("PCBTEXT", "loaded");
    std::string victim = dir.make("victim", "someone else's");
    std::int16_t handle = dos_open(name, DOS_MODE_READ_WRITE);
    DosFileIdentity loaded;
    ASSERT_TRUE(dos_file_identity(handle, loaded));
    dos_close(handle);

    handle = dos_reopen(name, DOS_MODE_READ_WRITE, loaded).handle;
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_all(handle), "loaded");
    dos_close(handle);
    std::filesystem::create_hard_link(name, dir.file("hard"));
    handle = dos_reopen(dir.file("hard"), DOS_MODE_READ_WRITE, loaded).handle;
    EXPECT_GE(handle, 0);
    dos_close(handle);
    EXPECT_TRUE(CapturedReports::lines.empty());

    std::filesystem::rename(name, dir.file("PCBTEXT.old"));
    std::filesystem::create_symlink(victim, name);
    DosReopened elsewhere = dos_reopen(name, DOS_MODE_READ_WRITE, loaded);
    EXPECT_EQ(elsewhere.handle, -1);
    EXPECT_EQ(elsewhere.dos_error, DOS_ERROR_NOT_SAME_DEVICE);
    std::filesystem::remove(name);
    DosReopened gone = dos_reopen(name, DOS_MODE_READ_WRITE, loaded);
    EXPECT_EQ(gone.handle, -1);
    EXPECT_EQ(gone.dos_error, DOS_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(texts(), (std::vector<std::string>{report("17", name, "OPEN"),
                                                 report("FILE NOT FOUND", name, "OPEN")}));
    expect_pauses(2);
    EXPECT_EQ(read_bytes(victim), "someone else's");
}

// A region that another writer holds is reported and tried again, as an
// open is, up to RETRY_COUNT times.
TEST_F(DosLayer, LockViolationsAreTriedAgain) {
    std::string name = dir.make("PCBTEXT", "records");
    retry_count = 3;
    std::int16_t handle = dos_open(name, DOS_MODE_READ_WRITE);
    FailingDos::install(DOS_LOCK_REGION, DOS_ERROR_LOCK_VIOLATION);
    EXPECT_EQ(dos_lock(handle, 0, 80), DOS_ERROR_LOCK_VIOLATION);
    EXPECT_EQ(FailingDos::calls[DOS_LOCK_REGION], 3);
    expect_pauses(3);
    EXPECT_EQ(texts()[0], report("33", name, "LOCK"));
    dos_set_handler(nullptr);
    CapturedReports::install();
    EXPECT_EQ(dos_lock(handle, 0, 80), 0);
    dos_unlock(handle, 0, 80);
    EXPECT_TRUE(CapturedReports::lines.empty());
    dos_close(handle);
}

// Which failures of a lock are tried again, and how often: a region held by
// another writer (lock or sharing violation) up to RETRY_COUNT times, and at
// least once when RETRY_COUNT asks for no tries of opening and reading.
TEST_F(DosLayer, LockTriesFollowTheErrorAndRetryCount) {
    struct LockCase {
        std::uint16_t error;
        std::int16_t retries;
        int expected_tries;
    };
    // clang-format off
    const LockCase cases[] = {
        {DOS_ERROR_LOCK_VIOLATION, 3, 3},
        {DOS_ERROR_SHARING_VIOLATION, 3, 3},
        {DOS_ERROR_ACCESS_DENIED, 3, 1},
        {DOS_ERROR_LOCK_VIOLATION, -1, 1},
    };
    // clang-format on
    std::string name = dir.make("PCBTEXT", "records");
    std::int16_t handle = dos_open(name, DOS_MODE_READ_WRITE);
    for (const LockCase& c : cases) {
        CapturedReports::install();
        FakeClock::install(START_TICK);
        FailingDos::install(DOS_LOCK_REGION, c.error);
        retry_count = c.retries;
        EXPECT_EQ(dos_lock(handle, 0, 80), c.error) << c.error << " " << c.retries;
        EXPECT_EQ(FailingDos::calls[DOS_LOCK_REGION], c.expected_tries)
            << c.error << " " << c.retries;
        expect_pauses(static_cast<std::size_t>(c.expected_tries));
    }
    dos_set_handler(nullptr);
    dos_close(handle);
}

TEST_F(DosLayer, ExistsFindsEveryKindOfEntryWithoutReports) {
    dir.make("PCBTEXT", "");
    dir.make(".hidden", "");
    std::filesystem::create_directory(dir.file("SUB"));
    struct Case {
        std::string name;
        bool exists;
    } cases[] = {
        {dir.file("PCBTEXT"), true},  {dir.file("SUB"), true},      {dir.file(".hidden"), true},
        {dir.file("PCB*"), true},     {dir.file("?CBTEXT"), true},  {dir.file("*.DEU"), false},
        {dir.file("missing"), false}, {dir.file("nodir/x"), false}, {dir.path, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dos_exists(c.name), c.exists);
    }
    EXPECT_TRUE(CapturedReports::lines.empty());
    EXPECT_EQ(FakeClock::ticks, START_TICK);
}

TEST_F(DosLayer, ASucceededCallIsNotReported) {
    dos_regs.flags = 0;
    dos_regs.ax = 1234;
    report_dos_error(DOS_OP_READ);
    EXPECT_EQ(last_dos_error, 1234);
    EXPECT_EQ(dos_regs.ax, 1234);
    EXPECT_TRUE(CapturedReports::lines.empty());
    EXPECT_EQ(FakeClock::ticks, START_TICK);

    dos_regs.flags = DOS_CARRY_FLAG;
    dos_regs.ax = 65535;
    dos_name = "X";
    report_dos_error(DOS_OP_UNLCK);
    EXPECT_EQ(texts(), std::vector<std::string>{report("65535", "X", "UNLCK")});
}

TEST_F(DosLayer, EachOperationIsNamedInItsReport) {
    const std::pair<DosOperation, const char*> operations[] = {
        {DOS_OP_OPEN, "OPEN"},   {DOS_OP_CLOSE, "CLOSE"}, {DOS_OP_READ, "READ"},
        {DOS_OP_WRITE, "WRITE"}, {DOS_OP_LSEEK, "LSEEK"}, {DOS_OP_LOCK, "LOCK"},
        {DOS_OP_UNLCK, "UNLCK"},
    };
    std::vector<std::string> expected;
    dos_name = "PCBTEXT";
    for (const auto& [operation, name] : operations) {
        dos_regs.flags = DOS_CARRY_FLAG;
        dos_regs.ax = DOS_ERROR_INVALID_HANDLE;
        report_dos_error(operation);
        expected.push_back(report("6", "PCBTEXT", name));
    }
    EXPECT_EQ(texts(), expected);
}

TEST_F(DosLayer, ClockCountsFiftyFiveMillisecondsATick) {
    std::int32_t ms = -1;
    for (std::uint32_t tick : {0u, 1u, 1000u, TICKS_PER_DAY - 1}) {
        FakeClock::install(tick);
        clock_ms(ms);
        EXPECT_EQ(ms, static_cast<std::int32_t>(tick * 55));
    }
    EXPECT_GT(ms, 0);  // the largest value of the day is still positive
}

TEST_F(DosLayer, DelaysEndOnTheFirstTickPastTheirLengthOrAtMidnight) {
    struct Case {
        std::uint32_t start;
        std::int32_t ms;
        int idles;
    } cases[] = {
        {START_TICK, 0, 1},   // the first clock step
        {START_TICK, -5, 0},  // already over
        {START_TICK, 54, 1},
        {START_TICK, 55, 2},
        {START_TICK, 3000, 55},
        {TICKS_PER_DAY - 10, 3000, 10},  // the count restarts at midnight
        {TICKS_PER_DAY - 1, 3000, 1},
        {START_TICK, 2147483647, -1},  // no wrap into a wait already over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.ms));
        FakeClock::install(c.start);
        if (c.idles < 0) {
            // Long enough to reach midnight from START_TICK: ends exactly there.
            delay_ms(c.ms);
            EXPECT_EQ(FakeClock::ticks, 0u);
            continue;
        }
        delay_ms(c.ms);
        EXPECT_EQ(FakeClock::idles, c.idles);
    }
}

}  // namespace
