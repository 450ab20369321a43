#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/screens.h"

namespace e2e {
namespace {

// Ways to open each screen of the program from the main menu, and what shows it.
struct Screen {
    const char* name;
    std::function<void(PtyRun&)> open;
    std::function<bool(const PtyRun&)> shown;
};

bool attribute_menu_shown(const PtyRun& run) { return run.text_at(5, 12, 12) == " Foreground "; }
bool color_list_shown(const PtyRun& run) { return run.text_at(5, 13, 15) == " Black         "; }

// How a run is ended from outside, and how it must end.
struct Ending {
    std::string name;
    std::function<void(PtyRun&)> send;
    int status;      // exit status of a run that shut down
    int crash = 0;   // or the signal it must die of, the terminal put back first
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

std::function<void(PtyRun&)> signal_of(int sig) {
    return [sig](PtyRun& run) { run.send_signal(sig); };
}

std::vector<Ending> endings() {
    std::vector<Ending> all = {
        {"CtrlC", [](PtyRun& run) { run.send("\x03"); }, 128 + SIGINT},
        {"CtrlBackslash", [](PtyRun& run) { run.send("\x1c"); }, 128 + SIGQUIT},
    };
    // Every signal whose default ends the process (broken pipes and oversized
    // files are ignored instead): the shutdown runs, nothing is saved.
    const std::pair<const char*, int> shutdowns[] = {
        {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},
        {"SIGTERM", SIGTERM},     {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},
        {"SIGALRM", SIGALRM},     {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
        {"SIGXCPU", SIGXCPU},     {"SIGIO", SIGIO},         {"SIGPWR", SIGPWR},
        {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", SIGRTMIN},   {"SIGRTMAX", SIGRTMAX},
    };
    for (const auto& [name, sig] : shutdowns) all.push_back({name, signal_of(sig), 128 + sig});
    // A crash: no shutdown is safe, but the terminal is put back before the process dies.
    const std::pair<const char*, int> crashes[] = {
        {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE},   {"SIGILL", SIGILL},
        {"SIGABRT", SIGABRT}, {"SIGTRAP", SIGTRAP}, {"SIGSYS", SIGSYS},
    };
    for (const auto& [name, sig] : crashes) all.push_back({name, signal_of(sig), -1, sig});
    return all;
}

class BreakOn : public ::testing::TestWithParam<Ending> {};

TEST_P(BreakOn, EveryScreenEndsWithTheTerminalPutBack) {
    // In the main menu, an attribute menu, a color list and the save prompt, after
    // Restore defaults made the colors differ from the file's: the run ends as it
    // must, the terminal is as it was found (main screen, cursor shown, modes, cursor
    // keys in their normal mode) and TARN.EXE is untouched.
    const Screen screens[] = {
        {"main menu", [](PtyRun&) {}, [](const PtyRun& run) { return bar_on(run, kRestoreRow); }},
        {"attribute menu",
         [](PtyRun& run) {
             run.press(Key::Home);
             run.press(Key::Enter);
         },
         attribute_menu_shown},
        {"color list",
         [](PtyRun& run) {
             run.press(Key::Home);
             run.press(Key::Enter);
             run.press(Key::Enter);
             run.press(Key::Down);
         },
         [](const PtyRun& run) { return color_list_shown(run) && run.cell(17, 39).fg.index == 19; }},
        {"save prompt",
         [](PtyRun& run) {
             run.press(Key::Down);
             run.press(Key::Enter);
         },
         [](const PtyRun& run) { return shows(run, kSavePrompt); }},
    };
    const Ending& ending = GetParam();
    for (const Screen& screen : screens) {
        SCOPED_TRACE(std::string(screen.name) + ", " + ending.name);
        RunOptions options;
        options.before = "before\r\n";
        PtyRun run(options);
        const std::string digest = file_digest(run.path("TARN.EXE"));
        const std::string normal_up = run.key_bytes(Key::Up);
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
        ASSERT_NE(run.key_bytes(Key::Up), normal_up) << "the program did not ask for its keypad mode";
        run.press(Key::End);
        run.press(Key::Up);
        run.press(Key::Enter);  // Restore defaults
        screen.open(run);
        ASSERT_TRUE(run.wait_until([&] { return screen.shown(run); })) << run.screen_text();
        ending.send(run);
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value());
        if (ending.crash) {
            EXPECT_TRUE(exit->signaled);
            EXPECT_EQ(exit->signal, ending.crash);
        } else {
            EXPECT_TRUE(exit->exited);
            EXPECT_EQ(exit->code, ending.status);
        }
        EXPECT_FALSE(run.alt_screen());
        EXPECT_TRUE(run.cursor_visible());
        EXPECT_EQ(run.key_bytes(Key::Up), normal_up);
        EXPECT_EQ(run.text_at(0, 0, 6), "before");
        EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
        EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, BreakOn, ::testing::ValuesIn(endings()),
                         [](const ::testing::TestParamInfo<Ending>& param) { return param.param.name; });

TEST(Break, CtrlZSuspendsLikeOtherProgramsAndTheScreenComesBackWhole) {
    // Under a job-control shell, Ctrl-Z gives the terminal back to the shell; fg
    // brings the whole screen back, keys work again and the run ends normally.
    RunOptions options;
    options.program = "/bin/bash";
    options.args = {"--norc", "--noprofile", "-i"};
    options.env = {"PS1=$ "};
    PtyRun run(options);
    const std::string digest = file_digest(run.path("TARN.EXE"));
    run.start();
    ASSERT_TRUE(run.wait_until([&] { return shows(run, "$ "); })) << run.screen_text();
    run.send(std::string(huemark_path()) + "\r");
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    run.send("\x1a");
    ASSERT_TRUE(run.wait_until([&] { return shows(run, "Stopped"); })) << run.screen_text();
    EXPECT_FALSE(run.alt_screen());
    EXPECT_TRUE(run.cursor_visible());
    run.send("fg\r");
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    EXPECT_TRUE(run.alt_screen());
    EXPECT_FALSE(run.cursor_visible());
    EXPECT_TRUE(run.wait_until([&] { return run.text_at(20, 32, 12) == "╘═══════════"; }));
    run.press(Key::End);
    ASSERT_TRUE(run.wait_until([&] { return bar_on(run, kExitRow); }));
    run.press(Key::Enter);
    ASSERT_TRUE(run.wait_until([&] { return shows(run, kSavePrompt); }));
    run.send("n");
    ASSERT_TRUE(run.wait_until([&] { return !run.alt_screen(); })) << run.screen_text();
    run.send("echo status=$?\r");  // the status of the job fg brought back
    EXPECT_TRUE(run.wait_until([&] { return shows(run, "status=0"); })) << run.screen_text();
    run.send("exit\r");
    const auto exit = run.wait_exit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
}

TEST(Break, LostTerminalEndsTheRun) {
    // When the terminal goes away (its master side closed) the run ends with 129, file untouched.
    PtyRun run;
    const std::string digest = file_digest(run.path("TARN.EXE"));
    run.start();
    ASSERT_TRUE(wait_main_screen(run));
    run.hang_up();
    const auto exit = run.wait_exit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->code, 129);
    EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
}

TEST(Break, ContinuedAfterAStopTheScreenIsDrawnAgain) {
    // Whatever covered the terminal while the program was stopped is painted over on SIGCONT.
    PtyRun run;
    run.start();
    ASSERT_TRUE(wait_main_screen(run));
    run.send_signal(SIGSTOP);
    run.scribble("\x1b[2J\x1b[Hsomething else ran here");
    ASSERT_FALSE(shows(run, kTitle));
    run.send_signal(SIGCONT);
    EXPECT_TRUE(wait_main_screen(run)) << run.screen_text();
    EXPECT_FALSE(shows(run, "something else"));
    run.press(Key::End);  // and keys still work
    EXPECT_TRUE(run.wait_until([&] { return bar_on(run, kExitRow); }));
}

}  // namespace
}  // namespace e2e
