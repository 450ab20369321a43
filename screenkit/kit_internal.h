// Pieces shared by the kit's own files; not for the program.
#pragma once

#include "screenkit/screenkit.h"

namespace screenkit {

// The cell at a screen place, or nullptr (counted as clipped) outside the screen.
Cell* cell_at(int row, int col);
void put_cell(int row, int col, std::uint8_t ch, std::uint8_t attr);
void put_attr(int row, int col, std::uint8_t attr);
// Marks the screen as changed, so the console draws it again.
void touch();
void reset_screen();
void reset_windows();
void set_write_point(int row, int col);

}  // namespace screenkit
