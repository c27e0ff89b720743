#include "platform/terminal/cap_cache.h"

#include <cstring>

#include "platform/pc/pc.h"

namespace {

struct FormattedCap {
    std::uint32_t serial;
    bool held;  // in bytes; otherwise too long to hold, and formatted each time
    std::uint8_t length;
    char bytes[14];
};

// Where each kept capability's forms are in the pool, worked out from the
// table of capabilities.
struct CacheSlot {
    std::string TerminalCaps::*format = nullptr;
    int first = 0;
    int count = 0;
};
constexpr int CACHED_CAPS = static_cast<int>(CachedCap::setb) + 1;
struct CacheLayout {
    CacheSlot slots[CACHED_CAPS];
    int total = 0;
};
consteval CacheLayout cache_layout() {
    CacheLayout layout;
    for (const TerminalCapability& cap : TERMINAL_CAPABILITIES) {
        if (cap.cached == CachedCap::none) continue;
        layout.slots[static_cast<int>(cap.cached)] = {cap.text, layout.total, cap.kept};
        layout.total += cap.kept;
    }
    return layout;
}
constexpr CacheLayout CACHE_LAYOUT = cache_layout();
consteval bool every_cached_cap_in_the_table() {
    for (int cap = 1; cap < CACHED_CAPS; ++cap)
        if (CACHE_LAYOUT.slots[cap].format == nullptr) return false;
    return true;
}
static_assert(every_cached_cap_in_the_table(), "a CachedCap without its row in the table");

FormattedCap formatted_caps[CACHE_LAYOUT.total];
constexpr CacheSlot REP_SLOT = CACHE_LAYOUT.slots[static_cast<int>(CachedCap::rep)];
std::uint8_t rep_split[REP_SLOT.count];  // where rep's character is, by count

// The painter's repeats are kept by their count: the form written with
// REPEAT_MARK, and where the character stands in it. Two characters that rep
// is written with to find that place.
constexpr char REPEAT_MARK = 'A';
constexpr char REPEAT_OTHER_MARK = 'B';
constexpr std::size_t NO_SPLIT = 0xFF;

// The painter at work, whose cache the formatting below fills.
const TerminalCaps* painting_caps = nullptr;
std::uint32_t painting_serial = 0;

// A capability's string in caps and the part of the cache that holds it.
struct CacheTable {
    const std::string* format;
    FormattedCap* entries;
    int count;
};

CacheTable table_of(const TerminalCaps& caps, CachedCap cap) {
    const CacheSlot& slot = CACHE_LAYOUT.slots[static_cast<int>(cap)];
    return {&(caps.*slot.format), formatted_caps + slot.first, slot.count};
}

// The entry for this parameter, when it is the painter at work that formats
// one of its own capabilities; nullptr otherwise.
FormattedCap* cache_entry(const TerminalCaps& caps, FormattedCap* entries, int count, int index) {
    if (painting_caps != &caps || painting_serial == 0) return nullptr;
    return index >= 0 && index < count ? &entries[index] : nullptr;
}

// terminfo_format, kept in slot (if any) for the rest of this reset.
// The view is of the slot, or of scratch when the slot cannot hold it.
std::string_view through_cache(FormattedCap* slot, const std::string& format, int p1, int p2,
                               std::string& scratch) {
    if (slot != nullptr && slot->serial == painting_serial && slot->held)
        return {slot->bytes, slot->length};
    scratch = terminfo_format(format, p1, p2);
    if (slot != nullptr && slot->serial != painting_serial) {
        slot->serial = painting_serial;
        slot->held = scratch.size() <= sizeof slot->bytes;
        slot->length = static_cast<std::uint8_t>(slot->held ? scratch.size() : 0);
        std::memcpy(slot->bytes, scratch.data(), slot->length);
    }
    return scratch;
}

}  // namespace

void cap_cache_begin(const TerminalCaps& caps, std::uint32_t serial) {
    painting_caps = &caps;
    painting_serial = serial;
}

void cap_cache_end() {
    painting_caps = nullptr;
    painting_serial = 0;
}

const std::string& cap_cache_string(const TerminalCaps& caps, CachedCap cap) {
    return *table_of(caps, cap).format;
}

std::string_view cap_cache_format(const TerminalCaps& caps, CachedCap cap, int parameter,
                                  std::string& scratch) {
    CacheTable table = table_of(caps, cap);
    return through_cache(cache_entry(caps, table.entries, table.count, parameter), *table.format,
                         parameter, 0, scratch);
}

std::string_view cap_cache_cup(const TerminalCaps& caps, int row, int column,
                               std::string& scratch) {
    bool on_screen = row >= 0 && row < SCREEN_ROWS && column >= 0 && column < SCREEN_COLUMNS;
    CacheTable table = table_of(caps, CachedCap::cup);
    FormattedCap* slot =
        on_screen ? cache_entry(caps, table.entries, table.count, row * SCREEN_COLUMNS + column)
                  : nullptr;
    return through_cache(slot, caps.cup, row, column, scratch);
}

namespace {

// Where rep's character goes: written with two different characters, rep
// must give the same bytes but for one, which is the character itself.
std::size_t repeat_split(const TerminalCaps& caps, int count, std::string_view marked) {
    std::string other = terminfo_format(caps.rep, REPEAT_OTHER_MARK, count);
    if (other.size() != marked.size()) return NO_SPLIT;
    std::size_t split = NO_SPLIT;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        if (marked[i] == other[i]) continue;
        if (split != NO_SPLIT || marked[i] != REPEAT_MARK || other[i] != REPEAT_OTHER_MARK)
            return NO_SPLIT;
        split = i;
    }
    return split;
}

}  // namespace

bool cap_cache_repeat(const TerminalCaps& caps, char character, int count, std::string& out) {
    if (caps.rep.empty()) return false;
    CacheTable table = table_of(caps, CachedCap::rep);
    FormattedCap* slot = cache_entry(caps, table.entries, table.count, count);
    std::uint8_t* split_slot = slot != nullptr ? &rep_split[slot - table.entries] : nullptr;
    bool known = slot != nullptr && slot->serial == painting_serial;
    std::string scratch;
    std::string_view marked = through_cache(slot, caps.rep, REPEAT_MARK, count, scratch);
    std::size_t split = known ? *split_slot : repeat_split(caps, count, marked);
    if (!known && split_slot != nullptr) *split_slot = static_cast<std::uint8_t>(split);
    // A rep that does more with its character than write it is formatted
    // for it each time.
    if (split >= marked.size()) {
        out += terminfo_format(caps.rep, static_cast<unsigned char>(character), count);
        return true;
    }
    out.append(marked.substr(0, split));
    out.push_back(character);
    out.append(marked.substr(split + 1));
    return true;
}
