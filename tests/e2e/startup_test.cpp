#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/screens.h"

namespace e2e {
namespace {

TEST(Startup, MissingTarnFileIsReportedWithoutTakingTheScreen) {
    // Without TARN.EXE the run says so and ends with status 1, never switching screens.
    RunOptions options;
    options.write_tarn = false;
    PtyRun run(options);
    run.start();
    const auto exit = run.wait_exit();
    ASSERT_TRUE(exit.has_value()) << run.screen_text();
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->code, 1);
    EXPECT_TRUE(shows(run, kMissingFile)) << run.screen_text();
    EXPECT_FALSE(run.ever_alt_screen());
    EXPECT_TRUE(run.cursor_visible());
}

TEST(Startup, NoTerminalGivesOneLineReason) {
    // With no controlling terminal at all the run prints why, and only that, and ends with 1.
    PtyRun folder;  // only for its folder with TARN.EXE
    const PlainRun run = run_without_terminal(folder.dir());
    EXPECT_TRUE(run.exit.exited);
    EXPECT_EQ(run.exit.code, 1);
    EXPECT_EQ(run.output, "cannot use the terminal: /dev/tty: no such device or address\n");
}

TEST(Startup, TerminalThatCannotBeUsedGivesOneLineReason) {
    // A TERM that is not set, that terminfo does not know, or whose type cannot
    // move the cursor ends the run with 1 and a line naming the cause; nothing is
    // drawn and TARN.EXE is untouched.
    const struct {
        std::string term;
        std::string line;
    } cases[] = {
        {"", "cannot use the terminal: TERM is not set"},
        {"no-such-terminal", "cannot use the terminal: unknown terminal type \"no-such-terminal\""},
        {"dumb", "cannot use the terminal: terminal type \"dumb\" cannot move the cursor"},
        {"no\x1b]0;title\x07", "cannot use the terminal: unknown terminal type \"no?]0;title?\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        RunOptions options;
        options.term = c.term;
        PtyRun run(options);
        const std::string digest = file_digest(run.path("TARN.EXE"));
        run.start();
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value());
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->code, 1);
        EXPECT_EQ(run.row_text(0), c.line + std::string(80 - c.line.size(), ' ')) << run.screen_text();
        EXPECT_EQ(run.row_text(1), std::string(80, ' ')) << run.screen_text();
        EXPECT_FALSE(run.ever_alt_screen());
        EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
        EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
    }
}

TEST(Startup, TooFewOpenFilesAreSaidAsSuch) {
    // Under ever larger limits on open files, up to the first that lets the main
    // screen come up: a run that cannot open what it needs ends with status 1 and
    // one line naming the cause, nothing drawn, the terminal's modes and TARN.EXE
    // as they were; a terminal type it knows is never called unknown.
    bool description_unread = false;
    bool came_up = false;
    for (int limit = 4; limit <= 32 && !came_up; ++limit) {
        SCOPED_TRACE(limit);
        RunOptions options;
        options.open_files_limit = limit;
        PtyRun run(options);
        const std::string digest = file_digest(run.path("TARN.EXE"));
        run.start();
        run.wait_until([&] { return shows(run, kTitle) || run.wait_exit(std::chrono::milliseconds(0)); });
        came_up = shows(run, kTitle);
        if (came_up) break;
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value());
        EXPECT_EQ(exit->code, 1);
        const std::string text = run.screen_text();
        EXPECT_FALSE(shows(run, "unknown terminal type")) << text;
        EXPECT_TRUE(shows(run, "Too many open files") || shows(run, "too many open files")) << text;
        EXPECT_FALSE(run.ever_alt_screen());
        EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
        EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
        if (shows(run, "cannot use the terminal: too many open files to look up \"xterm-256color\""))
            description_unread = true;
    }
    EXPECT_TRUE(came_up);
    EXPECT_TRUE(description_unread) << "no limit stopped the terminal's description from being read";
}

