// The name a rescue has in the state directory: the prompt file's own last
// component while ".save.999" still fits beside it in a name of 255 bytes
// (246 bytes and less), else its first 200 bytes, '~' and 16 hexadecimal
// digits of a hash of its absolute path, so that the same long name in two
// directories gives two names, and one file gives one name however it was
// named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/rescue.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t KEPT_BYTES = 200;
constexpr std::size_t HASH_DIGITS = 16;

bool shortened(const std::string& state_name, const std::string& name) {
    if (state_name.size() != KEPT_BYTES + 1 + HASH_DIGITS) return false;
    if (state_name.compare(0, KEPT_BYTES + 1, name.substr(0, KEPT_BYTES) + "~") != 0) return false;
    return state_name.find_first_not_of("0123456789abcdef", KEPT_BYTES + 1) == std::string::npos;
}

TEST(RescueStateName, KeepsANameThatFitsAndShortensOneThatDoesNot) {
    ScratchDirectory dir;
    fs::create_directory(dir.file("a"));
    const std::string fits(246, 'n');
    const std::string too_long(247, 'n');
    EXPECT_EQ(rescue_state_name(dir.file("a/" + fits)), fits);
    EXPECT_EQ(rescue_state_name(fits), fits);
    EXPECT_TRUE(shortened(rescue_state_name(dir.file("a/" + too_long)), too_long))
        << rescue_state_name(dir.file("a/" + too_long));
}

TEST(RescueStateName, TheHashComesFromTheAbsolutePath) {
    ScratchDirectory dir;
    fs::create_directory(dir.file("a"));
    fs::create_directory(dir.file("b"));
    const std::string name(250, 'n');
    const std::string in_a = rescue_state_name(dir.file("a/" + name));
    EXPECT_NE(in_a, rescue_state_name(dir.file("b/" + name)));
    // The same file by a relative name, and through "." and "..".
    const std::string relative =
        "./" + fs::relative(dir.file("a"), fs::current_path()).string() + "/" + name;
    EXPECT_EQ(rescue_state_name(relative), in_a);
    EXPECT_EQ(rescue_state_name(dir.file("b/../a/./" + name)), in_a);
}

}  // namespace
