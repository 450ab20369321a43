// The file calls every layer shares: a regular file opened, a whole write, a lock with retries, and
// the wording of a system error and of a failed open.
#include "base/files.h"
#include "base/messages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace files {

std::string system_reason(int error) {
    std::string text = std::strerror(error);
    // Only a capital that begins a word of lower case: "I/O" would stay.
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && ((text[1] >= 'a' && text[1] <= 'z') || text[1] == ' '))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// Only a failure reaches it: laid out with the code a run seldom calls.
[[gnu::cold]] std::string open_failure_reason(const std::string& path, int error) {
    struct stat st {};
    const bool there = ::stat(path.c_str(), &st) == 0;
    const int looked = errno;
    if (there && S_ISDIR(st.st_mode)) return std::string(message(Msg::IsADirectory));
    if (there && !S_ISREG(st.st_mode)) return std::string(message(Msg::NotRegular));
    // The open's own reason first: a name that is not there yet in a folder
    // that may not be written to is refused for that, not for its absence.
    switch (error) {
        case ENOENT: return std::string(message(Msg::NoSuchFile));
        case ENOTDIR: return std::string(message(Msg::NotADirectory));  // a file named as a folder: "TARN.EXE/"
        case EACCES:
        case EPERM: return std::string(message(Msg::PermissionDenied));
        case EISDIR: return std::string(message(Msg::IsADirectory));
        default: break;
    }
    if (!there && looked == ENOENT) return std::string(message(Msg::NoSuchFile));
    if (!there && looked == ENOTDIR) return std::string(message(Msg::NotADirectory));
    return system_reason(error);
}

RegularFile open_regular(int folder, const char* name, int flags, mode_t mode) {
    RegularFile file;
    const int fd = ::openat(folder, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    if (::fstat(fd, &file.info) != 0) {
        file.error = errno;
    } else if (!S_ISREG(file.info.st_mode)) {
        file.not_regular = true;
    } else {
        const int status = ::fcntl(fd, F_GETFL);
        if (status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0) {
            file.fd = fd;
            return file;
        }
        file.error = errno;
    }
    ::close(fd);
    return file;
}

bool write_all(int fd, const void* bytes, std::size_t length) {
    const auto* from = static_cast<const char*>(bytes);
    for (std::size_t done = 0; done < length;) {
        const ssize_t n = ::write(fd, from + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;  // the file takes no more
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool lock(int fd, int tries) {
    for (int tried = 1;; ++tried) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || tried >= tries) return false;
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace files