TEST(Startup, ATypeRefusedOnceItsScreenIsStartedSendsNothingUnderAnyLimit) {
    // dumb is described, so ncurses starts a screen on it, which cannot move
    // the cursor: under ever larger limits on open files, from one that lets
    // the description be read with the last free descriptor, the run ends with
    // 1 and one line, nothing of that screen sent and the modes as they were.
    bool refused_for_the_type = false;
    for (int limit = 4; limit <= 12; ++limit) {
        SCOPED_TRACE(limit);
        RunOptions options;
        options.term = "dumb";
        options.open_files_limit = limit;
        PtyRun run(options);
        run.start();
        const auto exit = run.wait_exit();
        ASSERT_TRUE(exit.has_value());
        EXPECT_EQ(exit->code, 1);
        // Too few files for TARN.EXE itself: two lines, and nothing of the terminal's taken.
        if (!shows(run, "cannot open TARN.EXE file")) {
            EXPECT_EQ(run.row_text(0).rfind("cannot use the terminal: ", 0), 0u) << run.screen_text();
            EXPECT_EQ(run.row_text(1), std::string(80, ' ')) << run.screen_text();
        }
        EXPECT_FALSE(run.ever_alt_screen());
        EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
        refused_for_the_type = refused_for_the_type || shows(run, "terminal type \"dumb\" cannot move the cursor");
    }
    EXPECT_TRUE(refused_for_the_type);
}

TEST(Startup, TheDescriptionIsReadOnceAndOfTheLocaleOnlyWhatThePrintedWordsNeed) {
    // Up to the main screen and out, under strace: TERM's description opened
    // once, by the newterm that draws through it, and of the locale's
    // categories none but LC_CTYPE (the screen's characters) and LC_MESSAGES
    // (system errors' words): no number is written in the locale's way.
    const std::string strace = on_path("strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    RunOptions options;
    options.program = strace;
    options.args = {"-f", "-qq", "-o", "trace.log", "-e", "trace=open,openat", huemark_path()};
    // LeakSanitizer, in the sanitizer builds, cannot run under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"};
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    const auto exit = answer_save_prompt(run, "n");
    ASSERT_TRUE(exit.has_value() && exit->exited && exit->code == 0) << run.screen_text();

    int descriptions = 0;
    std::set<std::string> categories;
    std::ifstream log(run.path("trace.log"));
    const std::regex opened(R"re(open(at)?\(.*"([^"]*)".*\) = \d+)re");
    const std::regex category(R"(/(LC_[A-Z]+)(/|$))");
    for (std::string line; std::getline(log, line);) {
        std::smatch m, c;
        if (!std::regex_search(line, m, opened)) continue;
        const std::string path = m[2];
        if (path.size() >= 15 && path.compare(path.size() - 15, 15, "/xterm-256color") == 0) ++descriptions;
        if (path.find("/locale/") != std::string::npos && std::regex_search(path, c, category)) categories.insert(c[1]);
    }
    EXPECT_EQ(descriptions, 1);
    for (const std::string& name : categories) EXPECT_TRUE(name == "LC_CTYPE" || name == "LC_MESSAGES") << name;
}

TEST(Startup, ScreenGoesToTheTerminalWhenStdoutIsRedirected) {
    // The screen is drawn on the terminal itself, so a redirected stdout gets none of it.
    RunOptions options;
    options.stdout_file = "out.txt";
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    const auto exit = answer_save_prompt(run, "n");
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 0);
    const std::string text = scratch::read_text(run.path("out.txt"));
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find("Huemark"), std::string::npos);
}

TEST(Startup, ARedirectedStdoutGetsTheStartUpLinesOnce) {
    // Without an alternate screen the lines are printed again on the terminal
    // once it is cleared; a file kept them, so it gets them only the once.
    for (const char* term : {"xterm-256color", "vt100"}) {
        RunOptions options;
        options.term = term;
        options.stdout_file = "out.txt";
        options.tarn.length = 1000;  // three eof lines before the screen comes up
        PtyRun run(options);
        run.start();
        ASSERT_TRUE(wait_main_screen(run)) << term << "\n" << run.screen_text();
        const auto exit = answer_save_prompt(run, "n");
        ASSERT_TRUE(exit.has_value()) << term;
        EXPECT_EQ(exit->code, 0) << term;
        EXPECT_EQ(scratch::read_text(run.path("out.txt")), "eof reached\neof reached\neof reached\n") << term;
    }
}

TEST(Startup, MessagesOfAShortFileStayOnTheScreenAfterTheRun) {
    // A file cut short prints its eof lines before the screen is taken; they are
    // still there when the terminal is given back, and a refused save is said after them.
    RunOptions options;
    options.tarn.length = 1000;
    PtyRun run(options);
    run.start();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    EXPECT_TRUE(shows(run, "version unknown - ABORT NOW!!"));
    const auto exit = answer_save_prompt(run, "y");
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    EXPECT_FALSE(run.alt_screen());
    for (int row = 0; row < 3; ++row) EXPECT_EQ(run.text_at(row, 0, 11), "eof reached") << run.screen_text();
    EXPECT_EQ(run.row_text(3).substr(0, 56), "TARN.EXE not saved: the build of Tarn was not recognized");
}

}  // namespace
}  // namespace e2e
