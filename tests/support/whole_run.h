// Shared pieces of the whole-run tests: the sample file's colors and a
// fixture that runs the program on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_console.h"

namespace whole_run {

using namespace scripted;

// Attributes of the sample TARN.EXE's items.
constexpr std::uint8_t kBlocked = 0x5F, kError = 0x4F, kText = 0x1E, kStatus = 0x70,
                       kCursor = 0x1A, kBox = 0x9B, kPopup = 0x3F, kMenuItem = 0x1F,
                       kSelected = 0x4E, kEof = 0x08;
constexpr std::uint8_t kFattr = 0x17, kHattr = 0x5E, kFrame = 0x1F;

// Menu rows: the screen row of each element in the main menu.
constexpr int kBlockedRow = 3, kErrorRow = 4, kTextRow = 5, kStatusRow = 6, kCursorRow = 7,
              kEofRow = 10, kBoxRow = 12, kPopupRow = 13, kMenuItemsRow = 14,
              kSelectedRow = 15, kRestoreRow = 16, kExitRow = 17;

class WholeRun : public fixtures::TarnDir {
protected:
    void SetUp() override {
        fixtures::TarnDir::SetUp();
        original_ = write_tarn(options_);
    }
    // Starts afresh for the next case of a table.
    void rerun_setup() {
        flow::reset_all();
        original_ = write_tarn(options_);
    }
    sampletarn::Options options_{1};
    std::vector<std::uint8_t> original_;
};

// Keys that put the bar on a menu row from row 3 and press Enter.
inline std::vector<KeyEvent> open_row(int row) {
    return concat({downs(row - 3), {kEnter}});
}
inline const std::vector<KeyEvent> kExitNo = {kEnd, kEnter, byte('n')};
inline const std::vector<KeyEvent> kExitYes = {kEnd, kEnter, byte('y')};

// The row of the main menu's bar, or 0; width gets the bar's width from column 3.
int menu_bar_row(const Snapshot& s, int* width = nullptr);

// Fails naming the first differing cells.
::testing::AssertionResult same_cells(const Snapshot& a, const Snapshot& b);
constexpr int kPreviewCol = 33;  // where the preview window begins
// True when the two screens, from column from_col on, differ only inside the rectangle.
::testing::AssertionResult same_outside(const Snapshot& a, const Snapshot& b, int row, int col,
                                        int rows, int cols, int from_col = 1);

}  // namespace whole_run
