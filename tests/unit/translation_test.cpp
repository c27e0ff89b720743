// Prompt files as PO files: what an import makes of every kind of PO input,
// the catalog an export writes, the way back to the same bytes, and the
// check of macros, colour codes and codes.
#include "tools/translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/records.h"
#include "tools/po_file.h"

namespace {

// Three records for three situations: macros and a colour code in the text, bytes 76-79 filled
// with "12", and an empty text. The expected files below are built from the same pieces, so a
// change here has to be carried into them.
const std::string ORIGINAL = prompt_record('A', "Hello @USER@, @X0Fwelcome") +
                             prompt_record('B', "Bye", "12") + prompt_record('C', "");

const std::string PO_HEADER =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\n";

// An entry of ORIGINAL's record 1 or 2, with its msgid as exported.
std::string entry(int record, const std::string& msgstr, const std::string& flags = "") {
    // The unused first element lets the 1-based record number serve as the index. Only 1 and 2 are
    // valid; 3 would read past the end. msgstr is pasted in as it is, so callers must write PO
    // escapes themselves.
    const char* msgids[] = {"", "Hello @USER@, @X0Fwelcome", "Bye"};
    return flags + "msgctxt \"" + std::to_string(record) + "\"\nmsgid \"" + msgids[record] +
           "\"\nmsgstr \"" + msgstr + "\"\n\n";
}

// One "line: message" per problem, each closed by a line end. An empty result therefore means no
// problems, which is what the tests compare with.
std::string joined(const std::vector<PoProblem>& problems) {
    std::string out;
    for (const PoProblem& p : problems)
        out += std::to_string(p.line) + ": " + p.message + "\n";
    return out;
}

// The outcome of an import flattened to strings, so that a case can state all it expects as
// literals. counts reads translated/fuzzy/untranslated and stays empty when the import was
// refused.
struct Imported {
    std::string file;
    std::string problems;  // parse errors, or the import's errors
    std::string warnings;
    std::string counts;
};

Imported import_po(const std::string& po, const std::string& existing = "", bool use_fuzzy = false,
                   bool replace_typographic = false) {
    Imported out;
    PoCatalog catalog;
    std::vector<PoProblem> problems;
    if (!po_file_parse(po, catalog, problems)) {
        out.problems = joined(problems);
        return out;
    }
    TranslationImport result =
        translation_import(ORIGINAL, catalog, existing, {use_fuzzy, replace_typographic});
    out.file = result.file;
    out.problems = joined(result.errors);
    out.warnings = joined(result.warnings);
    if (result.errors.empty())
        out.counts = std::to_string(result.translated) + "/" + std::to_string(result.fuzzy) + "/" +
                     std::to_string(result.untranslated);
    return out;
}

}  // namespace

