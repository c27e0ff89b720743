// Prompt files to gettext catalogs and back, and the check of a
// translation's macros and codes.
#include "tools/translation.h"

#include <algorithm>
#include <map>

#include "tools/prompt_text.h"

namespace {

constexpr std::string_view CODE_NOTE = "code ";
constexpr std::string_view HIDDEN_NOTE = "bytes 76-79: ";
constexpr std::string_view TRANSLATION_NOTE = "translation: ";
// A prompt translated as nothing: an empty msgstr would be untranslated.
constexpr std::string_view EMPTY_TRANSLATION = "\\x20";

const auto RECORD = static_cast<std::size_t>(RECORD_BYTES);

std::string encoded_code(char code) {
    return prompt_text_encode(std::string_view(&code, 1), true);
}

std::string encoded_hidden(std::string_view hidden) {
    std::string_view kept = record_trim_blanks(hidden);
    return kept.empty() ? std::string(EMPTY_TRANSLATION) : prompt_text_encode(kept, true);
}

std::string label(std::uint64_t number) {
    return "record " + std::to_string(number);
}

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
    if (!entry.has_context || entry.context.empty() || entry.context.size() > 15) return false;
    number = 0;
    for (char c : entry.context) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    return number >= 1 && number <= records;
}

// The catalog's note of the translation's code and bytes 76-79.
struct TranslationNote {
    bool has_code = false;
    std::uint8_t code = CHAR_BLANK;
    bool has_hidden = false;
    std::string hidden;
    bool has_original_code = false;
    std::uint8_t original_code = CHAR_BLANK;
};

TranslationNote note_of(const PoEntry& entry) {
    TranslationNote note;
    std::string error;
    for (const std::string& comment : entry.extracted) {
        std::string_view line = comment;
        bool translation = line.starts_with(TRANSLATION_NOTE);
        if (translation) line.remove_prefix(TRANSLATION_NOTE.size());
        if (line.starts_with(CODE_NOTE)) {
            std::uint8_t code = CHAR_BLANK;
            if (!prompt_text_decode_code(line.substr(CODE_NOTE.size()), code, error)) continue;
            (translation ? note.has_code : note.has_original_code) = true;
            (translation ? note.code : note.original_code) = code;
        } else if (translation && line.starts_with(HIDDEN_NOTE)) {
            std::string bytes;
            if (!prompt_text_decode(line.substr(HIDDEN_NOTE.size()), bytes, error)) continue;
            bytes = std::string(record_trim_blanks(bytes));
            if (bytes.size() > static_cast<std::size_t>(RECORD_HIDDEN_BYTES)) continue;
            bytes.resize(static_cast<std::size_t>(RECORD_HIDDEN_BYTES),
                         static_cast<char>(CHAR_BLANK));
            note.has_hidden = true;
            note.hidden = bytes;
        }
    }
    return note;
}

// The text of an entry's msgstr as record bytes, or why it cannot be one.
bool translated_text(const PoEntry& entry, std::uint64_t number, std::string& text,
                     std::string& error) {
    if (!prompt_text_decode(entry.msgstr, text, error)) {
        error = label(number) + ": " + error;
        return false;
    }
    text = std::string(record_trim_blanks(text));
    if (text.size() > static_cast<std::size_t>(RECORD_EDITED_TEXT_BYTES)) {
        error = label(number) + ": the text is " + std::to_string(text.size()) +
                " bytes long; at most " + std::to_string(RECORD_EDITED_TEXT_BYTES) + " fit";
        return false;
    }
    return true;
}

std::string with_text(std::string_view record, std::string_view text) {
    std::string out(record);
    std::string field(text);
    field.resize(static_cast<std::size_t>(RECORD_EDITED_TEXT_BYTES), static_cast<char>(CHAR_BLANK));
    out.replace(static_cast<std::size_t>(RECORD_TEXT_OFFSET), field.size(), field);
    return out;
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

std::string times(std::size_t count) {
    if (count == 1) return {};
    return std::string(" ").append(std::to_string(count)).append(" times");
}

}  // namespace

PoCatalog translation_export(std::string_view original, const std::string* translation,
                             const TranslationHeader& header, std::vector<std::string>& warnings) {
    PoCatalog catalog;
    catalog.header = header_text(header, translation != nullptr);
    catalog.header_fuzzy = translation == nullptr;
    std::size_t records = records_in(original.size());
    for (std::size_t n = 1; n <= records; ++n) {
        std::string_view record = record_at(original, n);
        PoEntry entry;
        entry.has_context = true;
        entry.context = std::to_string(n);
        entry.msgid = prompt_text_encode(record_shown_text(record), false);
        entry.extracted.push_back(std::string(CODE_NOTE) + encoded_code(record[0]));
        if (!record_trim_blanks(record_hidden_bytes(record)).empty())
            entry.extracted.push_back(std::string(HIDDEN_NOTE) +
                                      encoded_hidden(record_hidden_bytes(record)));
        if (translation != nullptr && n <= records_in(translation->size())) {
            std::string_view translated = record_at(*translation, n);
            if (translated != record) {
                std::string_view text = record_shown_text(translated);
                entry.msgstr =
                    text.empty() ? std::string(EMPTY_TRANSLATION) : prompt_text_encode(text, false);
            }
            if (translated[0] != record[0])
                entry.extracted.push_back(std::string(TRANSLATION_NOTE) + std::string(CODE_NOTE) +
                                          encoded_code(translated[0]));
            if (record_hidden_bytes(translated) != record_hidden_bytes(record))
                entry.extracted.push_back(std::string(TRANSLATION_NOTE) + std::string(HIDDEN_NOTE) +
                                          encoded_hidden(record_hidden_bytes(translated)));
        }
        catalog.entries.push_back(std::move(entry));
    }
    if (translation != nullptr && translation->size() > records * RECORD) {
        std::size_t extra = records_in(translation->size()) > records
                                ? records_in(translation->size()) - records
                                : 0;
        std::string what = extra > 0 ? std::to_string(extra) + " record" + (extra == 1 ? "" : "s")
                                     : std::string("a partial record");
        if (extra > 0 && translation->size() % RECORD != 0) what += " and a partial record";
        warnings.push_back("the translation has " + what +
                           " beyond the original's records, which the PO file leaves out");
    }
    return catalog;
}

