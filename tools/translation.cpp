// Prompt files to gettext catalogs and back, and the check of a
// translation's macros and codes.
#include "tools/translation.h"

#include <unictype.h>

#include <algorithm>
#include <map>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"
#include "tools/prompt_text.h"

namespace {

constexpr std::string_view CODE_NOTE = "code ";
constexpr std::string_view HIDDEN_NOTE = "bytes 76-79: ";
constexpr std::string_view TRANSLATION_NOTE = "translation: ";
// A blank text in a msgid (an empty one would read as a second header, and
// msgmerge would match it to the header), and a prompt translated as
// nothing (an empty msgstr would be untranslated).
constexpr std::string_view BLANK_TEXT = "\\x20";
// gettext reads a comment line that ends in a backslash as going on in the
// next line: a final backslash of a note is written as its escape instead.
constexpr std::string_view FINAL_BACKSLASH = "\\x5c";
constexpr char32_t DOTTED_CIRCLE = 0x25CC;  // what a combining mark is shown on

const auto RECORD = static_cast<std::size_t>(RECORD_BYTES);
const auto TEXT_BYTES = static_cast<std::size_t>(RECORD_EDITED_TEXT_BYTES);
const auto HIDDEN_BYTES = static_cast<std::size_t>(RECORD_HIDDEN_BYTES);

std::string encoded_code(char code) {
    return prompt_text_encode(std::string_view(&code, 1), true);
}

std::string encoded_hidden(std::string_view hidden) {
    std::string_view kept = record_trim_blanks(hidden);
    return kept.empty() ? std::string(BLANK_TEXT) : prompt_text_encode(kept, true);
}

// A note as its comment line holds it. The encoding writes a backslash as
// two, so a final one is the second of such a pair.
std::string note_line(std::string_view keyword, std::string encoded) {
    if (!encoded.empty() && encoded.back() == '\\') {
        encoded.resize(encoded.size() - 2);
        encoded += FINAL_BACKSLASH;
    }
    return std::string(keyword) + encoded;
}

std::string label(std::uint64_t number) {
    return "record " + std::to_string(number);
}

// What import-po and check --po say alike.
constexpr std::string_view NO_CONTEXT =
    "an entry without msgctxt; each entry's msgctxt is the number of its record";
constexpr std::string_view PLURAL = "an entry with plural forms; a prompt has none";

std::string another_entry(std::size_t number, std::size_t line) {
    return label(number) + " has another entry, at line " + std::to_string(line);
}

std::string records_phrase(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

// Builds the header entry of the PO file, one field a line. The charset has to be UTF-8, because
// prompt_text_encode writes glyphs in it.
std::string header_text(const TranslationHeader& h, bool with_translation) {
    std::string header;
    header += "Project-Id-Version: " + h.project + "\n";
    header += "Report-Msgid-Bugs-To: \n";
    header += "POT-Creation-Date: " + h.created + "\n";
    if (with_translation) {
        header += "PO-Revision-Date: " + h.revised + "\n";
        header += "Last-Translator: \n";
        header += "Language-Team: \n";
    } else {
        // The placeholders msginit and Poedit fill in.
        header += "PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n";
        header += "Last-Translator: FULL NAME <EMAIL@ADDRESS>\n";
        header += "Language-Team: LANGUAGE <LL@li.org>\n";
    }
    header += "Language: " + h.language + "\n";
    header += "MIME-Version: 1.0\n";
    header += "Content-Type: text/plain; charset=UTF-8\n";
    header += "Content-Transfer-Encoding: 8bit\n";
    header += "X-Generator: " + h.generator + "\n";
    return header;
}

// The record number a msgctxt names: decimal digits, 1 to records.
bool record_number_of(const PoEntry& entry, std::size_t records, std::size_t& number) {
    // The limit of 15 digits keeps the sum below from overflowing a 64-bit number, whatever a
    // catalog contains.
    if (!entry.has_context || entry.context.empty() || entry.context.size() > 15) return false;
    number = 0;
    for (char c : entry.context) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    return number >= 1 && number <= records;
}

// The catalog's note of the translation's code and bytes 76-79, and of the
// original's code; a note that cannot be read is named in unread.
struct TranslationNote {
    bool has_code = false;
    std::uint8_t code = CHAR_BLANK;
    bool has_hidden = false;
    std::string hidden;
    bool has_original_code = false;
    std::uint8_t original_code = CHAR_BLANK;
    std::vector<std::string> unread;
};

bool read_hidden_note(std::string_view text, std::string& hidden, std::string& error) {
    if (!prompt_text_decode(text, hidden, error)) return false;
    hidden = std::string(record_trim_blanks(hidden));
    if (hidden.size() > HIDDEN_BYTES) {
        error = "bytes 76-79 are " + std::to_string(HIDDEN_BYTES) + " bytes; this note gives " +
                std::to_string(hidden.size());
        return false;
    }
    hidden.resize(HIDDEN_BYTES, static_cast<char>(CHAR_BLANK));
    return true;
}

TranslationNote note_of(const PoEntry& entry) {
    TranslationNote note;
    for (const std::string& comment : entry.extracted) {
        std::string_view line = comment;
        bool translation = line.starts_with(TRANSLATION_NOTE);
        if (translation) line.remove_prefix(TRANSLATION_NOTE.size());
        std::string error;
        if (line.starts_with(CODE_NOTE)) {
            std::uint8_t code = CHAR_BLANK;
            if (prompt_text_decode_code(line.substr(CODE_NOTE.size()), code, error)) {
                (translation ? note.has_code : note.has_original_code) = true;
                (translation ? note.code : note.original_code) = code;
                continue;
            }
        } else if (translation && line.starts_with(HIDDEN_NOTE)) {
            if (read_hidden_note(line.substr(HIDDEN_NOTE.size()), note.hidden, error)) {
                note.has_hidden = true;
                continue;
            }
        } else if (translation) {
            error = "a note of the translation gives its \"code\" or its \"bytes 76-79\"";
        } else {
            continue;  // a note for the translator
        }
        note.unread.push_back("the note \"" + prompt_text_shown(comment) +
                              "\" is not read: " + error);
    }
    return note;
}

std::string with_text(std::string_view record, std::string_view text) {
    std::string out(record);
    std::string field(text);
    field.resize(TEXT_BYTES, static_cast<char>(CHAR_BLANK));
    out.replace(static_cast<std::size_t>(RECORD_TEXT_OFFSET), field.size(), field);
    return out;
}

std::string utf8_of(char32_t code_point) {
    Utf8Bytes bytes = utf8_encode(code_point);
    return std::string(bytes.bytes.data(), bytes.length);
}

// A character as a message names it: its glyph where it has one a terminal
// can show (a combining mark on a dotted circle), then its number.
std::string character_name(char32_t code_point) {
    constexpr std::uint32_t NO_GLYPH = UC_CATEGORY_MASK_Z | UC_CATEGORY_MASK_C;
    std::string name;
    if (uc_is_general_category_withtable(code_point, UC_CATEGORY_MASK_M))
        name = utf8_of(DOTTED_CIRCLE) + utf8_of(code_point) + " ";
    else if (!uc_is_general_category_withtable(code_point, NO_GLYPH))
        name = utf8_of(code_point) + " ";
    return name + prompt_text_code_point_name(code_point);
}

// The typographic characters editors put in by themselves, which code page
// 437 has no byte for, and the plain text to write instead.
struct Typographic {
    char32_t code_point;
    std::string_view plain;
};
// clang-format off
constexpr Typographic TYPOGRAPHIC[] = {
    {0x2018, "'"},  {0x2019, "'"},  {0x201A, "'"},  {0x201B, "'"},  {0x2032, "'"},  {0x2039, "<"},
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2033, "\""}, {0x203A, ">"},
    {0x2026, "..."},
    {0x2010, "-"},  {0x2011, "-"},  {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"},  {0x2015, "-"},
    {0x2212, "-"},
    {0x00A0, " "},  {0x2002, " "},  {0x2003, " "},  {0x2004, " "},  {0x2005, " "},  {0x2006, " "},
    {0x2007, " "},  {0x2008, " "},  {0x2009, " "},  {0x200A, " "},  {0x202F, " "},
};
// clang-format on

const Typographic* typographic(char32_t code_point) {
    for (const Typographic& t : TYPOGRAPHIC)
        if (t.code_point == code_point) return &t;
    return nullptr;
}

// The plain text as a message names it: a blank would not be seen.
std::string plain_name(const Typographic& t) {
    return t.plain == " " ? std::string("a blank") : std::string(t.plain);
}

// A text with the typographic characters written plain; each one replaced
// is named once in replaced.
std::string plain_typography(std::string_view text, std::vector<char32_t>& replaced) {
    std::string out;
    while (!text.empty()) {
        char32_t code_point = 0;
        int length = utf8_next(text, code_point);
        auto bytes = static_cast<std::size_t>(length > 0 ? length : 1);
        const Typographic* t = length > 1 ? typographic(code_point) : nullptr;
        if (t == nullptr) {
            out += text.substr(0, bytes);
        } else {
            out += t->plain;
            if (std::find(replaced.begin(), replaced.end(), code_point) == replaced.end())
                replaced.push_back(code_point);
        }
        text.remove_prefix(bytes);
    }
    return out;
}

// What is wrong with a text: every character code page 437 has no printable
// byte for, once each, with the text to write instead where there is one;
// then the other faults.
std::string faults_message(const std::vector<PromptTextFault>& faults) {
    std::vector<char32_t> characters;
    std::vector<std::string> others;
    for (const PromptTextFault& fault : faults) {
        if (fault.code_point != 0) {
            if (std::find(characters.begin(), characters.end(), fault.code_point) ==
                characters.end())
                characters.push_back(fault.code_point);
        } else if (std::find(others.begin(), others.end(), fault.message) == others.end()) {
            others.push_back(fault.message);
        }
    }
    std::string message;
    bool hinted = false;
    if (characters.size() == 1) {
        // The one fault in the words of the text format.
        for (const PromptTextFault& fault : faults)
            if (fault.code_point != 0) message = fault.message;
        std::string number = prompt_text_code_point_name(characters[0]);
        std::size_t at = message.find(number);
        if (at != std::string::npos)
            message.replace(at, number.size(), character_name(characters[0]));
        if (const Typographic* t = typographic(characters[0])) {
            message += "; write " + plain_name(*t) + " instead";
            hinted = true;
        }
    } else if (!characters.empty()) {
        message = std::to_string(characters.size()) +
                  " characters have no printable byte in code page 437:";
        for (std::size_t i = 0; i < characters.size(); ++i) {
            message += (i == 0 ? " " : ", ") + character_name(characters[i]);
            int byte = cp437_from_unicode(characters[i]);
            if (const Typographic* t = typographic(characters[i])) {
                message += " (write " + plain_name(*t) + ")";
                hinted = true;
            } else if (byte >= 0) {
                message += " (control byte " + encoded_code(static_cast<char>(byte)) + ")";
            }
        }
    }
    if (hinted) message += " (--replace-typographic does so)";
    for (const std::string& other : others)
        message += (message.empty() ? "" : "; ") + other;
    return message;
}

// The text of an entry's msgstr as record bytes, or what is wrong with it;
// the typographic characters replaced on the way in replaced.
bool translated_text(const PoEntry& entry, const TranslationImportOptions& options,
                     std::string& text, std::string& error, std::vector<char32_t>& replaced) {
    std::string written = options.replace_typographic
                              ? plain_typography(prompt_text_composed(entry.msgstr), replaced)
                              : entry.msgstr;
    if (!prompt_text_decode(written, text, error)) {
        error = faults_message(prompt_text_faults(written));
        return false;
    }
    text = std::string(record_trim_blanks(text));
    if (text.size() > TEXT_BYTES) {
        error = "the text is " + std::to_string(text.size()) + " bytes long; at most " +
                std::to_string(TEXT_BYTES) + " fit";
        return false;
    }
    return true;
}

std::string replacements_message(const std::vector<char32_t>& replaced) {
    std::string message = "replaced";
    for (std::size_t i = 0; i < replaced.size(); ++i)
        message += (i == 0 ? " " : ", ") + character_name(replaced[i]) + " by " +
                   plain_name(*typographic(replaced[i]));
    return message;
}

// What the import makes of one entry: whether it is the one of its record
// (a used one, or one left untranslated), the record it writes, and the
// lines it gives. An entry that is not used has only warnings.
struct EntryDecision {
    std::size_t number = 0;  // its record; 0 when it names none
    bool current = false;    // the entry of its record, used or untranslated
    bool used = false;       // record holds what it writes
    std::string record;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

struct ImportInput {
    std::string_view original;
    std::string_view existing;  // complete records only
    std::size_t records;        // the original's
    TranslationImportOptions options;
};

// Why an entry is not used, or empty when it is.
std::string unused_because(const PoEntry& entry, const ImportInput& in, std::size_t number) {
    if (entry.obsolete) return "obsolete (#~)";
    if (entry.fuzzy && !in.options.use_fuzzy) return "fuzzy";
    if (number == 0) return {};
    std::string msgid;
    std::string error;
    std::string_view now = record_shown_text(record_at(in.original, number));
    if (prompt_text_decode(entry.msgid, msgid, error) && record_trim_blanks(msgid) == now)
        return {};
    return "stale";
}

void fault(EntryDecision& d, const std::string& unused, std::string message) {
    std::string where = d.number != 0 ? label(d.number) : std::string();
    if (!unused.empty()) {
        where += (where.empty() ? "an entry, " : ", ") + unused + " and not used";
        d.warnings.push_back(where + ": " + message);
    } else {
        d.errors.push_back(where.empty() ? message : where + ": " + message);
    }
}

EntryDecision decide_entry(const PoEntry& entry, const ImportInput& in) {
    EntryDecision d;
    std::size_t number = 0;
    bool numbered = record_number_of(entry, in.records, number);
    if (numbered) d.number = number;
    std::string unused = unused_because(entry, in, d.number);
    if (!numbered && !entry.obsolete) {
        fault(d, unused,
              !entry.has_context ? std::string(NO_CONTEXT)
                                 : "msgctxt \"" + prompt_text_shown(entry.context) +
                                       "\" is no record number of the original (1 to " +
                                       std::to_string(in.records) + ")");
        return d;
    }
    if (unused == "stale")
        d.warnings.push_back(
            label(number) + ": stale, not used: its msgid is \"" + prompt_text_shown(entry.msgid) +
            "\", the original's text now \"" +
            prompt_text_encode(record_shown_text(record_at(in.original, number)), false) + "\"");
    if (entry.plural) {
        fault(d, unused, std::string(PLURAL));
        return d;
    }
    TranslationNote note = note_of(entry);
    for (const std::string& unread : note.unread)
        d.warnings.push_back((d.number != 0 ? label(d.number) + ": " : "") + unread);
    d.current = unused.empty();
    if (entry.msgstr.empty()) return d;
    std::string text;
    std::string error;
    std::vector<char32_t> replaced;
    if (!translated_text(entry, in.options, text, error, replaced)) {
        fault(d, unused, error);
        return d;
    }
    if (!unused.empty()) return d;
    if (!replaced.empty())
        d.warnings.push_back(label(number) + ": " + replacements_message(replaced));

    // The record's code and bytes 76-79, then its text.
    std::string_view original_record = record_at(in.original, number);
    std::string out(original_record);
    if (number <= records_in(in.existing.size())) {
        out = std::string(record_at(in.existing, number));
    } else {
        if (note.has_code) out[0] = static_cast<char>(note.code);
        if (note.has_hidden)
            out.replace(static_cast<std::size_t>(RECORD_HIDDEN_OFFSET), note.hidden.size(),
                        note.hidden);
    }
    d.record = with_text(out, text);
    d.used = true;
    for (std::string& finding : translation_check_record(number, original_record, d.record))
        d.warnings.push_back(std::move(finding));
    return d;
}

// The existing translation's records as the import takes them: whole
// records, a partial last one inside the original's completed with blanks;
// what lies beyond the original's records is kept aside, as it is.
std::string existing_records(std::string_view existing, std::size_t records, std::string& beyond,
                             std::vector<std::string>& warnings) {
    std::string whole(existing.substr(0, std::min(existing.size(), records * RECORD)));
    if (existing.size() > records * RECORD) {
        beyond = std::string(existing.substr(records * RECORD));
        std::size_t extra = beyond.size() / RECORD;
        std::string what = extra > 0 ? records_phrase(extra) : std::string("a partial record");
        if (extra > 0 && beyond.size() % RECORD != 0) what += " and a partial record";
        warnings.push_back(what + " beyond the original's " + records_phrase(records) +
                           " kept as " + (extra == 1 || extra == 0 ? "it was" : "they were"));
    }
    if (whole.size() % RECORD != 0) {
        warnings.push_back("the partial " + label(whole.size() / RECORD + 1) + " (" +
                           std::to_string(whole.size() % RECORD) +
                           " bytes) completed with blanks, its code kept");
        whole.resize((whole.size() / RECORD + 1) * RECORD, static_cast<char>(CHAR_BLANK));
    }
    return whole;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_name_part(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '_';
}

// Once goes without saying: a difference of 1 reads "missing", one of 3 reads "missing 3 times".
std::string times(std::size_t count) {
    if (count == 1) return {};
    return std::string(" ").append(std::to_string(count)).append(" times");
}

void count_entry(const PoEntry& entry, TranslationImport& result) {
    if (entry.obsolete) return;
    if (entry.msgstr.empty())
        ++result.untranslated;
    else if (entry.fuzzy)
        ++result.fuzzy;
    else
        ++result.translated;
}

}  // namespace

TranslationExport translation_export(std::string_view original, const std::string* translation,
                                     const TranslationHeader& header) {
    TranslationExport result;
    PoCatalog& catalog = result.catalog;
    catalog.header = header_text(header, translation != nullptr);
    catalog.header_fuzzy = translation == nullptr;
    std::size_t records = records_in(original.size());
    std::size_t translated_records = translation != nullptr ? records_in(translation->size()) : 0;
    for (std::size_t n = 1; n <= records; ++n) {
        std::string_view record = record_at(original, n);
        PoEntry entry;
        entry.has_context = true;
        entry.context = std::to_string(n);
        std::string_view text = record_shown_text(record);
        entry.msgid = text.empty() ? std::string(BLANK_TEXT) : prompt_text_encode(text, false);
        entry.reference_file = header.project;
        entry.reference_line = n;
        entry.extracted.emplace_back(TRANSLATION_LIMIT_NOTE);
        entry.extracted.push_back(note_line(CODE_NOTE, encoded_code(record[0])));
        if (!record_trim_blanks(record_hidden_bytes(record)).empty())
            entry.extracted.push_back(
                note_line(HIDDEN_NOTE, encoded_hidden(record_hidden_bytes(record))));
        if (n <= translated_records) {
            std::string_view translated = record_at(*translation, n);
            if (translated != record) {
                std::string_view translated_text = record_shown_text(translated);
                entry.msgstr = translated_text.empty() ? std::string(BLANK_TEXT)
                                                       : prompt_text_encode(translated_text, false);
            }
            if (translated[0] != record[0])
                entry.extracted.push_back(
                    note_line(std::string(TRANSLATION_NOTE) + std::string(CODE_NOTE),
                              encoded_code(translated[0])));
            if (record_hidden_bytes(translated) != record_hidden_bytes(record))
                entry.extracted.push_back(
                    note_line(std::string(TRANSLATION_NOTE) + std::string(HIDDEN_NOTE),
                              encoded_hidden(record_hidden_bytes(translated))));
        }
        catalog.entries.push_back(std::move(entry));
    }
    if (original.size() % RECORD != 0)
        result.original_warnings.push_back("the partial " + label(records + 1) + " (" +
                                           std::to_string(original.size() % RECORD) +
                                           " bytes), which the PO file leaves out");
    if (translation == nullptr) return result;
    if (translation->size() > records * RECORD) {
        std::size_t extra = translated_records > records ? translated_records - records : 0;
        std::string what = extra > 0 ? records_phrase(extra) : std::string("a partial record");
        if (extra > 0 && translation->size() % RECORD != 0) what += " and a partial record";
        result.translation_warnings.push_back(
            "the translation has " + what +
            " beyond the original's records, which the PO file leaves out");
    } else if (translation->size() % RECORD != 0) {
        result.translation_warnings.push_back("the partial " + label(translated_records + 1) +
                                              " (" + std::to_string(translation->size() % RECORD) +
                                              " bytes), which the PO file leaves out");
    }
    return result;
}

TranslationImport translation_import(std::string_view original, const PoCatalog& catalog,
                                     std::string_view existing,
                                     const TranslationImportOptions& options) {
    TranslationImport result;
    ImportInput in;
    in.original = original;
    in.records = records_in(original.size());
    in.options = options;
    std::string beyond;
    std::string whole = existing_records(existing, in.records, beyond, result.file_warnings);
    in.existing = whole;
    std::string file(original.substr(0, in.records * RECORD));
    std::map<std::size_t, std::size_t> line_of_record;  // the current entries seen
    for (const PoEntry& entry : catalog.entries) {
        count_entry(entry, result);
        EntryDecision d = decide_entry(entry, in);
        if (d.current) {
            auto [seen, fresh] = line_of_record.emplace(d.number, entry.line);
            if (!fresh) {
                d.errors.push_back(another_entry(d.number, seen->second));
                d.used = false;
            }
        }
        for (std::string& error : d.errors)
            result.errors.push_back({entry.line, std::move(error)});
        for (std::string& warning : d.warnings)
            result.warnings.push_back({entry.line, std::move(warning)});
        if (d.used) file.replace((d.number - 1) * RECORD, RECORD, d.record);
    }
    // Records left as in the original still take the existing translation's
    // code and bytes 76-79.
    for (std::size_t n = 1; n <= in.records && n <= records_in(whole.size()); ++n) {
        std::string_view now = record_at(file, n);
        if (now != record_at(original, n)) continue;
        file.replace((n - 1) * RECORD, RECORD,
                     with_text(record_at(whole, n), record_shown_text(now)));
    }
    file += beyond;
    if (result.errors.empty()) result.file = std::move(file);
    return result;
}

// Finds two forms, from left to right: @X with two hexadecimal digits, and a name between two @
// signs, optionally with a colon and an argument. Codes are returned as written, repeats included,
// so that they can be counted.
std::vector<std::string> translation_codes_of(std::string_view text) {
    std::vector<std::string> codes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '@') {
            ++i;
            continue;
        }
        // Tested before the names, because X starts a name as well: @X0F@ gives the colour-like
        // form @X0F and not a name X0F.
        if (i + 3 < text.size() && text[i + 1] == 'X' && is_hex(text[i + 2]) &&
            is_hex(text[i + 3])) {
            codes.emplace_back(text.substr(i, 4));
            i += 4;
            continue;
        }
        std::size_t j = i + 1;
        if (j < text.size() && is_name_start(text[j])) {
            while (j < text.size() && is_name_part(text[j]))
                ++j;
            if (j < text.size() && text[j] == ':') {
                ++j;
                // An argument may hold any character but a blank or the closing @, so a stray @
                // word: does not swallow the text after it.
                while (j < text.size() && text[j] != '@' && text[j] != ' ')
                    ++j;
            }
            if (j < text.size() && text[j] == '@') {
                codes.emplace_back(text.substr(i, j + 1 - i));
                // Goes past the closing @, which therefore cannot open another code: @A@B@ gives
                // @A@ alone.
                i = j + 1;
                continue;
            }
        }
        // No code starts here, so just this @ is skipped and a later one is still tried: "me@home
        // @USER@" gives @USER@.
        ++i;
    }
    return codes;
}

std::vector<std::string> translation_check_record(std::uint64_t number,
                                                  std::string_view original_record,
                                                  std::string_view translated_record) {
    std::vector<std::string> findings;
    std::vector<std::string> wanted = translation_codes_of(record_shown_text(original_record));
    std::vector<std::string> found = translation_codes_of(record_shown_text(translated_record));
    auto count = [](const std::vector<std::string>& codes, const std::string& code) {
        return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code));
    };
    std::vector<std::string> codes = wanted;
    codes.insert(codes.end(), found.begin(), found.end());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string& code = codes[i];
        if (std::find(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(i), code) !=
            codes.begin() + static_cast<std::ptrdiff_t>(i))
            continue;  // told already
        std::size_t want = count(wanted, code);
        std::size_t have = count(found, code);
        if (have < want)
            findings.push_back(label(number) + ": " + code + " missing" + times(want - have));
        else if (have > want)
            findings.push_back(label(number) + ": " + code + " extra" + times(have - want));
    }
    if (!original_record.empty() && !translated_record.empty() &&
        original_record[0] != translated_record[0])
        findings.push_back(label(number) + ": code " + encoded_code(translated_record[0]) +
                           ", original " + encoded_code(original_record[0]));
    return findings;
}

