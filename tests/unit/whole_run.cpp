/*
 * Reads screen snapshots of 25 rows by 80 columns: finds a highlighted menu bar and compares two
 * screens, whole or outside a rectangle. Callers count rows and columns from 1, while the cells
 * array counts from 0.
 */
#include "tests/unit/whole_run.h"

#include <cstring>

namespace whole_run {

// Returns 0 when no row from 3 to 18 has kHattr in column 3, and *width is then left as it was.
// The width counts from column 3 and stops at column 25, so it is 23 at most.
int menu_bar_row(const Snapshot& s, int* width) {
    for (int row = 3; row <= 18; ++row) {
        if (attr_at(s, row, 3) != kHattr) continue;
        int w = 0;
        while (3 + w <= 25 && attr_at(s, row, 3 + w) == kHattr) ++w;
        if (width != nullptr) *width = w;
        return row;
    }
    return 0;
}

bool same_cells(const Snapshot& a, const Snapshot& b) {
    return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0;
}

// The rectangle's far edges are exclusive: row 5 with rows 2 leaves out rows 5 and 6. Columns
// before from_col are not compared at all.
bool same_outside(const Snapshot& a, const Snapshot& b, int row, int col, int rows, int cols,
                  int from_col) {
    for (int r = 1; r <= 25; ++r)
        for (int c = from_col; c <= 80; ++c) {
            if (r >= row && r < row + rows && c >= col && c < col + cols) continue;
            const auto& x = a.cells[r - 1][c - 1];
            const auto& y = b.cells[r - 1][c - 1];
            if (x.ch != y.ch || x.attr != y.attr) return false;
        }
    return true;
}

}  // namespace whole_run
