#include "colorblock/in_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace colorblock::image {
namespace {

bool all_digits(const char* s) {
    if (*s == '\0') return false;
    for (; *s != '\0'; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The access mode of a descriptor of another process, from its fdinfo.
bool open_for_writing(const std::string& fdinfo) {
    std::FILE* f = std::fopen(fdinfo.c_str(), "re");
    if (f == nullptr) return false;
    char line[256];
    bool writing = false;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "flags:", 6) != 0) continue;
        const long flags = std::strtol(line + 6, nullptr, 8);
        writing = (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
        break;
    }
    std::fclose(f);
    return writing;
}

bool written_by_another_process(const struct stat& image) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    const std::string self = std::to_string(::getpid());
    bool found = false;
    while (!found) {
        const dirent* p = ::readdir(proc);
        if (p == nullptr) break;
        if (!all_digits(p->d_name) || self == p->d_name) continue;
        const std::string base = std::string("/proc/") + p->d_name;
        DIR* fds = ::opendir((base + "/fd").c_str());
        if (fds == nullptr) continue;
        // Each descriptor's file looked at from the folder: no path walk from / for each.
        const int at = ::dirfd(fds);
        while (const dirent* d = ::readdir(fds)) {
            if (!all_digits(d->d_name)) continue;
            struct stat st {};
            if (::fstatat(at, d->d_name, &st, 0) != 0) continue;
            if (st.st_dev != image.st_dev || st.st_ino != image.st_ino) continue;
            if (open_for_writing(base + "/fdinfo/" + d->d_name)) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

// A record lock (POSIX or open file description) that would keep us from writing.
bool record_locked(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

// A whole-file flock of another open of the image. Tried through a
// descriptor of our own, let go at once; we hold none at this point.
bool flocked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) held = errno == EWOULDBLOCK;
    else ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

}  // namespace

bool (*in_use_check)(int fd, const std::string& path) = in_use_elsewhere;

bool in_use_elsewhere(int fd, const std::string& path) {
    struct stat image {};
    if (::fstat(fd, &image) != 0) return false;
    return record_locked(fd) || flocked(path) || written_by_another_process(image);
}

}  // namespace colorblock::image
