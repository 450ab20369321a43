// The real file calls behind TARN.EXE, and how it is found.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "base/files.h"
#include "colorblock/colorblock.h"

namespace colorblock {
namespace {

// Opens a regular file for update (for reading alone when read_only is set).
// O_NONBLOCK keeps a FIFO or a device from hanging the open; it is cleared
// once the file is known to be regular.
int open_for_update(const char* path) {
    const int fd = ::open(path, (read_only ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int seek_to(int fd, long offset) { return ::lseek(fd, offset, SEEK_SET) < 0 ? -1 : 0; }

ssize_t read_bytes(int fd, void* to, std::size_t n) {
    ssize_t got;
    do got = ::read(fd, to, n);
    while (got < 0 && errno == EINTR);
    return got;
}

ssize_t write_bytes(int fd, const void* from, std::size_t n) {
    ssize_t done;
    do done = ::write(fd, from, n);
    while (done < 0 && errno == EINTR);
    return done;
}

// Another Huemark holds the lock only for the moment of its save; a holder
// that keeps it for longer than a second is not waited for.
constexpr int kLockTries = 100;
int lock_file(int fd) { return files::lock(fd, kLockTries) ? 0 : -1; }

int unlock_file(int fd) { return ::flock(fd, LOCK_UN); }
int stat_fd(int fd, struct stat* st) { return ::fstat(fd, st); }
int stat_path(const char* path, struct stat* st) { return ::stat(path, st); }
int sync_file(int fd) { return ::fsync(fd); }
int close_file(int fd) { return ::close(fd); }

// A name in a folder, with one slash between them whether or not the folder
// ends in one ("/" and "games/" alike).
std::string in_folder(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool is_regular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

const FileOps real_file_ops = {open_for_update, seek_to, read_bytes, write_bytes, lock_file,
                               unlock_file,     stat_fd, stat_path,  sync_file,   close_file};
FileOps file_ops = real_file_ops;

// "tarn.exe" as DOS names it; on a case-sensitive file system TARN.EXE,
// then any other spelling, first in name order. Only a regular file counts:
// a directory or a device under one spelling hides no file under another.
// "" when the folder was read and holds none, with not_a_file set to what it
// holds under such a name, if anything.
std::string tarn_path() {
    const std::string dir = search_dir;
    not_a_file.clear();
    for (const char* name : {"tarn.exe", "TARN.EXE"})
        if (is_regular(in_folder(dir, name))) return in_folder(dir, name);
    std::vector<std::string> matches;
    DIR* d = ::opendir(dir.c_str());
    // A folder that cannot be read: the open says why.
    if (d == nullptr) return in_folder(dir, "tarn.exe");
    while (const dirent* entry = ::readdir(d))
        if (::strcasecmp(entry->d_name, "tarn.exe") == 0) matches.emplace_back(entry->d_name);
    ::closedir(d);
    std::sort(matches.begin(), matches.end());
    for (const std::string& name : matches)
        if (is_regular(in_folder(dir, name))) return in_folder(dir, name);
    if (!matches.empty()) not_a_file = in_folder(dir, matches.front());
    return "";
}

}  // namespace colorblock
