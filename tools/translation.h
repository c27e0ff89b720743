// Translations of prompt files as gettext catalogs: a PO file made from an
// original and its translation, a translation made from an original and a
// PO file, and the check that a translation keeps the original's macros,
// colour codes and codes. No file is read or written here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/po_file.h"

// What the header of an exported catalog says.
struct TranslationHeader {
    std::string project;    // Project-Id-Version: the original's name
    std::string language;   // Language; empty when not given
    std::string created;    // POT-Creation-Date, as "2026-12-25 21:00+0000"
    std::string revised;    // PO-Revision-Date; empty for a template
    std::string generator;  // X-Generator
};

// One entry per record of the original: msgctxt its number, msgid its text
// (bytes 1-75 as a record line writes them, trailing blanks dropped), msgstr
// the translation's text where the translation's record is not byte for
// byte the original's, else empty. Without a translation (nullptr), the
// template. The code and bytes 76-79 go into extracted comments, the
// translation's too where they are not the original's. Records of the
// translation beyond the original's are named in warnings.
PoCatalog translation_export(std::string_view original, const std::string* translation,
                             const TranslationHeader& header, std::vector<std::string>& warnings);

struct TranslationImport {
    std::string file;  // the translation's bytes; valid when errors is empty
    std::size_t translated = 0;
    std::size_t fuzzy = 0;
    std::size_t untranslated = 0;
    std::vector<PoProblem> errors;    // each refuses the whole import
    std::vector<PoProblem> warnings;  // obsolete entries, the check's findings
};

// The translation of the original that the catalog gives: the original's
// record count; a record's text from its translated entry (a fuzzy one only
// with use_fuzzy), else the original's; its code and bytes 76-79 from the
// existing translation's record where that has one, else from the
// catalog's note of the translation's, else from the original's.
TranslationImport translation_import(std::string_view original, const PoCatalog& catalog,
                                     std::string_view existing, bool use_fuzzy);

// The macros (@USER@, @FIRST:20@) and colour codes (@X0F) of a text, in
// their order.
std::vector<std::string> translation_codes_of(std::string_view text);

// The findings of one translated record: what of the original's macros and
// colour codes the translation lacks or has more of, and a code that is not
// the original's; each as "record 12: @USER@ missing".
std::vector<std::string> translation_check_record(std::uint64_t number,
                                                  std::string_view original_record,
                                                  std::string_view translated_record);

// The findings of every record in which the translation differs from the
// original.
std::vector<std::string> translation_check_files(std::string_view original,
                                                 std::string_view translation);

// The findings of every translated entry of a catalog, with its line.
std::vector<PoProblem> translation_check_catalog(const PoCatalog& catalog);
