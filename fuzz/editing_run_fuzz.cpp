// Fuzzes a whole editing run, headless: random prompt files, one or two, and
// random keys ending in Esc. The screen's position stays in range, and the
// saved files differ from the loaded ones only where a field was editable,
// with no byte outside the printable range made by typing.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <vector>

#include "app/edit_screen.h"
#include "app/prompt_files.h"
#include "app/prompt_record.h"
#include "platform/host/process.h"
#include "platform/keys/pc_keys.h"
#include "platform/msdos/address_space.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video_memory.h"
#include "platform/terminal/terminal.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace {

// Turns each fuzzer input into one or two files and a queue of keys, runs edit_prompt_files over
// them, then reads the files back and compares them with the bytes first written. During the run
// an observer checks the editor's position, and an exit hook turns a fatal exit into an exception.
// The keyboard, video and address space are globals shared by successive inputs in one process, so
// they are set up again before each run. A broken rule aborts, which the fuzzer records as a
// crash.
constexpr std::size_t MAX_FILE_BYTES = 70000;

void check(bool condition) {
    if (!condition) std::abort();
}

struct ExitCalled {
    int code;
};

// Throwing unwinds out of the editor to the catch around edit_prompt_files; a real exit would end
// the whole fuzzing process.
[[noreturn]] void exit_by_throwing(int code) {
    throw ExitCalled{code};
}

void observe(const EditState& state) {
    check(state.top_record >= 1 && state.top_record <= state.record_count);
    check(state.current_slot >= 1 && state.current_slot <= 28);
    check(state.record_count >= 1 && state.record_count <= MAX_RECORDS);
}

std::string directory() {
    // Made once per process: later inputs reuse the directory and overwrite its files.
    static std::string dir = [] {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/kelmor-fuzz-XXXXXX";
        char* made = mkdtemp(pattern);
        check(made != nullptr);
        // The run's "Loading: " lines would go to standard output.
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
        return std::string(made);
    }();
    return dir;
}

std::vector<std::uint8_t> make_file(FuzzedDataProvider& input) {
    auto length = input.ConsumeIntegralInRange<std::size_t>(0, MAX_FILE_BYTES);
    // Only the seed comes from the input, leaving the rest for keys. It is made odd because a zero
    // state would stay zero through the shifts below.
    auto seed = input.ConsumeIntegral<std::uint32_t>() | 1u;
    auto style = input.ConsumeIntegralInRange<int>(0, 2);
    std::vector<std::uint8_t> bytes(length);
    for (auto& byte : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        if (style == 0) byte = static_cast<std::uint8_t>(seed);            // any byte
        if (style == 1) byte = static_cast<std::uint8_t>(32 + seed % 95);  // printable
        // About three bytes in four are blank. The other bytes use seed >> 8, since the low two
        // bits of seed are zero in this branch.
        if (style == 2) byte = (seed % 4 == 0) ? static_cast<std::uint8_t>(seed >> 8) : ' ';
    }
    return bytes;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Truncation matters: a longer file from an earlier input would leave a tail and upset the
    // size check.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool printable(std::uint8_t byte) {
    return byte >= 32 && byte <= 126;
}

// A field may keep, move or lose its bytes outside the printable range, never gain one.
void check_field(const std::uint8_t* before, const std::uint8_t* after, int width) {
    // Counts per byte value, up for before and down for after, so order is ignored. Two 0x07 bytes
    // reduced to one leave 1 and pass; a 0x07 that was not there gives -1 and aborts.
    std::array<int, 256> counts{};
    for (int i = 0; i < width; ++i) {
        if (!printable(before[i])) ++counts[before[i]];
        if (!printable(after[i])) --counts[after[i]];
    }
    for (int count : counts)
        check(count >= 0);
}

void check_saved(const std::vector<std::uint8_t>& loaded, const std::vector<std::uint8_t>& saved,
                 int record_count) {
    // Records count from 1, so the offset of the one after the last is the length of all records
    // held.
    std::size_t held = record_offset(record_count + 1);
    // What the buffer held when loading was done: the file, then blanks.
    std::vector<std::uint8_t> image(
        loaded.begin(),
        loaded.begin() + static_cast<std::ptrdiff_t>(std::min(loaded.size(), held)));
    image.resize(held, ' ');
    // A file shorter than its records grows to hold them; a longer one keeps its length. The
    // indexing below relies on this.
    check(saved.size() == std::max(loaded.size(), held));
    for (std::size_t i = held; i < saved.size(); ++i)
        check(saved[i] == loaded[i]);
    for (int n = 1; n <= record_count; ++n) {
        const std::uint8_t* before = image.data() + record_offset(n);
        const std::uint8_t* after = saved.data() + record_offset(n);
        for (int i = RECORD_TEXT_OFFSET + RECORD_EDITED_TEXT_BYTES; i < RECORD_BYTES; ++i)
            check(before[i] == after[i]);
        // The record's first byte is a field of its own, so an unprintable byte may not move
        // between it and the text.
        check_field(before, after, 1);
        check_field(before + RECORD_TEXT_OFFSET, after + RECORD_TEXT_OFFSET,
                    RECORD_EDITED_TEXT_BYTES);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    bool two_files = input.ConsumeBool();
    std::vector<std::uint8_t> file1 = make_file(input);
    std::vector<std::uint8_t> file2 = two_files ? make_file(input) : std::vector<std::uint8_t>{};
    std::string path1 = directory() + "/one";
    std::string path2 = two_files ? directory() + "/two" : "";
    write_file(path1, file1);
    if (two_files) write_file(path2, file2);

    keyboard_flush();
    keyboard_set_feeder(nullptr);  // an empty queue reads as Esc
    while (input.remaining_bytes() > 0) {
        auto byte = input.ConsumeIntegral<std::uint8_t>();
        if (byte >= 0x80)
            keyboard_push({0, input.ConsumeIntegral<std::uint8_t>()});
        else if (byte < CONTROL_SCANS.size())
            keyboard_push({byte, CONTROL_SCANS[byte]});
        else
            keyboard_push({byte, 0});
    }

    address_space_reset(CONVENTIONAL_MEMORY_DEFAULT_PARAGRAPHS);
    video_reset(VIDEO_MODE_COLOUR, 0x07);
    current_attribute = 0x07;
    direct_video = true;
    colour_scheme = COLOUR_SCHEME;
    static TerminalDouble nobody_looking;
    terminal_set_double(&nobody_looking);
    process_set_exit_hook(exit_by_throwing);
    edit_screen_set_observer(observe);

    try {
        edit_prompt_files(path1, path2);
    } catch (const ExitCalled&) {
        check(false);  // nothing in a run over readable files is fatal
    }

    auto record_count =
        static_cast<int>(records_in((two_files ? file2 : file1).size() < RECORD_BUFFER_BYTES
                                        ? (two_files ? file2 : file1).size()
                                        : RECORD_BUFFER_BYTES));
    if (record_count == 0) record_count = 1;
    check_saved(file1, read_file(path1), record_count);
    if (two_files) check_saved(file2, read_file(path2), record_count);
    return 0;
}
