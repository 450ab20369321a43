// Files written whole, and the folders Huemark keeps its own files in.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/files.h"

namespace files {

namespace {

// What stands before the last slash: "a/b" gives "a" and "/b" gives "/". A bare "b" gives ".",
// since an empty name could not be opened as a folder.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Puts a rename in the folder on the disk, not just the file's bytes. Failures are dropped: by
// then the new file already has its name.
void sync_folder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Takes errno as it stands, so it must be called before any close or unlink that could change it.
WriteResult failed(const std::string& where, bool opening = false) { return {errno, where, opening, false}; }

WriteResult write_in_place(const std::string& path, std::string_view text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return failed(path, true);
    if (!write_all(fd, text)) {
        // Taken before the close, whose own errno would otherwise replace the write's.
        const WriteResult result = failed(path);
        ::close(fd);
        return result;
    }
    // Some file systems report a failed write only at the close, so it decides the result too.
    if (::close(fd) != 0) return failed(path);
    return {};
}

constexpr int kTempTries = 100;

// A new file of the folder, ".huemark-" and a name no file there has; -1 when none could be made.
int make_temp_file(int folder, std::string& temp) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The shift binds before the ^: the process id moves up 20 bits and is then mixed with the
    // nanoseconds, so two processes starting at the same instant still differ.
    unsigned long seed = static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(::getpid()) << 20;
    for (int tried = 0; tried < kTempTries; ++tried) {
        // The product wraps, as unsigned arithmetic may. Only the bits from 16 up go into the
        // name, because the low bits of such a sequence repeat soonest; 48 bits make the 12 hex
        // digits.
        seed = seed * 6364136223846793005ul + 1442695040888963407ul;
        char name[32];
        std::snprintf(name, sizeof name, ".huemark-%012lx", seed >> 16 & 0xFFFFFFFFFFFFul);
        // O_EXCL refuses a name already taken, even by a dangling link. The file stays 0600 until
        // write_beside gives it its final mode.
        const int fd = ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            temp = name;
            return fd;
        }
        // Only a taken name is worth another try; a full disk or a refused folder would fail the
        // same way each time.
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Through a new file beside the name, made whole before it takes the name.
WriteResult write_beside(int folder, const std::string& folder_name, const std::string& name,
                         std::string_view text, bool replace, mode_t mode) {
    // Only for the result's wording: the work itself goes through the open `folder`, so a folder
    // renamed meanwhile does no harm.
    const std::string path = folder_name + "/" + name;
    std::string temp;
    const int fd = make_temp_file(folder, temp);
    if (fd < 0) return failed(folder_name);
    WriteResult result;
    // The bytes are synced before the name is given; otherwise a power cut could leave the name on
    // an empty or partial file.
    if (::fchmod(fd, mode) != 0 || !write_all(fd, text) || ::fsync(fd) != 0) result = failed(path);
    if (::close(fd) != 0 && result.written()) result = failed(path);
    if (result.written() && replace && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) result = failed(path);
    // A link fails with EEXIST where a rename would replace, so the check and the taking of the
    // name are one step.
    if (result.written() && !replace && ::linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0) {
        result = failed(path);
        result.exists = result.error == EEXIST;
    }
    // After a rename the temporary name is gone. After a link the file has two names and loses
    // this one; after a failure it is removed altogether.
    if (!result.written() || !replace) ::unlinkat(folder, temp.c_str(), 0);
    if (result.written()) ::fsync(folder);
    return result;
}

// A new file beside `target`, made with `mode` less the umask; -1 with errno set.
int make_beside(const std::string& target, mode_t mode, std::string& made) {
    const std::string dir = folder_of(target);
    for (int tries = 0;; ++tries) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        char name[40];
        // The try's number is mixed in so that the name changes even if the clock has not moved
        // on.
        std::snprintf(name, sizeof name, "/.huemark-%ld-%lx", static_cast<long>(::getpid()),
                      static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(tries));
        made = dir + name;
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST || tries >= 100) return fd;
    }
}

