// The real program under low resource limits: too little memory or stack ends
// a run with one line naming the cause, the terminal put back and TARN.EXE
// untouched; never an abort, a core or a library's own message.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/disk_images.h"
#include "tests/support/screens.h"

extern char** environ;

namespace e2e {
namespace {

constexpr long long kKiB = 1024;
const std::string kOutOfMemory = "huemark: out of memory";
const std::string kOutOfStack = "huemark: out of stack space";
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The dynamic loader's own failure ("error while loading shared libraries",
// "cannot allocate TLS data structures"), before any of the program runs:
// the loader ends so, the program never does.
bool loader_failed(const Exit& exit) { return exit.exited && exit.code == 127; }

RunOptions with_args(std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    return options;
}

// The rows of the emulated screen that hold anything, without trailing blanks.
std::vector<std::string> shown_lines(const PtyRun& run) {
    std::vector<std::string> lines;
    for (int row = 0; row < run.rows(); ++row) {
        std::string text = run.row_text(row);
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) lines.push_back(text);
    }
    return lines;
}

// The same, one line after another, for a failure's message.
std::string shown_text(const PtyRun& run) {
    std::string text;
    for (const std::string& line : shown_lines(run)) text += line + "\n";
    return text;
}

// However a run ended: the terminal as it was found (main screen, cursor
// shown, modes) and TARN.EXE as it was.
void expect_as_found(const PtyRun& run, const std::string& digest) {
    EXPECT_FALSE(run.alt_screen());
    EXPECT_TRUE(run.cursor_visible());
    EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
    EXPECT_EQ(file_digest(run.path("TARN.EXE")), digest);
}

// The lowest address-space limit, to 16 KiB, at which the loader gets the
// program started: below it nothing of the program runs. --version needs
// next to nothing of its own, so it runs to its end once started; just above
// the limits where the loader says it cannot map a library, glibc's loader
// may instead crash setting up thread-local storage (SIGSEGV in init_tls),
// before any of the program runs, and that too is below the floor.
long long loader_floor(const std::string& dir) {
    long long low = 256 * kKiB, high = 64 * 1024 * kKiB;
    while (high - low > 16 * kKiB) {
        const long long middle = (low + high) / 2;
        RunOptions options = with_args({"--version"});
        options.address_space_limit = middle;
        const Exit exit = run_without_terminal(dir, options).exit;
        (loader_failed(exit) || !exit.exited ? low : high) = middle;
    }
    return high;
}

// How a run under a limit ended.
enum class Outcome {
    Worked,      // it did its work
    RanOut,      // it said it ran out, as it must
    NotStarted,  // the loader could not start it
};

// Steps the limit up from the loader's floor over `span`, then on until the
// run has worked a few times in a row (`most` at the most). `once` runs the
// program under a limit and checks how it ended. Gives the runs that ran out.
int sweep_limits(const std::string& dir, long long step, long long span, long long most,
                 const std::function<Outcome(long long)>& once) {
    const long long floor = loader_floor(dir);
    constexpr int enough = 4;
    int ran_out = 0, worked_in_a_row = 0;
    for (long long limit = floor; limit < floor + most; limit += step) {
        if (limit >= floor + span && worked_in_a_row >= enough) return ran_out;
        SCOPED_TRACE(std::to_string(limit / kKiB) + " KiB");
        const Outcome outcome = once(limit);
        worked_in_a_row = outcome == Outcome::Worked ? worked_in_a_row + 1 : 0;
        ran_out += outcome == Outcome::RanOut;
        if (::testing::Test::HasFailure()) return ran_out;  // one limit's failures are enough to read
    }
    ADD_FAILURE() << "the program never worked " << enough << " times in a row under "
                  << (floor + most) / kKiB << " KiB";
    return ran_out;
}

// A run on the screen under an address-space limit: the main screen, a color
// list opened and closed, the save prompt answered N; or the end for want of
// memory wherever it came.
Outcome screen_run(const std::string& term, long long limit) {
    RunOptions options;
    options.term = term;
    options.address_space_limit = limit;
    PtyRun run(options);
    const std::string digest = file_digest(run.path("TARN.EXE"));
    run.start();
    const auto ended = [&] { return run.wait_exit(std::chrono::milliseconds(0)).has_value(); };
    // Each step waits for what it opens, or for the end of the run.
    const auto step = [&](const std::function<void()>& keys, const std::function<bool()>& shown) {
        if (ended()) return false;
        keys();
        EXPECT_TRUE(run.wait_until([&] { return shown() || ended(); })) << shown_text(run);
        return !ended();
    };
    const bool came_up =
        step([] {}, [&] { return shows(run, kTitle); }) &&
        step([&] { run.press(Key::Enter); }, [&] { return run.text_at(5, 12, 12) == " Foreground "; }) &&
        step([&] { run.press(Key::Enter); run.press(Key::Down); },
             [&] { return run.text_at(5, 13, 15) == " Black         "; }) &&
        step([&] {
                 run.press(Key::Escape, 2);
                 run.press(Key::End);
                 run.press(Key::Enter);
             },
             [&] { return shows(run, kSavePrompt); });
    if (came_up) run.send("n");
    const auto exit = run.wait_exit();
    if (!exit) {
        ADD_FAILURE() << "the run did not end\n" << shown_text(run);
        return Outcome::NotStarted;
    }
    if (loader_failed(*exit)) return Outcome::NotStarted;
    EXPECT_TRUE(exit->exited) << "signal " << exit->signal << "\n" << shown_text(run);
    expect_as_found(run, digest);
    if (exit->exited && exit->code == 0) return Outcome::Worked;
    EXPECT_EQ(exit->code, 1);
    EXPECT_EQ(shown_lines(run), std::vector<std::string>{kOutOfMemory}) << shown_text(run);
    return Outcome::RanOut;
}

TEST(Limits, OutOfMemoryOnTheScreenEndsWithOneLine) {
    // Wherever memory runs out, in the terminal's set-up or on the screen, in a
    // chooser or at the prompt: status 1, one line, the terminal as it was found
    // (main screen, cursor shown, modes), TARN.EXE untouched. With an alternate
    // screen, and in larger steps without one (the screen is cleared then).
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    PtyRun folder;  // for the loader's floor; each run has a folder of its own
    const struct {
        const char* term;
        long long step;
    } terminals[] = {{"xterm-256color", 16 * kKiB}, {"linux", 40 * kKiB}};
    for (const auto& t : terminals) {
        SCOPED_TRACE(t.term);
        const int ran_out = sweep_limits(folder.dir(), t.step, 1024 * kKiB, 4096 * kKiB,
                                         [&](long long limit) { return screen_run(t.term, limit); });
        EXPECT_GT(ran_out, 0) << "no limit ran out of memory";
    }
}

#ifdef OUT_OF_MEMORY_PROBE
TEST(Limits, AnAllocationFailingWithTheScreenUpHandsTheTerminalBackFirst) {
    // One allocation fails at the first key wait, the main screen up: the
    // alternate screen is left and the cursor shown before the line comes.
    RunOptions options;
    options.program = OUT_OF_MEMORY_PROBE;
    PtyRun run(options);
    const std::string digest = file_digest(run.path("TARN.EXE"));
    run.start();
    const auto exit = run.wait_exit();
    ASSERT_TRUE(exit.has_value()) << shown_text(run);
    EXPECT_TRUE(exit->exited) << "signal " << exit->signal;
    EXPECT_EQ(exit->code, 1);
    EXPECT_TRUE(run.ever_alt_screen()) << "the screen never came up";
    EXPECT_TRUE(run.wait_until([&] { return shows(run, kOutOfMemory); })) << shown_text(run);
    expect_as_found(run, digest);
    EXPECT_EQ(shown_lines(run), std::vector<std::string>{kOutOfMemory}) << shown_text(run);
}
#endif

TEST(Limits, OutOfMemoryWithoutTheScreenEndsWithOneLine) {
    // --print and --apply under ever larger limits: either the run does its work
    // (the theme printed; the theme's colors written), or it says that memory ran
    // out and nothing else, with status 1 and the file untouched.
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    PtyRun folder;
    const std::string tarn = folder.path("TARN.EXE");
    {
        std::ofstream theme(folder.path("blue.theme"));
        theme << "Text area = White on Blue\nStatus line = Black on Cyan\n";
    }
    const std::vector<std::uint8_t> bytes = scratch::read_file(tarn);
    const auto put_back = [&] {
        std::ofstream out(tarn, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const std::string original = file_digest(tarn);
    const PlainRun printed = run_without_terminal(folder.dir(), with_args({"--print"}));
    ASSERT_EQ(printed.exit.code, 0) << printed.output;
    ASSERT_EQ(run_without_terminal(folder.dir(), with_args({"--apply", "blue.theme"})).exit.code, 0);
    const std::string applied = file_digest(tarn);
    ASSERT_NE(applied, original);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string done_output;  // all it prints when it works
        std::string done_digest;  // the file after a run that worked
    } const cases[] = {
        {"--print", {"--print"}, printed.output, original},
        {"--apply", {"--apply", "blue.theme"}, "", applied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int ran_out = sweep_limits(folder.dir(), 8 * kKiB, 256 * kKiB, 2048 * kKiB, [&](long long limit) {
            if (file_digest(tarn) != original) put_back();
            RunOptions options = with_args(c.args);
            options.address_space_limit = limit;
            const PlainRun run = run_without_terminal(folder.dir(), options);
            if (loader_failed(run.exit)) return Outcome::NotStarted;
            EXPECT_TRUE(run.exit.exited) << "signal " << run.exit.signal << ": " << run.output;
            if (run.exit.exited && run.exit.code == 0) {
                EXPECT_EQ(run.output, c.done_output);
                EXPECT_EQ(file_digest(tarn), c.done_digest);
                return Outcome::Worked;
            }
            EXPECT_EQ(run.exit.code, 1);
            EXPECT_EQ(run.output, kOutOfMemory + "\n");
            EXPECT_EQ(file_digest(tarn), original);
            return Outcome::RanOut;
        });
        EXPECT_GT(ran_out, 0) << "no limit ran out of memory";
    }
}

TEST(Limits, OutOfMemoryOnAnImageEndsWithOneLineOrWorks) {
    // On an image a run that may save looks through /proc on a thread of its
    // own. Wherever memory runs out, starting it or not, the screen, --print,
    // --apply and --undo do their work or say that memory ran out: status 1,
    // one line, the terminal as it was found, the image untouched.
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    RunOptions no_tarn;
    no_tarn.write_tarn = false;
    PtyRun folder(no_tarn);
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(folder.dir(), floppy, 1), "");
    std::ofstream(folder.path("blue.theme")) << "Text area = White on Blue\n";
    const std::string img = folder.path("d.img");
    const std::vector<std::uint8_t> original = scratch::read_file(img);
    const auto put = [&](const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(sampletarn::write_file(img, bytes));
        std::error_code ignored;
        std::filesystem::remove_all(folder.path(".state"), ignored);
    };
    const PlainRun printed = run_without_terminal(folder.dir(), with_args({"--print", "d.img"}));
    ASSERT_EQ(printed.exit.code, 0) << printed.output;
    ASSERT_EQ(run_without_terminal(folder.dir(), with_args({"--apply", "blue.theme", "d.img"})).exit.code, 0);
    const std::vector<std::uint8_t> applied = scratch::read_file(img);
    ASSERT_NE(applied, original);

    struct Case {
        const char* name;
        std::vector<std::string> args;  // none: the screen, left with N
        std::vector<std::uint8_t> start, done;
        std::string done_output;
    } const cases[] = {
        {"--print", {"--print", "d.img"}, original, original, printed.output},
        {"--apply", {"--apply", "blue.theme", "d.img"}, original, applied, ""},
        {"--undo", {"--undo", "d.img"}, applied, original, ""},
        {"the screen", {}, original, original, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto once = [&](long long limit) {
            put(original);
            // --undo undoes a save made just before it.
            if (c.start != original) {
                EXPECT_EQ(run_without_terminal(folder.dir(), with_args({"--apply", "blue.theme", "d.img"})).exit.code, 0);
            }
            EXPECT_EQ(scratch::read_file(img), c.start);
            std::optional<Exit> exit;
            std::string said;
            if (c.args.empty()) {
                RunOptions options = with_args({"d.img"});
                options.folder = folder.dir();
                options.write_tarn = false;
                options.address_space_limit = limit;
                PtyRun run(options);
                run.start();
                run.wait_until([&] { return shows(run, kTitle) || run.wait_exit(std::chrono::milliseconds(0)); });
                exit = wait_main_screen(run) ? answer_save_prompt(run, "n") : run.wait_exit();
                if (!exit) {
                    ADD_FAILURE() << "the run did not end\n" << shown_text(run);
                    return Outcome::NotStarted;
                }
                if (loader_failed(*exit)) return Outcome::NotStarted;
                EXPECT_FALSE(run.alt_screen());
                EXPECT_TRUE(run.cursor_visible());
                EXPECT_TRUE(same_modes(run.modes_at_start(), run.modes_now()));
                said = exit->code == 0 ? "" : shown_text(run);
            } else {
                RunOptions options = with_args(c.args);
                options.address_space_limit = limit;
                const PlainRun run = run_without_terminal(folder.dir(), options);
                exit = run.exit;
                said = run.output;
                if (loader_failed(*exit)) return Outcome::NotStarted;
            }
            EXPECT_TRUE(exit->exited) << "signal " << exit->signal << ": " << said;
            if (exit->exited && exit->code == 0) {
                if (!c.args.empty()) {
                    EXPECT_EQ(said, c.done_output);
                }
                EXPECT_EQ(scratch::read_file(img), c.done);
                return Outcome::Worked;
            }
            EXPECT_EQ(exit->code, 1);
            EXPECT_EQ(said, kOutOfMemory + "\n");
            EXPECT_EQ(scratch::read_file(img), c.start);
            return Outcome::RanOut;
        };
        // Past the floor by the 8 MiB a thread's stack takes by default, and more.
        const long long step = c.args.empty() ? 1024 * kKiB : 384 * kKiB;
        const int ran_out = sweep_limits(folder.dir(), step, 10 * 1024 * kKiB, 32 * 1024 * kKiB, once);
        EXPECT_GT(ran_out, 0) << "no limit ran out of memory";
    }
}

TEST(Limits, WithoutNewThreadsEveryRunOnAFileOrAnImageWorks) {
    // As under `ulimit -u 1`, which does not hold for root: every clone
    // fails with EAGAIN (strace injects it), so no thread can be started.
    // The screen, --print, --apply and --undo on a plain file and on an
    // image do their work all the same.
    RunOptions no_tarn;
    no_tarn.write_tarn = false;
    PtyRun folder(no_tarn);
    ASSERT_TRUE(sampletarn::write_file(folder.path("TARN.EXE"), sampletarn::make(sampletarn::Options{1})));
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(folder.dir(), floppy, 1), "");
    std::ofstream(folder.path("blue.theme")) << "Text area = White on Blue\n";
    const auto without_threads = [&](std::vector<std::string> args) {
        RunOptions options;
        options.program = "/usr/bin/strace";
        options.args = {"-f", "-qq", "-o", "/dev/null", "-e", "inject=clone,clone3:error=EAGAIN", huemark_path()};
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.folder = folder.dir();
        options.write_tarn = false;
        // LeakSanitizer cannot work under ptrace; the other runs look for leaks.
        if (kAddressSanitizer) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            options.env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                                  "detect_leaks=0");
        }
        return options;
    };
    for (const std::string target : {"TARN.EXE", "d.img"}) {
        SCOPED_TRACE(target);
        const std::string path = folder.path(target);
        const std::vector<std::uint8_t> original = scratch::read_file(path);
        const PlainRun printed = run_without_terminal(folder.dir(), with_args({"--print", target}));
        ASSERT_EQ(printed.exit.code, 0) << printed.output;

        const PlainRun print = run_without_terminal(folder.dir(), without_threads({"--print", target}));
        EXPECT_EQ(print.exit.code, 0) << print.output;
        EXPECT_EQ(print.output, printed.output);

        const PlainRun apply = run_without_terminal(folder.dir(), without_threads({"--apply", "blue.theme", target}));
        EXPECT_EQ(apply.exit.code, 0) << apply.output;
        EXPECT_EQ(apply.output, "");
        const std::vector<std::uint8_t> applied = scratch::read_file(path);
        EXPECT_TRUE(applied != original);
        EXPECT_NE(run_without_terminal(folder.dir(), with_args({"--print", target})).output.find("White on Blue"),
                  std::string::npos);

        const PlainRun undo = run_without_terminal(folder.dir(), without_threads({"--undo", target}));
        EXPECT_EQ(undo.exit.code, 0) << undo.output;
        EXPECT_EQ(scratch::read_file(path), original);

        PtyRun screen(without_threads({target}));
        screen.start();
        ASSERT_TRUE(wait_main_screen(screen)) << shown_text(screen);
        const auto exit = answer_save_prompt(screen, "n");
        ASSERT_TRUE(exit.has_value()) << shown_text(screen);
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->code, 0);
        EXPECT_FALSE(screen.alt_screen());
        EXPECT_TRUE(screen.cursor_visible());
        EXPECT_TRUE(same_modes(screen.modes_at_start(), screen.modes_now()));
        EXPECT_EQ(scratch::read_file(path), original);
    }
}

