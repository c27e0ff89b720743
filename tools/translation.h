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

// The limit of a record's text that every entry notes for the translator.
inline constexpr std::string_view TRANSLATION_LIMIT_NOTE = "at most 75 characters";

struct TranslationExport {
    PoCatalog catalog;
    // Records the PO file leaves out: a partial last record of the
    // original, and of the translation records beyond the original's or a
    // partial one.
    std::vector<std::string> original_warnings;
    std::vector<std::string> translation_warnings;
};

// One entry per record of the original: msgctxt its number, msgid its text
// (bytes 1-75 as a record line writes them, trailing blanks dropped; \x20
// for a blank text, which an empty msgid would make a second header),
// msgstr the translation's text where the translation's record is not byte
// for byte the original's, else empty. Without a translation (nullptr), the
// template. A reference names the record (#: PCBTEXT:12); the code and
// bytes 76-79 go into extracted comments, the translation's too where they
// are not the original's, beside the limit of the text.
TranslationExport translation_export(std::string_view original, const std::string* translation,
                                     const TranslationHeader& header);

struct TranslationImportOptions {
    bool use_fuzzy = false;            // fuzzy entries count as translated, as msgfmt's
    bool replace_typographic = false;  // ’ “ ” … – and such as ' " ... -
};

struct TranslationImport {
    std::string file;  // the translation's bytes; valid when errors is empty
    // The entries as msgfmt --statistics counts them.
    std::size_t translated = 0;
    std::size_t fuzzy = 0;
    std::size_t untranslated = 0;
    std::vector<PoProblem> errors;           // each refuses the whole import
    std::vector<PoProblem> warnings;         // entries not used and their faults, notes not read,
                                             // replacements, the check's findings
    std::vector<std::string> file_warnings;  // about the existing translation's records
};

// The translation of the original that the catalog gives: the original's
// record count; a record's text from its translated entry (a fuzzy one only
// with use_fuzzy), else the original's; its code and bytes 76-79 from the
// existing translation's record where that has one, else from the
// catalog's note of the translation's, else from the original's. Records
// of the existing translation beyond the original's stay as they are.
// Only the entries used can refuse the import.
TranslationImport translation_import(std::string_view original, const PoCatalog& catalog,
                                     std::string_view existing,
                                     const TranslationImportOptions& options);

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

struct TranslationCatalogCheck {
    std::vector<PoProblem> findings;  // in the PO file's order
    std::vector<PoProblem> warnings;  // notes that cannot be read
};

// The findings of every translated entry of a catalog that an import with
// these options uses (fuzzy ones only with use_fuzzy): what import-po would
// refuse, with the record's text, and what the check of its macros, colour
// codes and code finds.
TranslationCatalogCheck translation_check_catalog(const PoCatalog& catalog,
                                                  const TranslationImportOptions& options);
