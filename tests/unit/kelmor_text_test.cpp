// The text form of prompt files: exact round trips, the lines it writes, the
// errors it reports, the change of one record, and the record comparison.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/records.h"
#include "tools/prompt_text.h"

namespace {

// A given seed yields the same bytes on every platform, because the C++ standard fixes the output
// sequence of mt19937. A failing case can thus be rebuilt from its length and seed alone. Each
// byte is the low eight bits of one draw.
std::string random_bytes(std::size_t length, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(length, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Goes file to text and back. Parse errors are added as test failures here rather than left to the
// caller's comparison: a failed parse leaves the file empty, so for an empty input the two sides
// would compare equal and hide the error.
std::string round_trip(const std::string& file) {
    PromptTextParse parsed = prompt_text_parse(prompt_text_dump(file));
    for (const PromptTextError& error : parsed.errors)
        ADD_FAILURE() << "line " << error.line << ": " << error.message;
    return parsed.file;
}

}  // namespace

TEST(PromptText, RoundTripIsExact) {
    // Builds 256 records of 80 bytes in which the byte at position p of record r is (r + p) mod
    // 256, so each of the 80 columns runs through all 256 values once. Record 250, for example,
    // has 260 & 0xFF = 4 at position 10.
    std::string every_byte_everywhere;
    for (int r = 0; r < 256; ++r)
        for (int p = 0; p < 80; ++p)
            every_byte_everywhere += static_cast<char>((r + p) & 0xFF);

    // The name only labels failures. The two random files differ in shape: 70000 bytes are exactly
    // 875 records, while 10001 * 80 + 7 bytes leave a partial record numbered 10002, past what
    // four digits hold. Strings with zero bytes need an explicit length, since a plain literal
    // would end at the first zero.
    struct Case {
        const char* name;
        std::string file;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"one blank record", std::string(80, ' ')},
        {"only a partial record", "A"},
        {"partial record of blanks", std::string(79, ' ')},
        {"partial record ending in a blank", prompt_record('A', "text") + "B text  "},
        {"partial record starting with a blank", prompt_record('A', "") + " \\x"},
        {"every byte in every position", every_byte_everywhere},
        {"bytes 76-79 not blank", prompt_record('A', "x", "WXYZ") + prompt_record('B', "", "\\\\\\\\")},
        {"bytes 76-79 with blanks at the edges", prompt_record('A', "x", " Y ") + prompt_record('B', "y", "   Z")},
        {"bytes 76-79 of zeros", prompt_record('A', "x", std::string(4, '\0'))},
        {"texts with trailing blanks", prompt_record('A', "text   ", "H") + prompt_record('B', std::string(75, ' '), "H")},
        {"text of 75 bytes", prompt_record('A', std::string(75, '~'), "1234")},
        {"escape character in texts", prompt_record('\\', "C:\\PCB\\x41\\\\", "\\") + prompt_record('A', "\\")},
        {"codes that must be escaped", prompt_record(' ', "x") + prompt_record('\x7f', "y") + prompt_record('\xff', "z")},
        {"leading and inner blanks", prompt_record('A', "   indented   and spaced")},
        {"CP437 glyphs and controls", prompt_record('A', "\x82\xb0\xc9\xcd\xe1\xfe\xff\x1b[1;33m\r\n\t")},
        {"more records than the editor holds", random_bytes(70000, 1)},
        {"five-digit record numbers", random_bytes(10001 * 80 + 7, 2)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(round_trip(c.file), c.file);
    }
}

TEST(PromptText, RandomFilesRoundTrip) {
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        // 37 and 1000 share no factor, so the 200 seeds give 200 different lengths from 0 to 999.
        // Seed 0 is the empty file, seed 27 gives 999 bytes, and seed 80 gives 960, which is
        // twelve whole records with no partial one.
        std::string file = random_bytes(seed * 37 % 1000, seed);
        SCOPED_TRACE(seed);
        // ASSERT ends the test at the first seed that fails, which the trace above names, instead
        // of printing up to 200 binary mismatches.
        ASSERT_EQ(round_trip(file), file);
    }
}

// What a person sees and edits: this pins the format.
TEST(PromptText, DumpReadsAsText) {
    // A record is one code byte, 75 text bytes and bytes 76-79. Record 4 fills its text exactly,
    // with 72 blanks and "end". The tail of record 3 holds a zero byte, hence the explicit length
    // of 4.
    std::string file =
        prompt_record('A', "Welcome aboard!") + prompt_record(' ', "") +
        prompt_record('\\', "C:\\PCB \x82\xb0 \x1b[1m\xff", std::string(" 2\0 ", 4)) +
        prompt_record('\x81', std::string(72, ' ') + "end", "WXYZ") + "P ";
    // Trailing blanks of a whole record are padding and are left out, as after the zero byte of
    // record 3. In a partial record they count towards its length, so the blank after P is written
    // as \x20. An escape takes exactly two digits: \x202 is a blank followed by the character 2.
    EXPECT_EQ(prompt_text_dump(file),
              "kelmor-text 1\n"
              "0001 A Welcome aboard!\n"
              "0002 \\x20\n"
              "0003 \\\\ C:\\\\PCB \xC3\xA9\xE2\x96\x91 \\x1b[1m\\xff\n"
              "0003 bytes 76-79: \\x202\\x00\n"
              "0004 \xC3\xBC " +
                  std::string(72, ' ') +
                  "end\n"
                  "0004 bytes 76-79: WXYZ\n"
                  "0005 partial: P\\x20\n");
    // An empty file still gets the header line. Parsing needs it: a text with nothing in it is
    // reported as an error, not read as an empty file.
    EXPECT_EQ(prompt_text_dump(""), "kelmor-text 1\n");
}

TEST(PromptText, NoLineEndsInABlank) {
    // The 41 odd bytes push the blanks off the record boundary. Record 301 becomes 41 random bytes
    // and 39 blanks, and the other 54 blanks form a partial record, so both kinds of line are
    // tried with blanks at their end. Because no line ends in one, an editor that strips trailing
    // blanks changes nothing.
    std::string dump = prompt_text_dump(random_bytes(80 * 300 + 41, 7) +
                                        prompt_record(' ', " ", " ") + std::string(13, ' '));
    EXPECT_EQ(dump.find(" \n"), std::string::npos);
}

TEST(PromptText, ReadsWhatEditorsMakeOfIt) {
    // These are forms the parser accepts although the dump doesn't write them. In the literal
    // blank code, the first of the three blanks separates, the second is the code and the third
    // separates again. Trailing blanks are dropped before the length is checked, so 75 characters
    // and four blanks still fit.
    struct Case {
        const char* name;
        std::string text;
        std::string file;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"CRLF line ends", "kelmor-text 1\r\n0001 A x\r\n0002 B y\r\n", prompt_record('A', "x") + prompt_record('B', "y")},
        {"byte order mark", "\xEF\xBB\xBFkelmor-text 1\n0001 A x\n", prompt_record('A', "x")},
        {"no newline at the end", "kelmor-text 1\n0001 A x", prompt_record('A', "x")},
        {"comments and empty lines", "kelmor-text 1\n# note\n\n0001 A x\n   \n#0002 B\n", prompt_record('A', "x")},
        {"numbers without zeros", "kelmor-text 1\n1 A x\n2 B y\n", prompt_record('A', "x") + prompt_record('B', "y")},
        {"trailing blanks past byte 75", "kelmor-text 1\n0001 A " + std::string(75, 'x') + "    \n", prompt_record('A', std::string(75, 'x'))},
        {"a literal blank code", "kelmor-text 1\n0001   x\n", prompt_record(' ', "x")},
        {"a blank after the code and no text", "kelmor-text 1\n0001 A \n", prompt_record('A', "")},
        {"upper-case hex", "kelmor-text 1\n0001 A \\x1B\\XFF\n", ""},
        {"Greek beta for the sharp s", "kelmor-text 1\n0001 A \xCE\xB2\n", prompt_record('A', "\xe1")},
        {"no-break space for 255", "kelmor-text 1\n0001 A \xC2\xA0.\n", prompt_record('A', "\xff.")},
        {"bytes 76-79 with nothing after the colon", "kelmor-text 1\n0001 A x\n0001 bytes 76-79:\n", prompt_record('A', "x")},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PromptTextParse parsed = prompt_text_parse(c.text);
        // An empty expected file marks the one case that must fail, so no case here can expect an
        // empty file as a good result.
        if (c.file.empty()) {
            // \X is not an escape: only a lower-case x is.
            ASSERT_EQ(parsed.errors.size(), 1u);
            continue;
        }
        for (const PromptTextError& error : parsed.errors)
            ADD_FAILURE() << "line " << error.line << ": " << error.message;
        EXPECT_EQ(parsed.file, c.file);
    }
    // Shows that the hexadecimal digits themselves may be upper case, so the single error in the
    // upper-case case above comes from \X and not from \x1B.
    EXPECT_EQ(prompt_text_parse("kelmor-text 1\n0001 A \\x1B\n").file, prompt_record('A', "\x1b"));
}

