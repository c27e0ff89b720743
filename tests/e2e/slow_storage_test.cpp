// What is on the terminal is never behind the program: a file operation that
// blocks finds its "Loading: " or "Saving: " line on the terminal already.
// The second prompt file is a pseudo-terminal of the test's own, a character
// device kelmor opens as a file: a read from it waits until the test writes,
// and a write to it waits while its buffer is full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/pty_harness.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BREAK = 255;

struct SlowDevice {
    int master = -1;
    int slave = -1;
    std::string path;

    SlowDevice() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        path = name;
        // Line by line, without echo: Ctrl-D twice after the bytes ends the
        // line and then reads as the end of the file.
        termios modes{};
        tcgetattr(slave, &modes);
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        tcsetattr(slave, TCSANOW, &modes);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    }
    ~SlowDevice() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    SlowDevice(const SlowDevice&) = delete;
    SlowDevice& operator=(const SlowDevice&) = delete;

    // Fills the device's outgoing buffer: the next write to it waits.
    void fill() {
        const std::string block(256, '#');
        while (write(slave, block.data(), block.size()) > 0) {
        }
    }
    // What the device was sent since it was filled, without the filling.
    std::string drain() {
        std::string sent;
        char bytes[4096];
        for (ssize_t got = 0; (got = read(master, bytes, sizeof bytes)) > 0;)
            sent.append(bytes, static_cast<std::size_t>(got));
        std::size_t filling = sent.find_last_of('#');
        return filling == std::string::npos ? sent : sent.substr(filling + 1);
    }
};

// True once the program is blocked in the system call (SYS_read,
// SYS_write): the device holds it there until the test lets it go.
bool blocked_in(const PtySession& session, long call) {
    const std::string path = "/proc/" + std::to_string(session.pid()) + "/syscall";
    for (int i = 0; i < 10000; ++i) {
        long number = -1;
        std::ifstream(path) >> number;
        if (number == call) return true;
        usleep(1000);
    }
    return false;
}

// True once what the test typed has reached the program's terminal, ready
// for it to read: a program blocked in a file operation looks at its
// terminal only when the operation is done, and must find the keys there.
bool typed_keys_arrived(const PtySession& session) {
    char terminal[256] = {};
    std::string fd_link = "/proc/" + std::to_string(session.pid()) + "/fd/0";
    ssize_t length = readlink(fd_link.c_str(), terminal, sizeof terminal - 1);
    if (length <= 0) return false;
    int fd = open(terminal, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int waiting = 0;
    bool arrived = false;
    for (int i = 0; i < 1000 && !arrived; ++i) {
        arrived = ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
        if (!arrived) usleep(1000);
    }
    close(fd);
    return arrived;
}

TEST(SlowStorage, TheLineBeforeABlockedFileOperationIsOnTheTerminal) {
    ScratchDirectory dir;
    SlowDevice device;
    ASSERT_FALSE(device.path.empty());
    write_bytes(dir.file("PCBTEXT"), prompt_record('A', "first"));
    PtySession session(kelmor_options(dir.path, {"PCBTEXT", device.path}));

    // Loading waits in the read of the device.
    ASSERT_TRUE(session.wait_for_text("Loading: " + device.path));
    const std::string record = prompt_record('B', "second") + "\x04\x04";
    ASSERT_EQ(write(device.master, record.data(), record.size()),
              static_cast<ssize_t>(record.size()));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }))
        << session.screen_text();

    // Saving waits in the write to it: its line is up, the editing screen gone.
    device.fill();
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_text("Saving: " + device.path)) << session.screen_text();
    EXPECT_NE(session.screen_text().find("Saving: PCBTEXT"), std::string::npos);
    EXPECT_EQ(session.screen_text().find("ESC [exit]"), std::string::npos);
    EXPECT_FALSE(session.exit_status().finished);

    (void)device.drain();
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, EXIT_OK);
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), prompt_record('A', "first"));
}

// Ctrl-\ typed while a read waits is seen as soon as the read is done, and
// the run ends before the editing screen comes up.
TEST(SlowStorage, BreakTypedDuringABlockedReadEndsTheRunThere) {
    ScratchDirectory dir;
    SlowDevice device;
    ASSERT_FALSE(device.path.empty());
    write_bytes(dir.file("PCBTEXT"), prompt_record('A', "first"));
    PtySession session(kelmor_options(dir.path, {"PCBTEXT", device.path}));
    ASSERT_TRUE(session.wait_for_text("Loading: " + device.path));
    ASSERT_TRUE(blocked_in(session, SYS_read));
    session.send("\x1c");
    ASSERT_TRUE(typed_keys_arrived(session));
    const std::string record = prompt_record('B', "second") + "\x04\x04";
    ASSERT_EQ(write(device.master, record.data(), record.size()),
              static_cast<ssize_t>(record.size()));
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, EXIT_BREAK);
    EXPECT_NE(session.screen_text().find("^C"), std::string::npos) << session.screen_text();
    EXPECT_EQ(session.screen_text().find("ESC [exit]"), std::string::npos) << session.screen_text();
    EXPECT_TRUE(same_terminal_modes(session.terminal_modes(), session.initial_modes()));
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), prompt_record('A', "first"));
}

// Break while a file is being written: that file is finished, the next is
// not saved.
TEST(SlowStorage, BreakDuringAWriteLetsThatFileFinishAndSavesNoMore) {
    ScratchDirectory dir;
    SlowDevice device;
    ASSERT_FALSE(device.path.empty());
    const std::string second = prompt_record('B', "second");
    write_bytes(dir.file("PCBTEXT"), second);
    PtySession session(kelmor_options(dir.path, {device.path, "PCBTEXT"}));
    ASSERT_TRUE(session.wait_for_text("Loading: " + device.path));
    const std::string first = prompt_record('A', "first");
    const std::string sent = first + "\x04\x04";
    ASSERT_EQ(write(device.master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ASSERT_TRUE(session.wait_until([&] { return editing_screen_is_up(session); }));
    session.send("X");
    device.fill();
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_text("Saving: " + device.path));
    ASSERT_TRUE(blocked_in(session, SYS_write));
    session.send("\x1c");
    ASSERT_TRUE(typed_keys_arrived(session));
    session.pump(50);
    EXPECT_FALSE(session.exit_status().finished);
    std::string written;
    ASSERT_TRUE(session.wait_until([&] {
        written += device.drain();
        return written.size() >= first.size();
    }));
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_status().code, EXIT_BREAK);
    EXPECT_EQ(written, "X" + first.substr(1));
    // The Break acts at the end of the next line written, and ends the run there.
    EXPECT_NE(session.screen_text().find("Saving: PCBTEXT^C"), std::string::npos)
        << session.screen_text();
    EXPECT_EQ(read_bytes(dir.file("PCBTEXT")), second);
}

}  // namespace
