/*
 * Finds the menu bar by its attribute and compares snapshots as googletest assertions, with the
 * differing cells as the failure message.
 */
#include "tests/support/whole_run.h"

#include <string>

namespace whole_run {

int menu_bar_row(const Snapshot& s, int* width) {
    for (int row = 3; row <= 18; ++row) {
        if (attr_at(s, row, 3) != kHattr) continue;
        // The width is the unbroken run from column 3, at most 23 as it stops at column 25; a bar
        // over columns 3-14 gives 12.
        int w = 0;
        while (3 + w <= 25 && attr_at(s, row, 3 + w) == kHattr) ++w;
        if (width != nullptr) *width = w;
        return row;
    }
    return 0;
}

::testing::AssertionResult same_cells(const Snapshot& a, const Snapshot& b) {
    const std::string differences = differing_cells(a, b);
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences;
}

::testing::AssertionResult same_outside(const Snapshot& a, const Snapshot& b, int row, int col,
                                        int rows, int cols, int from_col) {
    // Cells copied from b cannot differ, which leaves out the rectangle and all columns left of
    // from_col.
    Snapshot outside = a;  // a, with b's cells where differences do not count
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            if (c < from_col || (r >= row && r < row + rows && c >= col && c < col + cols))
                outside.cells[r - 1][c - 1] = b.cells[r - 1][c - 1];
    return same_cells(outside, b);
}

}  // namespace whole_run
