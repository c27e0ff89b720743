#include "ui/key_codes.h"

#include "platform/text/ascii.h"
#include "ui/console.h"

KeyPress get_key() {
    std::uint8_t character = console_read_key();
    if (character != 0) {
        bool control = character < CHAR_FIRST_PRINTABLE || character == CHAR_DEL;
        bool by_number = console_last_scan_code() == 0;
        return {character, character >= CHAR_FIRST_HIGH || (control && by_number)};
    }
    // Scan codes from 114 on pass 255 and land on the control characters:
    // Ctrl-End (117) gives 3, the code of Ctrl-C, and ends an edit as it does.
    int scan_code = console_read_key();
    return {pc_key_code_of_scan(scan_code), false};
}
