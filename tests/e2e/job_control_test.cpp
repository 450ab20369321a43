#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/screens.h"

namespace e2e {
namespace {

using Job = RunOptions::Job;

// The terminal as the run found it: main screen, modes, cursor keys in their normal mode.
void expect_terminal_as_found(PtyRun& run, const std::string& normal_up) {
    EXPECT_FALSE(run.alt_screen());
    EXPECT_TRUE(run.cursor_visible());
    EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
    EXPECT_EQ(run.key_bytes(Key::Up), normal_up);
}

// fg: the screen comes back whole, the keys act, and N ends the run with 0,
// the terminal's modes put back.
void foreground_then_end(PtyRun& run) {
    run.bring_to_foreground();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    EXPECT_TRUE(run.alt_screen());
    run.press(Key::End);
    EXPECT_TRUE(run.wait_until([&] { return bar_on(run, kExitRow); }));
    const auto exit = answer_save_prompt(run, "n");
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 0);
    EXPECT_FALSE(run.alt_screen());
    EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
}

// Up in the foreground, then Ctrl-Z: stopped, the terminal back with the shell.
void start_then_ctrl_z(PtyRun& run) {
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    run.send("\x1a");
    ASSERT_TRUE(run.wait_stopped()) << run.screen_text();
    EXPECT_FALSE(run.alt_screen());
}

// A shell's kill %1 to a stopped job, SIGTERM then SIGCONT: the run ends with
// 143 at once, not brought to the foreground.
void kill_stopped_job(PtyRun& run) {
    run.send_signal(SIGTERM);
    run.send_signal(SIGCONT);
    const auto exit = run.wait_exit();
    ASSERT_TRUE(exit.has_value()) << "the job waits for fg";
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->code, 128 + SIGTERM);
}

TEST(Job, InTheBackgroundWithSigttouIgnoredOrBlockedTheTerminalIsRefused) {
    // A job that may not be stopped for using the terminal from the background
    // cannot wait for it: it says so and ends with 1, nothing drawn, nothing read.
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "ignored" : "blocked");
        RunOptions options;
        options.job = Job::Background;
        (ignored ? options.ignored_signals : options.blocked_signals) = {SIGTTOU};
        PtyRun run(options);
        const std::string digest = file_digest(run.path("TARN.EXE"));
        run.start();
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << run.screen_text();
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->code, 1);
        const std::string line = "cannot use the terminal: Huemark is in the background";
        EXPECT_EQ(run.row_text(0), line + std::string(80 - line.size(), ' ')) << run.screen_text();
        EXPECT_EQ(run.row_text(1), std::string(80, ' ')) << run.screen_text();
        EXPECT_FALSE(run.ever_alt_screen());
        EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
        EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
    }
}

TEST(Job, InTheBackgroundItWaitsStoppedUntilBroughtToTheForeground) {
    // Started in the background, it stops before it touches the terminal, as a
    // job does; fg brings the screen up, and the run goes on as any other.
    RunOptions options;
    options.job = Job::Background;
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(run.wait_stopped()) << run.screen_text();
    EXPECT_FALSE(run.ever_alt_screen());
    EXPECT_EQ(run.row_text(0), std::string(80, ' ')) << run.screen_text();
    ASSERT_NO_FATAL_FAILURE(foreground_then_end(run));
}

// The state letter of each process in a process group, from /proc.
std::vector<char> states_in_group(pid_t group) {
    std::vector<char> states;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const std::size_t after_name = line.rfind(')');
        if (after_name == std::string::npos) continue;
        std::istringstream fields(line.substr(after_name + 2));
        char state = 0;
        long parent = 0, pgrp = 0;
        if (fields >> state >> parent >> pgrp && pgrp == group) states.push_back(state);
    }
    return states;
}

TEST(Job, InTheBackgroundAJobOfTwoProcessesStopsWholeUntilFg) {
    // As `sh -c 'huemark' &` from an interactive shell: the shell sees the job
    // stop only when its leader stops, so the whole group must, not Huemark alone.
    RunOptions options;
    options.job = Job::Background;
    options.job_of_two = true;
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(run.wait_stopped()) << "the job's leader never stopped\n" << run.screen_text();
    const std::vector<char> states = states_in_group(run.pid());
    EXPECT_EQ(states.size(), 2u);
    for (const char state : states) EXPECT_EQ(state, 'T');
    EXPECT_FALSE(run.ever_alt_screen());
    ASSERT_NO_FATAL_FAILURE(foreground_then_end(run));
}

TEST(Job, TermEndsAJobWaitingInTheBackgroundAtOnce) {
    // SIGTERM then SIGCONT, as a shell's kill sends them to a stopped job: the run
    // ends with 143 without being brought to the foreground, the terminal untouched.
    RunOptions options;
    options.job = Job::Background;
    PtyRun run(options);
    const std::string digest = file_digest(run.path("TARN.EXE"));
    run.start();
    ASSERT_TRUE(run.wait_stopped()) << run.screen_text();
    ASSERT_NO_FATAL_FAILURE(kill_stopped_job(run));
    EXPECT_FALSE(run.ever_alt_screen());
    EXPECT_EQ(run.row_text(0), std::string(80, ' ')) << run.screen_text();
    EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
    EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
}

