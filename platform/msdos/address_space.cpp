#include "platform/msdos/address_space.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// One run of paragraphs of the pool, free or handed out. The runs cover the
// pool without gaps, in address order; two free runs never lie side by side.
struct MemoryRun {
    std::uint32_t segment;
    std::uint32_t paragraphs;
    bool used;
};

// The bytes come from calloc, which hands a block of this size over as fresh
// zero pages: only the pages the program touches take memory.
struct HostBlockDeleter {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

struct ConventionalMemory {
    bool ready = false;
    std::unique_ptr<std::uint8_t, HostBlockDeleter> bytes;  // linear 0 to the end of the pool
    std::size_t size = 0;
    std::vector<MemoryRun> runs;
};

ConventionalMemory memory;

constexpr std::uint32_t DATA_START = std::uint32_t{DOS_DATA_SEGMENT} * PARAGRAPH_BYTES;

void ensure_ready() {
    if (!memory.ready) address_space_reset();
}

}  // namespace

void address_space_reset(std::uint16_t paragraphs) {
    paragraphs = std::min(paragraphs, CONVENTIONAL_MEMORY_MAX_PARAGRAPHS);
    std::uint32_t end =
        (std::uint32_t{CONVENTIONAL_MEMORY_FIRST_SEGMENT} + paragraphs) * PARAGRAPH_BYTES;
    memory.bytes.reset(static_cast<std::uint8_t*>(std::calloc(end, 1)));
    memory.size = memory.bytes != nullptr ? end : 0;
    memory.runs.clear();
    // A host that cannot give the block leaves a pool with nothing free, so
    // that the first allocation fails with the program's own message.
    if (paragraphs > 0 && memory.size > 0)
        memory.runs.push_back({CONVENTIONAL_MEMORY_FIRST_SEGMENT, paragraphs, false});
    memory.ready = true;
}

bool address_space_allocate(std::uint16_t paragraphs, std::uint16_t& segment,
                            std::uint16_t& largest) {
    ensure_ready();
    // DOS gives even a request of no paragraphs a block of its own, and so a
    // segment that no other block shares; one paragraph does the same here.
    std::uint32_t wanted = std::max<std::uint32_t>(paragraphs, 1);
    for (std::size_t i = 0; i < memory.runs.size(); ++i) {
        MemoryRun& run = memory.runs[i];
        if (run.used || run.paragraphs < wanted) continue;
        if (run.paragraphs > wanted) {
            MemoryRun rest{run.segment + wanted, run.paragraphs - wanted, false};
            run.paragraphs = wanted;
            memory.runs.insert(memory.runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
        }
        memory.runs[i].used = true;
        segment = static_cast<std::uint16_t>(memory.runs[i].segment);
        return true;
    }
    largest = address_space_largest_free();
    return false;
}

bool address_space_free(std::uint16_t segment) {
    ensure_ready();
    auto it = std::find_if(memory.runs.begin(), memory.runs.end(),
                           [&](const MemoryRun& run) { return run.segment == segment; });
    if (it == memory.runs.end() || !it->used) return false;
    it->used = false;
    auto next = it + 1;
    if (next != memory.runs.end() && !next->used) {
        it->paragraphs += next->paragraphs;
        memory.runs.erase(next);
    }
    if (it != memory.runs.begin()) {
        auto previous = it - 1;
        if (!previous->used) {
            previous->paragraphs += it->paragraphs;
            memory.runs.erase(it);
        }
    }
    return true;
}

std::uint16_t address_space_largest_free() {
    ensure_ready();
    std::uint32_t largest = 0;
    for (const MemoryRun& run : memory.runs)
        if (!run.used) largest = std::max(largest, run.paragraphs);
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(largest, 0xFFFF));
}

std::uint8_t* address_space_at(std::uint32_t linear, std::size_t length) {
    ensure_ready();
    if (linear < DATA_START || linear > memory.size) return nullptr;
    if (length > memory.size - linear) return nullptr;
    return memory.bytes.get() + linear;
}

std::uint8_t* address_space_host(FarPointer pointer, std::size_t length) {
    std::uint32_t linear = std::uint32_t{pointer.segment} * PARAGRAPH_BYTES + pointer.offset;
    return address_space_at(linear, length);
}
