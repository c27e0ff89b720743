// Screen set-up and the output primitives: the scheme by video mode, the
// output path by PCB, apply_attribute and beep.
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/video_memory.h"
#include "screen_probe.h"
#include "ui/console.h"

namespace {

// Sets PCB (or unsets it) for one test and puts back what was there.
class PcbVariable {
  public:
    // getenv returns a pointer into the environment, which setenv may invalidate, so the old value
    // is copied into saved_ first. A null value unsets PCB, while "" leaves it set but empty; the
    // cases need both.
    explicit PcbVariable(const char* value) {
        if (const char* old = std::getenv("PCB")) saved_ = old;
        if (value != nullptr) {
            setenv("PCB", value, 1);
        } else {
            unsetenv("PCB");
        }
    }
    ~PcbVariable() {
        if (saved_) {
            setenv("PCB", saved_->c_str(), 1);
        } else {
            unsetenv("PCB");
        }
    }
    PcbVariable(const PcbVariable&) = delete;
    PcbVariable& operator=(const PcbVariable&) = delete;

  private:
    // Empty when PCB was not set at all, which differs from holding "": the destructor then unsets
    // the variable instead of setting it to nothing.
    std::optional<std::string> saved_;
};

// The tests write globals such as current_attribute and direct_video, so reset_pc runs on both
// sides of each one.
class Screen : public ::testing::Test {
  protected:
    void SetUp() override { reset_pc(); }
    void TearDown() override { reset_pc(); }
};

TEST_F(Screen, SchemeFollowsTheVideoModeByte) {
    struct ModeCase {
        std::uint8_t mode;
        std::int16_t edit_attr;
        std::uint8_t edit_shows_as;
    };
    // clang-format off
    const std::vector<ModeCase> cases = {
        {7, 0xF0, 0x70},
        {1, 0xF0, 0x70},
        {0, 0xCF, 0x4F},
        {2, 0xCF, 0x4F},
        {3, 0xCF, 0x4F},
    };
    // clang-format on
    PcbVariable pcb(nullptr);
    for (const ModeCase& c : cases) {
        // The mode has to be in place before init_screen, which picks the scheme from it.
        video_reset(c.mode, ATTR_DEFAULT);
        // 0x1B matches no attribute in the cases, so a write by init_screen would show.
        current_attribute = 0x1B;
        init_screen();
        EXPECT_EQ(colour_scheme.label_attr, 0x0F) << int{c.mode};
        EXPECT_EQ(colour_scheme.edit_attr, c.edit_attr) << int{c.mode};
        EXPECT_EQ(colour_scheme.display_attr, 0x0F) << int{c.mode};
        EXPECT_EQ(current_attribute, 0x1B) << "set-up leaves the start-up attribute";
        // The scheme keeps bit 7 and apply_attribute drops it: 0xF0 becomes 0x70, and 0xCF becomes
        // 0x4F.
        apply_attribute(colour_scheme.edit_attr);
        EXPECT_EQ(current_attribute, c.edit_shows_as) << int{c.mode};
    }
}

// The match is case-sensitive and may sit anywhere in the value: "/NOBIO/BIOS" counts because
// "/BIOS" contains "/BIO", while "/bio" and "/BI O" do not.
TEST_F(Screen, PcbChoosesBiosOutputOnlyForExactSlashBio) {
    struct PcbCase {
        const char* value;  // nullptr: not set
        bool direct;
    };
    // clang-format off
    const std::vector<PcbCase> cases = {
        {nullptr, true},
        {"", true},
        {"/BIO", false},
        {"X /BIO", false},
        {"/bio", true},
        {"/BI O", true},
        {"/NOBIO/BIOS", false},
    };
    // clang-format on
    for (const PcbCase& c : cases) {
        PcbVariable pcb(c.value);
        // Starts from the opposite of the expected value, so init_screen has to write the flag in
        // both directions.
        direct_video = !c.direct;
        init_screen();
        EXPECT_EQ(direct_video, c.direct) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(Screen, ApplyAttributeDropsBlinkAndForgetsThePrevious) {
    struct AttrCase {
        std::uint8_t before;
        std::int16_t attr;
        std::uint8_t after;
    };
    // clang-format off
    const std::vector<AttrCase> cases = {
        {0x87, 0xCF, 0x4F},
        {0x00, 0xF0, 0x70},
        {0xFF, 15, 0x0F},
        {0x9A, 0x00, 0x00},
        {0x00, 0xFF, 0x7F},
        {0x11, 0x4E, 0x4E},
    };
    // clang-format on
    for (const AttrCase& c : cases) {
        // The old value must not leak through: 0xFF followed by 15 gives 0x0F, with no background
        // bits left over.
        current_attribute = c.before;
        apply_attribute(c.attr);
        EXPECT_EQ(current_attribute, c.after) << c.attr;
    }
}

TEST_F(Screen, BeepRingsOnceAndLeavesScreenAndCursorAsEmptyTextDoes) {
    console_goto(10, 5);
    console_write("ab");
    // A copy, not a reference, so that later writes cannot change what the cells are compared
    // with.
    VideoMemory before = video_memory();
    EXPECT_EQ(bells_rung(), 0);
    beep();
    EXPECT_EQ(bells_rung(), 1);
    console_write("");
    EXPECT_EQ(bells_rung(), 1);
    // "ab" written from column 10 leaves the cursor at 12; neither the bell nor the empty text
    // moves it.
    EXPECT_EQ(cursor_at(), (CellPosition{12, 5}));
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        for (int column = 1; column <= SCREEN_COLUMNS; ++column)
            ASSERT_EQ(cell_at(column, row), before.cells[row - 1][column - 1]);
}

TEST_F(Screen, DisplayTextKeepsControlMeaningsAndClearScreenBlanks) {
    current_attribute = 0x2A;
    console_goto(3, 3);
    // CR goes back to column 1 and LF down a row, so y lands at column 1 of row 4.
    console_write(CountedString<20>("x\r\ny"));
    EXPECT_EQ(cell_at(3, 3), (VideoCell{'x', 0x2A}));
    EXPECT_EQ(cell_at(1, 4), (VideoCell{'y', 0x2A}));
    current_attribute = 0x07;
    console_clear();
    EXPECT_EQ(cell_at(3, 3), (VideoCell{' ', 0x07}));
    EXPECT_EQ(cursor_at(), (CellPosition{1, 1}));
}

}  // namespace
