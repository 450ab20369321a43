#include "terminal/session.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "terminal/colors.h"
#include "terminal/glyphs.h"
#include "terminal/terminal.h"

namespace terminal {
namespace {

using screenkit::kScreenCols;
using screenkit::kScreenRows;
static_assert(sizeof(screenkit::Cell) == 2, "rows of cells are compared as bytes");

constexpr int kZoomPauseMs = 8;
// The last PC row is never drawn on, so a terminal one row short still shows it all.
constexpr int kFewestRows = kScreenRows - 1;

// Where the PC screen lands on the terminal: centred, and cut to its rows.
int top = 0;
int left = 0;
int shown_rows = kScreenRows;

// Each frame hands ncursesw the cells that changed since the last one
// (session.handed); its own diff of stdscr against what the terminal shows
// sends what the terminal lacks. A frame is skipped whole when the kit's
// screen has not changed since it was last handed over (the generation)
// and the cursor stands as it did.
bool drawn_valid = false;
unsigned long drawn_generation = 0;
int drawn_cursor_row = 0;
int drawn_cursor_col = 0;
bool drawn_cursor_hidden = true;
int cursor_visibility = -1;  // what curs_set was last told; -1 unknown

std::map<std::pair<int, int>, int> pairs;
int next_pair = 1;

// A colour as the description numbers it: an xterm-256 colour on a
// direct-colour terminal is sent as its RGB.
int numbered(int color) {
    if (!session.rgb_numbers || session.depth != ColorDepth::Xterm256) return color;
    return direct_color_number(xterm_rgb(static_cast<short>(color)));
}

// Colour pairs are made as colours are first used; when the terminal runs
// out, the rest show in its default colours.
int pair_for(const CellLook& look) {
    if (look.fg < 0) return 0;
    const auto key = std::make_pair(look.fg, look.bg);
    if (const auto found = pairs.find(key); found != pairs.end()) return found->second;
    if (next_pair >= COLOR_PAIRS || init_extended_pair(next_pair, numbered(look.fg), numbered(look.bg)) != OK)
        return 0;
    pairs.emplace(key, next_pair);
    return next_pair++;
}

attr_t attributes_of(const CellLook& look) {
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.dim) attrs |= A_DIM;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    if (look.underline) attrs |= A_UNDERLINE;
    return attrs;
}

// The video attributes of the terminal, as colors.h counts them.
unsigned offered_attributes() {
    const chtype has = termattrs();
    unsigned offered = 0;
    if (has & A_BOLD) offered |= kOfferBold;
    if (has & A_DIM) offered |= kOfferDim;
    if (has & A_REVERSE) offered |= kOfferReverse;
    if (has & A_UNDERLINE) offered |= kOfferUnderline;
    return offered;
}

// How an attribute is drawn: the video attributes and the colour pair
// ncurses is handed for it, once worked out.
struct Drawn {
    bool known = false;
    attr_t attrs = A_NORMAL;
    int pair = 0;
};

// The look of the attributes, forgotten only when what decides it changes:
// the nearest of 256 and a simulation are too dear to reckon per cell. Each
// attribute's is worked out as it is first drawn (a screen shows a few dozen
// of the 256), and each distinct colour is searched for once.
struct LookCache {
    bool valid = false;
    ColorDepth depth{};
    unsigned offered = 0;
    colors::Palette palette{};
    colors::Bit7 bit7{};
    colors::Simulation vision{};
    NearestXterm nearest;
    Drawn of[256];
};
LookCache looks;

// A new look of the attributes is drawn on every cell.
void refresh_looks() {
    const Showing showing = active_showing(session.depth, session.offered);
    if (looks.valid && looks.depth == showing.depth && looks.offered == showing.offered &&
        looks.palette == *showing.palette && looks.bit7 == showing.bit7 && looks.vision == showing.vision)
        return;
    session.handed.valid = false;
    looks.depth = showing.depth;
    looks.offered = showing.offered;
    looks.palette = *showing.palette;
    looks.bit7 = showing.bit7;
    looks.vision = showing.vision;
    looks.nearest = NearestXterm{};
    for (Drawn& drawn : looks.of) drawn.known = false;
    looks.valid = true;
}

const Drawn& drawn_as(std::uint8_t attr) {
    Drawn& drawn = looks.of[attr];
    if (!drawn.known) {
        const Showing showing{looks.depth, &looks.palette, looks.bit7, looks.vision, looks.offered};
        const CellLook look = look_of(attr, showing, looks.nearest);
        drawn = {true, attributes_of(look), pair_for(look)};
    }
    return drawn;
}

// A row's cells from col on, count of them, handed over in one call.
void draw_run(int row, int col, const screenkit::Cell* cells, int count) {
    session.handed.count += static_cast<unsigned long>(count);
    cchar_t glyphs[kScreenCols];
    for (int i = 0; i < count; ++i) {
        const char32_t code = screenkit::cp437_to_unicode(cells[i].ch);
        const wchar_t text[2] = {code ? static_cast<wchar_t>(code) : L' ', L'\0'};
        const Drawn& drawn = drawn_as(cells[i].attr);
        // The pair passed by pointer: extended pairs go past a short.
        int pair = drawn.pair;
        setcchar(&glyphs[i], text, drawn.attrs, 0, &pair);
    }
    mvwadd_wchnstr(stdscr, top + row, left + col, glyphs, count);
}

// Cells whose characters stand, given one attribute in place (a bar's move).
void recolour(int row, int col, int count, std::uint8_t attr) {
    session.handed.count += static_cast<unsigned long>(count);
    const Drawn& drawn = drawn_as(attr);
    int pair = drawn.pair;
    mvwchgat(stdscr, top + row, left + col, count, drawn.attrs, 0, &pair);
}

// A run of changed cells of a row, from col to end: the stretches whose
// characters are those handed before and that take one attribute are
// recoloured, the rest written.
void hand_run(int row, int col, int end, const screenkit::Cell* now, const screenkit::Cell* was) {
    const bool valid = session.handed.valid;
    while (col < end) {
        int stop = col + 1;
        if (valid && now[col].ch == was[col].ch) {
            while (stop < end && now[stop].ch == was[stop].ch && now[stop].attr == now[col].attr) ++stop;
            recolour(row, col, stop - col, now[col].attr);
        } else {
            while (stop < end && !(valid && now[stop].ch == was[stop].ch)) ++stop;
            draw_run(row, col, now + col, stop - col);
        }
        col = stop;
    }
}

// Without UTF-8: a cell in ASCII, line drawing in the terminal's own characters.
void draw_cell(int row, int col, screenkit::Cell cell) {
    ++session.handed.count;
    row += top;
    col += left;
    const Drawn& drawn = drawn_as(cell.attr);
    int pair = drawn.pair;
    const char piece = line_drawing_fallback(cell.ch);
    const chtype glyph = piece ? NCURSES_ACS(piece) : static_cast<unsigned char>(ascii_fallback(cell.ch));
    // The window's attributes carry the pair, which a chtype could not hold past 255.
    wattr_set(stdscr, drawn.attrs, 0, &pair);
    mvwaddch(stdscr, row, col, glyph);
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
}

void set_cursor_visibility(int visibility) {
    if (cursor_visibility == visibility) return;
    curs_set(visibility);
    cursor_visibility = visibility;
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void show_size_notice(int rows, int cols) {
    char notice[96];
    static_assert(kScreenCols == 80 && kFewestRows == 24, "the notice names the size");
    std::snprintf(notice, sizeof notice, kSizeNotice, cols, rows);
    mvwaddstr(stdscr, 0, 0, notice);
    // The way out, on the line after the notice (which a narrow terminal wraps).
    const int below = getcury(stdscr) + 1;
    if (below < getmaxy(stdscr)) mvwaddstr(stdscr, below, 0, kSizeNoticeWayOut);
    set_cursor_visibility(0);
    // The hidden cursor on the notice's first cell, where a screen reader looks.
    leaveok(stdscr, FALSE);
    wmove(stdscr, 0, 0);
    wnoutrefresh(stdscr);
    doupdate();
}

// The size from the terminal itself (never from LINES and COLUMNS); when it
// cannot say, the size ncurses was last told.
TerminalSize terminal_size() {
    const TerminalSize reported = reported_size(fileno(session.tty));
    if (reported.rows > 0) return reported;
    TerminalSize held{};
    getmaxyx(stdscr, held.rows, held.cols);
    return held;
}

// The corner of a huge terminal that the PC screen takes, with a row and a
// column beyond it that stay blank: an erase to the end of a line or of the
// screen, which takes the current background along, is then never used from
// the PC screen's colours out to the real edge.
TerminalSize corner_of(TerminalSize real) {
    return {std::min(real.rows, kScreenRows + 1), std::min(real.cols, kScreenCols + 1)};
}

// Tells ncurses the size it draws on and gives what it took. Should ncurses
// fail to take a size, the corner is asked for.
TerminalSize tell_ncurses(TerminalSize real) {
    TerminalSize told = size_to_draw_on(real);
    if (is_term_resized(told.rows, told.cols) && resize_term(told.rows, told.cols) != OK) {
        told = corner_of(real);
        resize_term(told.rows, told.cols);
    }
    TerminalSize held{};
    getmaxyx(stdscr, held.rows, held.cols);
    return {std::min(told.rows, held.rows), std::min(told.cols, held.cols)};
}

// Takes the terminal's size; false when the PC screen does not fit.
bool measure() {
    const TerminalSize real = terminal_size();
    const TerminalSize drawn = tell_ncurses(real);
    session.too_small = drawn.rows < kFewestRows || drawn.cols < kScreenCols;
    shown_rows = std::min(drawn.rows, kScreenRows);
    top = session.too_small ? 0 : (drawn.rows - shown_rows) / 2;
    left = session.too_small ? 0 : (drawn.cols - kScreenCols) / 2;
    werase(stdscr);
    clearok(curscr, TRUE);
    drawn_valid = false;
    session.handed.valid = false;
    cursor_visibility = -1;
    if (session.too_small) show_size_notice(real.rows, real.cols);
    return !session.too_small;
}

}  // namespace

TerminalSize reported_size(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) return {size.ws_row, size.ws_col};
    return {0, 0};
}