TEST(Translation, ImportTakesTranslatedEntriesAndRefusesFaultyOnes) {
    const std::string hello_de = "Hallo @USER@, @X0Fwillkommen";
    struct Case {
        const char* name;
        std::string po;
        bool use_fuzzy;
        std::string file;  // empty: nothing to write
        std::string problems;
        std::string warnings;
        std::string counts;
        bool replace_typographic = false;
    };
    const std::string fuzzy = "#, fuzzy\n";
    // clang-format off
    const std::vector<Case> cases = {
        {"good", PO_HEADER + entry(1, hello_de) + entry(2, "Tsch\xC3\xBC\xC3\x9F"), false,
         prompt_record('A', hello_de) + prompt_record('B', "Tsch\x81\xE1", "12") + prompt_record('C', ""), "", "", "2/0/0"},
        {"untranslated and no entry at all", PO_HEADER + entry(1, ""), false, ORIGINAL, "", "", "0/0/1"},
        {"an empty translation", PO_HEADER + entry(2, "\\\\x20"), false,
         prompt_record('A', "Hello @USER@, @X0Fwelcome") + prompt_record('B', "", "12") + prompt_record('C', ""), "", "", "1/0/0"},
        {"decomposed letters", PO_HEADER + entry(2, "Tschu\xCC\x88\xC3\x9F"), false,
         prompt_record('A', "Hello @USER@, @X0Fwelcome") + prompt_record('B', "Tsch\x81\xE1", "12") + prompt_record('C', ""), "", "", "1/0/0"},
        {"fuzzy", PO_HEADER + entry(2, "Tsch\xC3\xBC\xC3\x9F", "#, fuzzy\n"), false, ORIGINAL, "", "", "0/1/0"},
        {"fuzzy and empty: untranslated, as msgfmt counts it", PO_HEADER + entry(2, "", "#, fuzzy\n"), false, ORIGINAL, "", "", "0/0/1"},
        {"fuzzy taken", PO_HEADER + entry(2, "Tsch\xC3\xBC\xC3\x9F", "#, fuzzy\n"), true,
         prompt_record('A', "Hello @USER@, @X0Fwelcome") + prompt_record('B', "Tsch\x81\xE1", "12") + prompt_record('C', ""), "", "", "0/1/0"},
        {"stale: the original changed", PO_HEADER + "msgctxt \"2\"\nmsgid \"Good-bye\"\nmsgstr \"Tsch\xC3\xBC\xC3\x9F\"\n", false,
         ORIGINAL, "", "6: record 2: stale, not used: its msgid is \"Good-bye\", the original's text now \"Bye\"\n", "1/0/0"},
        {"a #~ entry is left alone", PO_HEADER + "#~ msgctxt \"2\"\n#~ msgid \"Bye\"\n#~ msgstr \"Tsch\xC3\xBC\xC3\x9F\"\n", false, ORIGINAL, "", "", "0/0/0"},
        {"macros lost: imported with warnings", PO_HEADER + entry(1, "Hallo, willkommen @X0F@X0F"), false,
         prompt_record('A', "Hallo, willkommen @X0F@X0F") + prompt_record('B', "Bye", "12") + prompt_record('C', ""), "",
         "6: record 1: @USER@ missing\n6: record 1: @X0F extra\n", "1/0/0"},
        {"malformed", PO_HEADER + "msgctxt \"1\"\nmsgid \"Hello\nmsgstr \"x\"\n", false, "", "7: end-of-line within string\n", "", ""},
        {"unknown keyword", PO_HEADER + "msgctxt \"1\"\nmsgid \"Bye\"\nmsgstr \"x\"\nmsgfoo \"y\"\n", false, "",
         "8: keyword \"msgfoo\" unknown\n8: syntax error\n", "", ""},
        {"no record number", PO_HEADER + "msgctxt \"two\"\nmsgid \"Bye\"\nmsgstr \"x\"\n", false, "",
         "6: msgctxt \"two\" is no record number of the original (1 to 3)\n", "", ""},
        {"beyond the original", PO_HEADER + "msgctxt \"4\"\nmsgid \"Bye\"\nmsgstr \"x\"\n", false, "",
         "6: msgctxt \"4\" is no record number of the original (1 to 3)\n", "", ""},
        {"no msgctxt", PO_HEADER + "msgid \"Bye\"\nmsgstr \"x\"\n", false, "",
         "5: an entry without msgctxt; each entry's msgctxt is the number of its record\n", "", ""},
        {"two entries for one record", PO_HEADER + entry(2, "a") + "msgctxt \"2\"\nmsgid \"B\\\\x79e\"\nmsgstr \"b\"\n", false, "",
         "10: record 2 has another entry, at line 6\n", "", ""},
        {"a stale second entry is only named", PO_HEADER + entry(2, "a") + "msgctxt \"2\"\nmsgid \"Good-bye\"\nmsgstr \"b\"\n", false,
         prompt_record('A', "Hello @USER@, @X0Fwelcome") + prompt_record('B', "a", "12") + prompt_record('C', ""), "",
         "10: record 2: stale, not used: its msgid is \"Good-bye\", the original's text now \"Bye\"\n", "2/0/0"},
        {"the same entry twice", PO_HEADER + entry(2, "a") + entry(2, "b"), false, "",
         "10: duplicate message definition\n", "", ""},
        {"too long", PO_HEADER + entry(2, std::string(76, 'x')), false, "",
         "6: record 2: the text is 76 bytes long; at most 75 fit\n", "", ""},
        {"no code page 437 byte", PO_HEADER + entry(2, "5 \xE2\x82\xAC"), false, "",
         "6: record 2: character \xE2\x82\xAC U+20AC has no byte in code page 437\n", "", ""},
        {"every character named, typographic ones with their plain text", PO_HEADER + entry(2, "Geht\xE2\x80\x99s \xE2\x80\xA6 5 \xE2\x82\xAC \xE2\x80\x93 \xE2\x80\x99\xE2\x8C\x82"), false, "",
         "6: record 2: 5 characters have no printable byte in code page 437: \xE2\x80\x99 U+2019 (write '), \xE2\x80\xA6 U+2026 (write ...), "
         "\xE2\x82\xAC U+20AC, \xE2\x80\x93 U+2013 (write -), \xE2\x8C\x82 U+2302 (control byte \\x7f) (--replace-typographic does so)\n", "", ""},
        {"typographic characters replaced", PO_HEADER + entry(2, "Geht\xE2\x80\x99s \xE2\x80\x9Cja\xE2\x80\x9D\xE2\x80\xA6\xE2\x80\xAF\xE2\x80\x99"), false,
         prompt_record('A', "Hello @USER@, @X0Fwelcome") + prompt_record('B', "Geht's \"ja\"... '", "12") + prompt_record('C', ""), "",
         "6: record 2: replaced \xE2\x80\x99 U+2019 by ', \xE2\x80\x9C U+201C by \", \xE2\x80\x9D U+201D by \", \xE2\x80\xA6 U+2026 by ..., U+202F by a blank\n", "1/0/0", true},
        {"the glyph of a control byte", PO_HEADER + entry(2, "\xE2\x8C\x82"), false, "",
         "6: record 2: character \xE2\x8C\x82 U+2302 is the glyph of control byte 127; if that byte is meant, write \\x7f\n", "", ""},
        {"a lone combining mark", PO_HEADER + entry(2, "\xCC\x88"), false, "",
         "6: record 2: character \xE2\x97\x8C\xCC\x88 U+0308 has no byte in code page 437\n", "", ""},
        {"plural forms", PO_HEADER + "msgctxt \"2\"\nmsgid \"Bye\"\nmsgid_plural \"Byes\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\n", false, "",
         "6: record 2: an entry with plural forms; a prompt has none\n", "", ""},
        {"an unused fuzzy entry's fault is a warning", PO_HEADER + entry(2, "5 \xE2\x82\xAC", fuzzy), false, ORIGINAL, "",
         "7: record 2, fuzzy and not used: character \xE2\x82\xAC U+20AC has no byte in code page 437\n", "0/1/0"},
        {"a used fuzzy entry's fault refuses", PO_HEADER + entry(2, "5 \xE2\x82\xAC", fuzzy), true, "",
         "7: record 2: character \xE2\x82\xAC U+20AC has no byte in code page 437\n", "", ""},
        {"the header msgmerge copied into a blank record", PO_HEADER + fuzzy + "msgctxt \"3\"\nmsgid \"\"\nmsgstr \"Language: de\\n\"\n", false, ORIGINAL, "",
         "7: record 3, fuzzy and not used: control character 10 must be written as the escape \\x0a\n", "0/1/0"},
        {"an unused entry with no record number", PO_HEADER + fuzzy + "msgctxt \"two\"\nmsgid \"Bye\"\nmsgstr \"x\"\n", false, ORIGINAL, "",
         "7: an entry, fuzzy and not used: msgctxt \"two\" is no record number of the original (1 to 3)\n", "0/1/0"},
        {"a stale entry's fault", PO_HEADER + "msgctxt \"2\"\nmsgid \"Good-bye\"\nmsgstr \"" + std::string(76, 'x') + "\"\n", false, ORIGINAL, "",
         "6: record 2: stale, not used: its msgid is \"Good-bye\", the original's text now \"Bye\"\n"
         "6: record 2, stale and not used: the text is 76 bytes long; at most 75 fit\n", "1/0/0"},
        {"an obsolete entry's fault", PO_HEADER + "#~ msgctxt \"2\"\n#~ msgid \"Bye\"\n#~ msgstr \"\xE2\x82\xAC\"\n", false, ORIGINAL, "",
         "6: record 2, obsolete (#~) and not used: character \xE2\x82\xAC U+20AC has no byte in code page 437\n", "0/0/0"},
        {"a note that cannot be read", PO_HEADER + "#. translation: code BB\n#. translation: bytes 76-79: 12345\n#. translation: colour red\n" + entry(2, "x"), false,
         prompt_record('A', "Hello @USER@, @X0Fwelcome") + prompt_record('B', "x", "12") + prompt_record('C', ""), "",
         "9: record 2: the note \"translation: code BB\" is not read: a code is one character (a blank is written \\x20)\n"
         "9: record 2: the note \"translation: bytes 76-79: 12345\" is not read: bytes 76-79 are 4 bytes; this note gives 5\n"
         "9: record 2: the note \"translation: colour red\" is not read: a note of the translation gives its \"code\" or its \"bytes 76-79\"\n", "1/0/0"},
        {"a msgctxt shown as its text", PO_HEADER + "msgctxt \"\xEF\xBC\x91\\033\"\nmsgid \"Bye\"\nmsgstr \"x\"\n", false, "",
         "6: msgctxt \"\xEF\xBC\x91\\x1b\" is no record number of the original (1 to 3)\n", "", ""},
        {"a template's charset placeholder", "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=CHARSET\\n\"\n\n" + entry(2, "Tschuess"), false,
         prompt_record('A', "Hello @USER@, @X0Fwelcome") + prompt_record('B', "Tschuess", "12") + prompt_record('C', ""), "", "", "1/0/0"},
        {"Latin-1", "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n" + entry(2, "Tsch\xFC\xDF"), false,
         prompt_record('A', "Hello @USER@, @X0Fwelcome") + prompt_record('B', "Tsch\x81\xE1", "12") + prompt_record('C', ""), "", "", "1/0/0"},
        {"an unknown charset", "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=NO-SUCH-SET\\n\"\n\n" + entry(2, "x"), false, "",
         "0: the charset NO-SUCH-SET of its header is not known; convert it with msgconv --to-code=UTF-8\n", "", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Imported got = import_po(c.po, "", c.use_fuzzy, c.replace_typographic);
        EXPECT_EQ(got.problems, c.problems);
        EXPECT_EQ(got.file, c.file);
        EXPECT_EQ(got.warnings, c.warnings);
        EXPECT_EQ(got.counts, c.counts);
    }
}

// Codes and bytes 76-79 stay the existing translation's; a record it does
// not have takes the original's, never blanks.
TEST(Translation, ImportKeepsTheExistingTranslationsCodes) {
    // Two records against the original's three, with codes X and Y in place of A and B, and "HH"
    // where the original has nothing in bytes 76-79.
    const std::string existing = prompt_record('X', "Hallo", "HH") + prompt_record('Y', "Tsch");
    Imported got = import_po(PO_HEADER + entry(1, "Hallo @USER@, @X0Fwillkommen"), existing);
    EXPECT_EQ(got.problems, "");
    // Record 1 takes the new text but keeps X and "HH". Record 2 has no entry, so its text goes
    // back to the original's "Bye" and does not stay "Tsch", yet it keeps code Y and its blank
    // bytes 76-79 rather than "12". Record 3 is missing from the existing file and comes whole
    // from ORIGINAL.
    EXPECT_EQ(got.file, prompt_record('X', "Hallo @USER@, @X0Fwillkommen", "HH") +
                            prompt_record('Y', "Bye") + prompt_record('C', ""));
    // Only record 1, which has an entry, draws a warning; record 2's Y against B passes without
    // one.
    EXPECT_EQ(got.warnings, "6: record 1: code X, original A\n");
}

// The last record too, translated or not, keeps the existing translation's
// code and bytes 76-79; records beyond the original's and a partial last
// record are kept, and named.
TEST(Translation, ImportKeepsEveryRecordOfTheExistingTranslation) {
    const std::string existing = prompt_record('X', "Hallo", "HH") + prompt_record('Y', "Tsch") +
                                 prompt_record('Z', "", "ZZ");
    struct Case {
        const char* name;
        std::string existing;
        std::string po;
        std::string file;
        std::vector<std::string> file_warnings;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"the last record untranslated", existing, PO_HEADER + entry(1, "Hallo @USER@, @X0Fwillkommen"),
         prompt_record('X', "Hallo @USER@, @X0Fwillkommen", "HH") + prompt_record('Y', "Bye") + prompt_record('Z', "", "ZZ"), {}},
        {"the last record translated", existing, PO_HEADER + "msgctxt \"3\"\nmsgid \"\\\\x20\"\nmsgstr \"neu\"\n",
         prompt_record('X', "Hello @USER@, @X0Fwelcome", "HH") + prompt_record('Y', "Bye") + prompt_record('Z', "neu", "ZZ"), {}},
        {"records beyond the original's", existing + prompt_record('Q', "mehr") + "Pa", PO_HEADER,
         prompt_record('X', "Hello @USER@, @X0Fwelcome", "HH") + prompt_record('Y', "Bye") + prompt_record('Z', "", "ZZ") + prompt_record('Q', "mehr") + "Pa",
         {"1 record and a partial record beyond the original's 3 records kept as it was"}},
        {"two records beyond", existing + prompt_record('Q', "mehr") + prompt_record('R', ""), PO_HEADER,
         prompt_record('X', "Hello @USER@, @X0Fwelcome", "HH") + prompt_record('Y', "Bye") + prompt_record('Z', "", "ZZ") + prompt_record('Q', "mehr") + prompt_record('R', ""),
         {"2 records beyond the original's 3 records kept as they were"}},
        {"a partial record inside the original's", prompt_record('X', "Hallo", "HH") + "Yab", PO_HEADER + entry(2, "Tsch"),
         prompt_record('X', "Hello @USER@, @X0Fwelcome", "HH") + prompt_record('Y', "Tsch") + prompt_record('C', ""),
         {"the partial record 2 (3 bytes) completed with blanks, its code kept"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoCatalog catalog;
        std::vector<PoProblem> problems;
        ASSERT_TRUE(po_file_parse(c.po, catalog, problems)) << joined(problems);
        TranslationImport result = translation_import(ORIGINAL, catalog, c.existing, {});
        EXPECT_EQ(joined(result.errors), "");
        EXPECT_EQ(result.file, c.file);
        EXPECT_EQ(result.file_warnings, c.file_warnings);
    }
}

TEST(Translation, ExportWritesOneEntryPerRecord) {
    const std::string translation =
        prompt_record('A', "Hallo @USER@, @X0Fwillkommen") + prompt_record('Z', "", "34");
    TranslationHeader header{"PCBTEXT", "de", "2026-12-25 21:00+0000", "2026-12-25 22:00+0000",
                             "kelmor-text 1.0.0"};
    TranslationExport exported = translation_export(ORIGINAL, &translation, header);
    const PoCatalog& catalog = exported.catalog;
    std::string bytes;
    std::string error;
    ASSERT_TRUE(po_file_render(catalog, bytes, error)) << error;
    EXPECT_EQ(bytes,
              "msgid \"\"\n"
              "msgstr \"\"\n"
              "\"Project-Id-Version: PCBTEXT\\n\"\n"
              "\"Report-Msgid-Bugs-To: \\n\"\n"
              "\"POT-Creation-Date: 2026-12-25 21:00+0000\\n\"\n"
              "\"PO-Revision-Date: 2026-12-25 22:00+0000\\n\"\n"
              "\"Last-Translator: \\n\"\n"
              "\"Language-Team: \\n\"\n"
              "\"Language: de\\n\"\n"
              "\"MIME-Version: 1.0\\n\"\n"
              "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
              "\"Content-Transfer-Encoding: 8bit\\n\"\n"
              "\"X-Generator: kelmor-text 1.0.0\\n\"\n"
              "\n"
              "#. at most 75 characters\n"
              "#. code A\n"
              "#: PCBTEXT:1\n"
              "msgctxt \"1\"\n"
              "msgid \"Hello @USER@, @X0Fwelcome\"\n"
              "msgstr \"Hallo @USER@, @X0Fwillkommen\"\n"
              "\n"
              "#. at most 75 characters\n"
              "#. code B\n"
              "#. bytes 76-79: 12\n"
              "#. translation: code Z\n"
              "#. translation: bytes 76-79: 34\n"
              "#: PCBTEXT:2\n"
              "msgctxt \"2\"\n"
              "msgid \"Bye\"\n"
              "msgstr \"\\\\x20\"\n"
              "\n"
              "#. at most 75 characters\n"
              "#. code C\n"
              "#: PCBTEXT:3\n"
              "msgctxt \"3\"\n"
              "msgid \"\\\\x20\"\n"
              "msgstr \"\"\n");
    EXPECT_TRUE(exported.translation_warnings.empty());

    // A template: every msgstr empty, the header fuzzy with its placeholders.
    PoCatalog pot = translation_export(ORIGINAL, nullptr, header).catalog;
    ASSERT_TRUE(po_file_render(pot, bytes, error)) << error;
    EXPECT_EQ(bytes.rfind("#, fuzzy\nmsgid \"\"\n", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\""), std::string::npos);
    for (const PoEntry& e : pot.entries)
        EXPECT_EQ(e.msgstr, "");

    // Every record left out is named, wherever it lies, in the file it lies in.
    struct Left {
        std::string original;
        std::string translation;
        std::vector<std::string> original_warnings;
        std::vector<std::string> translation_warnings;
    };
    const std::string beyond = "the translation has ";
    const std::string out = " beyond the original's records, which the PO file leaves out";
    // clang-format off
    const std::vector<Left> cases = {
        {ORIGINAL, translation + prompt_record('Q', "extra") + "P", {}, {beyond + "a partial record" + out}},
        {ORIGINAL, ORIGINAL + prompt_record('Q', "x") + prompt_record('R', "y"), {}, {beyond + "2 records" + out}},
        {ORIGINAL, ORIGINAL + prompt_record('Q', "x") + prompt_record('R', "y") + "P", {}, {beyond + "2 records and a partial record" + out}},
        {ORIGINAL, prompt_record('A', "Hallo") + "Bx", {}, {"the partial record 2 (2 bytes), which the PO file leaves out"}},
        {ORIGINAL + "C", translation, {"the partial record 4 (1 bytes), which the PO file leaves out"}, {}},
    };
    // clang-format on
    for (const Left& c : cases) {
        SCOPED_TRACE(c.translation.size());
        TranslationExport left = translation_export(c.original, &c.translation, header);
        EXPECT_EQ(left.original_warnings, c.original_warnings);
        EXPECT_EQ(left.translation_warnings, c.translation_warnings);
    }
}

// Export, the PO file's bytes, parse and import give the translation back,
// codes and bytes 76-79 included, into a file that did not exist.
TEST(Translation, RoundTripGivesTheTranslationBack) {
    // clang-format off
    const std::vector<std::string> translations = {
        ORIGINAL,
        prompt_record('A', "Hallo @USER@") + prompt_record('B', "Bye", "12") + prompt_record('C', "neu"),
        prompt_record('Q', "\\ C:\\PCB \x1b[1m \xB0\xC9\xCD\xFF \"quoted\"", " 1 ") + prompt_record('\xFF', "", "") + prompt_record(' ', "  indented", "\x01\x02\x03\x04"),
        prompt_record('A', "Hello @USER@, @X0Fwelcome", "ZZZZ") + prompt_record('B', "") + prompt_record('C', std::string(75, '~')),
    };
    // clang-format on
    TranslationHeader header{"PCBTEXT", "", "2026-12-25 21:00+0000", "2026-12-25 22:00+0000",
                             "kelmor-text"};
    for (const std::string& translation : translations) {
        SCOPED_TRACE(translation);
        std::string bytes;
        std::string error;
        ASSERT_TRUE(po_file_render(translation_export(ORIGINAL, &translation, header).catalog,
                                   bytes, error));
        PoCatalog catalog;
        std::vector<PoProblem> problems;
        ASSERT_TRUE(po_file_parse(bytes, catalog, problems)) << joined(problems);
        TranslationImport result = translation_import(ORIGINAL, catalog, "", {});
        EXPECT_EQ(joined(result.errors), "");
        EXPECT_EQ(result.file, translation);
    }
}

// Every byte, in codes, texts and bytes 76-79, comes back through the PO
// file, whatever line ends it has by then; no line of it ends in a
// backslash, which gettext would join to the next.
TEST(Translation, EveryByteComesBackThroughAnyLineEnds) {
    const std::string numbered = numbered_records(300, 'A', "Prompt");
    const std::string every = every_byte_records();
    TranslationHeader header{"PCBTEXT", "", "2026-12-25 21:00+0000", "2026-12-25 22:00+0000",
                             "kelmor-text"};
    for (const auto& [original, translation] :
         {std::pair{numbered, every}, std::pair{every, numbered}}) {
        std::string bytes;
        std::string error;
        ASSERT_TRUE(po_file_render(translation_export(original, &translation, header).catalog,
                                   bytes, error))
            << error;
        for (std::size_t end = bytes.find('\n'); end != std::string::npos;
             end = bytes.find('\n', end + 1))
            ASSERT_NE(bytes[end - 1], '\\') << bytes.substr(bytes.rfind('\n', end - 1), end);
        for (const std::string line_end : {"\n", "\r\n", "\r"}) {
            SCOPED_TRACE(testing::PrintToString(line_end));
            std::string ended;
            for (char c : bytes)
                ended += c == '\n' ? line_end : std::string(1, c);
            PoCatalog catalog;
            std::vector<PoProblem> problems;
            ASSERT_TRUE(po_file_parse(ended, catalog, problems)) << joined(problems);
            TranslationImport result = translation_import(original, catalog, "", {});
            EXPECT_EQ(joined(result.errors), "");
            EXPECT_TRUE(result.file == translation);
        }
    }
}

TEST(Translation, CheckFindsLostMacrosColoursAndCodes) {
    struct Case {
        std::string original;
        std::string translation;
        std::vector<std::string> findings;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {prompt_record('A', "Hi @USER@"), prompt_record('A', "Hallo @USER@"), {}},
        {prompt_record('A', "Hi @USER@"), prompt_record('A', "Hallo"), {"record 1: @USER@ missing"}},
        {prompt_record('A', "@X0FHi"), prompt_record('A', "@X0F@X0FHallo"), {"record 1: @X0F extra"}},
        {prompt_record('A', "@X0FHi @X07"), prompt_record('A', "@X07Hallo @X0F"), {}},
        {prompt_record('A', "@FIRST@ @FIRST@ @TIMELEFT@"), prompt_record('A', "@TIMELEFT@ @FIRST@"), {"record 1: @FIRST@ missing"}},
        {prompt_record('A', "@FIRST@ @FIRST@ @FIRST@"), prompt_record('A', "x"), {"record 1: @FIRST@ missing 3 times"}},
        {prompt_record('A', "@USER:20@ on"), prompt_record('A', "@USER@ an"), {"record 1: @USER:20@ missing", "record 1: @USER@ extra"}},
        {prompt_record('A', "mail me at a@b.c or @ home"), prompt_record('A', "kein Makro"), {}},
        {prompt_record('A', "@XZZ is no colour"), prompt_record('A', "keine Farbe"), {}},
        {prompt_record('A', "@X0fHi"), prompt_record('A', "Hallo"), {"record 1: @X0f missing"}},
        {prompt_record('A', "Hi"), prompt_record('B', "Hallo"), {"record 1: code B, original A"}},
        {prompt_record(' ', "Hi"), prompt_record('\x01', "Hallo"), {"record 1: code \\x01, original \\x20"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.translation);
        EXPECT_EQ(translation_check_files(c.original, c.translation), c.findings);
    }
    // Only records that differ are looked at, and only records both files have.
    EXPECT_TRUE(translation_check_files(prompt_record('A', "@USER@") + prompt_record('B', "x"),
                                        prompt_record('A', "@USER@"))
                    .empty());
    const std::string two = prompt_record('A', "Hi") + prompt_record('B', "@USER@");
    EXPECT_EQ(translation_check_files(two, prompt_record('A', "Hallo") + prompt_record('B', "")),
              std::vector<std::string>{"record 2: @USER@ missing"});
}

// check --po finds, in the file's order, what import-po would refuse (with
// the record's text) beside the macros; fuzzy entries only when they would
// be used; notes it cannot read are warned about.
TEST(Translation, CheckOfACatalogReadsItsEntries) {
    PoCatalog catalog;
    std::vector<PoProblem> problems;
    ASSERT_TRUE(po_file_parse(
        PO_HEADER + "#. code A\n#. translation: code B\n" + entry(1, "Hallo @X0Fwillkommen") +
            entry(2, "") + "#~ msgctxt \"2\"\n#~ msgid \"Old bye\"\n#~ msgstr \"@USER@\"\n" +
            "#. translation: code BB\n#, fuzzy\nmsgctxt \"3\"\nmsgid \"Bye\"\nmsgstr \"5 "
            "\xE2\x82\xAC\"\n\n" +
            "msgctxt \"4\"\nmsgid \"Long\"\nmsgstr \"" + std::string(76, 'x') + "\"\n\n" +
            "msgctxt \"x\"\nmsgid \"Bye\"\nmsgstr \"b\"\n",
        catalog, problems))
        << joined(problems);
    TranslationCatalogCheck strict = translation_check_catalog(catalog, {});
    EXPECT_EQ(joined(strict.findings),
              "8: record 1: @USER@ missing\n8: record 1: code B, original A\n"
              "25: record 4 \"Long\": the text is 76 bytes long; at most 75 fit\n"
              "29: msgctxt \"x\" is no record number\n");
    EXPECT_EQ(joined(strict.warnings), "");
    TranslationCatalogCheck fuzzy = translation_check_catalog(catalog, {true, false});
    EXPECT_EQ(joined(fuzzy.findings),
              "8: record 1: @USER@ missing\n8: record 1: code B, original A\n"
              "21: record 3 \"Bye\": character \xE2\x82\xAC U+20AC has no byte in code page 437\n"
              "25: record 4 \"Long\": the text is 76 bytes long; at most 75 fit\n"
              "29: msgctxt \"x\" is no record number\n");
    EXPECT_EQ(joined(fuzzy.warnings),
              "21: record 3: the note \"translation: code BB\" is not read: "
              "a code is one character (a blank is written \\x20)\n");
}
