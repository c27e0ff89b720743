// The BIOS video services (INT 10h) over the emulated video memory: the path
// that screen output takes when direct video is off. Each call is one BIOS
// function; positions are 0-based, as the BIOS counts them.
#pragma once

#include <cstdint>

void bios_set_cursor(int column, int row);                // function 02h
void bios_get_cursor(int& column, int& row);              // function 03h
void bios_scroll_up(int lines, std::uint8_t blank_attr);  // function 06h, whole screen
void bios_read_char_attr(std::uint8_t& character, std::uint8_t& attr);            // function 08h
void bios_write_char_attr(std::uint8_t character, std::uint8_t attr, int count);  // 09h
