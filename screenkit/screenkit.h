// The window kit: a virtual 80x25 PC text screen with stacked windows,
// and the keyboard that the menus poll. It knows nothing of terminals: a
// Console (installed by the terminal layer or by a test) makes the screen
// seen and hands in keys.
#pragma once

#include <cstdint>
#include <string>

#include "colors/pc_colors.h"

namespace screenkit {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kMaxWindows = 16;          // the program stacks four at most
constexpr std::uint16_t kCursorHidden = 0x2000;  // modcursor bits: hidden, its shape kept
constexpr std::uint16_t kCursorShown = 0;         // modcursor bits: shown again
constexpr std::uint16_t kDefaultCursorShape = 0x0607;  // underline, as a colour adapter starts
constexpr int kNoConsoleStatus = 1;      // a run that reads a key with no console ends so

// The first byte of a key, as MainKey holds it.
namespace Key {
constexpr std::uint8_t Extended = 0;  // an extended key: its scan code follows
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t Enter = 13;
constexpr std::uint8_t Esc = 27;
}  // namespace Key

// The scan code of an extended key, as SpecKey holds it.
namespace Scan {
constexpr std::uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66,
                       F9 = 67, F10 = 68, F11 = 133, F12 = 134;
constexpr std::uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80,
                       PgDn = 81, Ins = 82, Del = 83;
}  // namespace Scan

// Modes for setwindowmodes, summed.
constexpr int kShadowRight = 0x08;  // a shadow on the window's right-hand side and below
constexpr int kZoomMode = 0x10;     // the window grows open in a few frames

// Border style: double horizontal, single vertical lines (corners ╒ ╕ ╘ ╛).
constexpr int kDoubleRuledBorder = 3;

struct Cell {
    std::uint8_t ch;    // CP437 character
    std::uint8_t attr;  // PC text attribute
};

// One key as the console delivers it.
struct KeyEvent {
    enum Kind { None, Byte, Extended, Break } kind;
    std::uint8_t code;  // the byte, or the scan code of an extended key
    int status;         // with Break: the exit status the run must end with
};

// A wait_key time limit: none, the wait lasts until a key, a break or lost input.
constexpr int kWaitForever = -1;

// Every callback gets the console's user pointer, so a console keeps its
// state where its maker wants it.
struct Console {
    // Make the screen seen. zoom_frame: an intermediate frame of a window
    // growing open; the console may pause briefly so it can be noticed.
    void (*present)(void* user, bool zoom_frame);
    // Wait up to timeout_ms (or kWaitForever) for a key; None when none came.
    KeyEvent (*wait_key)(void* user, int timeout_ms);
    // Take over the display; nullptr on success, else a one-line reason.
    const char* (*open)(void* user);
    // Give the display back; safe to call more than once.
    void (*close)(void* user);
    void* user;
    int lost_status;  // the exit status of a run whose keys can no longer come
};

// Thrown by the kit when it cannot go on; the run ends with status 1.
struct Halt {
    const char* message;
};
// Thrown by the keyboard when the console reports a break or lost input.
struct Interrupt {
    int status;
};
// Thrown by qinit when the console cannot take over the display.
struct NoDisplay {
    const char* message;
};

extern Cell screen[kScreenRows][kScreenCols];  // [row - 1][col - 1]
extern int cursor_row;                          // hardware cursor, from 1
extern int cursor_col;
extern std::uint16_t cursor_shape;              // start line high byte, end line low byte
extern bool cursor_hidden;
extern unsigned long screen_generation;        // bumped by every change that can be seen
extern long clipped_cells;                     // writes that fell outside the screen
extern int window_depth;                       // windows above the base window
// Set by the console as it gives the display back: what was printed on it
// before qinit is gone (a terminal without an alternate screen).
extern bool earlier_output_gone;
// The exit status of a run whose console could not take the display: 1, or
// what the console set as it refused (2 for an option it cannot honour).
extern int no_display_status;

void install_console(const Console* console);  // nullptr: none (nothing shown, no keys)
const Console* installed_console();
void present(bool zoom_frame);                 // calls the console's present
// Gives the display back to the console if qinit took it; safe to repeat.
void close_display();
void fail(const char* message);                // throws Halt

// Puts every kit global back to its start value; the console stays.
void reset();

// CP437 byte to the Unicode code point it shows (0x00 shows as a blank).
char32_t cp437_to_unicode(std::uint8_t ch);
// A code point as the CP437 byte that shows it; '?' where it has none, and
// for the controls.
char to_cp437(char32_t c);
// Appends a code point as UTF-8, for whatever shows the screen as text.
void append_utf8(std::string& out, char32_t c);

// Keyboard. kbhit waits until a key comes, so a polling loop costs no CPU.
bool kbhit();
std::uint8_t getch();
// Waits for one key into MainKey, and for an extended key its scan code into SpecKey.
void read_key();
void reset_keyboard();

}  // namespace screenkit

// Screen record of the kit.
struct ScreenRecord {
    std::uint8_t vrows;
    std::uint8_t vcols;
};

extern ScreenRecord qscr;                 // the screen's rows and columns
extern std::uint16_t cursor_initial;       // cursor shape found by qinit
extern int shadowcolor;                    // attribute of window shadows
extern const std::uint8_t brdr[14][15];    // border styles, CP437
extern std::uint8_t MainKey;               // first byte of the last key (0: extended)
extern std::uint8_t SpecKey;               // scan code of the last extended key

// Finds the display: fills qscr and cursor_initial.
void qinit();
// Makes the whole screen the base window in wattr; clearscr != 0 blanks it,
// cursorok != 0 keeps the cursor shape.
void initwindow(int wattr, int clearscr, int cursorok);
// The modes of the windows made next, summed: kZoomMode, kShadowRight.
void setwindowmodes(int sumofmodes);
// Opens a window over the screen (place and size include the border), saving
// the cells under it and its shadow; it becomes the top window.
void makewindow(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols,
                int wattr, int battr, int brdrsel, int windowname);
// Removes the top window, putting back the cells and the cursor it covered.
void removewindow();
// Writes text in the top window's interior, from (row, col), in its attribute.
void wwrite(std::uint8_t row, std::uint8_t col, const char* text);
// Writes text centered on an interior row of the top window, in its attribute.
void wwritec(std::uint8_t row, const char* text);
// Writes text centered on an interior row of the top window, in attr.
void wwriteca(std::uint8_t row, std::uint8_t attr, const char* text);
// Writes text at a screen place in attr; its end becomes the write point.
void qwrite(std::uint8_t row, std::uint8_t col, int attr, const char* text);
// Writes text at the write point in attr.
void qwriteeos(int attr, const char* text);
// Fills a screen rectangle with ch in attr.
void qfill(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols, int attr,
           char ch);
// Recolors a screen rectangle, keeping its characters.
void qattr(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols, int attr);
// Copies a screen rectangle's cells (character, attribute) into buffer, row by row.
void qstoretomem(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols,
                 std::uint8_t* buffer);
// Copies cells saved by qstoretomem back onto a screen rectangle.
void qstoretoscr(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols,
                 const std::uint8_t* buffer);
// Hides the cursor with kCursorHidden, shows it with kCursorShown; its shape stays.
void modcursor(int bits);
// Sets the cursor shape: start line high byte, end line low byte.
void setcursor(std::uint16_t shape);
// Moves the cursor to a screen place.
void gotorc(std::uint8_t row, std::uint8_t col);
// The cursor's row and column, from 1.
std::uint8_t wherer();
std::uint8_t wherec();
