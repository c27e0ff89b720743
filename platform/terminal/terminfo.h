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
#include "platform/pc/pc.h"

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
    std::string ich;   // insert n blanks
    std::string ech;   // erase n characters; the cursor stays
    std::string rep;   // character p1, p2 times: as if written p2 times
    std::string csr;   // scroll region rows p1..p2; where the cursor goes is the terminal's
    std::string indn;  // scroll the region up n rows
    std::string rin;   // ... down n rows
    std::string il;    // insert n blank rows at the cursor's, pushing the rest down
    std::string dl;    // delete n rows at the cursor's, pulling the rest up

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
    std::string smkx;  // keypad-transmit on: the key strings below hold from then on
    std::string rmkx;
    std::string op;  // the terminal's own colours back
    std::string bel;
    std::string ich1;
    std::string smir;
    std::string rmir;
    std::string el;   // erase to the end of the line; the cursor stays
    std::string ed;   // erase to the end of the screen; the cursor stays
    std::string ind;  // at the region's bottom row: scroll it up a row
    std::string ri;   // at its top row: scroll it down a row
    std::string il1;
    std::string dl1;

    bool am = false;    // writing the last column wraps
    bool xenl = false;  // ... but only when the next character comes
    bool msgr = false;  // safe to move the cursor with attributes on
    bool bce = false;   // clearing and erasing fill with the current background colour
    int colors = 0;
    int size_rows = 0;  // from the entry, 0 when it says nothing
    int size_columns = 0;
};

// What a capability is in the entry, and so how it is read.
enum class CapKind : std::uint8_t {
    text,    // a plain string, its padding dropped as it is read
    format,  // a parameterised string, kept as it is until it is formatted
    flag,
    number,  // 0 when the entry has none
};

// The parameterised strings whose formatted forms a painter keeps while it
// paints (cap_cache.h), each by its parameter.
enum class CachedCap : std::uint8_t {
    none,
    cup,  // by row * SCREEN_COLUMNS + column
    hpa,
    vpa,
    cuf,
    cub,
    cud,
    cuu,
    ech,
    rep,  // by count, written for a marker character
    setaf,
    setab,
    setf,
    setb,
};

// One capability: its terminfo name, what it is, the field of TerminalCaps
// it is read into (the one of its kind), and whether and how many of its
// formatted forms are kept.
struct TerminalCapability {
    const char* name;
    CapKind kind;
    std::string TerminalCaps::*text = nullptr;
    bool TerminalCaps::*flag = nullptr;
    int TerminalCaps::*number = nullptr;
    CachedCap cached = CachedCap::none;
    int kept = 0;  // parameters 0 .. kept - 1
};

