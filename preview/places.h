// Every place of the preview on the screen: the preview window, the pop-up
// and error sample rectangles, and each item's sample, with its repaint.
#pragma once

#include <cstdint>

#include "colorblock/items.h"

namespace preview {

// A screen rectangle: first row, first column, rows, columns, from 1.
struct Rect {
    std::uint8_t row, col, rows, cols;
    constexpr int cells() const { return rows * cols; }
    constexpr std::uint8_t last_row() const { return static_cast<std::uint8_t>(row + rows - 1); }
    constexpr std::uint8_t last_col() const { return static_cast<std::uint8_t>(col + cols - 1); }
    // The rectangle inside a one-cell frame.
    constexpr Rect inside() const {
        return {static_cast<std::uint8_t>(row + 1), static_cast<std::uint8_t>(col + 1),
                static_cast<std::uint8_t>(rows - 2), static_cast<std::uint8_t>(cols - 2)};
    }
};

constexpr Rect kWindow = {2, 33, 20, 44};      // the preview window, frame included
constexpr Rect kPopUpSample = {3, 55, 5, 15};  // the pop-up menu, frame included
constexpr Rect kErrorSample = {6, 40, 3, 15};  // the error message, frame included

// The cells that show an item, which its color lists repaint.
struct Sample {
    enum Shape {
        Region,      // the rectangle, recolored whole
        PopUpFrame,  // the frame of the pop-up sample, piece by piece
        BoxFrame,    // the preview window's frame, redrawn by New_Box_Borders
    } shape;
    Rect region;
    bool cursor_line_follows;  // after the region, the cursor line is put back in its own colors
    // What the main menu draws over the preview while the item is chosen.
    enum Overlay { NoOverlay, ErrorOverlay, PopUpOverlay } overlay;
};

// The sample an item's id names.
const Sample& sample_of(colorblock::SampleId id);
// Repaints a sample in the working pair's colors, then the cursor line in
// its own when the sample says so.
void repaint(const Sample& sample);

// Calls piece(row, col, cols) for each piece of a one-cell frame around r,
// in drawing order: top edge, then left and right side of each inner row,
// then bottom edge.
template <typename Piece>
void for_each_frame_piece(const Rect& r, Piece piece) {
    piece(r.row, r.col, r.cols);
    for (std::uint8_t row = static_cast<std::uint8_t>(r.row + 1); row < r.last_row(); ++row) {
        piece(row, r.col, std::uint8_t{1});
        piece(row, r.last_col(), std::uint8_t{1});
    }
    piece(r.last_row(), r.col, r.cols);
}

}  // namespace preview
