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
// formatted forms are kept. Rows are made by the makers below, one for each
// kind, so that a row's kind and its field cannot disagree.
struct TerminalCapability {
    const char* name;
    CapKind kind;
    std::string TerminalCaps::*text = nullptr;
    bool TerminalCaps::*flag = nullptr;
    int TerminalCaps::*number = nullptr;
    CachedCap cached = CachedCap::none;
    int kept = 0;  // parameters 0 .. kept - 1
};

constexpr TerminalCapability text_cap(const char* name, std::string TerminalCaps::*field) {
    return {name, CapKind::text, field};
}
// A parameterised string; of its formatted forms, those of parameters
// 0 .. kept - 1 are kept as cached while a painter paints.
constexpr TerminalCapability format_cap(const char* name, std::string TerminalCaps::*field,
                                        CachedCap cached = CachedCap::none, int kept = 0) {
    return {name, CapKind::format, field, nullptr, nullptr, cached, kept};
}
constexpr TerminalCapability flag_cap(const char* name, bool TerminalCaps::*field) {
    return {name, CapKind::flag, nullptr, field};
}
constexpr TerminalCapability number_cap(const char* name, int TerminalCaps::*field) {
    return {name, CapKind::number, nullptr, nullptr, field};
}

// Every capability kelmor reads; loading and the cache of formatted strings
// both go by this table. Each field of TerminalCaps has one row (checked
// where the table is read, in terminfo.cpp).
// clang-format off
inline constexpr int CACHED_COLOURS = 16;
inline constexpr TerminalCapability TERMINAL_CAPABILITIES[] = {
    format_cap("cup",   &TerminalCaps::cup,   CachedCap::cup,   SCREEN_ROWS * SCREEN_COLUMNS),
    format_cap("hpa",   &TerminalCaps::hpa,   CachedCap::hpa,   SCREEN_COLUMNS),
    format_cap("vpa",   &TerminalCaps::vpa,   CachedCap::vpa,   SCREEN_ROWS),
    format_cap("cuf",   &TerminalCaps::cuf,   CachedCap::cuf,   SCREEN_COLUMNS + 1),
    format_cap("cub",   &TerminalCaps::cub,   CachedCap::cub,   SCREEN_COLUMNS + 1),
    format_cap("cud",   &TerminalCaps::cud,   CachedCap::cud,   SCREEN_ROWS + 1),
    format_cap("cuu",   &TerminalCaps::cuu,   CachedCap::cuu,   SCREEN_ROWS + 1),
    format_cap("setaf", &TerminalCaps::setaf, CachedCap::setaf, CACHED_COLOURS),
    format_cap("setab", &TerminalCaps::setab, CachedCap::setab, CACHED_COLOURS),
    format_cap("setf",  &TerminalCaps::setf,  CachedCap::setf,  CACHED_COLOURS),
    format_cap("setb",  &TerminalCaps::setb,  CachedCap::setb,  CACHED_COLOURS),
    format_cap("ich",   &TerminalCaps::ich),
    format_cap("ech",   &TerminalCaps::ech,   CachedCap::ech,   SCREEN_COLUMNS + 1),
    format_cap("rep",   &TerminalCaps::rep,   CachedCap::rep,   SCREEN_COLUMNS + 1),
    format_cap("csr",   &TerminalCaps::csr),
    format_cap("indn",  &TerminalCaps::indn),
    format_cap("rin",   &TerminalCaps::rin),
    format_cap("il",    &TerminalCaps::il),
    format_cap("dl",    &TerminalCaps::dl),
    text_cap("clear",   &TerminalCaps::clear),
    text_cap("home",    &TerminalCaps::home),
    text_cap("cr",      &TerminalCaps::cr),
    text_cap("cuf1",    &TerminalCaps::cuf1),
    text_cap("cub1",    &TerminalCaps::cub1),
    text_cap("cud1",    &TerminalCaps::cud1),
    text_cap("cuu1",    &TerminalCaps::cuu1),
    text_cap("sgr0",    &TerminalCaps::sgr0),
    text_cap("bold",    &TerminalCaps::bold),
    text_cap("blink",   &TerminalCaps::blink),
    text_cap("rev",     &TerminalCaps::rev),
    text_cap("smacs",   &TerminalCaps::smacs),
    text_cap("rmacs",   &TerminalCaps::rmacs),
    text_cap("enacs",   &TerminalCaps::enacs),
    text_cap("acsc",    &TerminalCaps::acsc),
    text_cap("rmam",    &TerminalCaps::rmam),
    text_cap("smam",    &TerminalCaps::smam),
    text_cap("cnorm",   &TerminalCaps::cnorm),
    text_cap("smkx",    &TerminalCaps::smkx),
    text_cap("rmkx",    &TerminalCaps::rmkx),
    text_cap("op",      &TerminalCaps::op),
    text_cap("bel",     &TerminalCaps::bel),
    text_cap("ich1",    &TerminalCaps::ich1),
    text_cap("smir",    &TerminalCaps::smir),
    text_cap("rmir",    &TerminalCaps::rmir),
    text_cap("el",      &TerminalCaps::el),
    text_cap("ed",      &TerminalCaps::ed),
    text_cap("ind",     &TerminalCaps::ind),
    text_cap("ri",      &TerminalCaps::ri),
    text_cap("il1",     &TerminalCaps::il1),
    text_cap("dl1",     &TerminalCaps::dl1),
    flag_cap("am",      &TerminalCaps::am),
    flag_cap("xenl",    &TerminalCaps::xenl),
    flag_cap("msgr",    &TerminalCaps::msgr),
    flag_cap("bce",     &TerminalCaps::bce),
    number_cap("colors", &TerminalCaps::colors),
    number_cap("lines", &TerminalCaps::size_rows),
    number_cap("cols",  &TerminalCaps::size_columns),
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
