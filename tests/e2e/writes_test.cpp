// How the frames reach the terminal: each in one write(2), as the kernel
// counts the program's writes, and the first screen the same bytes whether
// ncurses' first state was left on a stand-in terminal or, with no
// descriptor left for one, not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/screens.h"

namespace e2e {
namespace {

// Output has stopped once nothing has come for this long.
constexpr milliseconds kQuiet{150};

bool settled(PtyRun& run, std::size_t after_bytes = 0) {
    return run.wait_until([&] {
        return run.output_bytes() > after_bytes && std::chrono::steady_clock::now() - run.last_output_at() >= kQuiet;
    });
}

// The writes one key press took, once its frame has come and output stopped.
std::optional<long long> writes_of_press(PtyRun& run, Key key) {
    const auto before = write_calls(run.pid());
    const std::size_t bytes = run.output_bytes();
    run.press(key);
    const auto after = settled(run, bytes) ? write_calls(run.pid()) : std::nullopt;
    if (!before || !after) return std::nullopt;
    return *after - *before;
}

TEST(Writes, EachMoveOfABarReachesTheTerminalInOneWrite) {
    // The main menu's bar down its rows, then a colour list's, whose every
    // move recolours the preview's sample in many stretches: a frame each,
    // in one write each.
    PtyRun run;
    run.start();
    ASSERT_TRUE(wait_main_screen(run) && settled(run)) << run.screen_text();
    if (!write_calls(run.pid())) GTEST_SKIP() << "this kernel does not count a process's writes (/proc/PID/io)";
    for (int row = kBlockedRow; row < kExitRow; ++row) {
        SCOPED_TRACE("main menu, Down from PC row " + std::to_string(row));
        EXPECT_EQ(writes_of_press(run, Key::Down), 1);
        EXPECT_TRUE(bar_on(run, row + 1)) << run.screen_text();
    }
    // Round to the top, then Text area's foreground list.
    run.press(Key::Home);
    run.press(Key::Down, 2);
    run.press(Key::Enter);
    run.press(Key::Enter);
    ASSERT_TRUE(run.wait_until([&] { return run.text_at(5, 13, 13) == " Black       "; })) << run.screen_text();
    ASSERT_TRUE(settled(run));
    for (int move = 1; move <= 6; ++move) {
        SCOPED_TRACE("foreground list, Down " + std::to_string(move));
        EXPECT_EQ(writes_of_press(run, Key::Down), 1);
    }
}

// The first screen, its zoom with it, as the terminal got it, and the writes it took.
struct FirstScreen {
    std::string bytes;
    long long writes = 0;
};

// In folder (the foot line names TARN.EXE by its whole path), under a limit
// on open files (none when negative); empty when the main screen did not
// come up or the writes are not counted.
std::optional<FirstScreen> first_screen(const std::string& folder, int open_files_limit) {
    RunOptions options;
    options.folder = folder;
    options.open_files_limit = open_files_limit;
    PtyRun run(options);
    FirstScreen first;
    run.tap_output(&first.bytes);
    run.start();
    run.wait_until([&] { return shows(run, kTitle) || run.wait_exit(milliseconds(0)); });
    if (!shows(run, kTitle) || !wait_main_screen(run) || !settled(run)) return std::nullopt;
    const auto writes = write_calls(run.pid());
    if (!writes) return std::nullopt;
    first.writes = *writes;
    run.tap_output(nullptr);
    return first;
}

TEST(Writes, TheFirstScreenSendsTheSameBytesWithTheStandInAndWithout) {
    // Under ever larger limits on open files, from the first that lets the
    // main screen come up: with no descriptors left for the stand-in
    // terminal the screen takes many more writes; with it, as many as with
    // no limit. The bytes are the same in every run.
    const PtyRun folder_keeper;  // one folder with one TARN.EXE for every run
    const auto unlimited = first_screen(folder_keeper.dir(), -1);
    ASSERT_TRUE(unlimited.has_value()) << "the main screen did not come up, or its writes are not counted";
    bool without_stand_in = false;
    bool with_stand_in = false;
    for (int limit = 4; limit <= 32 && !with_stand_in; ++limit) {
        SCOPED_TRACE("open files limit " + std::to_string(limit));
        const auto limited = first_screen(folder_keeper.dir(), limit);
        if (!limited) continue;
        EXPECT_TRUE(limited->bytes == unlimited->bytes) << limited->bytes.size() << " bytes against "
                                                        << unlimited->bytes.size() << ", in " << limited->writes
                                                        << " writes against " << unlimited->writes;
        with_stand_in = limited->writes <= unlimited->writes;
        without_stand_in = without_stand_in || limited->writes > unlimited->writes;
    }
    EXPECT_TRUE(without_stand_in) << "no limit let the screen come up without the stand-in";
    EXPECT_TRUE(with_stand_in) << "no limit let the stand-in be had";
}

// A signal that lands just as the stand-in terminal is opened (strace
// sends it as /dev/ptmx is opened), and how the run must go on.
struct Landing {
    const char* signal_name;
    int sig;
    bool ends;  // a break: the run ends with 128 + sig, else it goes on
};

constexpr Landing kLandings[] = {
    {"SIGWINCH", SIGWINCH, false},
    {"SIGTERM", SIGTERM, true},
    {"SIGINT", SIGINT, true},
};

TEST(StandIn, ASignalThatLandsWhileItIsUpIsActedOnAsAnyOther) {
    // A resize is followed: the screen comes up whole, and keys move the bar;
    // a break ends the run with its status, the terminal given back in the
    // modes it had and out of the alternate screen, TARN.EXE untouched.
    const std::string strace = on_path("strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    for (const Landing& landing : kLandings) {
        SCOPED_TRACE(landing.signal_name);
        RunOptions options;
        options.program = strace;
        options.args = {"-qq", "-o", "trace.log", "-P", "/dev/ptmx", "-e", "trace=openat",
                        "-e", std::string("inject=openat:signal=") + landing.signal_name, huemark_path()};
        // LeakSanitizer, in the sanitizer builds, cannot run under ptrace.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.env = {std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"};
        PtyRun run(options);
        const std::string digest = file_digest(run.path("TARN.EXE"));
        run.start();
        if (landing.ends) {
            const auto exit = run.wait_exit();
            ASSERT_TRUE(exit.has_value()) << run.screen_text();
            EXPECT_TRUE(exit->exited);
            EXPECT_EQ(exit->code, 128 + landing.sig);
            EXPECT_FALSE(run.alt_screen());
            EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
        } else {
            ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
            run.press(Key::Down);
            EXPECT_TRUE(run.wait_until([&] { return bar_on(run, kBlockedRow + 1); })) << run.screen_text();
            run.send("\x03");
            const auto exit = run.wait_exit();
            ASSERT_TRUE(exit.has_value());
            EXPECT_EQ(exit->code, 128 + SIGINT);
            EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
        }
        EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
        // The signal was sent as the stand-in was opened.
        const std::string trace = scratch::read_text(run.path("trace.log"));
        EXPECT_NE(trace.find(std::string("--- ") + landing.signal_name), std::string::npos) << trace;
    }
}

}  // namespace
}  // namespace e2e
