// What a frame hands ncurses, counted by the terminal layer itself: the
// cells that changed since the last frame, and every cell again whenever the
// terminal is drawn whole.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "colors/palette.h"
#include "screenkit/screenkit.h"
#include "terminal/terminal.h"

namespace {

constexpr unsigned long kWholeScreen = screenkit::kScreenRows * screenkit::kScreenCols;

const screenkit::Console* console() { return terminal::console(); }

void present() { console()->present(console()->user, false); }
// A key wait that takes no key: it acts on the signals that came.
void look_for_signals() { console()->wait_key(console()->user, 0); }
void touch() { ++screenkit::screen_generation; }

// What happens before a frame, and how many cells the frame hands over.
struct Case {
    const char* what;
    void (*before)(int tty);
    unsigned long handed;
};

const Case kCases[] = {
    {"the first frame", [](int) { touch(); }, kWholeScreen},
    {"nothing changed", [](int) {}, 0},
    {"the kit's screen touched, no cell changed", [](int) { touch(); }, 0},
    {"one cell changed", [](int) {
         screenkit::screen[4][7].ch = 'x';
         touch();
     }, 1},
    {"one row recoloured", [](int) {
         for (auto& cell : screenkit::screen[10]) cell.attr = 0x4E;
         touch();
     }, screenkit::kScreenCols},
    {"the terminal resized", [](int tty) {
         const winsize size{30, 100, 0, 0};
         ioctl(tty, TIOCSWINSZ, &size);  // SIGWINCH
         look_for_signals();
     }, kWholeScreen},
    {"then nothing changed", [](int) { touch(); }, 0},
    {"continued after a stop", [](int) {
         std::raise(SIGCONT);
         look_for_signals();
     }, kWholeScreen},
    {"Ctrl-Z and back (no shell here stops the process)", [](int) {
         std::raise(SIGTSTP);
         look_for_signals();
     }, kWholeScreen},
    {"the look of the attributes changed", [](int) {
         colors::bit7_mode = colors::Bit7::Bright;
         touch();
     }, kWholeScreen},
    {"and then nothing changed", [](int) { touch(); }, 0},
};

// In a session of its own on a fresh 80x25 pseudo-terminal, whose output a
// thread reads away: each case, then a frame, its cells counted. Ends with
// 0, or with the number of the first case that handed another count.
[[noreturn]] void count_each_case() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::_Exit(250);
    const char* const name = ::ptsname(master);
    if (name == nullptr || ::setsid() < 0) std::_Exit(251);
    const int tty = ::open(name, O_RDWR);
    const winsize size{25, 80, 0, 0};
    if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0 || ::ioctl(tty, TIOCSWINSZ, &size) != 0) std::_Exit(252);
    std::thread([master] {
        char sink[4096];
        while (::read(master, sink, sizeof sink) > 0) {
        }
    }).detach();
    ::setenv("TERM", "xterm-256color", 1);
    if (console()->open(console()->user) != nullptr) std::_Exit(253);
    for (auto& row : screenkit::screen)
        for (auto& cell : row) cell = {'.', 0x17};
    int failed = 0;
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
        const Case& c = kCases[i];
        const unsigned long before = terminal::cells_handed();
        c.before(tty);
        present();
        const unsigned long handed = terminal::cells_handed() - before;
        if (handed != c.handed) {
            std::fprintf(stderr, "%s: %lu cells handed, not %lu\n", c.what, handed, c.handed);
            if (failed == 0) failed = i + 1;
        }
    }
    console()->close(console()->user);
    std::fflush(stderr);
    std::_Exit(failed);
}

TEST(Frames, AFrameHandsNcursesTheCellsThatChangedAndAllAfterAWholeRedraw) {
    // In a fresh run of this binary: a screen an earlier test started leaves
    // ncurses believing it holds Ctrl-Z, and it takes it back at every update.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(count_each_case(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
