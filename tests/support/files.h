// Real files for tests: a scratch directory of their own, removed with
// everything in it, and whole files written and read byte for byte.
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

// Where scratch directories are made: under the directory of the test run
// (KELMOR_TEST_SCRATCH, which ctest makes before the tests and removes after
// them, so that a test that is killed or times out leaves nothing behind),
// else under /tmp.
inline std::string scratch_root() {
    const char* root = getenv("KELMOR_TEST_SCRATCH");
    if (root == nullptr || root[0] != '/') return "/tmp";
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    return root;
}

struct ScratchDirectory {
    std::string path;

    ScratchDirectory() {
        std::string name = scratch_root() + "/kelmor-test-XXXXXX";
        const char* made = mkdtemp(name.data());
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