TEST(PromptText, MalformedLinesAreNamed) {
    // message_part is only looked for inside the message, so the rest of the wording may change
    // without breaking a case.
    struct Case {
        std::string text;
        int line;
        const char* message_part;
    };
    const std::string h = "kelmor-text 1\n";
    // clang-format off
    const std::vector<Case> cases = {
        {"", 1, "empty"},
        {"0001 A x\n", 1, "first line"},
        {"kelmor-text 2\n0001 A x\n", 1, "version"},
        {h + "0001 A x\n0003 B y\n", 3, "record 2 belongs here"},
        {h + "0002 A x\n", 2, "record 1 belongs here"},
        {h + "0001 A x\n0001 B y\n", 3, "record 2 belongs here"},
        {h + "A x\n", 2, "starts with its number"},
        {h + "0001\n", 2, "no code"},
        {h + "0001A x\n", 2, "blank follows the record number"},
        {h + "0001 AB x\n", 2, "code is one character"},
        {h + "0001 A " + std::string(76, 'x') + "\n", 2, "76 bytes long; at most 75"},
        {h + "0001 A \xC3\xA9" + std::string(75, 'x') + "\n", 2, "76 bytes long"},
        {h + "0001 A \\q\n", 2, "unknown escape \\q"},
        {h + "0001 A \\x4\n", 2, "two hexadecimal digits"},
        {h + "0001 A x\\\n", 2, "backslash ends the line"},
        {h + "0001 A a\tb\n", 2, "tab must be written as the escape \\x09"},
        {h + "0001 A a\x1b[m\n", 2, "control character 27"},
        {h + "0001 A \xff\n", 2, "not UTF-8"},
        {h + "0001 A \xC3\n", 2, "not UTF-8"},
        {h + "0001 A \xE2\x82\xAC\n", 2, "U+20AC has no byte in code page 437"},
        {h + "0001 A \xE2\x98\xBA\n", 2, "glyph of control byte 1; if that byte is meant, write \\x01"},
        {h + "0001 \\x\n", 2, "code"},
        {h + "0001 bytes 76-79: x\n", 2, "belong right after its line"},
        {h + "0001 A x\n0002 B y\n0001 bytes 76-79: z\n", 4, "belong right after"},
        {h + "0001 A x\n0001 bytes 76-79: z\n0001 bytes 76-79: z\n", 4, "belong right after"},
        {h + "0001 A x\n0001 bytes 76-79: 12345\n", 3, "this line gives 5"},
        {h + "0001 A x\n0001 bytes 76-79:x\n", 3, "a blank follows"},
        {h + "0001 partial: x\n0002 A y\n", 3, "partial record ends the file"},
        {h + "0001 partial: " + std::string(80, 'x') + "\n", 2, "this line gives 80"},
        {h + "0001 partial:\n", 2, "this line gives 0"},
        {h + "0002 partial: x\n", 2, "record 1 belongs here"},
        {h + "99999999999999999999 A x\n", 2, "too large"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PromptTextParse parsed = prompt_text_parse(c.text);
        // ASSERT, because the next lines read errors[0], which must not be touched when the list
        // is empty. Only the first error is compared; a case may cause more.
        ASSERT_FALSE(parsed.errors.empty());
        EXPECT_EQ(parsed.errors[0].line, c.line);
        EXPECT_NE(parsed.errors[0].message.find(c.message_part), std::string::npos)
            << parsed.errors[0].message;
        // One bad line empties the whole result, even when good records came before it, so a
        // caller never gets part of a file.
        EXPECT_TRUE(parsed.file.empty());
    }
}

TEST(PromptText, EveryMalformedLineIsReportedUpToALimit) {
    std::string text = "kelmor-text 1\n0001 A ok\n0002 A \\q\n0003 B ok\n0004 C \t\n";
    PromptTextParse parsed = prompt_text_parse(text);
    ASSERT_EQ(parsed.errors.size(), 2u);
    EXPECT_EQ(parsed.errors[0].line, 3);
    EXPECT_EQ(parsed.errors[1].line, 5);

    // A wrong number is reported once: the records after it count on from it.
    parsed = prompt_text_parse("kelmor-text 1\n0001 A x\n0005 A x\n0006 A x\n0007 A x\n");
    EXPECT_EQ(parsed.errors.size(), 1u);

    // One error, then two a line (a wrong number and a wrong escape), so that
    // a single line takes the count past the limit.
    std::string many = "kelmor-text 1\n1 A \\q\n";
    // Numbers of 3, 6, 9 and so on are each wrong, since the parser expects one more than the
    // number it last read: 2, then 4, then 7. With the wrong escape, each line adds two errors to
    // the one from the first line.
    for (int n = 1; n <= 100; ++n)
        many += std::to_string(3 * n) + " A \\q\n";
    parsed = prompt_text_parse(many);
    // The extra entry is the closing "too many errors" message. The count stays exact even when
    // the limit is passed in the middle of a line.
    EXPECT_EQ(parsed.errors.size(), PROMPT_TEXT_MAX_ERRORS + 1);
    EXPECT_NE(parsed.errors.back().message.find("too many errors"), std::string::npos);
}

TEST(PromptText, DecodeTakesPrintablesEscapesAndGlyphsOnly) {
    std::string bytes;
    std::string error;
    // The literal is split before the e because a C++ hex escape takes every hexadecimal digit
    // that follows: \x9Fe would be read as one value. The expected bytes are split for the same
    // reason.
    EXPECT_TRUE(
        prompt_text_decode("Gr\xC3\xBC\xC3\x9F"
                           "e \\x1b\\\\",
                           bytes, error));
    EXPECT_EQ(bytes,
              "Gr\x81\xe1"
              "e \x1b\\");
    EXPECT_FALSE(prompt_text_decode("a\x07", bytes, error));
    EXPECT_FALSE(prompt_text_decode("a\x7f", bytes, error));
    // The message names the escape to type instead of the raw byte.
    EXPECT_NE(error.find("\\x7f"), std::string::npos);

    // A code is one character after decoding, however many bytes spell it: the four characters of
    // \x20 and the two UTF-8 bytes of the accented e both pass, while nothing at all and AB are
    // refused.
    std::uint8_t code = 0;
    EXPECT_TRUE(prompt_text_decode_code("\\x20", code, error));
    EXPECT_EQ(code, ' ');
    EXPECT_TRUE(prompt_text_decode_code("\xC3\xA9", code, error));
    EXPECT_EQ(code, 0x82);
    EXPECT_FALSE(prompt_text_decode_code("", code, error));
    EXPECT_FALSE(prompt_text_decode_code("AB", code, error));
}

// Letters and their combining marks, as editors on macOS write them, come
// out as the bytes of the composed letters.
TEST(PromptText, DecodeComposesDecomposedLetters) {
    // bytes_or_error holds the decoded bytes when decoded is true and otherwise the complete error
    // message. Composition comes before the code page lookup, as the o with a tilde shows: the
    // error names the composed U+00F5, not the mark U+0303.
    struct Case {
        const char* name;
        std::string text;
        bool decoded;
        std::string bytes_or_error;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a and diaeresis", "a\xCC\x88", true, "\x84"},
        {"word of decomposed umlauts", "Gru\xCC\x88\xC3\x9F" "e, O\xCC\x88l", true, "Gr\x81\xE1" "e, \x99l"},
        {"e and acute beside a composed e acute", "e\xCC\x81\xC3\xA9", true, "\x82\x82"},
        {"n and tilde", "n\xCC\x83", true, "\xA4"},
        {"angstrom sign, one character that composes to A ring", "\xE2\x84\xAB", true, "\x8F"},
        {"a lone combining mark", "\xCC\x88", false, "character U+0308 has no byte in code page 437"},
        {"a mark no composed letter has in code page 437", "o\xCC\x83", false, "character U+00F5 has no byte in code page 437"},
        {"bytes that are not UTF-8 after a mark", "a\xCC\x88\xFF", false, "bytes that are not UTF-8 text"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        std::string error;
        ASSERT_EQ(prompt_text_decode(c.text, bytes, error), c.decoded) << error;
        EXPECT_EQ(c.decoded ? bytes : error, c.bytes_or_error);
    }
    // Two code points count as one character here, so composing must also come before the check
    // that a code is a single character.
    std::uint8_t code = 0;
    std::string error;
    EXPECT_TRUE(prompt_text_decode_code("u\xCC\x88", code, error)) << error;
    EXPECT_EQ(code, 0x81);
    PromptTextParse parsed = prompt_text_parse("kelmor-text 1\n0001 A Mu\xCC\x88nchen\n");
    ASSERT_TRUE(parsed.errors.empty());
    EXPECT_EQ(parsed.file, prompt_record('A', "M\x81nchen"));
}

namespace {

// The file after a planned change has been carried out.
std::string carried_out(std::string file, const FileSafetyWrite& write) {
    std::string bytes = std::string(static_cast<std::size_t>(write.blank_fill), ' ') + write.bytes;
    const auto offset = static_cast<std::size_t>(write.offset);
    if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), '\0');
    file.replace(offset, bytes.size(), bytes);
    return file;
}

bool plan(const std::string& file, const PromptTextChange& change, FileSafetyWrite& write,
          std::string& error) {
    const std::uint64_t offset = (change.number - 1) * 80;
    std::string present =
        offset < file.size() ? file.substr(static_cast<std::size_t>(offset), 80) : "";
    return prompt_text_plan_change(file.size(), present, change, write, error);
}

// set_code is left at its default, so the record keeps its present code unless a test sets both
// set_code and code.
PromptTextChange change(std::uint64_t number, std::string text, bool grow = false) {
    PromptTextChange c;
    c.number = number;
    c.text = std::move(text);
    c.grow = grow;
    return c;
}

}  // namespace

