// A file system of its own that a test can fill: a small tmpfs mounted for
// the test, where the runner may mount one (as root; tests skip otherwise).
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

struct SmallFileSystem {
    std::string path;
    bool mounted = false;
    SmallFileSystem(const std::string& where, const char* size) : path(where) {
        std::filesystem::create_directory(path);
        std::string options = std::string("size=") + size;
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    // Takes all the space that is left.
    void fill() const {
        std::string filler = path + "/filler";
        int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
};
