// The key wait on a real screen, its input read through a source that can
// act inside the read: what a signal arriving there makes of the key.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "screenkit/screenkit.h"
#include "terminal/terminal.h"

namespace {

using screenkit::KeyEvent;

// In a session of its own on a fresh 80x25 pseudo-terminal, opens the
// console, reads one key through source and gives what came as an exit
// status: the status of a break, the byte of a key, 0 for anything else.
[[noreturn]] void wait_once_and_exit(terminal::InputSource source) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::_Exit(250);
    const char* const name = ::ptsname(master);
    if (name == nullptr || ::setsid() < 0) std::_Exit(251);
    const int tty = ::open(name, O_RDWR);  // the session's controlling terminal
    const winsize size{25, 80, 0, 0};
    if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0 || ::ioctl(tty, TIOCSWINSZ, &size) != 0) std::_Exit(252);
    ::setenv("TERM", "xterm-256color", 1);
    const screenkit::Console* const console = terminal::console();
    if (console->open(console->user) != nullptr) std::_Exit(253);
    terminal::input_source = source;
    const KeyEvent key = console->wait_key(console->user, screenkit::kWaitForever);
    console->close(console->user);
    std::_Exit(key.kind == KeyEvent::Break ? key.status : key.kind == KeyEvent::Byte ? key.code : 0);
}

int y_typed() { return 'y'; }

int y_typed_as_sigterm_lands() {
    std::raise(SIGTERM);
    return 'y';
}

int y_typed_as_sighup_then_sigterm_land() {
    std::raise(SIGHUP);
    std::raise(SIGTERM);
    return 'y';
}

TEST(KeyWait, AKeyReadWithoutASignalIsHandedOn) {
    EXPECT_EXIT(wait_once_and_exit(y_typed), ::testing::ExitedWithCode('y'), "");
}

// Else a Y typed as the run is being ended could still save at the prompt.
TEST(KeyWait, ASignalThatLandsWhileAKeyIsReadEndsTheRunBeforeTheKeyIsActedOn) {
    EXPECT_EXIT(wait_once_and_exit(y_typed_as_sigterm_lands), ::testing::ExitedWithCode(128 + SIGTERM), "");
}

TEST(KeyWait, OfTwoBreakSignalsAtOnceTheFirstGivesTheExitStatus) {
    EXPECT_EXIT(wait_once_and_exit(y_typed_as_sighup_then_sigterm_land), ::testing::ExitedWithCode(128 + SIGHUP),
                "");
}

}  // namespace