TEST(PromptText, ChangeWritesOnlyCodeAndText) {
    std::string file =
        prompt_record('A', "one", "HHHH") + prompt_record('B', "two", "IIII") + "tail";
    FileSafetyWrite write;
    std::string error;

    ASSERT_TRUE(plan(file, change(2, "zwei"), write, error)) << error;
    EXPECT_EQ(write.offset, 80u);
    EXPECT_EQ(write.bytes.size(), 76u);  // bytes 76..79 are not even written
    EXPECT_EQ(carried_out(file, write),
              prompt_record('A', "one", "HHHH") + prompt_record('B', "zwei", "IIII") + "tail");

    PromptTextChange with_code = change(1, std::string(75, 'x') + "   ");
    with_code.set_code = true;
    with_code.code = 'Q';
    ASSERT_TRUE(plan(file, with_code, write, error)) << error;
    EXPECT_EQ(carried_out(file, write), prompt_record('Q', std::string(75, 'x'), "HHHH") +
                                            prompt_record('B', "two", "IIII") + "tail");

    ASSERT_TRUE(plan(file, change(1, ""), write, error));
    EXPECT_EQ(carried_out(file, write),
              prompt_record('A', "", "HHHH") + prompt_record('B', "two", "IIII") + "tail");
}

TEST(PromptText, ChangeGrowsTheFileOnlyWhenAsked) {
    const std::string partial = prompt_record('A', "one") + "Bpart";
    struct Case {
        const char* name;
        std::string file;
        std::uint64_t number;
        bool grow;
        std::string result;  // empty: refused
        const char* error_part;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"beyond the end", prompt_record('A', "one"), 2, false, "", "has 1 record; record 2 is beyond"},
        {"the partial record is no record", partial, 2, false, "", "beyond its end (--grow"},
        {"empty file", "", 1, false, "", "has 0 records"},
        {"record 0", prompt_record('A', "one"), 0, true, "", "1 or more"},
        {"grow by one", prompt_record('A', "one"), 2, true, prompt_record('A', "one") + prompt_record(' ', "new"), ""},
        {"grow by three", prompt_record('A', "one"), 4, true, prompt_record('A', "one") + prompt_record(' ', "") + prompt_record(' ', "") + prompt_record(' ', "new"), ""},
        {"the partial record completed and changed", partial, 2, true, prompt_record('A', "one") + prompt_record('B', "new"), ""},
        {"the partial record completed, then blank records", partial, 3, true, prompt_record('A', "one") + prompt_record('B', "part") + prompt_record(' ', "new"), ""},
        {"a long partial record keeps its bytes 76-79", prompt_record('A', "one") + prompt_record('B', "x", "12").substr(0, 78), 2, true, prompt_record('A', "one") + prompt_record('B', "new", "12"), ""},
        {"an empty file", "", 2, true, prompt_record(' ', "") + prompt_record(' ', "new"), ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSafetyWrite write;
        std::string error;
        bool ok = plan(c.file, change(c.number, "new", c.grow), write, error);
        if (c.result.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        } else {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(carried_out(c.file, write), c.result);
        }
    }

    FileSafetyWrite write;
    std::string error;
    EXPECT_FALSE(plan(prompt_record('A', ""), change(1, std::string(76, 'x')), write, error));
    EXPECT_NE(error.find("76 bytes long; at most 75 fit"), std::string::npos) << error;
}

