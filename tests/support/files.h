// Real files for tests: a scratch directory of their own under /tmp, removed
// with everything in it, and whole files written and read byte for byte.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

inline void write_bytes(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file; empty when it cannot be read.
inline std::string read_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct ScratchDirectory {
    std::string path;

    ScratchDirectory() {
        char name[] = "/tmp/kelmor-test-XXXXXX";
        const char* made = mkdtemp(name);
        if (made != nullptr) path = made;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
    // Writes a file of these bytes in the directory; gives its path.
    std::string make(std::string_view name, std::string_view contents) const {
        std::string full = file(name);
        write_bytes(full, contents);
        return full;
    }
};