TEST(Limits, FoldersNestedDeepInAnImageAreRefusedInLittleMemory) {
    // 40,000 folders deep: the search stops at its bound, long before the
    // memory a walk to the bottom would take.
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    RunOptions no_tarn;
    no_tarn.write_tarn = false;
    PtyRun folder(no_tarn);
    ASSERT_EQ(diskimages::make_deep_folders(folder.dir(), 40000), "");
    const std::vector<std::uint8_t> before = scratch::read_file(folder.path("d.img"));
    for (const char* mode : {"--print", "--check"}) {
        RunOptions options = with_args({mode, "d.img"});
        options.address_space_limit = loader_floor(folder.dir()) + 16 * 1024 * kKiB;
        const PlainRun run = run_without_terminal(folder.dir(), options);
        EXPECT_TRUE(run.exit.exited) << mode;
        EXPECT_EQ(run.exit.code, 1) << mode;
        EXPECT_EQ(run.output, "huemark: d.img: the image is damaged: folders nested too deep\n") << mode;
    }
    EXPECT_EQ(scratch::read_file(folder.path("d.img")), before);
}

TEST(Limits, StackTooSmallEndsWithOneLineAndNoCore) {
    // Under small stack limits: ncurses alone needs some 80 KiB to read a
    // terminal's description. Each run does its work, or it dies of SIGSEGV as
    // after a crash, the terminal put back and TARN.EXE untouched, having said
    // why in one line and left no core.
    PtyRun folder;
    const PlainRun printed = run_without_terminal(folder.dir(), with_args({"--print"}));
    ASSERT_EQ(printed.exit.code, 0) << printed.output;
    // The environment is on the stack too, before any of the program runs.
    long long environment = 0;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment += static_cast<long long>(std::strlen(*entry) + 1 + sizeof *entry);
    int overflows = 0, came_up = 0;
    for (long long room = 40 * kKiB; room <= 168 * kKiB; room += 16 * kKiB) {
        const long long limit = (room + environment + 4095) / 4096 * 4096;  // whole pages
        SCOPED_TRACE(std::to_string(limit / kKiB) + " KiB");
        RunOptions options;
        options.stack_limit = limit;
        options.core_allowed = true;
        PtyRun run(options);
        const std::string digest = file_digest(run.path("TARN.EXE"));
        run.start();
        run.wait_until([&] { return shows(run, kTitle) || run.wait_exit(std::chrono::milliseconds(0)); });
        const auto exit = shows(run, kTitle) ? answer_save_prompt(run, "n") : run.wait_exit();
        ASSERT_TRUE(exit.has_value()) << shown_text(run);
        expect_as_found(run, digest);
        EXPECT_FALSE(exit->core_dumped);
        if (exit->exited && exit->code == 0) {
            ++came_up;
        } else {
            ++overflows;
            EXPECT_TRUE(exit->signaled);
            EXPECT_EQ(exit->signal, SIGSEGV);
            EXPECT_EQ(shown_lines(run), std::vector<std::string>{kOutOfStack}) << shown_text(run);
        }

        // --print needs little of it.
        RunOptions print = with_args({"--print"});
        print.stack_limit = limit;
        print.core_allowed = true;
        const PlainRun plain = run_without_terminal(folder.dir(), print);
        EXPECT_TRUE(plain.exit.exited);
        EXPECT_EQ(plain.exit.code, 0);
        EXPECT_EQ(plain.output, printed.output);
    }
    EXPECT_GT(overflows, 0) << "the stack was never too small";
    EXPECT_GT(came_up, 0) << "the stack was never large enough";
}

}  // namespace
}  // namespace e2e
