// The README's table of DOS errors and its list of save failures read
// against the program's own tables: every errno the README names gives the
// code and the name it shows, every errno the program maps is in the README,
// and every way a save can fail has its closing line there.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/prompt_files.h"
#include "platform/msdos/dos_errors.h"

namespace {

std::string readme() {
    std::ifstream file(std::string(KELMOR_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct ReadmeRow {
    std::string unix_errors;
    std::string dos_errors;
};

// The rows of the table under "| Unix error | DOS error shown |".
std::vector<ReadmeRow> dos_error_rows(const std::string& text) {
    std::vector<ReadmeRow> rows;
    std::istringstream lines(text.substr(text.find("| Unix error | DOS error shown |")));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);  // the rule under the heading
    while (std::getline(lines, line) && line.starts_with("|")) {
        std::size_t middle = line.find('|', 1);
        rows.push_back({line.substr(1, middle - 1), line.substr(middle + 1)});
    }
    return rows;
}

const DosErrnoMapping* mapping_named(const std::string& name) {
    for (const DosErrnoMapping& mapping : DOS_ERRNO_TABLE)
        if (name == mapping.errno_name) return &mapping;
    return nullptr;
}

std::string report_name(std::uint16_t code) {
    for (const DosErrorName& known : DOS_ERROR_NAMES)
        if (known.dos_error == code) return known.name;
    return std::to_string(code);
}

TEST(SaveFaultTable, TheReadmeTableOfDosErrorsIsTheProgramsOwn) {
    const std::vector<ReadmeRow> rows = dos_error_rows(readme());
    ASSERT_FALSE(rows.empty());
    const std::regex errno_word(R"(\bE[A-Z0-9]{2,}\b)");
    const std::regex number(R"(\b\d+\b)");
    const std::regex named_code("`([A-Z ]+)` \\((\\d+)\\)");
    std::set<std::string> named;
    bool anything_else = false;
    for (const ReadmeRow& row : rows) {
        std::set<std::uint16_t> codes;
        for (std::sregex_iterator at(row.dos_errors.begin(), row.dos_errors.end(), number), end;
             at != end; ++at)
            codes.insert(static_cast<std::uint16_t>(std::stoi(at->str())));
        for (std::sregex_iterator at(row.dos_errors.begin(), row.dos_errors.end(), named_code), end;
             at != end; ++at)
            EXPECT_EQ(report_name(static_cast<std::uint16_t>(std::stoi((*at)[2]))), (*at)[1].str())
                << row.dos_errors;
        if (row.unix_errors.find("anything else") != std::string::npos) {
            anything_else = true;
            EXPECT_TRUE(codes.contains(dos_error_from_errno(EOVERFLOW, DosErrorContext::other)))
                << row.dos_errors;
        }
        for (std::sregex_iterator at(row.unix_errors.begin(), row.unix_errors.end(), errno_word),
             end;
             at != end; ++at) {
            const std::string name = at->str();
            const DosErrnoMapping* mapping = mapping_named(name);
            ASSERT_NE(mapping, nullptr) << name << " is in the README but not in the table";
            named.insert(name);
            if (mapping->while_reading == 0 && mapping->while_writing == 0) {
                EXPECT_TRUE(codes.contains(mapping->dos_error)) << name << ": " << row.dos_errors;
                continue;
            }
            EXPECT_TRUE(
                codes.contains(dos_error_from_errno(mapping->error_number, DosErrorContext::read)))
                << name << ": " << row.dos_errors;
            EXPECT_TRUE(
                codes.contains(dos_error_from_errno(mapping->error_number, DosErrorContext::write)))
                << name << ": " << row.dos_errors;
        }
    }
    EXPECT_TRUE(anything_else);
    for (const DosErrnoMapping& mapping : DOS_ERRNO_TABLE)
        EXPECT_TRUE(named.contains(mapping.errno_name))
            << mapping.errno_name << " is mapped but not in the README";
}

TEST(SaveFaultTable, EveryFailedSaveHasItsClosingLineInTheReadme) {
    const std::string text = readme();
    // The README wraps its lines: a message is found with any run of blanks
    // and line ends between its words.
    std::string flat;
    for (char ch : text)
        flat += ch == '\n' ? ' ' : ch;
    for (int i = 0; i < static_cast<int>(SaveOutcome::count); ++i) {
        const auto outcome = static_cast<SaveOutcome>(i);
        std::string message(save_fault_message(outcome));
        // A save stopped by a Break or a signal is named by the rescue.
        if (outcome == SaveOutcome::saved || outcome == SaveOutcome::stopped) {
            EXPECT_TRUE(message.empty());
            continue;
        }
        EXPECT_FALSE(message.empty()) << "outcome " << i << " has no closing line";
        while (message.ends_with(' '))
            message.pop_back();
        EXPECT_NE(flat.find("`Error: " + message), std::string::npos) << message;
    }
}

}  // namespace
