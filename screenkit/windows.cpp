// The window stack: each window keeps the cells under it and its shadow,
// and the cursor as it was, so removing it puts both back exactly.
#include <cstring>
#include <vector>

#include "screenkit/kit_internal.h"
#include "screenkit/screenkit.h"

namespace screenkit {

// Also the index of the top window in stack, so 0 selects the base window.
int window_depth = 0;

namespace {

constexpr int kShadowOffsetRows = 1;
constexpr int kShadowOffsetCols = 2;
constexpr int kZoomFrames = 4;  // the last is the window itself

// Uses int, not bytes, so shadows and edges can lie beyond the screen without wrapping; put_cell
// and put_attr clip them later.
struct Rect {
    int row, col, rows, cols;
    bool contains(int r, int c) const {
        return r >= row && r < row + rows && c >= col && c < col + cols;
    }
};

// Holds what removewindow needs to undo makewindow, plus the attribute that wwrite and wwritec
// use. The border's attribute is not kept, because the border is drawn just once.
struct Window {
    Rect outer;
    bool bordered;
    std::uint8_t wattr;
    bool shadow;
    std::vector<Cell> saved;  // cells under the window, then under its shadow
    // The cursor as it was before this window opened, not the window's own.
    std::uint16_t cursor_shape;
    bool cursor_hidden;
    int cursor_row, cursor_col;
};

// [0] is the base window, the whole screen without a border.
Window stack[kMaxWindows + 1];
// Read by makewindow as a window opens. The shadow choice is copied into the window, so changing
// the modes later does not upset its removal.
int modes = 0;
// Set by initwindow and given to each window as it opens.
std::uint16_t base_cursor_shape = kDefaultCursorShape;

const Window& top() { return stack[window_depth]; }

// The shadow is the window's own size moved down and right. A window on rows 2 to 21 and columns
// 33 to 76 has its shadow on rows 3 to 22 and columns 35 to 78; what shows is row 22 and columns
// 77 and 78.
Rect shadow_of(const Rect& r) {
    return Rect{r.row + kShadowOffsetRows, r.col + kShadowOffsetCols, r.rows, r.cols};
}

// Visits the cells of a window and then those of its shadow, in one fixed order.
template <typename Visit>
void for_each_covered(const Rect& outer, bool shadow, Visit visit) {
    // makewindow saves and removewindow restores through this walk, and the saved cells carry no
    // places of their own. Any change of order must therefore hold for both, or cells come back in
    // the wrong spots.
    for (int r = outer.row; r < outer.row + outer.rows; ++r)
        for (int c = outer.col; c < outer.col + outer.cols; ++c) visit(r, c, false);
    if (!shadow) return;
    const Rect s = shadow_of(outer);
    for (int r = s.row; r < s.row + s.rows; ++r)
        for (int c = s.col; c < s.col + s.cols; ++c)
            if (!outer.contains(r, c)) visit(r, c, true);
}

void draw_box(const Rect& r, std::uint8_t wattr, std::uint8_t battr, const std::uint8_t* border) {
    // Early zoom frames of a small window can round to nothing: 3 rows * 1 / 4 is 0.
    if (r.rows <= 0 || r.cols <= 0) return;
    const int last_row = r.row + r.rows - 1;
    const int last_col = r.col + r.cols - 1;
    for (int row = r.row; row <= last_row; ++row)
        for (int col = r.col; col <= last_col; ++col) {
            const bool top_edge = row == r.row, bottom_edge = row == last_row;
            const bool left_edge = col == r.col, right_edge = col == last_col;
            std::uint8_t ch = ' ';
            // The border entries run 0 to 2 along the top, 3 and 4 for the sides, 5 to 7 along the
            // bottom. The top is tested first, so a box of one row shows its top edge.
            if (top_edge) ch = left_edge ? border[0] : right_edge ? border[2] : border[1];
            else if (bottom_edge) ch = left_edge ? border[5] : right_edge ? border[7] : border[6];
            else if (left_edge) ch = border[3];
            else if (right_edge) ch = border[4];
            const bool edge = top_edge || bottom_edge || left_edge || right_edge;
            // Inner cells are written too, as blanks in wattr, so drawing the box also clears it.
            put_cell(row, col, ch, edge ? battr : wattr);
        }
}

// Grows the window open from its middle; every frame is taken off again,
// so only the final drawing stays on the screen.
void zoom_open(const Rect& r, std::uint8_t wattr, std::uint8_t battr, const std::uint8_t* border) {
    // With no console nobody can see the frames, so the work is skipped.
    if (installed_console() == nullptr) return;
    static Cell before[kScreenRows][kScreenCols];
    // Keeps the whole screen, since a frame may cover any part of the window's area and must be
    // taken off before the next one.
    std::memcpy(before, screen, sizeof screen);
    const long clipped_before = clipped_cells;
    for (int frame = 1; frame < kZoomFrames; ++frame) {
        // For 20 by 44 at row 2, column 33, the frames are 5 by 11, 10 by 22 and 15 by 33. The
        // first starts at row 2 + 15 / 2 = 9 and column 33 + 33 / 2 = 49.
        const int rows = r.rows * frame / kZoomFrames;
        const int cols = r.cols * frame / kZoomFrames;
        const Rect f{r.row + (r.rows - rows) / 2, r.col + (r.cols - cols) / 2, rows, cols};
        draw_box(f, wattr, battr, border);
        touch();
        present(true);
        std::memcpy(screen, before, sizeof screen);
    }
    clipped_cells = clipped_before;  // the final drawing counts what falls outside
    touch();
}

}  // namespace

// Drops the saved cells without putting them back; reset blanks the screen just before, so nothing
// is left to restore.
void reset_windows() {
    for (Window& w : stack) w = Window{};
    stack[0].outer = Rect{1, 1, kScreenRows, kScreenCols};
    stack[0].wattr = 0x07;
    window_depth = 0;
    modes = 0;
    base_cursor_shape = kDefaultCursorShape;
}

void reset() {
    reset_screen();
    reset_windows();
    reset_keyboard();
    qscr = ScreenRecord{0, 0};
    cursor_initial = 0;
    shadowcolor = 0;
}

namespace {

// The top window's interior: the place of interior row 1, column 1, and its size.
Rect interior() {
    // A border takes one cell on each side: a window of 20 by 44 at row 2, column 33 has an
    // interior of 18 by 42 at row 3, column 34. The base window has no border and uses the whole
    // screen.
    const Window& w = top();
    if (!w.bordered) return w.outer;
    return Rect{w.outer.row + 1, w.outer.col + 1, w.outer.rows - 2, w.outer.cols - 2};
}

void write_in_window(int row, int col, std::uint8_t attr, const char* text) {
    const Rect in = interior();
    // Text outside the interior is dropped here, before cell_at, so it does not count in
    // clipped_cells and cannot overwrite the border.
    if (row < 1 || row > in.rows) return;
    const int length = static_cast<int>(std::strlen(text));
    for (int i = 0; i < length; ++i) {
        const int c = col + i;
        // Skips rather than stops, because text starting at column 0 still has later characters
        // that fit.
        if (c < 1 || c > in.cols) continue;
        put_cell(in.row + row - 1, in.col + c - 1, static_cast<std::uint8_t>(text[i]), attr);
    }
    touch();
}

void write_centered(int row, std::uint8_t attr, const char* text) {
    // Nine characters in 42 columns leave 33 spare, so the text starts at column 1 + 16 = 17. Text
    // that is too long starts at column 1 and loses its end.
    const int spare = interior().cols - static_cast<int>(std::strlen(text));
    write_in_window(row, 1 + (spare > 0 ? spare / 2 : 0), attr, text);
}

}  // namespace

}  // namespace screenkit