TEST(PromptText, DiffListsDifferingRecordsInTheDumpForm) {
    const std::string a =
        prompt_record('A', "same") + prompt_record('B', "old") + prompt_record('C', "only here");
    const std::string b = prompt_record('A', "same") + prompt_record('X', "new", "H");
    // The same string serves every call, and the exact comparisons below hold only because each
    // call replaces its contents instead of appending.
    std::string out;

    EXPECT_FALSE(prompt_text_diff(a, a, false, out));
    EXPECT_EQ(out, "");

    // Record 1 is equal and left out. Record 2 shows all its old lines before its new ones, and
    // record 3, which only the first file has, gets no plus line.
    EXPECT_TRUE(prompt_text_diff(a, b, false, out));
    EXPECT_EQ(out,
              "-0002 B old\n"
              "+0002 X new\n"
              "+0002 bytes 76-79: H\n"
              "-0003 C only here\n");

    // Bytes 76..79 alone make a difference too, and so does a partial record.
    EXPECT_TRUE(
        prompt_text_diff(prompt_record('A', "x"), prompt_record('A', "x", "1"), false, out));
    // The code and text line is repeated on both sides although it is equal: a record that differs
    // is shown whole.
    EXPECT_EQ(out, "-0001 A x\n+0001 A x\n+0001 bytes 76-79: 1\n");
    EXPECT_TRUE(
        prompt_text_diff(prompt_record('A', "x") + "P", prompt_record('A', "x"), false, out));
    EXPECT_EQ(out, "-0002 partial: P\n");
}

TEST(PromptText, DiffSameListsIdenticalTexts) {
    const std::string english =
        prompt_record('A', "Welcome") + prompt_record('B', "Menu") + prompt_record('C', "Bye");
    const std::string german = prompt_record('Z', "Welcome", "1") + prompt_record('B', "Men\x81") +
                               prompt_record('C', "Bye");
    std::string out;
    // Only the texts are compared for the list: record 1 appears in spite of its other code and
    // bytes 76-79, and is shown with the code of the first file. Record 2 differs by one letter
    // and is left out.
    EXPECT_TRUE(prompt_text_diff(english, german, true, out));
    EXPECT_EQ(out, "0001 A Welcome\n0003 C Bye\n");
    // The return value tells whether the files differ, not whether anything was listed: identical
    // files give false together with a full list.
    EXPECT_FALSE(prompt_text_diff(english, english, true, out));
    EXPECT_EQ(out, "0001 A Welcome\n0002 B Menu\n0003 C Bye\n");
}
