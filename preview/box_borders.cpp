// The preview window's frame, redrawn in the working pair or in an item's colors.
#include "colorblock/items.h"
#include "preview/places.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

void New_Box_Borders() { preview::draw_frame(colorblock::working_attr()); }

// In the characters the window was opened with, so only the colors change.
void preview::draw_frame(std::uint8_t attr) {
    const std::uint8_t* style = brdr[screenkit::kDoubleRuledBorder];
    const char top_left[] = {static_cast<char>(style[0]), '\0'};
    const char top_right[] = {static_cast<char>(style[2]), '\0'};
    const char side[] = {static_cast<char>(style[3]), '\0'};
    const char bottom_left[] = {static_cast<char>(style[5]), '\0'};
    const char bottom_right[] = {static_cast<char>(style[7]), '\0'};
    const Rect& w = kWindow;
    const Rect edge = w.inside();

    qwrite(w.row, w.col, attr, top_left);
    qwrite(w.row, w.last_col(), attr, top_right);
    qfill(w.row, edge.col, 1, edge.cols, attr, static_cast<char>(style[1]));
    for (std::uint8_t row = edge.row; row <= edge.last_row(); ++row) {
        qwrite(row, w.col, attr, side);
        qwrite(row, w.last_col(), attr, side);
    }
    qwrite(w.last_row(), w.col, attr, bottom_left);
    qwrite(w.last_row(), w.last_col(), attr, bottom_right);
    qfill(w.last_row(), edge.col, 1, edge.cols, attr, static_cast<char>(style[6]));
}