using namespace screenkit;

// Read while a window is being opened; a later change does not recolor shadows already drawn.
int shadowcolor = 0;

// Style 3 (double horizontal, single vertical) is the one the program draws;
// the others are kept so a style number never reads outside the table.
const std::uint8_t brdr[14][15] = {
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC3, 0xC4, 0xB4, 0xC2, 0xB3, 0xC1, 0xC5},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC, 0xCC, 0xCD, 0xB9, 0xCB, 0xBA, 0xCA, 0xCE},
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE, 0xC6, 0xCD, 0xB5, 0xD1, 0xB3, 0xCF, 0xD8},
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD, 0xC7, 0xC4, 0xB6, 0xD2, 0xBA, 0xD0, 0xD7},
    {0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB, 0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
    {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0},
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
    {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
    {'+', '-', '+', '|', '|', '+', '-', '+', '+', '-', '+', '+', '|', '+', '+'},
    {'*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*'},
    {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
};

// Changes the base window but not window_depth, so windows already open stay on top and keep
// receiving the wwrite calls.
void initwindow(int wattr, int clearscr, int cursorok) {
    Window& base = stack[0];
    base.outer = Rect{1, 1, kScreenRows, kScreenCols};
    base.bordered = false;
    base.wattr = static_cast<std::uint8_t>(wattr);
    if (clearscr != 0) qfill(1, 1, kScreenRows, kScreenCols, wattr, ' ');
    // setcursor also shows a hidden cursor. Whichever shape results is recorded next, as the one
    // new windows start with.
    if (cursorok == 0) setcursor(kDefaultCursorShape);
    base_cursor_shape = cursor_shape;
    touch();
}

void setwindowmodes(int sumofmodes) { modes = sumofmodes; }

void makewindow(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols,
                int wattr, int battr, int brdrsel, int /*windowname*/) {
    // Tested before anything is saved or drawn, so a refused window leaves the screen as it was.
    if (window_depth >= kMaxWindows) fail("Too many windows!");
    const Rect outer{row, col, rows, cols};
    const bool shadow = (modes & kShadowRight) != 0;
    Window w;
    // An upper bound that avoids regrowth: 20 by 44 reserves 964 cells, and with a shadow 962 are
    // saved.
    w.saved.reserve(static_cast<std::size_t>(rows) * (cols + kShadowOffsetCols) + cols);
    for_each_covered(outer, shadow, [&](int r, int c, bool) {
        const Cell* cell = cell_at(r, c);
        w.saved.push_back(cell != nullptr ? *cell : Cell{' ', 0x07});
    });
    w.outer = outer;
    w.bordered = true;
    w.wattr = static_cast<std::uint8_t>(wattr);
    w.shadow = shadow;
    w.cursor_shape = cursor_shape;
    w.cursor_hidden = cursor_hidden;
    w.cursor_row = cursor_row;
    w.cursor_col = cursor_col;

    // A style outside 0 to 13 falls back to style 0, a border of blanks.
    const std::uint8_t* border = brdr[brdrsel >= 0 && brdrsel < 14 ? brdrsel : 0];
    if ((modes & kZoomMode) != 0) zoom_open(outer, w.wattr, static_cast<std::uint8_t>(battr), border);
    // Needed after the zoom as well, since zoom_open leaves the screen as it found it.
    draw_box(outer, w.wattr, static_cast<std::uint8_t>(battr), border);
    if (shadow)
        for_each_covered(outer, true, [](int r, int c, bool in_shadow) {
            // Recolors without touching the characters, so the text under the shadow stays in
            // place.
            if (in_shadow) put_attr(r, c, static_cast<std::uint8_t>(shadowcolor));
        });

    // The window joins the stack after it is drawn; the move hands over its saved cells without
    // copying them.
    stack[++window_depth] = std::move(w);
    // The new window starts with a visible cursor in the base shape; the cursor's place is left
    // where it was.
    cursor_shape = base_cursor_shape;
    cursor_hidden = false;
    touch();
}

void removewindow() {
    // The base window has no saved cells and cannot be removed.
    if (window_depth == 0) fail("No window to remove!");
    Window& w = stack[window_depth];
    std::size_t i = 0;
    for_each_covered(w.outer, w.shadow, [&](int r, int c, bool) {
        const Cell saved = w.saved[i++];
        put_cell(r, c, saved.ch, saved.attr);
    });
    cursor_shape = w.cursor_shape;
    cursor_hidden = w.cursor_hidden;
    cursor_row = w.cursor_row;
    cursor_col = w.cursor_col;
    // Empties the slot, saved cells included, so the next window at this depth starts fresh.
    w = Window{};
    --window_depth;
    touch();
}

// The place counts from the interior's first cell, not the screen's, and the text goes to
// whichever window is on top.
void wwrite(std::uint8_t row, std::uint8_t col, const char* text) {
    write_in_window(row, col, top().wattr, text);
}

void wwritec(std::uint8_t row, const char* text) { write_centered(row, top().wattr, text); }

void wwriteca(std::uint8_t row, std::uint8_t attr, const char* text) {
    write_centered(row, attr, text);
}
