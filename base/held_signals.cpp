// The hold a save keeps on the signals that end a run.
#include "base/signals.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace signals {

Held::Held() {
    sigemptyset(&held_);
    for (const int sig : kEndingSignals) sigaddset(&held_, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&held_, sig);
    pthread_sigmask(SIG_BLOCK, &held_, &mask_);
}

Held::~Held() {
    // Those already held before were not ours to take.
    sigset_t ours = held_;
    for (int sig = 1; sig <= SIGRTMAX; ++sig)
        if (sigismember(&mask_, sig) == 1) sigdelset(&ours, sig);
    const int saved_errno = errno;
    const timespec now{0, 0};
    while (sigtimedwait(&ours, nullptr, &now) >= 0 || errno == EINTR) {
    }
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    errno = saved_errno;
}

}  // namespace signals
