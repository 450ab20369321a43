/*
 * Draws with the screen kit into its in-memory screen and compares snapshots of characters and
 * attributes with expected pictures. Rectangles are given as row, column, rows, columns, counted
 * from 1. The fixture starts each test on a screen in attribute 0x30 with no console installed.
 * The tests of zoom frames, keys and display opening install a console of their own, which is a
 * set of callbacks the kit calls. Screen, window stack, cursor and console are global, so each
 * test depends on the fixture's reset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screenkit/screenkit.h"
#include "tests/support/scripted_console.h"

namespace {

using scripted::attr_picture;
using scripted::snapshot_now;
using scripted::text_picture;
using screenkit::kDoubleRuledBorder;
using screenkit::kShadowRight;
using screenkit::kZoomMode;

// Gives every test the same start: no windows, no console, background 0x30 and shadow color 0x07,
// the values the attribute pictures are written against.
class Kit : public ::testing::Test {
protected:
    void SetUp() override {
        screenkit::reset();
        screenkit::install_console(nullptr);
        initwindow(0x30, 1, 1);
        shadowcolor = 0x07;
    }
    void TearDown() override {
        // A console made inside a test body no longer exists at this point, so the pointer to it
        // is dropped before the kit is reset.
        screenkit::install_console(nullptr);
        screenkit::reset();
    }
};

TEST_F(Kit, AWindowHasBorderStyleThreeAndABlankInterior) {
    setwindowmodes(0);
    makewindow(3, 5, 4, 6, 0x17, 0x1F, kDoubleRuledBorder, 1);
    const auto s = snapshot_now();
    EXPECT_EQ(text_picture(s, 3, 5, 4, 6),
              (std::vector<std::string>{"╒════╕", "│    │", "│    │", "╘════╛"}));
    // The picture starts one row above and one column left of the window and ends one beyond it,
    // so a stray write around the frame would show.
    EXPECT_EQ(attr_picture(s, 2, 4, 6, 8, {{'.', 0x30}, {'F', 0x1F}, {'i', 0x17}}),
              (std::vector<std::string>{"........", ".FFFFFF.", ".FiiiiF.", ".FiiiiF.",
                                        ".FFFFFF.", "........"}));
}

TEST_F(Kit, TheShadowRecolorsTheCellsOneDownTwoRightAndKeepsTheirCharacters) {
    // Row 6 is the shadow's bottom row, so there are characters there for it to keep.
    qwrite(6, 1, 0x30, "abcdefghijklmnop");
    setwindowmodes(kShadowRight);
    makewindow(3, 5, 3, 6, 0x17, 0x1F, kDoubleRuledBorder, 1);
    const auto s = snapshot_now();
    // The window covers rows 3-5 and columns 5-10. Moved one down and two right it covers rows 4-6
    // and columns 7-12; what sticks out is columns 11-12 on rows 4-5 and columns 7-12 on row 6.
    EXPECT_EQ(attr_picture(s, 3, 4, 4, 10, {{'.', 0x30}, {'F', 0x1F}, {'i', 0x17}, {'s', 0x07}}),
              (std::vector<std::string>{".FFFFFF...", ".FiiiiFss.", ".FFFFFFss.", "...ssssss."}));
    EXPECT_EQ(scripted::text_at(s, 6, 1, 16), "abcdefghijklmnop");
}

TEST_F(Kit, RemovingAWindowPutsBackTheCellsUnderItAndItsShadowAndTheCursor) {
    // The text spans columns 3-18: it runs under the window (columns 2-13) and its shadow (14-15)
    // and out the other side.
    qwrite(4, 3, 0x4E, "under the window");
    gotorc(10, 20);
    // Hidden beforehand because a new window shows the cursor; removal then has a state to bring
    // back.
    modcursor(screenkit::kCursorHidden);
    const auto before = snapshot_now();
    const std::uint16_t shape = screenkit::cursor_shape;

    setwindowmodes(kZoomMode | kShadowRight);
    makewindow(2, 2, 5, 12, 0x17, 0x1F, kDoubleRuledBorder, 1);
    EXPECT_FALSE(screenkit::cursor_hidden) << "a new window shows the cursor";
    wwrite(1, 1, "inside");
    // Shape and position are both changed inside the window, so the checks below fail unless
    // removal restores the saved ones.
    setcursor(0x0007);
    gotorc(3, 3);
    removewindow();

    const auto after = snapshot_now();
    EXPECT_EQ(scripted::differing_cells(before, after), "");
    EXPECT_TRUE(screenkit::cursor_hidden);
    EXPECT_EQ(screenkit::cursor_shape, shape);
    EXPECT_EQ(wherer(), 10);
    EXPECT_EQ(wherec(), 20);
    EXPECT_EQ(screenkit::window_depth, 0);
}

TEST_F(Kit, WindowsStackAndComeOffInTurn) {
    setwindowmodes(kShadowRight);
    makewindow(2, 2, 10, 20, 0x17, 0x1F, kDoubleRuledBorder, 1);
    // Each snapshot is taken before the next window opens. Every later window lies with its shadow
    // inside the one below, so removal must put back window cells and not just background.
    const auto one = snapshot_now();
    makewindow(4, 6, 6, 10, 0x5F, 0x5B, kDoubleRuledBorder, 2);
    const auto two = snapshot_now();
    makewindow(5, 8, 3, 5, 0x1E, 0x1F, kDoubleRuledBorder, 3);
    EXPECT_EQ(screenkit::window_depth, 3);
    removewindow();
    EXPECT_EQ(scripted::differing_cells(snapshot_now(), two), "");
    removewindow();
    EXPECT_EQ(scripted::differing_cells(snapshot_now(), one), "");
}

TEST_F(Kit, WindowWritesAreRelativeToTheTopWindowsInterior) {
    setwindowmodes(0);
    makewindow(5, 10, 5, 20, 0x17, 0x1F, kDoubleRuledBorder, 1);
    wwrite(1, 1, "ab");
    // Interior column 17 is screen column 27, and the interior ends at column 28. Only "xy" fits,
    // and column 29 keeps the border character.
    wwrite(3, 17, "xyzw");  // the interior is 18 wide: "zw" would fall on the frame
    const auto s = snapshot_now();
    EXPECT_EQ(scripted::text_at(s, 6, 11, 2), "ab");
    EXPECT_EQ(scripted::attr_at(s, 6, 11), 0x17);
    EXPECT_EQ(scripted::text_at(s, 8, 27, 3), "xy│");
}

TEST_F(Kit, CenteredWritesPutTheOddSpareColumnOnTheRight) {
    struct Case {
        const char* text;
        int first_col;
    } cases[] = {{"abcd", 7}, {"abc", 7}, {"abcdef", 6}, {"abcdefghij", 4}};
    setwindowmodes(0);
    makewindow(1, 3, 3, 12, 0x17, 0x1F, kDoubleRuledBorder, 1);  // interior columns 4-13, 10 wide
    for (const Case& c : cases) {
        // Dots in the window's own attribute wipe out the previous case, so its text and color
        // can't satisfy this one.
        qfill(2, 4, 1, 10, 0x17, '.');
        wwriteca(1, 0x4E, c.text);
        const auto s = snapshot_now();
        const int length = static_cast<int>(std::strlen(c.text));
        // For "abc" 7 columns are spare: 3 go left and 4 right, so the text starts at column 4 + 3
        // = 7.
        EXPECT_EQ(scripted::text_at(s, 2, c.first_col, length), c.text) << c.text;
        EXPECT_EQ(scripted::attr_at(s, 2, c.first_col), 0x4E) << c.text;
        // Only the text may be recolored. The ten-letter case fills the interior and has no inner
        // cell to its left.
        if (c.first_col > 4) {
            EXPECT_EQ(scripted::attr_at(s, 2, c.first_col - 1), 0x17) << c.text;
        }
    }
    // Without an attribute the window's 0x17 is used. The last case left these cells in 0x4E, so
    // the check proves they were recolored.
    wwritec(1, "ab");
    EXPECT_EQ(scripted::attr_at(snapshot_now(), 2, 8), 0x17);
}

TEST_F(Kit, WriteEosContinuesWhereTheLastWriteEnded) {
    qwrite(23, 2, 0x3B, "title ");
    // "title " takes columns 2-7, so "label" begins at 8 and ends at 12, and the "!" lands on 13.
    // Each continued write moves the end on for the next.
    qwriteeos(0x3B, "label");
    qwriteeos(0x1F, "!");
    EXPECT_EQ(scripted::text_at_now(23, 2, 12), "title label!");
    EXPECT_EQ(scripted::attr_at(snapshot_now(), 23, 13), 0x1F);
}

TEST_F(Kit, FillRecolorAndCopiesWorkOnScreenRectangles) {
    qfill(2, 3, 2, 4, 0x1E, 'x');
    qattr(3, 4, 2, 2, 0x4F);
    // Two bytes a cell, character then attribute, row by row. The call is given no buffer size, so
    // the array must hold rows * columns * 2 bytes.
    std::uint8_t saved[2 * 3 * 2];
    qstoretomem(2, 3, 2, 3, saved);
    const std::uint8_t expected[] = {'x', 0x1E, 'x', 0x1E, 'x', 0x1E, 'x', 0x1E, 'x', 0x4F, 'x', 0x4F};
    EXPECT_EQ(std::vector<std::uint8_t>(saved, saved + sizeof saved),
              std::vector<std::uint8_t>(expected, expected + sizeof expected));
    // Blanks the saved rectangle, columns 3-5, so the restore has something to undo. Column 6 was
    // neither saved nor cleared and supplies the fourth x below.
    qfill(2, 3, 2, 3, 0x30, ' ');
    qstoretoscr(2, 3, 2, 3, saved);
    EXPECT_EQ(scripted::text_at_now(3, 3, 4), "xxxx");
    // Row 4 lies below the saved rows: column 4 keeps the recoloring from above and column 3 was
    // never touched.
    EXPECT_EQ(scripted::attr_at(snapshot_now(), 4, 4), 0x4F);
    EXPECT_EQ(scripted::attr_at(snapshot_now(), 4, 3), 0x30);
}

TEST_F(Kit, SizesOfZeroDrawNothing) {
    const auto before = snapshot_now();
    // No rows, no columns and no text in turn; each must leave the screen as it was.
    qfill(5, 5, 0, 10, 0x4F, 'x');
    qattr(5, 5, 3, 0, 0x4F);
    qwrite(5, 5, 0x4F, "");
    EXPECT_EQ(scripted::differing_cells(before, snapshot_now()), "");
}

TEST_F(Kit, WritesOutsideTheScreenAreClipped) {
    qwrite(25, 78, 0x4F, "abcdef");
    qfill(24, 79, 5, 5, 0x4F, 'z');
    qattr(0, 0, 2, 2, 0x4F);
    // The fill came after the text, so its z's replaced "bc" in columns 79-80.
    EXPECT_EQ(scripted::text_at_now(25, 78, 3), "azz");
    EXPECT_EQ(scripted::text_at_now(24, 79, 2), "zz");
    EXPECT_EQ(scripted::attr_at(snapshot_now(), 1, 1), 0x4F);
    // The count adds up over calls: 3 of the 6 letters, 21 of the 25 fill cells and 3 of the 4
    // recolored ones fall outside. It is checked before the window below, which also runs past the
    // screen's edges.
    EXPECT_EQ(screenkit::clipped_cells, 3 + 21 + 3);
    setwindowmodes(kShadowRight);
    makewindow(20, 70, 10, 20, 0x17, 0x1F, kDoubleRuledBorder, 1);
    removewindow();
    EXPECT_EQ(scripted::text_at_now(25, 78, 3), "azz");
}

TEST_F(Kit, TheKitsThreeFailuresHaltWithTheirMessages) {
    // Turns a halt into its message. An action that returns normally yields a text no expected
    // message equals, so a missing halt fails the comparison.
    auto halt_message = [](auto action) -> std::string {
        try {
            action();
        } catch (const screenkit::Halt& halt) {
            return halt.message;
        }
        return "no halt";
    };
    EXPECT_EQ(halt_message([] { removewindow(); }), "No window to remove!");
    setwindowmodes(0);
    for (int i = 0; i < screenkit::kMaxWindows; ++i)
        makewindow(1, 1, 3, 3, 0x17, 0x1F, kDoubleRuledBorder, i);
    EXPECT_EQ(halt_message([] { makewindow(1, 1, 3, 3, 0x17, 0x1F, kDoubleRuledBorder, 99); }),
              "Too many windows!");
    // The refused window must not be counted.
    EXPECT_EQ(screenkit::window_depth, screenkit::kMaxWindows);
}

TEST_F(Kit, ZoomGrowsTheWindowInFramesThatLeaveNoStrayCells) {
    qwrite(10, 1, 0x30, "background text that the frames must not keep");
    const auto before = snapshot_now();
    setwindowmodes(kShadowRight);
    makewindow(4, 10, 12, 30, 0x17, 0x1F, kDoubleRuledBorder, 1);
    // The same window drawn without zoom is the reference for the end result. It is removed again
    // so the zoom starts from the same background.
    const auto plain = snapshot_now();
    removewindow();

    // A console that records every frame presented during a zoom.
    std::vector<scripted::Snapshot> frames;
    scripted::Console recorder;
    recorder.at_present = [&](bool zoom_frame) {
        // Ordinary presents are passed over; only frames of the zoom are kept.
        if (zoom_frame) frames.push_back(snapshot_now());
    };
    screenkit::install_console(recorder.kit());
    setwindowmodes(kZoomMode | kShadowRight);
    makewindow(4, 10, 12, 30, 0x17, 0x1F, kDoubleRuledBorder, 1);
    screenkit::install_console(nullptr);

    EXPECT_GE(frames.size(), 2u);
    EXPECT_EQ(scripted::differing_cells(plain, snapshot_now()), "");
    for (std::size_t f = 0; f < frames.size(); ++f) {
        int changed = 0;
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                const auto& a = frames[f].cells[r - 1][c - 1];
                const auto& b = before.cells[r - 1][c - 1];
                if (a.ch == b.ch && a.attr == b.attr) continue;
                ++changed;
                // The window covers rows 4-15 and columns 10-39. A frame that already drew the
                // shadow, at row 16 or columns 40-41, would fail here.
                EXPECT_TRUE(r >= 4 && r < 16 && c >= 10 && c < 40)
                    << "frame " << f << " wrote outside the window at " << r << "," << c;
            }
        // A frame equal to the background would pass the bounds check without showing anything.
        EXPECT_GT(changed, 0) << "frame " << f;
    }
    EXPECT_EQ(screenkit::clipped_cells, 0);
}

}  // namespace

namespace {

TEST_F(Kit, AKeyReadWithoutAKeySourceEndsTheRunWithTheConsolesLostStatus) {
    auto status_of_read = [] {
        try {
            screenkit::getch();
        } catch (const screenkit::Interrupt& interrupt) {
            return interrupt.status;
        }
        return -1;
    };
    // Two different values show that the status comes from the console and is not a constant.
    for (const int lost : {129, 77}) {
        const screenkit::Console deaf = {nullptr, nullptr, nullptr, nullptr, nullptr, lost};
        screenkit::install_console(&deaf);
        EXPECT_EQ(status_of_read(), lost);
    }
    scripted::Console scripted;
    scripted.keys = {scripted::kEnter};
    screenkit::install_console(scripted.kit());
    EXPECT_EQ(screenkit::getch(), screenkit::Key::Enter);
    // Running out of keys ends the run the same way as having no key callback.
    EXPECT_EQ(status_of_read(), scripted::Console::kLostStatus) << "the keys have run out";
    screenkit::install_console(nullptr);
    EXPECT_EQ(status_of_read(), screenkit::kNoConsoleStatus);
}

TEST_F(Kit, TheDisplayQinitOpensIsClosedOnceByTheKit) {
    scripted::Console console;
    screenkit::install_console(console.kit());
    screenkit::close_display();
    // Closing before qinit has opened the display must do nothing.
    EXPECT_EQ(console.closes(), 0) << "not opened yet";
    qinit();
    EXPECT_EQ(console.opens(), 1);
    screenkit::close_display();
    screenkit::close_display();
    EXPECT_EQ(console.closes(), 1);

    scripted::Console refusing;
    refusing.open_failure = "no terminal here";
    screenkit::install_console(refusing.kit());
    // The failed attempt still counts as an open, but leaves nothing for close_display to close.
    EXPECT_THROW(qinit(), screenkit::NoDisplay);
    screenkit::close_display();
    EXPECT_EQ(refusing.opens(), 1);
    EXPECT_EQ(refusing.closes(), 0) << "what did not open is not closed";
}

// A console that notes the time limit of every key wait; keys come after two empty waits.
std::vector<int> waits;
screenkit::KeyEvent note_wait(void*, int timeout_ms) {
    waits.push_back(timeout_ms);
    // The wait is noted before this test, so calls one and two report no key and call three
    // delivers Down. The reader must therefore go on waiting after an empty event.
    if (waits.size() < 3) return screenkit::KeyEvent{screenkit::KeyEvent::None, 0, 0};
    return scripted::ext(screenkit::Scan::Down);
}
void no_frame(void*, bool) {}
const screenkit::Console kWaitNoter = {no_frame, note_wait, nullptr, nullptr, nullptr, 129};

TEST_F(Kit, KeyWaitsHaveNoTimeLimit) {
    // A menu waiting for a key asks the console to wait until something happens,
    // never to come back after a while and poll again.
    waits.clear();
    screenkit::install_console(&kWaitNoter);
    screenkit::read_key();
    screenkit::install_console(nullptr);
    // read_key leaves its result in two globals: an extended key sets MainKey to the marker and
    // SpecKey to the scan code.
    EXPECT_EQ(MainKey, screenkit::Key::Extended);
    EXPECT_EQ(SpecKey, screenkit::Scan::Down);
    ASSERT_EQ(waits.size(), 3u);
    for (const int wait : waits) EXPECT_EQ(wait, screenkit::kWaitForever);
}

}  // namespace
