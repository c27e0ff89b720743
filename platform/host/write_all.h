// Writing a whole run of bytes to a file descriptor.
#pragma once

#include <string_view>

// Writes every byte, carrying on after a signal and after a short write;
// false when the descriptor takes nothing more (an error, or a write of
// none). Only write() is called: safe in a signal handler.
bool write_all(int fd, std::string_view bytes);