// Every capability kelmor reads; loading and the cache of formatted strings
// both go by this table.
// clang-format off
inline constexpr int CACHED_COLOURS = 16;
inline constexpr TerminalCapability TERMINAL_CAPABILITIES[] = {
    {"cup",   CapKind::format, &TerminalCaps::cup,   nullptr, nullptr, CachedCap::cup,   SCREEN_ROWS * SCREEN_COLUMNS},
    {"hpa",   CapKind::format, &TerminalCaps::hpa,   nullptr, nullptr, CachedCap::hpa,   SCREEN_COLUMNS},
    {"vpa",   CapKind::format, &TerminalCaps::vpa,   nullptr, nullptr, CachedCap::vpa,   SCREEN_ROWS},
    {"cuf",   CapKind::format, &TerminalCaps::cuf,   nullptr, nullptr, CachedCap::cuf,   SCREEN_COLUMNS + 1},
    {"cub",   CapKind::format, &TerminalCaps::cub,   nullptr, nullptr, CachedCap::cub,   SCREEN_COLUMNS + 1},
    {"cud",   CapKind::format, &TerminalCaps::cud,   nullptr, nullptr, CachedCap::cud,   SCREEN_ROWS + 1},
    {"cuu",   CapKind::format, &TerminalCaps::cuu,   nullptr, nullptr, CachedCap::cuu,   SCREEN_ROWS + 1},
    {"setaf", CapKind::format, &TerminalCaps::setaf, nullptr, nullptr, CachedCap::setaf, CACHED_COLOURS},
    {"setab", CapKind::format, &TerminalCaps::setab, nullptr, nullptr, CachedCap::setab, CACHED_COLOURS},
    {"setf",  CapKind::format, &TerminalCaps::setf,  nullptr, nullptr, CachedCap::setf,  CACHED_COLOURS},
    {"setb",  CapKind::format, &TerminalCaps::setb,  nullptr, nullptr, CachedCap::setb,  CACHED_COLOURS},
    {"ich",   CapKind::format, &TerminalCaps::ich},
    {"ech",   CapKind::format, &TerminalCaps::ech,   nullptr, nullptr, CachedCap::ech,   SCREEN_COLUMNS + 1},
    {"rep",   CapKind::format, &TerminalCaps::rep,   nullptr, nullptr, CachedCap::rep,   SCREEN_COLUMNS + 1},
    {"csr",   CapKind::format, &TerminalCaps::csr},
    {"indn",  CapKind::format, &TerminalCaps::indn},
    {"rin",   CapKind::format, &TerminalCaps::rin},
    {"il",    CapKind::format, &TerminalCaps::il},
    {"dl",    CapKind::format, &TerminalCaps::dl},
    {"clear", CapKind::text,   &TerminalCaps::clear},
    {"home",  CapKind::text,   &TerminalCaps::home},
    {"cr",    CapKind::text,   &TerminalCaps::cr},
    {"cuf1",  CapKind::text,   &TerminalCaps::cuf1},
    {"cub1",  CapKind::text,   &TerminalCaps::cub1},
    {"cud1",  CapKind::text,   &TerminalCaps::cud1},
    {"cuu1",  CapKind::text,   &TerminalCaps::cuu1},
    {"sgr0",  CapKind::text,   &TerminalCaps::sgr0},
    {"bold",  CapKind::text,   &TerminalCaps::bold},
    {"blink", CapKind::text,   &TerminalCaps::blink},
    {"rev",   CapKind::text,   &TerminalCaps::rev},
    {"smacs", CapKind::text,   &TerminalCaps::smacs},
    {"rmacs", CapKind::text,   &TerminalCaps::rmacs},
    {"enacs", CapKind::text,   &TerminalCaps::enacs},
    {"acsc",  CapKind::text,   &TerminalCaps::acsc},
    {"rmam",  CapKind::text,   &TerminalCaps::rmam},
    {"smam",  CapKind::text,   &TerminalCaps::smam},
    {"cnorm", CapKind::text,   &TerminalCaps::cnorm},
    {"smkx",  CapKind::text,   &TerminalCaps::smkx},
    {"rmkx",  CapKind::text,   &TerminalCaps::rmkx},
    {"op",    CapKind::text,   &TerminalCaps::op},
    {"bel",   CapKind::text,   &TerminalCaps::bel},
    {"ich1",  CapKind::text,   &TerminalCaps::ich1},
    {"smir",  CapKind::text,   &TerminalCaps::smir},
    {"rmir",  CapKind::text,   &TerminalCaps::rmir},
    {"el",    CapKind::text,   &TerminalCaps::el},
    {"ed",    CapKind::text,   &TerminalCaps::ed},
    {"ind",   CapKind::text,   &TerminalCaps::ind},
    {"ri",    CapKind::text,   &TerminalCaps::ri},
    {"il1",   CapKind::text,   &TerminalCaps::il1},
    {"dl1",   CapKind::text,   &TerminalCaps::dl1},
    {"am",    CapKind::flag,   nullptr, &TerminalCaps::am},
    {"xenl",  CapKind::flag,   nullptr, &TerminalCaps::xenl},
    {"msgr",  CapKind::flag,   nullptr, &TerminalCaps::msgr},
    {"bce",   CapKind::flag,   nullptr, &TerminalCaps::bce},
    {"colors", CapKind::number, nullptr, nullptr, &TerminalCaps::colors},
    {"lines", CapKind::number, nullptr, nullptr, &TerminalCaps::size_rows},
    {"cols",  CapKind::number, nullptr, nullptr, &TerminalCaps::size_columns},
};
// clang-format on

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
// the entry lacks, and strings the decoder could not tell from text (any
// but those that start with Esc and those of one control byte), are left
// out.
std::vector<KeySequence> terminfo_key_sequences();
// What the terminal's Backspace key sends (kbs): 0x7F on most terminals,
// 0x08 on some; 0x7F when the entry says nothing usable.
std::uint8_t terminfo_backspace_byte();
