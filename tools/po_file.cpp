// The PO file's adapter to libgettextpo: catalogs in and out through files
// the library reaches by name (it takes no other), the library's complaints
// collected with their lines, charsets other than UTF-8 converted with iconv
// as msgfmt converts them.
#include "tools/po_file.h"

#include <error.h>
#include <fcntl.h>
#include <gettext-po.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "platform/host/write_all.h"
#include "tools/file_descriptor.h"
#include "tools/held_signals.h"

namespace {

constexpr std::size_t READ_CHUNK = 65536;
constexpr std::size_t NO_LINE = static_cast<std::size_t>(-1);

// What the library reported during one call. A fatal report must not
// return to it: it jumps back to the call instead.
std::vector<PoProblem>* reported = nullptr;
std::jmp_buf fatal_return;

void note(std::size_t line, const char* text) {
    if (reported == nullptr || text == nullptr) return;
    std::string message(text);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    // Continuation lines of a long message read as one.
    for (char& c : message)
        if (c == '\n') c = ' ';
    reported->push_back({line == NO_LINE ? 0 : line, message});
}

void on_problem(int severity, po_message_t, const char*, size_t line, size_t, int,
                const char* text) {
    // Warnings (a charset name that is not portable) stop nothing; what
    // matters of them is checked after the read.
    if (severity == PO_SEVERITY_WARNING) return;
    // A fatal report only sums up the errors before it, when there were any.
    if (severity != PO_SEVERITY_FATAL_ERROR || reported == nullptr || reported->empty())
        note(line, text);
    if (severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(fatal_return, 1);
}

void on_problem2(int severity, po_message_t, const char*, size_t line1, size_t, int,
                 const char* text1, po_message_t, const char*, size_t line2, size_t, int,
                 const char* text2) {
    if (severity == PO_SEVERITY_WARNING) return;
    note(line1, text1);
    // The second half names where the first of two entries is, which only
    // its line would tell.
    if (line2 != 0 && line2 != NO_LINE) note(line2, text2);
    if (severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(fatal_return, 1);
}

const po_xerror_handler HANDLER = {on_problem, on_problem2};

// Set while the library runs: an exit from inside it is its own.
bool inside_library = false;
const char* name_of_program = "";
int library_exit_status = EXIT_FAILURE;
// The named temporary file that exists, if any: the library's own exit
// ("memory exhausted") removes it too.
const char* named_temporary = nullptr;

void exit_from_library() {
    if (!inside_library) return;
    if (named_temporary != nullptr) unlink(named_temporary);
    _exit(library_exit_status);
}

void print_program_name() {
    std::string prefix = std::string(name_of_program) + ": ";
    (void)write_all(STDERR_FILENO, prefix);
}

// The name by which the library, which takes files by name only, reaches a
// file this process has open; empty where that does not work (no /proc).
std::string name_of_descriptor(int fd) {
    std::string name = "/proc/self/fd/" + std::to_string(fd);
    FileDescriptor probe(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    return probe.valid() ? name : std::string();
}

// A file the library reads or writes by name, for bytes that are in no
// regular file already: an anonymous file in memory, which nothing outside
// the process can see and which goes with the process however it ends.
// Only where that cannot be named (no /proc) is it a temporary file in
// TMPDIR, while the ending signals are held back, removed on the way out,
// the library's own exit included.
class LibraryFile {
  public:
    LibraryFile() {
        fd_ = FileDescriptor(memfd_create("kelmor-text-po", MFD_CLOEXEC));
        if (fd_.valid()) name_ = name_of_descriptor(fd_.get());
        if (!name_.empty()) return;
        held_.emplace();
        const char* directory = std::getenv("TMPDIR");
        temporary_ = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
                     "/kelmor-text-po-XXXXXX";
        fd_ = FileDescriptor(mkostemp(temporary_.data(), O_CLOEXEC));
        if (!fd_.valid()) {
            temporary_.clear();
            return;
        }
        name_ = temporary_;
        named_temporary = temporary_.c_str();
    }
    ~LibraryFile() {
        if (temporary_.empty()) return;
        unlink(temporary_.c_str());
        named_temporary = nullptr;
    }
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;

    // Empty when there is no such file: errno says why.
    const std::string& name() const { return name_; }
    int fd() const { return fd_.get(); }

  private:
    FileDescriptor fd_;
    std::string name_;
    std::string temporary_;
    std::optional<HeldSignals> held_;
};

// The name by which the library reads a PO file's bytes: the regular file
// they were read from, in place, as long as it holds as many bytes (they
// are not bytes made from it, nor has it changed since), or else a copy,
// which copy then holds.
bool name_for_library(std::string_view bytes, int source_fd, std::optional<LibraryFile>& copy,
                      std::string& name, std::vector<PoProblem>& problems) {
    struct stat source {};
    if (source_fd >= 0 && fstat(source_fd, &source) == 0 &&
        static_cast<std::uint64_t>(source.st_size) == bytes.size())
        name = name_of_descriptor(source_fd);
    if (!name.empty()) return true;
    copy.emplace();
    name = copy->name();
    if (name.empty()) {
        problems.push_back(
            {0, std::string("cannot make a temporary file: ") + std::strerror(errno)});
        return false;
    }
    if (!write_all(copy->fd(), bytes)) {
        problems.push_back(
            {0, std::string("cannot write a temporary file: ") + std::strerror(errno)});
        return false;
    }
    return true;
}

bool read_back(int fd, std::string& bytes) {
    bytes.clear();
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
    std::string chunk(READ_CHUNK, '\0');
    for (;;) {
        ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        bytes.append(chunk, 0, static_cast<std::size_t>(got));
    }
}

std::string text_of(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

std::vector<std::string> lines_of(const char* text) {
    std::vector<std::string> lines;
    std::string_view rest = text != nullptr ? text : "";
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return lines;
}

// The line of every entry's msgid, obsolete ones included, in the file's
// order, which is the library's: the library keeps no line of an entry
// that it gives out. Only a file the library has read is looked at, where
// a line that starts with the keyword msgid starts an entry.
std::vector<std::size_t> msgid_lines(std::string_view bytes) {
    std::vector<std::size_t> lines;
    std::size_t number = 0;
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        ++number;
        if (line.starts_with("#~")) {
            line.remove_prefix(2);
        }
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line.remove_prefix(first);
        if (line.starts_with("msgid") && line.size() > 5 &&
            (line[5] == ' ' || line[5] == '\t' || line[5] == '"'))
            lines.push_back(number);
    }
    return lines;
}

// A text whose lines end in CR LF, or in CR alone, with LF line ends:
// gettext takes a CR before LF into the line (a comment's text holds it),
// and a CR alone ends no line at all.
std::string with_lf_line_ends(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            out += bytes[i];
        } else if (i + 1 == bytes.size() || bytes[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

bool is_utf8_name(std::string charset) {
    for (char& c : charset)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // CHARSET is the placeholder of a template that is still ASCII.
    return charset.empty() || charset == "UTF-8" || charset == "UTF8" || charset == "CHARSET" ||
           charset == "ASCII" || charset == "US-ASCII" || charset == "ANSI_X3.4-1968";
}

std::string charset_of(const std::string& header) {
    std::string type = po_file_header_field(header, "Content-Type");
    std::size_t at = type.find("charset=");
    if (at == std::string::npos) return {};
    std::string charset = type.substr(at + 8);
    std::size_t end = charset.find_first_of(" ;");
    return charset.substr(0, end);
}

// The texts of a PO file in another charset, in UTF-8.
class Recoder {
  public:
    explicit Recoder(const std::string& charset) {
        if (!is_utf8_name(charset))
            converter_ = iconv_open("UTF-8", charset.c_str());
        else
            converter_ = nullptr;
    }
    ~Recoder() {
        if (usable()) iconv_close(converter_);
    }
    Recoder(const Recoder&) = delete;
    Recoder& operator=(const Recoder&) = delete;

    bool needed() const { return converter_ != nullptr; }
    bool usable() const {
        return converter_ != nullptr && converter_ != reinterpret_cast<iconv_t>(-1);
    }
    bool known() const { return converter_ != reinterpret_cast<iconv_t>(-1); }

    bool recode(std::string& text) {
        if (!usable() || text.empty()) return true;
        std::string out(text.size() * 4 + 16, '\0');
        char* in = text.data();
        std::size_t in_left = text.size();
        char* to = out.data();
        std::size_t out_left = out.size();
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter_, &in, &in_left, &to, &out_left) == static_cast<std::size_t>(-1))
            return false;
        out.resize(out.size() - out_left);
        text = out;
        return true;
    }

  private:
    iconv_t converter_;
};

// One call into the library with a jump back for its fatal reports. What the
// call gives is volatile: a local changed after setjmp has no known value
// after the jump back otherwise.
po_file_t read_file(const std::string& path, std::vector<PoProblem>& problems) {
    reported = &problems;
    inside_library = true;
    po_file_t volatile file = nullptr;
    if (setjmp(fatal_return) == 0) file = po_file_read(path.c_str(), &HANDLER);
    inside_library = false;
    reported = nullptr;
    return file;
}

bool write_file(po_file_t file, const std::string& path, std::vector<PoProblem>& problems) {
    reported = &problems;
    inside_library = true;
    volatile bool written = false;
    if (setjmp(fatal_return) == 0) written = po_file_write(file, path.c_str(), &HANDLER) != nullptr;
    inside_library = false;
    reported = nullptr;
    return written && problems.empty();
}

}  // namespace

void po_file_init(const char* program_name, int exit_status) {
    name_of_program = program_name;
    library_exit_status = exit_status;
    error_print_progname = print_program_name;
    std::atexit(exit_from_library);
}

std::string po_file_header_field(const std::string& header, const char* field) {
    char* value = po_header_field(header.c_str(), field);
    if (value == nullptr) return {};
    std::string out(value);
    std::free(value);
    return out;
}

bool po_file_parse(std::string_view bytes, PoCatalog& catalog, std::vector<PoProblem>& problems,
                   int source_fd) {
    catalog = PoCatalog{};
    problems.clear();
    std::string lf_bytes;
    if (bytes.find('\r') != std::string_view::npos) {
        lf_bytes = with_lf_line_ends(bytes);
        bytes = lf_bytes;
        // The library must read the bytes as they are now, not the file.
        source_fd = -1;
    }
    std::optional<LibraryFile> copy;
    std::string name;
    if (!name_for_library(bytes, source_fd, copy, name, problems)) return false;
    po_file_t file = read_file(name, problems);
    if (file == nullptr || !problems.empty()) {
        if (problems.empty()) problems.push_back({0, std::strerror(errno)});
        if (file != nullptr) po_file_free(file);
        return false;
    }
    std::vector<std::size_t> lines = msgid_lines(bytes);
    std::size_t index = 0;
    po_message_iterator_t iterator = po_message_iterator(file, nullptr);
    std::vector<PoEntry> entries;
    bool header_seen = false;
    for (po_message_t message = po_next_message(iterator); message != nullptr;
         message = po_next_message(iterator), ++index) {
        std::size_t line = index < lines.size() ? lines[index] : 0;
        const char* context = po_message_msgctxt(message);
        if (context == nullptr && po_message_msgid(message)[0] == '\0' &&
            !po_message_is_obsolete(message) && !header_seen) {
            header_seen = true;
            catalog.header = text_of(po_message_msgstr(message));
            catalog.header_fuzzy = po_message_is_fuzzy(message) != 0;
            continue;
        }
        PoEntry entry;
        entry.line = line;
        entry.has_context = context != nullptr;
        entry.context = text_of(context);
        entry.msgid = text_of(po_message_msgid(message));
        entry.msgstr = text_of(po_message_msgstr(message));
        entry.plural = po_message_msgid_plural(message) != nullptr;
        entry.fuzzy = po_message_is_fuzzy(message) != 0;
        entry.obsolete = po_message_is_obsolete(message) != 0;
        entry.extracted = lines_of(po_message_extracted_comments(message));
        entries.push_back(std::move(entry));
    }
    po_message_iterator_free(iterator);
    po_file_free(file);
    // The line numbers hold only when every entry was found in the text.
    if (index != lines.size())
        for (PoEntry& entry : entries)
            entry.line = 0;

    Recoder recoder(charset_of(catalog.header));
    if (!recoder.known()) {
        problems.push_back({0, "the charset " + charset_of(catalog.header) +
                                   " of its header is not known; convert it with msgconv "
                                   "--to-code=UTF-8"});
        return false;
    }
    for (PoEntry& entry : entries) {
        bool ok = recoder.recode(entry.context) && recoder.recode(entry.msgid) &&
                  recoder.recode(entry.msgstr);
        for (std::string& comment : entry.extracted)
            ok = ok && recoder.recode(comment);
        if (!ok) {
            problems.push_back({entry.line, "a text that is not " + charset_of(catalog.header) +
                                                " as its header says"});
            return false;
        }
    }
    catalog.entries = std::move(entries);
    return true;
}

bool po_file_render(const PoCatalog& catalog, std::string& bytes, std::string& error) {
    bytes.clear();
    po_file_t file = po_file_create();
    po_message_iterator_t iterator = po_message_iterator(file, nullptr);
    po_message_t header = po_message_create();
    po_message_set_msgid(header, "");
    po_message_set_msgstr(header, catalog.header.c_str());
    po_message_set_fuzzy(header, catalog.header_fuzzy ? 1 : 0);
    po_message_insert(iterator, header);
    for (const PoEntry& entry : catalog.entries) {
        po_message_t message = po_message_create();
        if (entry.has_context) po_message_set_msgctxt(message, entry.context.c_str());
        po_message_set_msgid(message, entry.msgid.c_str());
        po_message_set_msgstr(message, entry.msgstr.c_str());
        std::string comments;
        for (const std::string& line : entry.extracted)
            comments += line + "\n";
        po_message_set_extracted_comments(message, comments.c_str());
        if (!entry.reference_file.empty())
            po_message_add_filepos(message, entry.reference_file.c_str(), entry.reference_line);
        po_message_set_fuzzy(message, entry.fuzzy ? 1 : 0);
        po_message_set_obsolete(message, entry.obsolete ? 1 : 0);
        po_message_insert(iterator, message);
    }
    po_message_iterator_free(iterator);
    LibraryFile written;
    std::vector<PoProblem> problems;
    bool ok = !written.name().empty() && write_file(file, written.name(), problems);
    po_file_free(file);
    if (!ok) {
        error = !problems.empty()
                    ? problems.front().message
                    : std::string("cannot make a temporary file: ") + std::strerror(errno);
        return false;
    }
    if (!read_back(written.fd(), bytes)) {
        error = std::string("cannot read the temporary file back: ") + std::strerror(errno);
        return false;
    }
    return true;
}
