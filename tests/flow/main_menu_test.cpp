/*
 * Runs the whole program on scripted keys and checks its main screen from the snapshots taken at
 * its key reads. The first read shows the screen as it opens; marks in a Script name later reads,
 * so that two moments of one run can be compared cell for cell. Expected screens are pictures:
 * rows of text, and rows of letters that a legend turns into attribute bytes. Tests that run the
 * program repeatedly call flow::reset_all before a run, while the title's width is tested by
 * calling its function directly.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "preview/notice.h"
#include "tests/support/whole_run.h"

namespace {

using namespace whole_run;

// Adds nothing to WholeRun; it gives these tests a suite name of their own.
class MainMenu : public WholeRun {};

// Drawn at row 2, column 2, so the first item is on screen row 3, Exit on row 17 and the legend on
// row 18. The rows marked '*' take up a place like the others, and the row numbers and counts of
// Down keys in the tests below depend on that.
const std::vector<std::string> kMenuWindow = {
    "╒═══════════════════════╕",
    "│  Blocked text         │",
    "│  Error messages       │",
    "│  Text area            │",
    "│  Status line          │",
    "│  Cursor line          │",
    "│ *Messages             │",
    "│ *Hi-lighted items     │",
    "│  EOF line/indicator   │",
    "│ *Help screen          │",
    "│  Box borders          │",
    "│  Popup windows        │",
    "│  Menu items           │",
    "│  Selected menu items  │",
    "│  Restore defaults     │",
    "│  Exit/save changes    │",
    "│  * - unavailable      │",
    "╘═══════════════════════╛",
};

// The menu window's attributes with its shadow, columns 2-28, rows 2-20
// (F frame, i interior, h the first bar, s shadow, . base screen).
const std::vector<std::string> kMenuAttrs = {
    "FFFFFFFFFFFFFFFFFFFFFFFFF..", "FhhhhhhhhhhhhhhhhhhhhhiiFss",
    "FiiiiiiiiiiiiiiiiiiiiiiiFss", "FiiiiiiiiiiiiiiiiiiiiiiiFss",
    "FiiiiiiiiiiiiiiiiiiiiiiiFss", "FiiiiiiiiiiiiiiiiiiiiiiiFss",
    "FiiiiiiiiiiiiiiiiiiiiiiiFss", "FiiiiiiiiiiiiiiiiiiiiiiiFss",
    "FiiiiiiiiiiiiiiiiiiiiiiiFss", "FiiiiiiiiiiiiiiiiiiiiiiiFss",
    "FiiiiiiiiiiiiiiiiiiiiiiiFss", "FiiiiiiiiiiiiiiiiiiiiiiiFss",
    "FiiiiiiiiiiiiiiiiiiiiiiiFss", "FiiiiiiiiiiiiiiiiiiiiiiiFss",
    "FiiiiiiiiiiiiiiiiiiiiiiiFss", "FiiiiiiiiiiiiiiiiiiiiiiiFss",
    "FiiiiiiiiiiiiiiiiiiiiiiiFss", "FFFFFFFFFFFFFFFFFFFFFFFFFss",
    "..sssssssssssssssssssssssss",
};

// Twenty rows of 44 columns, drawn from row 2, column 33; inside the frame that leaves columns 34
// to 75. preview_attrs has to match it row for row.
const std::vector<std::string> kPreview = {
    "╒══════════════════════════════════════════╕",
    "│   status line  status line  status line  │",
    "│   sample text sample text sample text    │",
    "│   sample text sample text sample text    │",
    "│   sample text sample text sample text    │",
    "│   sample text sample text sample text    │",
    "│   sample text sample text sample text    │",
    "│   sample text sample text sample text    │",
    "│   sample text sample text sample text    │",
    "│   sample text sample text sample text    │",
    "│  cursor line  cursor line  cursor line   │",
    "│   sample text sample text sample text    │",
    "│   sample text sample text sample text    │",
    "│   sample text sample text sample text    │",
    "│   sample text sample text sample text    │",
    "│   sample text sample text sample text    │",
    "│ blocked text  blocked text  blocked text │",
    "│ blocked text  blocked text  blocked text │",
    "│   EOF marker  EOF marker  EOF marker     │",
    "╘══════════════════════════════════════════╛",
};

// Builds the letters for kPreview from top to bottom: frame, status line, 8 text rows, cursor
// line, 5 text rows, 2 blocked rows, EOF line and frame, which makes 1 + 1 + 8 + 1 + 5 + 2 + 1 + 1
// = 20 rows.
std::vector<std::string> preview_attrs() {
    std::vector<std::string> rows;
    rows.push_back(std::string(44, 'B'));
    rows.push_back("B" + std::string(42, 'S') + "B");
    for (int i = 0; i < 8; ++i) rows.push_back("B" + std::string(42, 'T') + "B");
    // The cursor line's color covers 39 of the 42 inner columns. One column on its left and two on
    // its right keep the text area's color, so the row is 1 + 1 + 39 + 2 + 1 = 44 wide.
    rows.push_back("BT" + std::string(39, 'C') + "TTB");
    for (int i = 0; i < 5; ++i) rows.push_back("B" + std::string(42, 'T') + "B");
    for (int i = 0; i < 2; ++i) rows.push_back("B" + std::string(42, 'K') + "B");
    rows.push_back("B" + std::string(42, 'E') + "B");
    rows.push_back(std::string(44, 'B'));
    return rows;
}
const std::map<char, std::uint8_t> kPreviewLegend = {{'B', kBox},    {'S', kStatus},
                                                      {'T', kText},   {'C', kCursor},
                                                      {'K', kBlocked}, {'E', kEof}};

TEST_F(MainMenu, TheMainScreenIsDrawnCellForCell) {
    const Result r = run(kExitNo);
    ASSERT_EQ(r.status, 0);
    const Snapshot& s = r.reads[0];
    EXPECT_EQ(text_picture(s, 2, 2, 18, 25), kMenuWindow);
    // One row and two columns more than the window's 18 by 25, to take in its shadow. The two base
    // cells at the top right and at the bottom left show that the shadow is offset from the
    // window.
    EXPECT_EQ(attr_picture(s, 2, 2, 19, 27,
                           {{'F', kFrame}, {'i', kFattr}, {'h', kHattr}, {'s', 0x07}, {'.', 0x30}}),
              kMenuAttrs);
    EXPECT_EQ(text_picture(s, 2, 33, 20, 44), kPreview);
    EXPECT_EQ(attr_picture(s, 2, 33, 20, 44, kPreviewLegend), preview_attrs());
    // No shadow for the preview window; the base screen around it is untouched.
    EXPECT_EQ(attr_picture(s, 22, 30, 1, 50, {{'.', 0x30}}), std::vector<std::string>{std::string(50, '.')});
    const std::string title =
        " Huemark " HUEMARK_PROJECT_VERSION " - Color configuration for Tarn R1 standard build";
    // The string begins with the blank of column 1, so its length is also the column where its
    // last character stands.
    const int title_end = static_cast<int>(title.size());  // its last column
    EXPECT_EQ(text_at(s, 23, 1, 80), title + std::string(80 - title.size(), ' '));
    // The notice line names the file, by its absolute path, and ends with the main menu's keys.
    const std::string canonical = std::filesystem::canonical(path("TARN.EXE")).string();
    // foot_line gives 79 columns, for columns 2 to 80; the blank put before it in the comparison
    // below is column 1.
    const std::string notice = preview::foot_line({preview::notice_line(canonical), true}, preview::Focus::MainMenu);
    ASSERT_EQ(notice.size(), 79u);
    EXPECT_EQ(notice.substr(notice.size() - 36), "Enter choose - End, Enter: exit/save");
    EXPECT_NE(notice.find("/TARN.EXE  "), std::string::npos) << notice;
    EXPECT_EQ(text_at(s, 24, 1, 80), " " + notice);
    for (int c = 2; c <= 80; ++c) EXPECT_EQ(attr_at(s, 24, c), 0x3B) << "column " << c;
    for (int c = 2; c <= title_end; ++c) EXPECT_EQ(attr_at(s, 23, c), 0x3B) << "column " << c;
    // The title's color ends with the title and the next cell is base screen again, unlike the
    // notice line, which is colored through to column 80.
    EXPECT_EQ(attr_at(s, 23, title_end + 1), 0x30);
    EXPECT_EQ(s.window_depth, 2);
}

TEST_F(MainMenu, ItsItemOrderIsTheOrderOfItsLines) {
    // Themes are printed in this order, so it must be the one on the screen.
    const Result r = run(kExitNo);
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> on_screen;
    // Rows 3 to 18 are the lines inside the frame, the legend included. Three marked rows, Restore
    // defaults, Exit and the legend drop out in the comparison, which leaves the ten colored
    // items.
    for (int row = 3; row <= 18; ++row) {
        const std::string line = text_at(r.reads[0], row, 4, 21);
        // Index 0 is the column of the '*' and the name starts at index 1, so the index of the
        // last non-blank is also the name's length: in " Text area" followed by blanks it is 9.
        const std::string name = line.substr(1, line.find_last_not_of(' '));
        for (const auto& item : colorblock::color_items)
            if (line[0] == ' ' && name == item.name) on_screen.push_back(name);
    }
    std::vector<std::string> in_order;
    for (const int i : colorblock::kMenuOrder) in_order.push_back(colorblock::color_items[i].name);
    EXPECT_EQ(in_order, on_screen);
}

TEST_F(MainMenu, TheBuildLabelFollowsTheTitle) {
    // Indexed by build - 1. The fifth text is what the title shows for a build that was not
    // recognized; the screen still opens on such a file.
    const char* labels[] = {"R1 standard build", "R1 extended build", "R1a standard build",
                            "R1a extended build", "version unknown - ABORT NOW!!"};
    for (int build = 1; build <= 5; ++build) {
        flow::reset_all();
        write_tarn({build});
        const Result r = run(kExitNo);
        ASSERT_FALSE(r.reads.empty());
        const std::string label = labels[build - 1];
        // One column past the label is compared as well, so that a longer label beginning with the
        // same words would not pass.
        EXPECT_EQ(text_at(r.reads[0], 23, 45, static_cast<int>(label.size()) + 1), label + " ")
            << "build " << build;
    }
}

TEST(TitleLine, KeepsItsWidthWhateverTheVersion) {
    // The build label is written right after the title and must start at
    // column 45: the title is 43 columns, columns 2-44, ending in a blank.
    struct Case {
        std::string version, title;
    };
    // "Huemark " takes 8 of the 43 columns and the closing blank 1, which leaves 34 for the
    // version. With 3.1.4 the full text would need 45 columns, so "Tarn" is dropped and blanks
    // fill the rest. A 31-character version leaves too little for " - Color", and the dash goes
    // with the word.
    const Case cases[] = {
        {"3.1", "Huemark 3.1 - Color configuration for Tarn "},
        {"3", "Huemark 3 - Color configuration for Tarn   "},
        // Longer: the tail gives way a word at a time, the version stays whole.
        {"3.1.4", "Huemark 3.1.4 - Color configuration for    "},
        {"3.10.2-rc1", "Huemark 3.10.2-rc1 - Color configuration   "},
        {"10.20.30-rc1+b7", "Huemark 10.20.30-rc1+b7 - Color            "},
        {"1.2.3-beta.4+build.567", "Huemark 1.2.3-beta.4+build.567 - Color     "},
        {"3.0.0-alpha.1+20261224.abcdef12", "Huemark 3.0.0-alpha.1+20261224.abcdef12    "},
        // Past the 34 columns left for it, the version is cut too.
        {std::string(34, '9'), "Huemark " + std::string(34, '9') + " "},
        {std::string(35, '9'), "Huemark " + std::string(34, '9') + " "},
        {std::string(200, '9'), "Huemark " + std::string(34, '9') + " "},
    };
    for (const Case& c : cases) {
        const std::string title = flow::title_line(c.version);
        EXPECT_EQ(title, c.title) << "version \"" << c.version << "\"";
        EXPECT_EQ(title.size(), static_cast<std::size_t>(flow::kTitleWidth)) << "version \"" << c.version << "\"";
    }
}

TEST_F(MainMenu, TheBarMovesWithWrapAndRecolorsTheWholeWidth) {
    // Width tells a drawn bar from a moved one: it opens 21 columns wide and fills the inner 23
    // once a key has been handled, even Home on the top row, where it stays in place. Fifteen
    // Downs from row 3 pass rows 4 to 17 and come back to row 3 without touching the legend on row
    // 18.
    struct Case {
        const char* name;
        std::vector<KeyEvent> keys;
        int row, width;
    } cases[] = {
        {"at opening", {}, 3, 21},
        {"down", {kDown}, 4, 23},
        {"down twice", {kDown, kDown}, 5, 23},
        {"up from the top wraps to exit", {kUp}, 17, 23},
        {"down from exit wraps to the top", {kEnd, kDown}, 3, 23},
        {"end", {kEnd}, 17, 23},
        {"home", {kDown, kDown, kDown, kHome}, 3, 23},
        {"home on the top row", {kHome}, 3, 23},
        {"end then up", {kEnd, kUp}, 16, 23},
        {"over the unavailable rows", downs(6), 9, 23},
        {"never onto the legend", downs(15), 3, 23},
    };
    for (const Case& c : cases) {
        flow::reset_all();
        const Result r = run(c.keys);
        // These runs get no exit keys. The program reads once more than there are keys, and that
        // last read shows the screen after the final key.
        ASSERT_EQ(r.reads.size(), c.keys.size() + 1) << c.name;
        const Snapshot& s = r.reads.back();
        int width = 0;
        EXPECT_EQ(menu_bar_row(s, &width), c.row) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        for (int row = 3; row <= 18; ++row) {
            if (row == c.row) continue;
            // The whole inner width of the other rows must be back in the menu's color, so a bar
            // left behind on its former row is caught.
            for (int col = 3; col <= 25; ++col)
                ASSERT_EQ(attr_at(s, row, col), kFattr) << c.name << " row " << row << " col " << col;
        }
    }
}

TEST_F(MainMenu, TheNoticeLineKeepsThePathsEndAndTheWayOutAndAWarningStandsInTheirPlace) {
    // TARN.EXE at the end of a path of over 200 characters, in folders of whole words.
    std::string folder = "notice";
    // Grows the path by folders of eight characters, slash included, until it reaches 200. The
    // digit comes from the length so far, as in notice/folder6/folder4/folder2, so neighboring
    // folders have different names.
    while (std::filesystem::canonical(dir_).string().size() + folder.size() < 200)
        folder += "/folder" + std::to_string(folder.size() % 10);
    std::filesystem::create_directories(path(folder));
    write_tarn(options_, folder + "/TARN.EXE");
    const std::string shown_path = std::filesystem::canonical(path(folder + "/TARN.EXE")).string();
    ASSERT_GE(shown_path.size(), 200u);
    tarn_where_.path = path(folder);
    // Text area, Foreground: Blue on Blue cannot be read; Esc gives back Yellow.
    const Result r = run(Script(open_row(kTextRow)).mark("attribute menu").then({kEnter, kDown}).mark("warning")
                             .then({kEsc}).mark("given back").then(concat({{kEsc}, kExitNo})));
    ASSERT_EQ(r.status, 0);
    const std::string hint = preview::key_hint(preview::Focus::AttributeMenu);
    for (const char* mark : {"attribute menu", "given back"}) {
        const std::string line = text_at(r.at(mark), 24, 2, 79);
        EXPECT_EQ(line, preview::foot_line({preview::notice_line(shown_path), true}, preview::Focus::AttributeMenu)) << mark;
        // The key hint stands whole at the right end; the path is what gives way when the line is
        // too short for both.
        EXPECT_EQ(line.substr(79 - hint.size()), hint) << mark;
        // The path's end, from a '/' on: no folder's name cut.
        const std::size_t end = line.find("/TARN.EXE  ");
        ASSERT_NE(end, std::string::npos) << line;
        const std::size_t from = line.find(".../");
        // "Editing " takes indexes 0 to 7, so the dots that replace the path's beginning start at
        // 8.
        ASSERT_EQ(from, 8u) << line;
        // Starts at the '/' after the three dots and runs through "/TARN.EXE", whose 9 characters
        // begin at end.
        const std::string kept = line.substr(from + 3, end + 9 - from - 3);
        EXPECT_EQ(shown_path.substr(shown_path.size() - kept.size()), kept) << line;
        // The cut must fall on a slash of the real path; matching its tail alone would also allow
        // a folder name cut in the middle.
        EXPECT_EQ(shown_path[shown_path.size() - kept.size()], '/');
    }
    const std::string warning = "Text area: Blue on Blue cannot be read";
    // The warning takes the whole line, key hint included. Padding it to 79 columns checks that
    // nothing of the longer notice is left behind it.
    EXPECT_EQ(text_at(r.at("warning"), 24, 2, 79), warning + std::string(79 - warning.size(), ' '));
}

TEST_F(MainMenu, KeysTheMenuDoesNotNameChangeNothing) {
    const std::vector<KeyEvent> ignored = {kEsc,   byte('a'), byte('Y'), byte(' '), kTab,
                                           kPgUp,  kPgDn,     kLeft,     kRight,    kF1,
                                           ext(screenkit::Scan::Ins), ext(screenkit::Scan::F11)};
    // The bar is moved off the top row first. A key that sent it home would then show as a
    // difference, and the narrower opening bar cannot be mistaken for one.
    const Result r =
        run(Script({kDown}).mark("moved").then_each(ignored, "after ignored key").then(kExitNo));
    ASSERT_EQ(r.status, 0);
    for (std::size_t k = 0; k < ignored.size(); ++k) {
        const std::string after = "after ignored key " + std::to_string(k);
        EXPECT_TRUE(same_cells(r.at("moved"), r.at(after))) << after;
    }
    EXPECT_EQ(tarn_bytes(), original_);
}

TEST_F(MainMenu, EnterOnTheUnavailableRowsDoesNothing) {
    // Five Downs from Blocked text reach Messages on row 8, one more the Hi-lighted items, and two
    // more pass the EOF line to the Help screen on row 11.
    const Result r = run(Script(downs(5))
                             .mark("on Messages").then({kEnter}).mark("Enter on Messages")
                             .then({kDown})
                             .mark("on Hi-lighted items").then({kEnter}).mark("Enter on Hi-lighted items")
                             .then({kDown, kDown})
                             .mark("on Help screen").then({kEnter}).mark("Enter on Help screen")
                             .then(kExitNo));
    ASSERT_EQ(r.status, 0);
    for (const char* row : {"Messages", "Hi-lighted items", "Help screen"})
        EXPECT_TRUE(same_cells(r.at(std::string("on ") + row), r.at(std::string("Enter on ") + row))) << row;
    // Two is also the depth found when the main screen opens, so Enter has left no window open.
    EXPECT_EQ(r.at("Enter on Help screen").window_depth, 2);
}

TEST_F(MainMenu, AfterAChooserTheBarIsStillOnItsRowAndTheItemHoldsTheChoice) {
    // Menu items: foreground list, two rows down (Green), Enter, then Exit.
    const Result r = run(Script(downs(kMenuItemsRow - kBlockedRow))
                             .mark("on Menu items")
                             .then({kEnter, kEnter, kDown, kDown, kEnter, kEsc})
                             .mark("back")
                             .then(kExitYes));
    ASSERT_EQ(r.status, 0);
    const Snapshot& back = r.at("back");
    EXPECT_EQ(menu_bar_row(back), kMenuItemsRow);
    EXPECT_EQ(back.window_depth, 2);
    EXPECT_TRUE(back.cursor_hidden);
    // The pop-up sample is gone: the preview under it is as it was before Enter.
    EXPECT_TRUE(same_cells(r.at("on Menu items"), back));
    // The sample of this item is a pop-up that goes away with the chooser, so the choice itself is
    // proved by the saved file, where this one byte may differ.
    auto expected = original_;
    expected[sampletarn::color_offset(1, 9)] = 0x12;  // green on blue
    EXPECT_EQ(tarn_bytes(), expected);
}

TEST_F(MainMenu, ThePreviewIsDrawnOnceAndKeepsWhatTheChoosersPainted) {
    // Status line background to Blue, then leave; open the Status line again.
    const Result r = run(Script(open_row(kStatusRow))
                             .then({kDown, kEnter, kDown, kEnter, kEsc})
                             .mark("back")
                             .then(kExitNo));
    ASSERT_EQ(r.status, 0);
    const Snapshot& s = r.at("back");
    // Black on Light Gray, 0x70, became 0x10: the background half changed and the foreground half
    // stayed. The new color remains in the preview after the chooser is left, before anything is
    // saved.
    for (int c = 34; c <= 75; ++c) EXPECT_EQ(attr_at(s, 3, c), 0x10) << "column " << c;
    EXPECT_EQ(text_at(s, 3, 34, 42), "   status line  status line  status line  ");
}

}  // namespace
