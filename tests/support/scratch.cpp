/*
 * Makes uniquely named temporary folders, deletes them with their contents, and reads whole files
 * into memory. When make_folder fails it gives an empty string, which remove_folder takes as
 * nothing to do.
 */
#include "tests/support/scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace scratch {

std::string make_folder(std::string_view name, Where where) {
    std::string base;
    if (where == Where::Memory && ::access("/dev/shm", W_OK) == 0) {
        base = "/dev/shm";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = base + "/huemark-" + std::string(name) + "-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real folder's name.
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void remove_folder(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // remove_all reports failure as the largest uintmax_t; a folder already gone counts 0 and
    // returns here too.
    if (dir.empty() || fs::remove_all(dir, ignored) != static_cast<std::uintmax_t>(-1)) return;
    // A folder its test made unwritable keeps what is in it: opened up, without following links.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    // The iterator descends into a folder only on increment, so the body must add the permissions
    // first.
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir, ignored);
}

// A file that cannot be opened gives the same empty result as an empty one.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

std::string read_text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace scratch