TranslationImport translation_import(std::string_view original, const PoCatalog& catalog,
                                     std::string_view existing, bool use_fuzzy) {
    TranslationImport result;
    std::size_t records = records_in(original.size());
    std::string file(original.substr(0, records * RECORD));
    std::map<std::size_t, std::size_t> line_of_record;  // the entries seen
    std::size_t translated_or_fuzzy = 0;
    for (const PoEntry& entry : catalog.entries) {
        if (entry.obsolete) continue;
        std::size_t number = 0;
        if (!record_number_of(entry, records, number)) {
            result.errors.push_back(
                {entry.line, !entry.has_context
                                 ? "an entry without msgctxt; each entry's msgctxt is the "
                                   "number of its record"
                                 : "msgctxt \"" + prompt_text_encode(entry.context, false) +
                                       "\" is no record number of the original (1 to " +
                                       std::to_string(records) + ")"});
            continue;
        }
        auto [seen, fresh] = line_of_record.emplace(number, entry.line);
        if (!fresh) {
            result.errors.push_back({entry.line, label(number) + " has another entry, at line " +
                                                     std::to_string(seen->second)});
            continue;
        }
        if (entry.plural) {
            result.errors.push_back(
                {entry.line, label(number) + ": an entry with plural forms; a prompt has none"});
            continue;
        }
        std::string_view record = record_at(original, number);
        std::string msgid;
        std::string error;
        if (!prompt_text_decode(entry.msgid, msgid, error) ||
            record_trim_blanks(msgid) != record_shown_text(record)) {
            result.warnings.push_back(
                {entry.line,
                 label(number) +
                     ": obsolete, its msgid is no longer the original's text; not used"});
            continue;
        }
        if (entry.msgstr.empty()) continue;
        std::string text;
        if (!translated_text(entry, number, text, error)) {
            result.errors.push_back({entry.line, error});
            continue;
        }
        ++translated_or_fuzzy;
        if (entry.fuzzy) ++result.fuzzy;
        if (entry.fuzzy && !use_fuzzy) continue;
        if (!entry.fuzzy) ++result.translated;

        // The record's code and bytes 76-79, then its text.
        std::string out(record);
        TranslationNote note = note_of(entry);
        if (number <= records_in(existing.size())) {
            out = std::string(record_at(existing, number));
        } else {
            if (note.has_code) out[0] = static_cast<char>(note.code);
            if (note.has_hidden)
                out.replace(static_cast<std::size_t>(RECORD_HIDDEN_OFFSET), note.hidden.size(),
                            note.hidden);
        }
        out = with_text(out, text);
        for (std::string& finding : translation_check_record(number, record, out))
            result.warnings.push_back({entry.line, finding});
        file.replace((number - 1) * RECORD, RECORD, out);
    }
    // Records left as in the original still take the existing translation's
    // code and bytes 76-79.
    for (std::size_t n = 1; n <= records && n <= records_in(existing.size()); ++n) {
        std::string_view present = record_at(existing, n);
        std::string_view now = record_at(file, n);
        if (now != record_at(original, n)) continue;
        std::string kept(present);
        file.replace((n - 1) * RECORD, RECORD, with_text(kept, record_shown_text(now)));
    }
    result.untranslated = records - translated_or_fuzzy;
    if (result.errors.empty()) result.file = std::move(file);
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const PoProblem& a, const PoProblem& b) { return a.line < b.line; });
    return result;
}

std::vector<std::string> translation_codes_of(std::string_view text) {
    std::vector<std::string> codes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '@') {
            ++i;
            continue;
        }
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
                while (j < text.size() && text[j] != '@' && text[j] != ' ')
                    ++j;
            }
            if (j < text.size() && text[j] == '@') {
                codes.emplace_back(text.substr(i, j + 1 - i));
                i = j + 1;
                continue;
            }
        }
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

std::vector<PoProblem> translation_check_catalog(const PoCatalog& catalog) {
    std::vector<PoProblem> findings;
    for (const PoEntry& entry : catalog.entries) {
        if (entry.obsolete || entry.msgstr.empty()) continue;
        std::size_t number = 0;
        if (!record_number_of(entry, SIZE_MAX, number)) continue;
        std::string msgid;
        std::string msgstr;
        std::string error;
        if (!prompt_text_decode(entry.msgid, msgid, error)) msgid = entry.msgid;
        if (!prompt_text_decode(entry.msgstr, msgstr, error)) msgstr = entry.msgstr;
        TranslationNote note = note_of(entry);
        std::string original_record(1, static_cast<char>(note.original_code));
        std::string translated_record(
            1, static_cast<char>(note.has_code ? note.code : note.original_code));
        const auto shown = static_cast<std::size_t>(RECORD_EDITED_TEXT_BYTES);
        original_record.resize(RECORD, static_cast<char>(CHAR_BLANK));
        translated_record.resize(RECORD, static_cast<char>(CHAR_BLANK));
        original_record = with_text(original_record, std::string_view(msgid).substr(0, shown));
        translated_record = with_text(translated_record, std::string_view(msgstr).substr(0, shown));
        for (std::string& finding :
             translation_check_record(number, original_record, translated_record))
            findings.push_back({entry.line, std::move(finding)});
    }
    return findings;
}
