// The Foreground/Background/Exit menu, one family for the three kinds of sample.
#include "choosers/choosers.h"
#include "preview/notice.h"
#include "screenkit/screenkit.h"

// A const at namespace scope is private to its source file by default; the extern declarations in
// choosers.h give these two external linkage, so that include has to stay.
const std::uint8_t fattr = 0x17;
const std::uint8_t hattr = 0x5E;

namespace choosers {

void move_bar(std::uint8_t from_row, std::uint8_t to_row, std::uint8_t col, std::uint8_t cols,
              std::uint8_t text_col) {
    qattr(from_row, col, 1, cols, fattr);
    qattr(to_row, col, 1, cols, hattr);
    gotorc(to_row, text_col);
}

}  // namespace choosers

namespace {

namespace Key = screenkit::Key;
namespace Scan = screenkit::Scan;

constexpr int kAttributeMenuWindow = 3;
constexpr const char* kLines[3] = {" Foreground ", " Background ", " Exit       "};
constexpr std::uint8_t kFirstRow = 6;  // screen row of line 1
// These follow from the makewindow call below: a window at column 12, 14 wide, loses one column to
// each side of its border, leaving 12 columns from 13. Each string in kLines is 12 characters long
// to fill them.
constexpr std::uint8_t kBarCol = 13;
constexpr std::uint8_t kBarCols = 12;
constexpr std::uint8_t kTextCol = kBarCol + 1;  // a line's first letter, after its blank

std::uint8_t row_of(int line) { return static_cast<std::uint8_t>(kFirstRow - 1 + line); }

// The menu; open_list(true) opens the family's foreground list, (false) its
// background list.
template <typename OpenList>
void run_attribute_menu(OpenList open_list) {
    bool done = false;
    setwindowmodes(screenkit::kZoomMode | screenkit::kShadowRight);
    makewindow(5, 12, 5, 14, fattr, choosers::kFrameAttr, screenkit::kDoubleRuledBorder,
               kAttributeMenuWindow);
    modcursor(screenkit::kCursorHidden);
    for (std::uint8_t n = 1; n <= 3; ++n) wwrite(n, 1, kLines[n - 1]);
    int line = 1;
    qattr(row_of(line), kBarCol, 1, kBarCols, hattr);
    gotorc(row_of(line), kTextCol);  // the hidden cursor on the focus, for screen readers
    preview::show_notice(preview::Focus::AttributeMenu);

    while (!done) {
        screenkit::read_key();
        if (MainKey == Key::Enter) {
            if (line == 3) {
                done = true;
            } else {
                open_list(line == 1);
                preview::show_notice(preview::Focus::AttributeMenu);  // the keys are this menu's again
            }
        } else if (MainKey == Key::Esc) {
            done = true;
        } else if (MainKey == Key::Extended && (SpecKey == Scan::Up || SpecKey == Scan::Down)) {
            const int to = SpecKey == Scan::Up ? (line == 1 ? 3 : line - 1) : (line == 3 ? 1 : line + 1);
            choosers::move_bar(row_of(line), row_of(to), kBarCol, kBarCols, kTextCol);
            line = to;
        }
    }
    // Both ways out, Enter on Exit and Esc, only set `done`, so the one window made above is
    // removed once.
    removewindow();
}

}  // namespace

// The lambda may hold the sample by reference because the menu runs to its end before this
// function returns.
void Fore_or_Back(const preview::Sample& sample) {
    run_attribute_menu([&sample](bool foreground) {
        if (foreground) Get_Fore_Attr(sample);
        else Get_Back_Attr(sample);
    });
}

void Pop_Fore_or_Back() {
    run_attribute_menu([](bool foreground) {
        if (foreground) Pop_Get_Fore_Attr();
        else Pop_Get_Back_Attr();
    });
}

void Sel_Box_Brdr() {
    run_attribute_menu([](bool foreground) {
        if (foreground) Box_Fore_Attr();
        else Box_Back_Attr();
    });
}
