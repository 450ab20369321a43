// Cells of the virtual screen, the cursor, and the screen-absolute writes.
#include <cstring>

#include "screenkit/kit_internal.h"
#include "screenkit/screenkit.h"

namespace screenkit {

Cell screen[kScreenRows][kScreenCols];
int cursor_row = 1;
int cursor_col = 1;
std::uint16_t cursor_shape = kDefaultCursorShape;
bool cursor_hidden = false;
// kbhit compares this with the value it last presented, so many writes between two key waits cost
// one present.
unsigned long screen_generation = 0;
// cell_at does the counting, so reads outside the screen by qstoretomem and makewindow count as
// well.
long clipped_cells = 0;
bool earlier_output_gone = false;
int no_display_status = 1;

namespace {
const Console* the_console = nullptr;
bool display_open = false;  // qinit opened the console and nobody has closed it
int write_row = 1;  // where qwriteeos goes on
int write_col = 1;
}  // namespace

// Keeps the pointer, not a copy, so the Console must outlive its use here.
void install_console(const Console* console) { the_console = console; }
const Console* installed_console() { return the_console; }

void present(bool zoom_frame) {
    if (the_console != nullptr && the_console->present != nullptr)
        the_console->present(the_console->user, zoom_frame);
}

// The flag is cleared before the callback runs, so a second call, even one made from inside it,
// returns at once.
void close_display() {
    if (!display_open) return;
    display_open = false;
    if (the_console != nullptr && the_console->close != nullptr) the_console->close(the_console->user);
}

void fail(const char* message) { throw Halt{message}; }

// Takes int, so a byte place plus an offset can run past the edge without wrapping: column 81
// gives nullptr, not a cell of the next row.
Cell* cell_at(int row, int col) {
    if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) {
        ++clipped_cells;
        return nullptr;
    }
    return &screen[row - 1][col - 1];
}

// Does not call touch; whoever draws a batch of cells calls it once at the end.
void put_cell(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    if (Cell* cell = cell_at(row, col)) *cell = Cell{ch, attr};
}

void put_attr(int row, int col, std::uint8_t attr) {
    if (Cell* cell = cell_at(row, col)) cell->attr = attr;
}

void touch() { ++screen_generation; }

// Clears display_open without calling the console's close, so close_display must come first if the
// display is to be given back. The generation is bumped rather than zeroed, so the blank screen
// counts as a change.
void reset_screen() {
    for (auto& line : screen)
        for (Cell& cell : line) cell = Cell{' ', 0x07};
    cursor_row = 1;
    cursor_col = 1;
    cursor_shape = kDefaultCursorShape;
    cursor_hidden = false;
    clipped_cells = 0;
    earlier_output_gone = false;
    no_display_status = 1;
    write_row = 1;
    write_col = 1;
    display_open = false;
    touch();
}

void set_write_point(int row, int col) {
    write_row = row;
    write_col = col;
}

}  // namespace screenkit

using namespace screenkit;

ScreenRecord qscr = {0, 0};
std::uint16_t cursor_initial = 0;

// A refusal throws before display_open is set, so a failed first open leaves close_display nothing
// to close. With no console the sizes are still filled in, and drawing works unseen.
void qinit() {
    const Console* console = installed_console();
    if (console != nullptr && console->open != nullptr) {
        if (const char* reason = console->open(console->user)) throw NoDisplay{reason};
    }
    display_open = console != nullptr;
    qscr = ScreenRecord{kScreenRows, kScreenCols};
    cursor_initial = cursor_shape;
}

// Clips cell by cell and does not wrap. Five characters at column 78 draw three and count two as
// clipped, and the write point still moves the full length, to column 83.
void qwrite(std::uint8_t row, std::uint8_t col, int attr, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    for (int i = 0; i < length; ++i)
        put_cell(row, col + i, static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(attr));
    set_write_point(row, col + length);
    touch();
}

// Continues a line in another attribute: after qwrite puts five characters at column 10, this text
// starts at column 15. qfill and qattr leave the write point alone.
void qwriteeos(int attr, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    const int row = write_row;
    const int col = write_col;
    for (int i = 0; i < length; ++i)
        put_cell(row, col + i, static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(attr));
    set_write_point(row, col + length);
    touch();
}

void qfill(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols, int attr,
           char ch) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            put_cell(row + r, col + c, static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(attr));
    touch();
}

void qattr(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols, int attr) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) put_attr(row + r, col + c, static_cast<std::uint8_t>(attr));
    touch();
}

// The buffer needs rows * cols * 2 bytes, 150 for a 5 by 15 rectangle. Cells outside the screen
// are stored as blanks in 0x07, so each place keeps its offset.
void qstoretomem(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols,
                 std::uint8_t* buffer) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const Cell* cell = cell_at(row + r, col + c);
            *buffer++ = cell != nullptr ? cell->ch : ' ';
            *buffer++ = cell != nullptr ? cell->attr : 0x07;
        }
}

void qstoretoscr(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols,
                 const std::uint8_t* buffer) {
    // The buffer moves on for clipped cells too, which keeps the rest in step with what
    // qstoretomem stored.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c, buffer += 2) put_cell(row + r, col + c, buffer[0], buffer[1]);
    touch();
}

void modcursor(int bits) {
    cursor_hidden = (bits & kCursorHidden) != 0;
    touch();
}

void setcursor(std::uint16_t shape) {
    // The hidden bit is split off, so the stored shape can be shown again later: 0x2607 is kept as
    // 0x0607 with the cursor hidden.
    cursor_shape = static_cast<std::uint16_t>(shape & ~kCursorHidden);
    cursor_hidden = (shape & kCursorHidden) != 0;
    touch();
}

// Moves the cursor but not the write point, and stores the place without a range check.
void gotorc(std::uint8_t row, std::uint8_t col) {
    cursor_row = row;
    cursor_col = col;
    touch();
}

std::uint8_t wherer() { return static_cast<std::uint8_t>(cursor_row); }
std::uint8_t wherec() { return static_cast<std::uint8_t>(cursor_col); }
