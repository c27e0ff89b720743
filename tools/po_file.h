// gettext PO files, read and written by gettext's own libgettextpo, so that
// every PO file the gettext tools and Poedit accept is read as they read it
// and every one written is the one msgcat would write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct PoEntry {
    std::size_t line = 0;  // of its msgid in the PO file; 0 when not known
    bool has_context = false;
    std::string context;  // msgctxt
    std::string msgid;
    std::string msgstr;  // empty: untranslated
    bool plural = false;
    bool fuzzy = false;
    bool obsolete = false;               // a #~ entry
    std::vector<std::string> extracted;  // #. lines, without the #.
    std::string reference_file;          // written as "#: FILE:LINE"; not read
    std::size_t reference_line = 0;
};

struct PoCatalog {
    std::string header;  // the header entry's msgstr: "Field: value" lines
    bool header_fuzzy = false;
    std::vector<PoEntry> entries;  // in the file's order, without the header
};

struct PoProblem {
    std::size_t line;  // 0 when the library names none
    std::string message;
};

// Once at start-up: the library ends the process itself when memory runs
// out (with "memory exhausted" and exit status 1); from then on it is with
// the program's name before that line, as every other of its lines, and
// with exit_status.
void po_file_init(const char* program_name, int exit_status);

// The catalog of a PO file's bytes, every text in UTF-8 whatever charset
// its header names. False, with what the library or the charset found,
// when the file does not parse. A source_fd other than -1 is the regular
// file the bytes were read from, whole from its start: the library then
// reads it in place, with no copy made.
bool po_file_parse(std::string_view bytes, PoCatalog& catalog, std::vector<PoProblem>& problems,
                   int source_fd = -1);

// The bytes of a PO file of the catalog. False, with the reason, when the
// library could not write it.
bool po_file_render(const PoCatalog& catalog, std::string& bytes, std::string& error);

// A field of a header ("Language"); empty when it has none.
std::string po_file_header_field(const std::string& header, const char* field);
