#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>

#include "base/signals.h"

namespace {

volatile std::sig_atomic_t caught = 0;
void note(int sig) { caught = sig; }

bool pending(int sig) {
    sigset_t set;
    sigpending(&set);
    return sigismember(&set, sig) == 1;
}

bool blocked(int sig) {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, sig) == 1;
}

// A signal that comes while a save is held is neither acted on then nor
// after: the run it would end is ending with the save. One that was blocked
// before the hold is not the hold's to take, and stays pending.
TEST(HeldSignals, ASignalThatComesMeanwhileIsTakenOffAndTheMaskPutBack) {
    struct sigaction action {}, before_usr1 {}, before_usr2 {}, before_rt {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &before_usr1);
    sigaction(SIGUSR2, &action, &before_usr2);
    sigaction(SIGRTMIN, &action, &before_rt);
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
    caught = 0;
    {
        const signals::Held held;
        for (const int sig : signals::kEndingSignals) EXPECT_TRUE(blocked(sig)) << sig;
        EXPECT_TRUE(blocked(SIGRTMIN));
        EXPECT_TRUE(blocked(SIGRTMAX));
        EXPECT_FALSE(blocked(SIGSEGV)) << "a crash acts at once";
        EXPECT_FALSE(blocked(SIGWINCH));
        raise(SIGUSR1);
        raise(SIGUSR2);
        raise(SIGRTMIN);
        raise(SIGRTMIN);  // queued twice
        EXPECT_EQ(caught, 0);
    }
    EXPECT_EQ(caught, 0) << "acted on after the hold";
    EXPECT_FALSE(pending(SIGUSR1));
    EXPECT_FALSE(pending(SIGRTMIN));
    EXPECT_FALSE(blocked(SIGUSR1));
    EXPECT_TRUE(blocked(SIGUSR2)) << "the mask as it was";
    EXPECT_TRUE(pending(SIGUSR2)) << "blocked before the hold: not taken";
    pthread_sigmask(SIG_UNBLOCK, &usr2, nullptr);
    EXPECT_EQ(caught, SIGUSR2);
    sigaction(SIGUSR1, &before_usr1, nullptr);
    sigaction(SIGUSR2, &before_usr2, nullptr);
    sigaction(SIGRTMIN, &before_rt, nullptr);
}

}  // namespace
