// Job control: the process stops and goes on as any job of the shell does.
// Ctrl-Z gives the terminal back and stops the process; a run that is not in
// the terminal's foreground group waits, stopped by SIGTTOU, until it is; and
// a run continued in the background leaves the terminal to the shell until
// fg. Whatever stops the process tells the helpers of ours that are in groups
// of their own first (on_stop), so they stop with it.
#include "terminal/terminal.h"

#include "terminal/session.h"

#include <unistd.h>

#include <csignal>

namespace terminal {
namespace {

bool blocked(int sig) {
    sigset_t mask;
    return sigprocmask(SIG_BLOCK, nullptr, &mask) == 0 && sigismember(&mask, sig) == 1;
}

// Stops the process as the terminal's job control does, by sig with its
// default action, sent to the whole process group when the terminal would
// send it so; true once it has been continued, false when no stop came (in a
// group no shell watches, the kernel drops the signal).
bool stop_by(int sig, bool whole_group) {
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction before {};
    sigaction(sig, &stop, &before);
    sigset_t just_this;
    sigset_t mask;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, &mask);
    take_resumed();  // a continue from before does not count
    if (on_stop != nullptr) on_stop(true);
    // SIGCONT's handler has run by the time this returns.
    if (whole_group) kill(0, sig);
    else raise(sig);
    if (on_stop != nullptr) on_stop(false);
    const bool continued = take_resumed();
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    sigaction(sig, &before, nullptr);
    return continued;
}

// The terminal given back until the screen is taken again; from the
// background too, where the shell has taken the terminal with the screen up.
void give_back_for_now() {
    disarm_restore();
    const FromTheBackgroundToo unstopped;
    hand_back_screen();
    session.suspended = true;
}

}  // namespace

void (*on_stop)(bool stopping) = nullptr;

// Waits until the process's group is the terminal's foreground group, stopped
// as a job that touches the terminal from the background is stopped, by
// SIGTTOU. With SIGTTOU ignored or blocked it must not be stopped so: it
// cannot wait. A break signal ends the wait.
Turn wait_for_foreground(int fd) {
    for (;;) {
        if (pending_break_signal()) return Turn::Break;
        // A terminal that cannot say (one hung up) is not another job's: the key wait learns what became of it.
        const pid_t owner = tcgetpgrp(fd);
        if (owner < 0 || owner == getpgrp()) return Turn::Ours;
        struct sigaction ttou {};
        sigaction(SIGTTOU, nullptr, &ttou);
        if (ttou.sa_handler == SIG_IGN || blocked(SIGTTOU)) return Turn::CannotWait;
        if (!stop_by(SIGTTOU, true)) return Turn::CannotWait;
    }
}

void suspend_screen() {
    if (!session.screen || session.suspended) return;
    give_back_for_now();
    stop_by(SIGTSTP, false);  // Ctrl-Z has reached the rest of the group already
    continue_screen();
}

void continue_screen() {
    if (!session.screen) return;
    // Stopped with the screen up, by a signal it could not see, and continued in the background.
    if (!session.suspended) {
        const pid_t owner = tcgetpgrp(fileno(session.tty));
        if (owner >= 0 && owner != getpgrp()) give_back_for_now();
    }
    if (session.suspended) {
        if (wait_for_foreground(fileno(session.tty)) != Turn::Ours) return;  // still given back
        session.suspended = false;
        rearm_restore();
    }
    resume_screen();
}

}  // namespace terminal
