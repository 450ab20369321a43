// The shortest plain escape stream that turns one screen into another:
// for each run of changed cells a cursor move, an SGR where the colours
// change, and the cells' text.
#pragma once

#include <string>
#include <vector>

#include "tests/support/pty_harness.h"

namespace bench {

// All cells of the emulated screen, row by row.
struct Screen {
    int rows = 0, cols = 0;
    std::vector<e2e::Cell> cells;
    const e2e::Cell& at(int row, int col) const { return cells[static_cast<std::size_t>(row * cols + col)]; }
};

Screen capture(const e2e::PtyRun& run);
bool same_cell(const e2e::Cell& a, const e2e::Cell& b);
bool same_screen(const Screen& a, const Screen& b);
int changed_cells(const Screen& before, const Screen& after);

// The stream itself (0-based rows and columns as in the Screen); the pen is
// taken as unknown at the start, so the first run always gets a full SGR.
std::string minimal_stream(const Screen& before, const Screen& after);

// The stream with ESC shown as \e, for reading.
std::string printable(const std::string& bytes);

}  // namespace bench