std::vector<std::string> translation_check_files(std::string_view original,
                                                 std::string_view translation) {
    std::vector<std::string> findings;
    std::size_t records = std::min(records_in(original.size()), records_in(translation.size()));
    for (std::size_t n = 1; n <= records; ++n) {
        if (record_at(original, n) == record_at(translation, n)) continue;
        for (std::string& finding :
             translation_check_record(n, record_at(original, n), record_at(translation, n)))
            findings.push_back(std::move(finding));
    }
    return findings;
}

TranslationCatalogCheck translation_check_catalog(const PoCatalog& catalog,
                                                  const TranslationImportOptions& options) {
    TranslationCatalogCheck check;
    std::map<std::size_t, std::size_t> line_of_record;
    for (const PoEntry& entry : catalog.entries) {
        if (entry.obsolete || (entry.fuzzy && !options.use_fuzzy)) continue;
        std::size_t number = 0;
        auto find = [&entry, &check](std::string message) {
            check.findings.push_back({entry.line, std::move(message)});
        };
        if (!record_number_of(entry, SIZE_MAX, number)) {
            find(!entry.has_context
                     ? std::string(NO_CONTEXT)
                     : "msgctxt \"" + prompt_text_shown(entry.context) + "\" is no record number");
            continue;
        }
        auto [seen, fresh] = line_of_record.emplace(number, entry.line);
        if (!fresh) {
            find(another_entry(number, seen->second));
            continue;
        }
        TranslationNote note = note_of(entry);
        for (const std::string& unread : note.unread)
            check.warnings.push_back({entry.line, label(number) + ": " + unread});
        if (entry.plural) {
            find(label(number) + ": " + std::string(PLURAL));
            continue;
        }
        if (entry.msgstr.empty()) continue;
        std::string msgid;
        std::string msgstr;
        std::string error;
        std::vector<char32_t> replaced;
        if (!translated_text(entry, options, msgstr, error, replaced)) {
            find(label(number) + " \"" + prompt_text_shown(entry.msgid) + "\": " + error);
            continue;
        }
        if (!prompt_text_decode(entry.msgid, msgid, error)) msgid = entry.msgid;
        std::string original_record(1, static_cast<char>(note.original_code));
        std::string translated_record(
            1, static_cast<char>(note.has_code ? note.code : note.original_code));
        original_record.resize(RECORD, static_cast<char>(CHAR_BLANK));
        translated_record.resize(RECORD, static_cast<char>(CHAR_BLANK));
        original_record = with_text(original_record, std::string_view(msgid).substr(0, TEXT_BYTES));
        translated_record = with_text(translated_record, msgstr);
        for (std::string& finding :
             translation_check_record(number, original_record, translated_record))
            find(std::move(finding));
    }
    return check;
}