TEST(Job, TermEndsAJobStoppedByCtrlZAtOnce) {
    // Ctrl-Z gives the terminal back and the shell takes it; SIGTERM then SIGCONT
    // end the run with 143 from the background, the screen not drawn again, the
    // terminal as it was found and TARN.EXE untouched after Restore defaults.
    RunOptions options;
    options.job = Job::Foreground;
    options.before = "before\r\n";
    PtyRun run(options);
    const std::string digest = file_digest(run.path("TARN.EXE"));
    const std::string normal_up = run.key_bytes(Key::Up);
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    run.press(Key::End);
    run.press(Key::Up);
    run.press(Key::Enter);  // Restore defaults
    run.send("\x1a");
    ASSERT_TRUE(run.wait_stopped()) << run.screen_text();
    EXPECT_FALSE(run.alt_screen());
    ASSERT_NO_FATAL_FAILURE(kill_stopped_job(run));
    expect_terminal_as_found(run, normal_up);
    EXPECT_EQ(run.text_at(0, 0, 6), "before");
    EXPECT_FALSE(shows(run, kTitle));
    EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
}

TEST(Job, ContinuedInTheBackgroundAfterCtrlZItWaitsStoppedForFg) {
    // bg after Ctrl-Z: the job stops again before it draws; fg brings the screen
    // back whole, and the keys work.
    RunOptions options;
    options.job = Job::Foreground;
    PtyRun run(options);
    ASSERT_NO_FATAL_FAILURE(start_then_ctrl_z(run));
    run.send_signal(SIGCONT);
    ASSERT_TRUE(run.wait_stopped()) << run.screen_text();
    EXPECT_FALSE(run.alt_screen());
    EXPECT_FALSE(shows(run, kTitle));
    ASSERT_NO_FATAL_FAILURE(foreground_then_end(run));
}

TEST(Job, StoppedBySigstopAndContinuedInTheBackgroundItGivesTheTerminalBack) {
    // Stopped with its screen up, by a signal it cannot see, then bg: it gives
    // the terminal back to the shell that has it and stops until fg.
    RunOptions options;
    options.job = Job::Foreground;
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    run.send_signal(SIGSTOP);
    ASSERT_TRUE(run.wait_stopped());
    EXPECT_TRUE(run.alt_screen());
    run.send_signal(SIGCONT);
    ASSERT_TRUE(run.wait_stopped()) << run.screen_text();
    EXPECT_FALSE(run.alt_screen());
    EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
    ASSERT_NO_FATAL_FAILURE(foreground_then_end(run));
}

// Whether the program sleeps in poll, as it does between keys; nullopt when
// the kernel does not tell where a process sleeps.
std::optional<bool> sleeps_in_poll(const PtyRun& run) {
    std::ifstream wchan("/proc/" + std::to_string(run.pid()) + "/wchan");
    std::string where;
    if (!std::getline(wchan, where) || where.empty() || where == "0") return std::nullopt;
    std::ifstream stat("/proc/" + std::to_string(run.pid()) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t after_name = line.rfind(')');
    const bool sleeping = after_name != std::string::npos && line.compare(after_name, 3, ") S") == 0;
    return sleeping && where.find("poll") != std::string::npos;
}

TEST(Job, ContinuedInTheBackgroundWithSigttouIgnoredItWaitsWithoutDrawing) {
    // bg after Ctrl-Z, with SIGTTOU ignored so that the job cannot stop for the
    // terminal: it goes back to waiting, the screen left with the shell, until fg.
    RunOptions options;
    options.job = Job::Foreground;
    options.ignored_signals = {SIGTTOU};
    PtyRun run(options);
    ASSERT_NO_FATAL_FAILURE(start_then_ctrl_z(run));
    if (!sleeps_in_poll(run).has_value()) GTEST_SKIP() << "the kernel does not say where a process sleeps";
    run.send_signal(SIGCONT);
    ASSERT_TRUE(run.wait_until([&] { return sleeps_in_poll(run).value_or(false); }));
    EXPECT_FALSE(run.alt_screen());
    EXPECT_FALSE(shows(run, kTitle));
    ASSERT_NO_FATAL_FAILURE(foreground_then_end(run));
}

TEST(Job, WaitingInTheBackgroundItStillLearnsThatTheTerminalHasGone) {
    // Deaf to SIGHUP and unable to stop, a job waiting for fg after Ctrl-Z and bg
    // ends with 129 when the terminal is hung up, rather than wait for ever.
    RunOptions options;
    options.job = Job::Foreground;
    options.ignored_signals = {SIGTTOU, SIGHUP};
    PtyRun run(options);
    ASSERT_NO_FATAL_FAILURE(start_then_ctrl_z(run));
    if (!sleeps_in_poll(run).has_value()) GTEST_SKIP() << "the kernel does not say where a process sleeps";
    run.send_signal(SIGCONT);
    ASSERT_TRUE(run.wait_until([&] { return sleeps_in_poll(run).value_or(false); }));
    run.hang_up();
    const auto exit = run.wait_exit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->code, 129);
}

}  // namespace
}  // namespace e2e
