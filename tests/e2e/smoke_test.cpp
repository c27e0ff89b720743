// The built program runs and ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

TEST(Smoke, ProgramExits) {
    int status = std::system((std::string(KELMOR_BINARY) + " >/dev/null 2>&1 </dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
}
