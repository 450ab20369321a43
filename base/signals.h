// The signals that end a run, and the hold a save keeps on them.
#pragma once

#include <csignal>

namespace signals {

// The signals whose default ends the process, but for a crash's (which must
// act at once), a broken pipe's and a file grown past its limit's (which
// Huemark ignores, so that the failed write says so); the real-time ones,
// SIGRTMIN to SIGRTMAX, are among them too.
inline constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
    SIGPROF, SIGXCPU,   SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// While it lives, every signal that ends a run waits: a save that has begun
// writing is finished first. As it goes, the signals that came meanwhile
// are taken off, not acted on: the run they would have ended is ending, as
// a save ends it, with the save's own status. Allocates nothing.
class Held {
public:
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    sigset_t held_{};
    sigset_t mask_{};  // as it was before
};

}  // namespace signals
