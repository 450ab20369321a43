// The Foreground/Background/Exit menu, one family for the three kinds of sample.
#include "choosers/choosers.h"
#include "screenkit/screenkit.h"

const std::uint8_t fattr = 0x17;
const std::uint8_t hattr = 0x5E;

namespace choosers {
namespace {

constexpr const char* kLines[3] = {" Foreground ", " Background ", " Exit       "};
constexpr std::uint8_t kFirstRow = 6;  // screen row of line 1
constexpr std::uint8_t kBarCol = 13;
constexpr std::uint8_t kBarCols = 12;

void paint_line(int line, std::uint8_t attr) {
    qattr(static_cast<std::uint8_t>(kFirstRow - 1 + line), kBarCol, 1, kBarCols, attr);
}

}  // namespace

void run_attribute_menu(const Sample& sample) {
    bool done = false;
    setwindowmodes(0x18);
    makewindow(5, 12, 5, 14, fattr, kFrameAttr, 3, 3);
    modcursor(screenkit::kCursorHidden);
    for (std::uint8_t n = 1; n <= 3; ++n) wwrite(n, 1, kLines[n - 1]);
    int line = 1;
    paint_line(line, hattr);

    while (!done) {
        screenkit::read_key();
        if (MainKey == 13) {
            if (line == 3) done = true;
            else run_color_list(line == 1, sample);
        } else if (MainKey == 27) {
            done = true;
        } else if (MainKey == 0 && (SpecKey == 72 || SpecKey == 80)) {
            paint_line(line, fattr);
            line = SpecKey == 72 ? (line == 1 ? 3 : line - 1) : (line == 3 ? 1 : line + 1);
            paint_line(line, hattr);
        }
    }
    removewindow();
}

}  // namespace choosers

using choosers::Sample;

void Fore_or_Back(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols) {
    choosers::run_attribute_menu(Sample{Sample::Region, row, col, rows, cols});
}

void Pop_Fore_or_Back() { choosers::run_attribute_menu(Sample{Sample::PopUpFrame, 0, 0, 0, 0}); }

void Sel_Box_Brdr() { choosers::run_attribute_menu(Sample{Sample::BoxFrame, 0, 0, 0, 0}); }
