// Fuzzes the text form of prompt files: a file of 0 to 70000 bytes of any
// kind, dumped and read back, gives the same bytes, with no line of the text
// ending in a blank; any text at all is read without a crash, and a text that
// reads cleanly reads the same again after a dump.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/prompt_text.h"

namespace {

constexpr std::size_t MAX_FILE_BYTES = 70000;

void check(bool condition) {
    if (!condition) std::abort();
}

// Files of random bytes, of printable text, of mostly blanks (so that texts
// and bytes 76..79 end in blanks), and of backslashes and blanks.
std::string make_file(FuzzedDataProvider& input) {
    auto length = input.ConsumeIntegralInRange<std::size_t>(0, MAX_FILE_BYTES);
    auto seed = input.ConsumeIntegral<std::uint32_t>() | 1u;
    auto style = input.ConsumeIntegralInRange<int>(0, 3);
    std::string bytes(length, ' ');
    for (char& byte : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        if (style == 0) byte = static_cast<char>(seed);
        if (style == 1) byte = static_cast<char>(32 + seed % 95);
        if (style == 2 && seed % 4 == 0) byte = static_cast<char>(seed >> 8);
        if (style == 3 && seed % 3 == 0) byte = '\\';
    }
    return bytes;
}

void check_round_trip(const std::string& file) {
    std::string text = prompt_text_dump(file);
    check(text.find(" \n") == std::string::npos);
    PromptTextParse parsed = prompt_text_parse(text);
    check(parsed.errors.empty());
    check(parsed.file == file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        check_round_trip(make_file(input));
        return 0;
    }
    std::string text = input.ConsumeBool() ? std::string(PROMPT_TEXT_HEADER) + "\n" : "";
    text += input.ConsumeRemainingBytesAsString();
    PromptTextParse parsed = prompt_text_parse(text);
    check(parsed.errors.size() <= PROMPT_TEXT_MAX_ERRORS + 1);
    if (parsed.errors.empty())
        check_round_trip(parsed.file);
    else
        check(parsed.file.empty());
    return 0;
}
