// How kelmor-text reads and writes prompt files without losing a byte: the
// record lock every writer of a prompt file holds, the whole-file replace
// of build and import-po, and the in-place change of set with its undo.
// Failures come back as a message for the caller to show after the name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tools/file_descriptor.h"

// Every program that writes a prompt file (kelmor's save, set, build and
// import-po) holds a POSIX record lock on it while it writes. Another
// writer holds its lock for a moment only, so the wait is short; a lock
// held longer than this is reported.
inline constexpr int FILE_SAFETY_LOCK_WAIT_MS = 10000;

// How a file is locked: set writes into it; a replace needs no more than to
// keep other writers out, which a read lock does.
enum class FileLockUse { writing_in_place, replacing };

// Opens a regular file for reading and writing (for either use: only a file
// its user may write is changed or replaced) and locks it whole, once the
// name still leads to the file that was locked (a writer that replaced it
// may have had the lock first: then the new file is opened and locked in
// turn). -1 and the reason in error on failure.
int file_safety_open_locked(const std::string& name, FileLockUse use, std::string& error);

// Writes a whole new file beside the old one and renames it into place: the
// name holds either the old file or the complete new one at every moment.
// A symbolic link is followed and stays; the old file's mode and owner are
// kept, and a file whose owner cannot be kept is not replaced; the old file
// stays locked until the new one is in its place.
bool file_safety_replace(const std::string& name, std::string_view bytes, std::string& error);

// A replace whose new bytes are made from the file as it is once it is
// locked (empty when there is none yet), so that a change another writer
// made before the lock is not lost. A file of more than limit bytes is not
// read; a make that returns false writes nothing, with its reason in error.
using FileSafetyMaker =
    std::function<bool(std::string_view present, std::string& bytes, std::string& error)>;
bool file_safety_replace_from(const std::string& name, std::uint64_t limit,
                              const FileSafetyMaker& make, std::string& error);

// A change made in place: blank_fill blanks at offset, then bytes.
struct FileSafetyWrite {
    std::uint64_t offset = 0;
    std::uint64_t blank_fill = 0;
    std::string bytes;
};

// The change set makes: under the lock, the bytes of the file from
// read_offset (read_length of them, as far as the file has them) are read
// and handed to plan with the file's size; the write it plans is carried
// out with the ending signals held back. A write that fails, or a growth
// that a held-back signal stops, is undone as far as that can be done (the
// bytes written back, the length restored) and reported.
using FileSafetyPlanner = std::function<bool(std::uint64_t file_size, std::string_view present,
                                             FileSafetyWrite& plan, std::string& error)>;
bool file_safety_change_in_place(const std::string& name, std::uint64_t read_offset,
                                 std::size_t read_length, const FileSafetyPlanner& plan,
                                 std::string& error);

// Reads a whole input: a regular file, or standard input for "-". Anything
// else (a device, a FIFO, a directory) is refused, and so is an input of
// more than limit bytes, a file by its size before a byte is read. With
// source, a regular file that was read whole from its start (standard input
// too) stays open there, so that it can be read again without a copy.
bool file_safety_read_input(const std::string& name, std::uint64_t limit, std::string& bytes,
                            std::string& error, FileDescriptor* source = nullptr);