WriteResult write_whole_in_place(const std::string& path, std::string_view text, mode_t mode) {
    struct stat there {};
    // stat follows links and lstat does not: a name that fails the first but is a link to the
    // second leads nowhere yet.
    const bool exists = ::stat(path.c_str(), &there) == 0;
    struct stat named {};
    const bool dangling = !exists && ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
    // What cannot be renamed over, and a link to a file yet to be made, are written as they are.
    if ((exists && !S_ISREG(there.st_mode)) || dangling) return write_in_place(path, text, mode);
    std::string target = path;
    if (exists) {
        // The rename must land on the file the link leads to; over `path` itself it would replace
        // the link.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) return failed(path, true);
        target = real;
        std::free(real);
    }
    std::string temp;
    const int fd = make_beside(target, exists ? (there.st_mode & 07777) : mode, temp);
    if (fd < 0) return failed(path, true);
    WriteResult result;
    // The open's mode was cut by the umask: a 0666 file under umask 022 is made 0644, and fchmod
    // brings back 0666. A new file skips this, so the umask holds for it.
    if ((exists && ::fchmod(fd, there.st_mode & 07777) != 0) || !write_all(fd, text) || ::fsync(fd) != 0)
        result = failed(path);
    if (::close(fd) != 0 && result.written()) result = failed(path);
    if (result.written() && ::rename(temp.c_str(), target.c_str()) != 0) result = failed(path);
    if (!result.written()) ::unlink(temp.c_str());
    else sync_folder(folder_of(target));
    return result;
}

// An owner other than the user or root counts too, since an owner can give write permission back
// at will.
bool others_may_write(const struct stat& st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0);
}

// $VAR, or ~/FALLBACK.
std::string xdg_home(const char* var, const char* fallback) {
    const char* base = std::getenv(var);
    // A relative value would depend on the current folder, so it falls through to HOME.
    if (base != nullptr && base[0] == '/') return base;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return "";
    return std::string(home) + "/" + fallback;
}

}  // namespace

WriteResult write_whole_file(const std::string& path, std::string_view text, Put how, mode_t mode) {
    if (how == Put::InPlace) return write_in_place(path, text, mode);
    if (how == Put::InPlaceWhole) return write_whole_in_place(path, text, mode);
    const std::string dir = folder_of(path);
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return failed(dir);
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    WriteResult result = write_beside(folder, dir, name, text, how == Put::Replace, mode);
    // write_beside names a failure as folder and name, so "a.txt" comes back as "./a.txt" and "/x"
    // as "//x"; the caller's own spelling is put back. A failure on the folder keeps the folder's
    // name.
    if (result.where == dir + "/" + name) result.where = path;
    ::close(folder);
    return result;
}

WriteResult write_whole_file_at(int folder, const std::string& folder_name, const std::string& name,
                                std::string_view text, Put how, mode_t mode) {
    // Any `how` but Replace acts as Keep here.
    return write_beside(folder, folder_name, name, text, how == Put::Replace, mode);
}

OpenedFolder open_folder(const std::string& path, bool make) {
    OpenedFolder opened;
    // Starts at 1 to pass a leading slash: "/a/b" makes "/a", then "/a/b".
    for (std::size_t at = 1; make && at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        // EEXIST also comes for a plain file of that name; O_DIRECTORY in a later step refuses it.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return {-1, errno, part, false};
    }
    opened.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened.fd < 0) return {-1, errno, path, false};
    return opened;
}

OpenedFolder open_folder_in(int above, const std::string& above_name, const std::string& name, bool make) {
    const std::string path = above_name + "/" + name;
    struct stat st {};
    // A folder that cannot be examined is treated as shared, the stricter case.
    const bool shared = ::fstat(above, &st) != 0 || others_may_write(st);
    if (make && ::mkdirat(above, name.c_str(), 0700) != 0 && errno != EEXIST) return {-1, errno, path, false};
    const int fd = ::openat(above, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (shared ? O_NOFOLLOW : 0));
    if (fd >= 0) return {fd, 0, "", false};
    const int error = errno;
    // Asked of the name itself, as the open's errno may be the same for a link and for a plain
    // file.
    const bool link = shared && ::fstatat(above, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    return {-1, error, path, link};
}

std::string data_home() { return xdg_home("XDG_DATA_HOME", ".local/share"); }
std::string state_home() { return xdg_home("XDG_STATE_HOME", ".local/state"); }

bool read_up_to(int fd, std::size_t limit, std::string& text) {
    text.clear();
    constexpr std::size_t kChunk = 64 * 1024;
    while (text.size() < limit) {
        const std::size_t length = text.size();
        // Grown before the read and cut back after it: with a limit of 100,000 the first read asks
        // for 65,536 bytes and, if that is filled, the next for 34,464.
        text.resize(length + std::min(kChunk, limit - length));
        const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
        const int error = errno;
        text.resize(length + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n > 0) continue;
        if (n == 0) return true;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // The descriptor's flags are shared with other processes: left as they are.
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        errno = error;
        return false;
    }
    // Reaching the limit is success as well, so true does not tell whether the file has more.
    return true;
}

}  // namespace files
