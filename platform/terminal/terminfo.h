// Everything read from the terminal's terminfo entry, in one place: what the
// terminal can do, read once into plain strings, so that the painter needs no
// terminfo of its own and tests can hand it any terminal they like (fields
// carry terminfo's short names); the key strings the key decoder wants; and
// the formatting of parameterised strings. Only terminfo.cpp includes
// <term.h>, whose macros claim every long capability name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys/key_decoder.h"

struct TerminalCaps {
    // Parameterised strings, in terminfo's %-language.
    std::string cup;    // cursor to row, column
    std::string hpa;    // cursor to column
    std::string vpa;    // cursor to row
    std::string cuf;    // n columns right
    std::string cub;    // n columns left
    std::string cud;    // n rows down
    std::string cuu;    // n rows up
    std::string setaf;  // ANSI colour order
    std::string setab;
    std::string setf;  // the older form, in the PC's own colour order
    std::string setb;
    std::string ich;  // insert n blanks
    std::string ech;  // erase n characters; the cursor stays
    std::string rep;  // character p1, p2 times: as if written p2 times

    std::string clear;
    std::string home;
    std::string cr;
    std::string cuf1;
    std::string cub1;
    std::string cud1;
    std::string cuu1;
    std::string sgr0;
    std::string bold;
    std::string blink;
    std::string rev;
    std::string smacs;  // alternate (line-drawing) character set on
    std::string rmacs;
    std::string enacs;
    std::string acsc;  // pairs: VT100 graphics letter, the terminal's character for it
    std::string rmam;  // automatic margins off
    std::string smam;
    std::string cnorm;
    std::string bel;
    std::string ich1;
    std::string smir;
    std::string rmir;
    std::string el;  // erase to the end of the line; the cursor stays

    bool am = false;    // writing the last column wraps
    bool xenl = false;  // ... but only when the next character comes
    bool msgr = false;  // safe to move the cursor with attributes on
    bool bce = false;   // clearing and erasing fill with the current background colour
    int colors = 0;
    int size_rows = 0;  // from the entry, 0 when it says nothing
    int size_columns = 0;
};

// Loads the entry of terminal type term_name (setupterm on fd). False when
// the type is unknown or there is no terminfo database; caps stay empty then.
bool terminfo_load(const char* term_name, int fd, TerminalCaps& caps);

// A parameterised string with its parameters filled in; padding ($<..>) is
// dropped, since nothing of today needs it and it would only add NULs.
std::string terminfo_format(const std::string& format, int p1, int p2 = 0);
// The same for a plain string.
std::string terminfo_strip_padding(const char* text);

// The strings of the arrows, Home, End, Page Up/Down, Ins, Del, F1..F10 and
// Shift-Tab that the loaded entry defines, each with its PC keystroke. Keys
// the entry lacks, and strings the decoder could not tell from text or from
// the control keys (a single byte other than Esc), are left out.
std::vector<KeySequence> terminfo_key_sequences();
// What the terminal's Backspace key sends (kbs): 0x7F on most terminals,
// 0x08 on some; 0x7F when the entry says nothing usable.
std::uint8_t terminfo_backspace_byte();
