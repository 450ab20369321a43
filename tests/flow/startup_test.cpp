/*
 * Runs the whole program against a scripted console and checks what is left on its ways out:
 * status, printed text, screen, cursor, the bytes of TARN.EXE and the opening and closing of the
 * display. Most tests hand a list of keys to run() and get back the status, the output and a
 * snapshot for each key read. Those that steer the display itself build a Console and pass its kit
 * to run_caught(). Tests that make several runs call flow::reset_all() before each, so one run's
 * state does not reach the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_console.h"

namespace {

using namespace scripted;

class Startup : public fixtures::TarnDir {};

// End and Enter lead from the main menu to the save prompt, and 'n' declines it.
const std::vector<KeyEvent> kExitWithoutSaving = {kEnd, kEnter, byte('n')};

TEST_F(Startup, AMissingTarnExeEndsTheRunWithItsMessageBeforeAnythingIsDrawn) {
    const auto before = snapshot_now();
    const Result r = run(kExitWithoutSaving);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "cannot open TARN.EXE file\n");
    EXPECT_TRUE(r.reads.empty());
    EXPECT_EQ(differing_cells(before, snapshot_now()), "");
    EXPECT_EQ(qscr.vrows, 0) << "the kit was never started";
}

TEST_F(Startup, ANormalRunPutsBackTheScreenAndTheCursorItFound) {
    const auto original = write_tarn();
    // An unusual cursor position and some text give the run something to restore; a run that
    // merely cleared the screen would fail.
    gotorc(7, 33);
    qwrite(7, 1, 0x07, "what the user had on the screen");
    const auto before = snapshot_now();
    const Result r = run(kExitWithoutSaving);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(differing_cells(before, snapshot_now()), "");
    EXPECT_FALSE(screenkit::cursor_hidden);
    EXPECT_EQ(wherer(), 7);
    EXPECT_EQ(wherec(), 33);
    EXPECT_EQ(screenkit::window_depth, 0);
    EXPECT_EQ(fp, nullptr);
    EXPECT_EQ(tarn_bytes(), original);
}

TEST_F(Startup, TheBaseScreenIsBlackOnCyanAndTheCursorStaysHiddenAtEveryKeyRead) {
    write_tarn();
    // The keys number 5 + 14 + 3 = 22, one read each. The 'x' is no answer to the save prompt,
    // which reads on until the 'n'.
    const Result r = run(concat({{kEnter, kEnter, kDown, kEsc, kEsc}, downs(14), {kEnter, byte('x'), byte('n')}}));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.reads.size(), 22u);
    for (std::size_t i = 0; i < r.reads.size(); ++i) EXPECT_TRUE(r.reads[i].cursor_hidden) << "read " << i;
    const Snapshot& first = r.reads[0];
    // 0x30 is background 3, cyan, with foreground 0, black. Opposite corners are checked to show
    // that the color covers the whole screen.
    EXPECT_EQ(attr_at(first, 1, 1), 0x30);
    EXPECT_EQ(attr_at(first, 25, 80), 0x30);
    EXPECT_EQ(text_at(first, 25, 1, 80), std::string(80, ' '));
}

TEST_F(Startup, MessagesOfTheFileStepsArePrintedAndTheMenuStillOpens) {
    // The build test looks in blocks 78, 82 and 84 of 512 bytes. Block 78 starts at byte 39936,
    // far beyond a file of 1000 bytes, so each of the three reads reports the end of the file.
    write_tarn({1, sampletarn::kSampleColors, 1000});
    const Result r = run(kExitWithoutSaving);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "eof reached\neof reached\neof reached\n");
    ASSERT_FALSE(r.reads.empty());
    const std::string title =
        "Huemark " HUEMARK_PROJECT_VERSION " - Color configuration for Tarn version unknown - ABORT NOW!!";
    EXPECT_EQ(text_at(r.reads[0], 23, 2, static_cast<int>(title.size())), title);
}

TEST_F(Startup, ABreakOrALostTerminalEndsTheRunWithoutSaving) {
    struct Case {
        std::vector<KeyEvent> keys;
        int status;
    } cases[] = {
        {{kDown, brk(130)}, 130},                                  // Ctrl-C in the main menu
        {{kEnter, kEnter, kDown, brk(143)}, 143},                  // SIGTERM in a color list
        {{kEnd, kEnter, brk(129)}, 129},                           // hang-up at the save prompt
        {{kEnter, kEnter, kDown, kEnter, kEsc, kEnd, kEnter}, 129},  // the keys simply run out
    };
    for (const Case& c : cases) {
        // Each case starts from a reset program and a fresh file, whatever way out the case before
        // it took.
        flow::reset_all();
        const auto original = write_tarn();
        const auto before = snapshot_now();
        const Result r = run(c.keys);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(tarn_bytes(), original) << "status " << c.status;
        EXPECT_EQ(differing_cells(before, snapshot_now()), "");
        EXPECT_FALSE(screenkit::cursor_hidden);
        EXPECT_EQ(fp, nullptr);
    }
}

TEST_F(Startup, AKitFailureShowsItsMessageOverProgramHalted) {
    const auto original = write_tarn();
    // The callback runs at a key read. It removes windows until none is left, and the kit's
    // failure at that point is what ends the loop.
    const Result r = run(kExitWithoutSaving, [](std::size_t) {
        for (;;) removewindow();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "No window to remove!\nProgram halted.\n");
    EXPECT_EQ(tarn_bytes(), original);
    EXPECT_EQ(fp, nullptr);
}

TEST_F(Startup, TheDisplayIsClosedOnceOnEveryWayOutAndOnlyWhenItWasOpened) {
    struct Case {
        const char* way;
        bool tarn_exe;
        const char* open_failure;
        std::vector<KeyEvent> keys;
        bool halt;  // the kit fails at the first key read
        // opens counts attempts: a refused display has 1 open and 0 closes. Without TARN.EXE both
        // are 0, because the file is looked for before the display is opened.
        int status, opens, closes;
    } cases[] = {
        {"exit without saving", true, nullptr, kExitWithoutSaving, false, 0, 1, 1},
        {"a break", true, nullptr, {kDown, brk(130)}, false, 130, 1, 1},
        {"the keys run out", true, nullptr, {kDown}, false, 129, 1, 1},
        {"a kit failure", true, nullptr, kExitWithoutSaving, true, 1, 1, 1},
        {"no TARN.EXE", false, nullptr, kExitWithoutSaving, false, 1, 0, 0},
        {"the display refused", true, "cannot use the terminal: none here", {}, false, 1, 1, 0},
    };
    for (const Case& c : cases) {
        flow::reset_all();
        // The file of the case before would otherwise still be there for the case that needs it
        // missing.
        std::filesystem::remove(path("TARN.EXE"));
        if (c.tarn_exe) write_tarn();
        Console console(c.keys);
        console.open_failure = c.open_failure;
        if (c.halt)
            console.at_read = [](std::size_t) {
                for (;;) removewindow();
            };
        std::string output;
        EXPECT_EQ(run_caught(console.kit(), output), c.status) << c.way;
        EXPECT_EQ(console.opens(), c.opens) << c.way;
        EXPECT_EQ(console.closes(), c.closes) << c.way;
    }
}

TEST_F(Startup, ADisplayThatLostTheEarlierLinesGetsThemAgainBeforeTheHeldOnes) {
    // The eof lines of a short file come before the screen; a refused save is held
    // while it is up. Only a display that lost the first gets them twice.
    const std::string eof3 = "eof reached\neof reached\neof reached\n";
    // A file of 1000 bytes is too short for its build to be recognized, so answering 'y' leads to
    // this refusal and not to a save.
    const std::string refused =
        "TARN.EXE not saved: the build of Tarn was not recognized\n" + std::string(fixtures::kKeptOnlyLine);
    struct Case {
        bool loses;
        std::uint8_t answer;
        std::string output;
    } const cases[] = {
        {false, 'n', eof3},
        {true, 'n', eof3 + eof3},
        {false, 'y', eof3 + refused},
        {true, 'y', eof3 + eof3 + refused},
    };
    for (const Case& c : cases) {
        flow::reset_all();
        write_tarn({1, sampletarn::kSampleColors, 1000});
        // The display gives itself back having, or not having, lost what was
        // printed before the run.
        Console console({kEnd, kEnter, byte(c.answer)});
        // The flag is set as the display closes, which is when the run must decide whether to
        // repeat the earlier lines. With loses true and 'y', the output is six eof lines and then
        // the refusal, which is printed once.
        console.at_close = [&] { screenkit::earlier_output_gone = c.loses; };
        std::string output;
        const int status = run_caught(console.kit(), output);
        // Losing the earlier lines has no effect on the status; only the refused save makes it 1.
        EXPECT_EQ(status, c.answer == 'y' ? 1 : 0);
        EXPECT_EQ(fixtures::mask_kept(output), c.output) << "loses " << c.loses << ", answer " << c.answer;
    }
}

}  // namespace
