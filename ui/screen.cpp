#include "ui/screen.h"

#include <cstdlib>

#include "platform/pc/pc.h"
#include "platform/pc/video_memory.h"
#include "platform/text/ascii.h"
#include "ui/console.h"

ColourScheme colour_scheme = COLOUR_SCHEME;

namespace {

// Mode 1 is 40-column colour text, but its adapter is taken for one that
// cannot show the colour scheme's red.
constexpr std::uint8_t VIDEO_MODE_40_COLUMN_COLOUR = 1;
constexpr std::string_view BIOS_OUTPUT_SWITCH = "/BIO";
constexpr int ATTR_BACKGROUND_DIVISOR = 16;

}  // namespace

void init_screen() {
    std::uint8_t mode = video_memory().video_mode;
    bool monochrome = mode == VIDEO_MODE_MONO || mode == VIDEO_MODE_40_COLUMN_COLOUR;
    colour_scheme = monochrome ? MONOCHROME_SCHEME : COLOUR_SCHEME;

    // Standard output is the console already: console_init bound it.
    const char* pcb = std::getenv("PCB");
    std::string_view setup = pcb != nullptr ? pcb : "";
    direct_video = setup.find(BIOS_OUTPUT_SWITCH) == std::string_view::npos;
}

void beep() {
    constexpr char bell[] = {static_cast<char>(CHAR_BEL)};
    console_write(std::string_view(bell, sizeof bell));
}

// The background first: set_foreground of a value below 16 is what clears the
// blink bit, so attr's bit 7 never survives.
void apply_attribute(std::int16_t attr) {
    console_set_background(attr / ATTR_BACKGROUND_DIVISOR);
    console_set_foreground(attr % ATTR_BACKGROUND_DIVISOR);
}
