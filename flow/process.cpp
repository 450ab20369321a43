// What the process sets up before anything else is opened.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "flow/flow.h"

namespace flow {

// A descriptor 0, 1 or 2 left closed by whoever started us would be handed
// to the next file opened, TARN.EXE, and messages meant for standard output
// would be written into it. Each closed one is opened on /dev/null first,
// for reading only: a write to it still fails as on a closed descriptor
// (EBADF), so output asked for and lost is an error, not a silent success.
bool open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open, so this takes fd itself.
        const int null_fd = ::open("/dev/null", O_RDONLY | O_NOCTTY);
        if (null_fd < 0) return false;
        if (null_fd != fd) {
            const bool moved = ::dup2(null_fd, fd) == fd;
            ::close(null_fd);
            if (!moved) return false;
        }
    }
    return true;
}

// A write past the file-size limit, or to a pipe no one reads, then fails
// with its error and is reported like any other, instead of ending the run.
void ignore_write_signals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace flow
