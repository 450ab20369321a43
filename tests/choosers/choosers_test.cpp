/*
 * Drives the whole program with scripted keys and checks the attribute menu, the foreground and
 * background color lists, and the notice line that warns of an unreadable pair. Each test hands
 * run() a list of keys or a Script whose marks name snapshots of the screen, and these are
 * compared by text, by attribute or cell for cell. Tests that leave with kExitYes go on to read
 * the bytes of the program file; those that leave with kExitNo look mainly at the screen. Where a
 * test loops over cases it calls rerun_setup() before each run, because the expected colors start
 * from those at opening.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "colorblock/colorblock.h"
#include "colors/palette.h"
#include "flow/flow.h"
#include "preview/notice.h"
#include "tests/support/whole_run.h"

namespace {

using namespace whole_run;

class Choosers : public WholeRun {
protected:
    // Reads one item's attribute from the program file as it stands at the time of the call: the
    // low four bits are the foreground, bits 4-6 the background, bit 7 blinking. The tests here
    // ask for element 0, blocked text; 3, the status line; 4, the cursor line; and 5, the box
    // borders.
    std::uint8_t saved_byte(int element) {
        return tarn_bytes()[sampletarn::color_offset(1, element)];
    }
};

// Fourteen columns by five rows, expected at row 5, column 12. The items therefore stand on rows
// 6-8 and the bar spans columns 13-24, the numbers used by attribute_menu_bar.
const std::vector<std::string> kAttributeMenu = {
    "╒════════════╕",
    "│ Foreground │",
    "│ Background │",
    "│ Exit       │",
    "╘════════════╛",
};
// In the attribute pictures F is a frame, i an item, h the bar and s a cell in shadow.
const std::map<char, std::uint8_t> kMenuLegend = {
    {'F', kFrame}, {'i', kFattr}, {'h', kHattr}, {'s', 0x07}};

TEST_F(Choosers, TheAttributeMenuOpensOverTheMainMenuWithItsBarOnForeground) {
    const Result r = run(
        Script().mark("main menu").then({kEnter}).mark("opened").then({kEsc}).mark("closed").then(kExitNo));
    ASSERT_EQ(r.status, 0);
    const Snapshot& s = r.at("opened");
    // The shadow falls one row down and two columns to the right. So on row 5 columns 26 and 27
    // still belong to the main menu, from row 6 on they are in shadow, and on row 10 the shadow
    // starts only at column 14, leaving two item cells.
    EXPECT_EQ(text_picture(s, 5, 12, 5, 14), kAttributeMenu);
    // Columns 12-27, rows 5-10: the window, its shadow over the main menu's frame and shadow.
    EXPECT_EQ(attr_picture(s, 5, 12, 6, 16, kMenuLegend),
              (std::vector<std::string>{"FFFFFFFFFFFFFFFs", "FhhhhhhhhhhhhFss", "FiiiiiiiiiiiiFss",
                                        "FiiiiiiiiiiiiFss", "FFFFFFFFFFFFFFss", "iissssssssssssss"}));
    // A color list opened from this menu makes it 4.
    EXPECT_EQ(s.window_depth, 3);
    EXPECT_TRUE(same_cells(r.at("main menu"), r.at("closed"))) << "Esc puts back the main screen";
}

// Finds the bar by its color and gives 1 for Foreground, 2 for Background or 3 for Exit. Both ends
// of the line must have the color, so a bar drawn only in part does not count.
int attribute_menu_bar(const Snapshot& s) {
    for (int line = 1; line <= 3; ++line)
        if (attr_at(s, 5 + line, 13) == kHattr && attr_at(s, 5 + line, 24) == kHattr) return line;
    // No case expects 0, so a menu without a bar fails in each of them.
    return 0;
}

TEST_F(Choosers, TheAttributeMenuBarWrapsAndOtherKeysDoNothing) {
    struct Case {
        const char* name;
        std::vector<KeyEvent> keys;
        int line;
    } cases[] = {
        {"up from foreground", {kUp}, 3},
        {"down from exit", {kUp, kDown}, 1},
        {"down", {kDown}, 2},
        {"down twice", {kDown, kDown}, 3},
        {"ignored keys", {kDown, kHome, kEnd, kPgUp, kPgDn, kLeft, kRight, byte('a'), byte('7')}, 2},
    };
    for (const Case& c : cases) {
        rerun_setup();
        // The script has no exit keys, so the last read shows the menu still open, after all the
        // keys of the case.
        const Result r = run(concat({{kEnter}, c.keys}));
        const Snapshot& s = r.reads.back();
        EXPECT_EQ(attribute_menu_bar(s), c.line) << c.name;
        // attribute_menu_bar stops at the first bar it finds. A second one left behind by a move
        // is caught only here, where the other lines must be plain across their whole width.
        for (int line = 1; line <= 3; ++line) {
            if (line == c.line) continue;
            for (int col = 13; col <= 24; ++col)
                EXPECT_EQ(attr_at(s, 5 + line, col), kFattr) << c.name << " line " << line;
        }
    }
}

TEST_F(Choosers, ExitAndEscCloseTheAttributeMenuAlikeAndUndoNothing) {
    // byte(0) is not typed. It only differs from Esc, which selects the other way out below: Up
    // wraps from Foreground to Exit, and Enter takes it.
    for (const KeyEvent& close : {kEsc, byte(0)}) {
        rerun_setup();
        // Blocked text foreground: Blue, then leave by Esc, or by Exit (Up, Enter).
        const std::vector<KeyEvent> leave =
            close.code == screenkit::Key::Esc ? std::vector<KeyEvent>{kEsc} : std::vector<KeyEvent>{kUp, kEnter};
        // The first Enter opens the menu for Blocked text and the second the foreground list; Down
        // goes from Black to Blue and the third Enter keeps it. The item had background 5, so 0x51
        // must be saved whichever way the menu is left.
        const Result r = run(concat({{kEnter, kEnter, kDown, kEnter}, leave, kExitYes}));
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(saved_byte(0), 0x51) << (close.code == screenkit::Key::Esc ? "Esc" : "Exit");
    }
}

TEST_F(Choosers, ForegroundThenBackgroundChangeBothHalvesOfTheItem) {
    // Cursor line: foreground Red (4 down), background Cyan (3 down).
    const Result r = run(concat({open_row(kCursorRow), {kEnter}, downs(4), {kEnter, kDown, kEnter},
                                 downs(3), {kEnter, kEsc}, kExitYes}));
    ASSERT_EQ(r.status, 0);
    // Cyan is 3 in the high half and Red 4 in the low half. Each list must leave the other half
    // alone, and the menu must come back with its bar on Foreground, or the single Down in the
    // script would not reach Background.
    EXPECT_EQ(saved_byte(4), 0x34);
}

TEST_F(Choosers, AColorListShowsItsNamesWithTheBarOnBlack) {
    const std::vector<std::string> names = {
        " Black         ", " Blue          ", " Green         ", " Cyan          ",
        " Red           ", " Magenta       ", " Brown         ", " Light Gray    ",
        " Dark Gray     ", " Light Blue    ", " Light Green   ", " Light Cyan    ",
        " Light Red     ", " Light Magenta ", " Yellow        ", " White         "};
    for (const bool foreground : {true, false}) {
        rerun_setup();
        // One Down brings the menu's bar to Background before the list is opened.
        const std::vector<KeyEvent> line = foreground ? std::vector<KeyEvent>{} : std::vector<KeyEvent>{kDown};
        const Result r = run(Script({kEnter})
                                 .then(line)
                                 .mark("attribute menu")
                                 .then({kEnter})
                                 .mark("list")
                                 .then({kEsc})
                                 .mark("list closed")
                                 .then(concat({{kEsc}, kExitNo})));
        const Snapshot& s = r.at("list");
        // A background has only three bits, since bit 7 is the blink bit, so its list ends with
        // the eighth name, Light Gray.
        const int count = foreground ? 16 : 8;
        std::vector<std::string> expected = {"╒═══════════════╕"};
        for (int k = 0; k < count; ++k) expected.push_back("│" + names[k] + "│");
        expected.push_back("╘═══════════════╛");
        // Seventeen columns from column 13 end at 29, which leaves 30 and 31 for the shadow.
        EXPECT_EQ(text_picture(s, 5, 13, count + 2, 17), expected) << foreground;
        for (int col = 14; col <= 28; ++col) EXPECT_EQ(attr_at(s, 6, col), kHattr);
        EXPECT_EQ(attr_at(s, 7, 14), kFattr);
        // The shadow ends at column 31, left of the preview.
        EXPECT_EQ(attr_at(s, 6, 30), 0x07);
        EXPECT_EQ(attr_at(s, 6, 31), 0x07);
        // The shadow's own row, just below the bottom border: with 16 names the border is on row
        // 22 and this is row 23. Column 15 is where it starts, two to the right of the window.
        EXPECT_EQ(attr_at(s, 6 + count + 1, 15), 0x07);
        EXPECT_EQ(attr_at(s, 3, 33), kBox);
        EXPECT_EQ(s.window_depth, 4);
        EXPECT_TRUE(same_cells(r.at("attribute menu"), r.at("list closed")))
            << "the list leaves the attribute menu as it was";
    }
}

// The attribute of the Status line sample after the keys in its foreground list.
TEST_F(Choosers, TheBarSetsTheHalfAtEveryMoveWithoutWrapping) {
    // The list's bar starts on Black whatever the item holds, and only a move writes a color. Up
    // on Black in the background list is the telling case: if the key wrote the color under the
    // bar, 0x70 would become 0x00.
    struct Case {
        const char* name;
        bool foreground;
        std::vector<KeyEvent> moves;
        std::uint8_t status_attr;  // the Status line sample (0x70 at opening)
    } cases[] = {
        {"down to blue", true, {kDown}, 0x71},
        {"up on black does nothing", true, {kUp}, 0x70},
        {"down then up is black", true, {kDown, kUp}, 0x70},
        {"down to white and no further", true, downs(17), 0x7F},
        {"background down to light gray and no further", false, downs(9), 0x70},
        {"background down to red", false, downs(4), 0x40},
        {"background up on black does nothing", false, {kUp}, 0x70},
    };
    for (const Case& c : cases) {
        rerun_setup();
        const std::vector<KeyEvent> open = c.foreground ? std::vector<KeyEvent>{kEnter}
                                                        : std::vector<KeyEvent>{kDown, kEnter};
        // The mark stands before Enter, so the sample must have changed while the list is still
        // open. The saved byte shows the same value after Enter and a save.
        const Result r = run(Script(concat({open_row(kStatusRow), open, c.moves}))
                                 .mark("moved")
                                 .then(concat({{kEnter, kEsc}, kExitYes})));
        ASSERT_EQ(r.status, 0) << c.name;
        const Snapshot& s = r.at("moved");
        for (int col = 34; col <= 75; ++col) ASSERT_EQ(attr_at(s, 3, col), c.status_attr) << c.name;
        EXPECT_EQ(saved_byte(3), c.status_attr) << c.name;
    }
}

TEST_F(Choosers, UpOnBlackAndDownOnTheLastRowRepaintNothing) {
    // Whole screens are compared, so the list, its bar and the notice line must stay as they were,
    // not just the sample. Fifteen Downs lead from Black, 0, to White, 15.
    const Result r = run(Script(concat({open_row(kStatusRow), {kEnter}}))
                             .mark("on Black")
                             .then({kUp})
                             .mark("after Up on Black")
                             .then(downs(15))
                             .mark("on White")
                             .then({kDown})
                             .mark("after Down on White")
                             .then(concat({{kDown, kEsc, kEsc}, kExitNo})));
    EXPECT_TRUE(same_cells(r.at("on Black"), r.at("after Up on Black"))) << "Up on Black";
    EXPECT_TRUE(same_cells(r.at("on White"), r.at("after Down on White"))) << "Down on White";
}

TEST_F(Choosers, RegionListsRepaintExactlyTheirRegion) {
    // The region is the item's sample on the screen, as first row, first column, height and width.
    // A foreground move keeps the background half: Blocked text stays on Magenta, 5, and takes
    // Blue, 1, which makes 0x51.
    struct Case {
        int menu_row;
        int row, col, rows, cols;
        std::uint8_t after_blue;  // the item's attribute with foreground Blue
    } cases[] = {
        {kBlockedRow, 18, 34, 2, 42, 0x51},  {kTextRow, 4, 34, 14, 42, 0x11},
        {kStatusRow, 3, 34, 1, 42, 0x71},    {kCursorRow, 12, 34, 1, 42, 0x11},
        {kEofRow, 20, 34, 1, 42, 0x01},      {kErrorRow, 7, 41, 1, 13, 0x41},
        {kMenuItemsRow, 5, 56, 2, 13, 0x11}, {kSelectedRow, 4, 56, 1, 13, 0x41},
    };
    for (const Case& c : cases) {
        rerun_setup();
        const Result r = run(Script(concat({open_row(c.menu_row), {kEnter}}))
                                 .mark("opened")
                                 .then({kDown})
                                 .mark("on Blue")
                                 .then(concat({{kEsc, kEsc}, kExitNo})));
        // Only columns from 33 on are compared, because the list to the left of them moves its own
        // bar between the two snapshots.
        const Snapshot& before = r.at("opened");
        const Snapshot& after = r.at("on Blue");
        // Blue on Blue cannot be read: the notice line, row 24, warns (its own test).
        for (int row = 1; row <= 25; ++row)
            for (int col = 33; col <= 80; ++col) {
                if (row == 24) continue;
                const bool in_region =
                    row >= c.row && row < c.row + c.rows && col >= c.col && col < c.col + c.cols;
                // Row 12 lies inside the text area but is an item of its own, so it is tested
                // before the region. The Selected region starts on row 4 as well; it is one row
                // high, and the cursor line keeps kCursor there too.
                const bool cursor_line = c.row == 4 && row == 12 && col >= 34 && col <= 75;
                const std::uint8_t want = cursor_line ? kCursor
                                          : in_region ? c.after_blue
                                                      : attr_at(before, row, col);
                ASSERT_EQ(attr_at(after, row, col), want)
                    << "menu row " << c.menu_row << " at " << row << "," << col;
                // Only colors may change; the sample's characters stay.
                ASSERT_EQ(after.cells[row - 1][col - 1].ch, before.cells[row - 1][col - 1].ch);
            }
    }
}

TEST_F(Choosers, ARegionListOpensShowingTheItemsPresentColors) {
    // The text area region, cursor line included, in its own colors: no Black repaint.
    const Result r = run(Script(concat({open_row(kTextRow), {kEnter}}))
                             .mark("opened")
                             .then(concat({{kEsc, kEsc}, kExitNo})));
    // The list's bar stands on Black at opening. Had opening the list written that color, the text
    // area would show 0x10, Black on its Blue background.
    const Snapshot& s = r.at("opened");
    for (int row = 4; row <= 17; ++row)
        for (int col = 34; col <= 75; ++col)
            ASSERT_EQ(attr_at(s, row, col), row == 12 ? kCursor : kText) << row << "," << col;
}

// The program is left with Yes, so nothing but the list's Esc can undo the moves. A value put
// right on the screen alone would still turn up in the saved bytes.
TEST_F(Choosers, EscGivesBackTheValueAtOpeningAndShowsIt) {
    struct Case {
        const char* name;
        int menu_row;
        bool foreground;
        int sample_row, sample_col;
        std::uint8_t attr;
        int element;
    } cases[] = {
        {"status line foreground", kStatusRow, true, 3, 40, kStatus, 3},
        {"text area background", kTextRow, false, 5, 34, kText, 2},
        {"popup frame foreground", kPopupRow, true, 3, 60, kPopup, 7},
        // Bit 7 of the box borders' background survives.
        {"box borders background", kBoxRow, false, 2, 50, kBox, 5},
        {"box borders foreground", kBoxRow, true, 10, 76, kBox, 5},
    };
    for (const Case& c : cases) {
        rerun_setup();
        const std::vector<KeyEvent> open = c.foreground ? std::vector<KeyEvent>{kEnter}
                                                        : std::vector<KeyEvent>{kDown, kEnter};
        const Result r = run(Script(concat({open_row(c.menu_row), open, downs(3)}))
                                 .mark("moved")
                                 .then({kEsc})
                                 .mark("after Esc")
                                 .then(concat({{kEsc}, kExitYes})));
        ASSERT_EQ(r.status, 0) << c.name;
        const Snapshot& s = r.at("after Esc");
        // Without this a case would pass even if the three Downs had changed nothing.
        EXPECT_NE(attr_at(r.at("moved"), c.sample_row, c.sample_col), c.attr) << c.name;
        EXPECT_EQ(attr_at(s, c.sample_row, c.sample_col), c.attr) << c.name;
        // Putting the text area back must not paint over the cursor line inside it.
        if (c.menu_row == kTextRow) {
            EXPECT_EQ(attr_at(s, 12, 40), kCursor);
        }
        EXPECT_EQ(tarn_bytes(), original_) << c.name;
    }
}

TEST_F(Choosers, EnterBeforeAnyMoveKeepsTheItemsValue) {
    // The background list is opened and left at once by Enter, with its bar on Black. Where the
    // bar stands is not yet a choice: 0x0B in the file would mean Black was taken, and 0x1B that
    // the blink bit was lost.
    const Result r = run(concat({open_row(kBoxRow), {kDown, kEnter, kEnter, kEsc}, kExitYes}));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(tarn_bytes(), original_) << "0x9B with bit 7 is written back as it was";
}

TEST_F(Choosers, ABackgroundChosenInTheListClearsTheBlinkBitAForegroundKeepsIt) {
    // The sample file's Box borders hold 0x9B: Light Cyan on Blue, blinking.
    ASSERT_EQ(saved_byte(5), 0x9B);
    // A background from the list replaces the whole high half, so the 9 of 0x9B becomes 1 or 0. A
    // foreground replaces only the low half, which gives 0x91. Down and then Up ends on Black as a
    // real choice, unlike Enter before any move.
    struct Case {
        const char* name;
        std::vector<KeyEvent> list;  // from the attribute menu, the list opened and left
        std::uint8_t saved;
    } cases[] = {
        // Blue again, but from the list: bit 7 is gone.
        {"background Black then Blue", {kDown, kEnter, kDown, kEnter}, 0x1B},
        {"background Blue, back to Black", {kDown, kEnter, kDown, kUp, kEnter}, 0x0B},
        {"foreground Blue", {kEnter, kDown, kEnter}, 0x91},
    };
    for (const Case& c : cases) {
        rerun_setup();
        const Result r = run(concat({open_row(kBoxRow), c.list, {kEsc}, kExitYes}));
        ASSERT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(saved_byte(5), c.saved) << c.name;
    }
}

// Fifteen columns by five rows, expected at row 3, column 55. Its inside shows two other items of
// the main menu, the selected line and the plain menu items.
const std::vector<std::string> kPopUpSample = {
    "┌─────────────┐", "│ Selected    │", "│ Menu item 2 │", "│ Menu item 3 │", "└─────────────┘"};

TEST_F(Choosers, PopUpListsRecolorOnlyThePopUpFrame) {
    // The main menu opens with its bar on Blocked text, so the difference of the two rows is the
    // number of Downs.
    const Result r = run(Script(downs(kPopupRow - kBlockedRow))
                             .mark("on Popup windows")
                             .then({kEnter, kEnter})
                             .mark("opened")
                             .then({kDown})
                             .mark("on Blue")
                             .then({kEsc, kEsc})
                             .mark("closed")
                             .then(kExitNo));
    const Snapshot& shown = r.at("opened");
    EXPECT_EQ(text_picture(shown, 3, 55, 5, 15), kPopUpSample);
    // 'f' is the frame after one Down: Blue, 1, on the Cyan background it had, 3. S and E belong
    // to other items and must be the same in both pictures.
    const std::map<char, std::uint8_t> legend = {
        {'F', kPopup}, {'S', kSelected}, {'E', kMenuItem}, {'f', 0x31}};
    EXPECT_EQ(attr_picture(shown, 3, 55, 5, 15, legend),
              (std::vector<std::string>{"FFFFFFFFFFFFFFF", "FSSSSSSSSSSSSSF", "FEEEEEEEEEEEEEF",
                                        "FEEEEEEEEEEEEEF", "FFFFFFFFFFFFFFF"}));
    EXPECT_EQ(attr_picture(r.at("on Blue"), 3, 55, 5, 15, legend),
              (std::vector<std::string>{"fffffffffffffff", "fSSSSSSSSSSSSSf", "fEEEEEEEEEEEEEf",
                                        "fEEEEEEEEEEEEEf", "fffffffffffffff"}));
    EXPECT_TRUE(same_outside(shown, r.at("on Blue"), 3, 55, 5, 15, kPreviewCol));
    // After the chooser the sample is gone and the preview shows again.
    EXPECT_TRUE(same_cells(r.at("on Popup windows"), r.at("closed")));
}

TEST_F(Choosers, TheErrorSampleShowsWhileErrorMessagesAreChosen) {
    const Result r = run(Script(downs(kErrorRow - kBlockedRow))
                             .mark("on Error messages")
                             .then({kEnter})
                             .mark("attribute menu")
                             .then({kEnter, kDown, kEsc, kEsc})
                             .mark("closed")
                             .then(kExitNo));
    // The sample is already up when the attribute menu opens, before any list. Its frame has the
    // color of the popup windows; only the line inside is the item being chosen.
    const Snapshot& shown = r.at("attribute menu");
    EXPECT_EQ(text_picture(shown, 6, 40, 3, 15),
              (std::vector<std::string>{"┌─────────────┐", "│ Error msg   │", "└─────────────┘"}));
    EXPECT_EQ(attr_picture(shown, 6, 40, 3, 15, {{'F', kPopup}, {'M', kError}}),
              (std::vector<std::string>{"FFFFFFFFFFFFFFF", "FMMMMMMMMMMMMMF", "FFFFFFFFFFFFFFF"}));
    // By now a Down in the list has recolored the message. The two Escs must undo that and also
    // take the sample off the preview.
    EXPECT_TRUE(same_cells(r.at("on Error messages"), r.at("closed")));
}

TEST_F(Choosers, BoxListsRedrawThePreviewFrameAndNothingElse) {
    // Green on Blue: readable, so the notice line too stays as it was.
    const Result r = run(Script(concat({open_row(kBoxRow), {kEnter}}))
                             .mark("opened")
                             .then({kDown, kDown})
                             .mark("on Green")
                             .then(concat({{kEsc, kEsc}, kExitNo})));
    const Snapshot& before = r.at("opened");
    const Snapshot& after = r.at("on Green");
    EXPECT_EQ(text_picture(after, 2, 33, 20, 44), text_picture(before, 2, 33, 20, 44));
    for (int row = 2; row <= 21; ++row)
        for (int col = 33; col <= 76; ++col) {
            // The frame is the edge of a block of 20 rows by 44 columns. 0x92 is bit 7, a Blue
            // background, 1, and Green, 2: a move in the foreground list leaves the blinking as it
            // was.
            const bool frame = row == 2 || row == 21 || col == 33 || col == 76;
            ASSERT_EQ(attr_at(after, row, col), frame ? 0x92 : attr_at(before, row, col))
                << row << "," << col;
        }
    EXPECT_TRUE(same_outside(before, after, 2, 33, 20, 44, kPreviewCol));
}

}  // namespace

namespace {

using namespace whole_run;

// Adds nothing to the fixture; it gives the notice line's tests a suite name of their own.
class Warning : public WholeRun {};

// The notice line, columns 2-80, with its trailing blanks dropped.
std::string notice_of(const Snapshot& s) {
    // From column 2, 79 cells reach column 80. If all are blank, find_last_not_of gives npos,
    // adding 1 wraps it to 0, and the result is an empty string.
    std::string text = text_at(s, 24, 2, 79);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The choices lie on both sides of the limit: 1.8:1 and 2.3:1 bring no warning, 1.5:1 does. The
// next test has Red on Blue pass at 1.7:1, so the limit lies between 1.5 and 1.7.
TEST_F(Warning, AListMovedOntoAnUnreadableChoiceSaysSoOnTheNoticeLineAndMovingAwayRestoresThePath) {
    // Text area, Background: Brown (kept); then Foreground: Cyan (1.8:1), on
    // through Red and Magenta (1.5:1 and 1.2:1) to Brown, and one further, Light Gray (2.3:1).
    const Result r = run(Script(concat({open_row(kTextRow)}))
                             .mark("attribute menu")
                             .then(concat({{kDown, kEnter}, downs(6), {kEnter, kUp, kEnter}, downs(3)}))
                             .mark("cyan on brown")
                             .then({kDown})
                             .mark("red on brown")
                             .then(downs(2))
                             .mark("brown on brown")
                             .then({kDown})
                             .mark("light gray on brown")
                             .then({kUp})
                             .mark("brown on brown again")
                             .then({kEsc})
                             .mark("list closed")
                             .then(concat({{kEsc}, kExitNo})));
    ASSERT_EQ(r.status, 0);
    // At the attribute menu, the path and the menu's keys; in the list, the same path and the list's keys.
    const std::string path = notice_of(r.at("attribute menu"));
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    ASSERT_EQ(path.rfind("Editing ", 0), 0u) << path;
    // The line expected in the list is made from the one seen at the menu: the menu's key hint and
    // the blanks before it are cut off, and foot_line adds the list's hint. The cut goes by length
    // alone, so the hint is first shown to be what ends the line.
    const std::string menu_keys = preview::key_hint(preview::Focus::AttributeMenu);
    ASSERT_EQ(path.substr(path.size() - menu_keys.size()), menu_keys) << path;
    std::string file = path.substr(0, path.size() - menu_keys.size());
    file.erase(file.find_last_not_of(' ') + 1);
    const std::string in_list = preview::foot_line({file, true}, preview::Focus::ColorList);
    EXPECT_EQ(notice_of(r.at("cyan on brown")), in_list);
    EXPECT_EQ(notice_of(r.at("red on brown")), "Text area: Red on Brown cannot be read");

    const char* const warning = "Text area: Brown on Brown cannot be read";
    // Brown is reached from Magenta above it and, after Light Gray, again from below. The warning
    // has to return the second time.
    for (const char* mark : {"brown on brown", "brown on brown again"}) {
        const Snapshot& s = r.at(mark);
        EXPECT_EQ(notice_of(s), warning) << mark;
        // The warning is plain ASCII, so its length in bytes is its width: 40 characters on
        // columns 2-41, White on Red. Column 42 is the first blank after it.
        for (int col = 2; col < 2 + static_cast<int>(std::strlen(warning)); ++col)
            ASSERT_EQ(attr_at(s, 24, col), 0x4F) << mark << " col " << col;
        EXPECT_EQ(attr_at(s, 24, 2 + static_cast<int>(std::strlen(warning))), 0x30) << "blanks after it";
    }
    EXPECT_EQ(notice_of(r.at("light gray on brown")), in_list);
    EXPECT_EQ(notice_of(r.at("list closed")), path);
    // The colors must come back along with the words, as far as column 80, or red cells would stay
    // under the path.
    for (const char* mark : {"light gray on brown", "list closed"})
        for (int col = 2; col <= 80; ++col) ASSERT_EQ(attr_at(r.at(mark), 24, col), 0x3B) << mark << " col " << col;
    // The Brown background was kept with Enter, so it is the No at the exit that drops it.
    EXPECT_EQ(tarn_bytes(), original_) << "nothing was saved";
}

TEST_F(Warning, ReadabilityIsWeighedOnThePaletteShownWithBit7AndTheSimulationAsShown) {
    // Box borders are Light Cyan on Blue, blinking, in the sample.
    colors::Palette cyan_blue = colors::vga_palette();
    // Blue and Light Cyan now look the same though their numbers, 1 and 11, differ. Comparing
    // numbers would give no warning here.
    cyan_blue[1] = colors::rgb_of(0x55FFFF);  // Blue shown as Light Cyan
    // Each of the three key lists stops inside an open color list, where the warning shows. From
    // 0x9B, fore_blue makes 0x91 and fore_red 0x94. back_blue makes 0x1B, since a background from
    // the list clears bit 7, and so its warning does not say "blinking".
    const std::vector<KeyEvent> fore_blue = concat({open_row(kBoxRow), {kEnter, kDown}});
    const std::vector<KeyEvent> back_blue = concat({open_row(kBoxRow), {kDown, kEnter, kDown}});
    const std::vector<KeyEvent> fore_red = concat({open_row(kBoxRow), {kEnter, kDown, kDown, kDown, kDown}});
    struct Case {
        const char* what;
        const colors::Palette* palette;
        // This decides what bit 7 of 0x91 means. With Blink it is Blue on Blue, blinking, and
        // draws a warning; with Bright the background is color 9, Light Blue, and Blue on it can
        // be read.
        colors::Bit7 bit7;
        std::vector<KeyEvent> keys;
        std::string warning;  // "" for the path
        // Cases that leave this out are weighed with normal color vision.
        colors::Simulation vision = colors::Vision::Normal;
    } const cases[] = {
        // Red on Blue: 1.7:1, but 1.2:1 as a protanope sees it.
        {"Red on Blue", &colors::vga_palette(), colors::Bit7::Blink, fore_red, ""},
        {"Red on Blue as a protanope sees it", &colors::vga_palette(), colors::Bit7::Blink, fore_red,
         "Box borders: Red on Blue, blinking cannot be read", colors::Vision::Protanopia},
        {"blinking Blue on Blue", &colors::vga_palette(), colors::Bit7::Blink, fore_blue,
         "Box borders: Blue on Blue, blinking cannot be read"},
        {"Blue on a bright Light Blue", &colors::vga_palette(), colors::Bit7::Bright, fore_blue, ""},
        {"Light Cyan on Blue", &colors::vga_palette(), colors::Bit7::Blink, back_blue, ""},
        {"Light Cyan on Blue, both the same", &cyan_blue, colors::Bit7::Blink, back_blue,
         "Box borders: Light Cyan on Blue cannot be read"},
    };
    for (const Case& c : cases) {
        rerun_setup();
        // These three are globals and keep their values from one run to the next, so each case
        // sets all of them before its run.
        colors::active_palette = *c.palette;
        colors::bit7_mode = c.bit7;
        colors::vision = c.vision;
        const Result r = run(Script(c.keys).mark("moved").then(concat({{kEsc, kEsc}, kExitNo})));
        ASSERT_EQ(r.status, 0) << c.what;
        const std::string notice = notice_of(r.at("moved"));
        // For a readable pair only the start of the path line is checked; its full text is the
        // matter of the test above.
        if (c.warning.empty()) EXPECT_EQ(notice.rfind("Editing ", 0), 0u) << c.what << ": " << notice;
        else EXPECT_EQ(notice, c.warning) << c.what;
    }
}

}  // namespace
