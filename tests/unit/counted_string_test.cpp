// CountedString: capacity cuts, 1-based positions, insert and erase.
#include "ui/counted_string.h"

#include <gtest/gtest.h>

TEST(CountedString, AssignCutsAtCapacity) {
    CountedString<5> s("abcdefgh");
    EXPECT_EQ(s.length(), 5);
    EXPECT_EQ(s.view(), "abcde");
    // A copy into a smaller capacity is cut as well, here from 5 characters to 3.
    CountedString<3> t(s);
    EXPECT_EQ(t.view(), "abc");
    s.append("xyz");
    EXPECT_EQ(s.view(), "abcde");
}

TEST(CountedString, PositionsAreOneBased) {
    CountedString<10> s("hello");
    EXPECT_EQ(s[1], 'h');
    EXPECT_EQ(s[5], 'o');
    EXPECT_EQ(s.tail(4), "lo");
    // One past the end is a valid start and gives an empty text.
    EXPECT_EQ(s.tail(6), "");
}

TEST(CountedString, InsertAndEraseKeepCapacity) {
    CountedString<4> s("abc");
    s.insert(2, 'X');
    EXPECT_EQ(s.view(), "aXbc");
    s.insert(1, 'Y');  // full: the last character falls off
    EXPECT_EQ(s.view(), "YaXb");
    s.erase(4);
    EXPECT_EQ(s.view(), "YaX");
    // Position 9 lies beyond the length of 3, so nothing is erased.
    s.erase(9);
    EXPECT_EQ(s.view(), "YaX");
}

TEST(CountedString, ConcatenationCutsAt255) {
    CountedString<255> a(std::string(200, 'a'));
    CountedString<128> b(std::string(100, 'b'));
    CountedString<255> joined = a + b;
    EXPECT_EQ(joined.length(), 255);
    // After 200 of 'a' only 55 of the 100 'b' fit; 256 - 55 is 201, the first of them.
    EXPECT_EQ(joined[256 - 55], 'b');
}
