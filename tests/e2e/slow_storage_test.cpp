// What is on the terminal is never behind the program, and Ctrl-\ is seen
// while it works: the console driver does a save in small on the editing
// screen ("Saving: " and the name, the file opened and closed, "Saved"),
// and its DOS open waits until the test lets it go, as on storage that
// hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/e2e/kelmor_session.h"
#include "tests/support/pty_harness.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BREAK = 255;

// The driver at work on a file whose open waits at a gate.
struct HangingOpen {
    ScratchDirectory dir;
    std::string file = dir.file("PCBTEXT");
    std::string gate = dir.file("gate");
    PtySession session;
    int gate_fd = -1;

    HangingOpen() : session(options(file, gate)) {
        // Opens once the driver has opened its end; a driver that never
        // does fails the test instead of hanging it.
        for (int i = 0; i < 10000 && gate_fd < 0; ++i) {
            gate_fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (gate_fd < 0) usleep(1000);
        }
    }
    ~HangingOpen() {
        if (gate_fd >= 0) close(gate_fd);
    }
    HangingOpen(const HangingOpen&) = delete;
    HangingOpen& operator=(const HangingOpen&) = delete;

    static PtyOptions options(const std::string& file, const std::string& gate) {
        write_bytes(file, prompt_record('A', "first"));
        mkfifo(gate.c_str(), 0600);
        PtyOptions driver;
        driver.program = KELMOR_CONSOLE_DRIVER;
        driver.arguments = {"work", gate, file};
        return driver;
    }

    void let_go() const { ASSERT_EQ(write(gate_fd, "g", 1), 1); }
};

// True once what the test typed has reached the program's terminal, ready
// for it to read: a program held in a file operation can look at its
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

TEST(SlowStorage, TheLineBeforeAHangingOpenIsOnTheTerminal) {
    HangingOpen work;
    ASSERT_GE(work.gate_fd, 0);
    ASSERT_TRUE(work.session.wait_for_text("Saving: " + work.file)) << work.session.screen_text();
    EXPECT_FALSE(work.session.exit_status().finished);
    work.let_go();
    ASSERT_TRUE(work.session.wait_for_exit());
    EXPECT_EQ(work.session.exit_status().code, EXIT_OK);
    EXPECT_NE(work.session.screen_text().find("Saved"), std::string::npos);
}

// Ctrl-\ typed while the open hangs is seen as soon as it is done, and acts
// at the end of the next thing written.
TEST(SlowStorage, BreakTypedWhileAnOpenHangsActsWhenItIsDone) {
    HangingOpen work;
    ASSERT_GE(work.gate_fd, 0);
    ASSERT_TRUE(work.session.wait_for_text("Saving: " + work.file));
    work.session.send("\x1c");
    ASSERT_TRUE(typed_keys_arrived(work.session));
    work.let_go();
    ASSERT_TRUE(work.session.wait_for_exit());
    EXPECT_EQ(work.session.exit_status().code, EXIT_BREAK);
    EXPECT_NE(work.session.screen_text().find("Saved^C"), std::string::npos)
        << work.session.screen_text();
    EXPECT_TRUE(same_terminal_modes(work.session.terminal_modes(), work.session.initial_modes()));
}

}  // namespace
