// Files written whole, and the folders Huemark keeps its own files in.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/files.h"

namespace files {

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void sync_folder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

WriteResult failed(const std::string& where, bool opening = false) { return {errno, where, opening, false}; }

WriteResult write_in_place(const std::string& path, std::string_view text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return failed(path, true);
    if (!write_all(fd, text)) {
        const WriteResult result = failed(path);
        ::close(fd);
        return result;
    }
    if (::close(fd) != 0) return failed(path);
    return {};
}

// Through a new file beside the path, made whole before it takes the name.
WriteResult write_beside(const std::string& path, std::string_view text, bool replace, mode_t mode) {
    const std::string dir = folder_of(path);
    std::string temp = dir + "/.huemark-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failed(dir);
    WriteResult result;
    if (::fchmod(fd, mode) != 0 || !write_all(fd, text) || ::fsync(fd) != 0) result = failed(path);
    if (::close(fd) != 0 && result.written()) result = failed(path);
    if (result.written() && replace && ::rename(temp.c_str(), path.c_str()) != 0) result = failed(path);
    if (result.written() && !replace && ::link(temp.c_str(), path.c_str()) != 0) {
        result = failed(path);
        result.exists = result.error == EEXIST;
    }
    if (!result.written() || !replace) ::unlink(temp.c_str());
    if (result.written()) sync_folder(dir);
    return result;
}

// A new file beside `target`, made with `mode` less the umask; -1 with errno set.
int make_beside(const std::string& target, mode_t mode, std::string& made) {
    const std::string dir = folder_of(target);
    for (int tries = 0;; ++tries) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        char name[40];
        std::snprintf(name, sizeof name, "/.huemark-%ld-%lx", static_cast<long>(::getpid()),
                      static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(tries));
        made = dir + name;
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST || tries >= 100) return fd;
    }
}

WriteResult write_whole_in_place(const std::string& path, std::string_view text, mode_t mode) {
    struct stat there {};
    const bool exists = ::stat(path.c_str(), &there) == 0;
    struct stat named {};
    const bool dangling = !exists && ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
    // What cannot be renamed over, and a link to a file yet to be made, are written as they are.
    if ((exists && !S_ISREG(there.st_mode)) || dangling) return write_in_place(path, text, mode);
    std::string target = path;
    if (exists) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) return failed(path, true);
        target = real;
        std::free(real);
    }
    std::string temp;
    const int fd = make_beside(target, exists ? (there.st_mode & 07777) : mode, temp);
    if (fd < 0) return failed(path, true);
    WriteResult result;
    if ((exists && ::fchmod(fd, there.st_mode & 07777) != 0) || !write_all(fd, text) || ::fsync(fd) != 0)
        result = failed(path);
    if (::close(fd) != 0 && result.written()) result = failed(path);
    if (result.written() && ::rename(temp.c_str(), target.c_str()) != 0) result = failed(path);
    if (!result.written()) ::unlink(temp.c_str());
    else sync_folder(folder_of(target));
    return result;
}

// $VAR, or ~/FALLBACK.
std::string xdg_home(const char* var, const char* fallback) {
    const char* base = std::getenv(var);
    if (base != nullptr && base[0] == '/') return base;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return "";
    return std::string(home) + "/" + fallback;
}

}  // namespace

WriteResult write_whole_file(const std::string& path, std::string_view text, Put how, mode_t mode) {
    if (how == Put::InPlace) return write_in_place(path, text, mode);
    if (how == Put::InPlaceWhole) return write_whole_in_place(path, text, mode);
    return write_beside(path, text, how == Put::Replace, mode);
}

std::string data_home() { return xdg_home("XDG_DATA_HOME", ".local/share"); }
std::string state_home() { return xdg_home("XDG_STATE_HOME", ".local/state"); }

}  // namespace files