TerminalSize size_to_draw_on(TerminalSize real) {
    return real.rows > kLargestSide || real.cols > kLargestSide ? corner_of(real) : real;
}

void start_drawing() {
    forget_drawing();
    session.offered = offered_attributes();
    // For the note on what cannot apply here.
    colors::drawn_depth = session.depth;
    colors::drawn_underline = (session.offered & kOfferUnderline) != 0;
    // Nothing is drawn until the kit presents its first screen.
    measure();
}

void forget_drawing() {
    drawn_valid = false;
    session.handed.valid = false;
    looks.valid = false;
    cursor_visibility = -1;
    pairs.clear();
    next_pair = 1;
}

void present_screen(bool zoom_frame) {
    if (!session.screen || session.too_small || session.suspended) return;
    const bool screen_changed = !drawn_valid || screenkit::screen_generation != drawn_generation;
    const bool cursor_changed = screenkit::cursor_row != drawn_cursor_row ||
                                screenkit::cursor_col != drawn_cursor_col ||
                                screenkit::cursor_hidden != drawn_cursor_hidden;
    if (!screen_changed && !cursor_changed && cursor_visibility >= 0) return;
    if (screen_changed) {
        refresh_looks();
        Handed& handed = session.handed;
        for (int row = 0; row < shown_rows; ++row) {
            // Most rows of a frame are as they were.
            if (handed.valid && std::memcmp(screenkit::screen[row], handed.cells[row], sizeof handed.cells[row]) == 0)
                continue;
            const screenkit::Cell* now = screenkit::screen[row];
            screenkit::Cell* was = handed.cells[row];
            const auto differs = [&](int col) {
                return !handed.valid || std::memcmp(&now[col], &was[col], sizeof now[col]) != 0;
            };
            for (int col = 0; col < kScreenCols;) {
                // Four cells at a time past those that stand.
                if (handed.valid && col + 4 <= kScreenCols && std::memcmp(now + col, was + col, 4 * sizeof *now) == 0) {
                    col += 4;
                    continue;
                }
                if (!differs(col)) {
                    ++col;
                    continue;
                }
                int end = col + 1;
                while (end < kScreenCols && differs(end)) ++end;
                if (session.utf8) hand_run(row, col, end, now, was);
                else
                    for (int c = col; c < end; ++c) draw_cell(row, c, now[c]);
                std::copy(now + col, now + end, was + col);
                col = end;
            }
        }
        handed.valid = true;
        drawn_valid = true;
        drawn_generation = screenkit::screen_generation;
    }
    drawn_cursor_row = screenkit::cursor_row;
    drawn_cursor_col = screenkit::cursor_col;
    drawn_cursor_hidden = screenkit::cursor_hidden;
    // A hidden cursor too stands where the kit put it, on the focus, for
    // screen readers and braille displays, which follow it.
    leaveok(stdscr, FALSE);
    wmove(stdscr, top + clamp(drawn_cursor_row, 1, shown_rows) - 1, left + clamp(drawn_cursor_col, 1, kScreenCols) - 1);
    wnoutrefresh(stdscr);
    // Hidden before the frame is painted, shown only once it stands where it belongs.
    if (drawn_cursor_hidden) set_cursor_visibility(0);
    doupdate();
    if (!drawn_cursor_hidden) set_cursor_visibility(1);
    if (zoom_frame && screen_changed) napms(kZoomPauseMs);
}

unsigned long cells_handed() { return session.handed.count; }

void redraw_everything() {
    if (!session.screen || session.suspended) return;
    if (measure()) present_screen(false);
}

// Back from a suspension the shell may have left the keypad in its normal
// mode, where the cursor keys send sequences the terminal's description does
// not name; ask for the application mode again before drawing.
void resume_screen() {
    if (!session.screen || session.suspended) return;
    keypad(stdscr, FALSE);
    keypad(stdscr, TRUE);
    redraw_everything();
}

}  // namespace terminal
