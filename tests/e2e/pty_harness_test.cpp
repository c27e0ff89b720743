// The harness itself: it reads the terminal state a program sets, so that
// the checks that kelmor leaves that state alone can fail.
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

namespace {

// libvterm 0.3 hands a title over in fragments, 0.1 whole; either way the
// harness holds the last title, whole.
TEST(PtyHarness, SeesEachTitleAProgramSets) {
    PtyOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c",
                         "printf '\\033]2;first title\\007'; sleep 0.2;"
                         " printf '\\033]2;second title\\007'; sleep 0.2"};
    PtySession session(options);
    ASSERT_TRUE(session.started());
    EXPECT_TRUE(session.wait_until([&] { return session.title() == "first title"; }))
        << session.title();
    EXPECT_TRUE(session.wait_until([&] { return session.title() == "second title"; }))
        << session.title();
    EXPECT_TRUE(session.wait_for_exit());
}

}  // namespace
