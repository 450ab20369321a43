#include "screenkit/screenkit.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include "terminal/keys.h"

namespace terminal {
namespace {

struct KeyRow {
    int code;           // ncurses key code or input byte
    std::uint8_t byte;  // the DOS byte; 0 for an extended key
    std::uint8_t scan;  // scan code of an extended key
};

constexpr KeyRow kKeys[] = {
    { KEY_UP, 0, 72 },         // Up
    { KEY_DOWN, 0, 80 },       // Down
    { KEY_LEFT, 0, 75 },       // Left
    { KEY_RIGHT, 0, 77 },      // Right
    { KEY_HOME, 0, 71 },       // Home
    { KEY_A1, 0, 71 },         // Home on the keypad
    { KEY_FIND, 0, 71 },       // Home where it sends Find (VT220 keyboards)
    { KEY_END, 0, 79 },        // End
    { KEY_C1, 0, 79 },         // End on the keypad
    { KEY_SELECT, 0, 79 },     // End where it sends Select (VT220 keyboards)
    { KEY_PPAGE, 0, 73 },      // PgUp
    { KEY_A3, 0, 73 },         // PgUp on the keypad
    { KEY_NPAGE, 0, 81 },      // PgDn
    { KEY_C3, 0, 81 },         // PgDn on the keypad
    { KEY_IC, 0, 82 },         // Ins
    { KEY_DC, 0, 83 },         // Del
    { KEY_F(1), 0, 59 },       // F1
    { KEY_F(2), 0, 60 },       // F2
    { KEY_F(3), 0, 61 },       // F3
    { KEY_F(4), 0, 62 },       // F4
    { KEY_F(5), 0, 63 },       // F5
    { KEY_F(6), 0, 64 },       // F6
    { KEY_F(7), 0, 65 },       // F7
    { KEY_F(8), 0, 66 },       // F8
    { KEY_F(9), 0, 67 },       // F9
    { KEY_F(10), 0, 68 },      // F10
    { KEY_F(11), 0, 133 },     // F11
    { KEY_F(12), 0, 134 },     // F12
    { '\r', 13, 0 },           // Enter
    { '\n', 13, 0 },           // Enter where the terminal sends LF (Ctrl-J too)
    { KEY_ENTER, 13, 0 },      // Enter on the keypad
    { 27, 27, 0 },             // Esc
    { KEY_BACKSPACE, 8, 0 },   // Backspace
    { 127, 8, 0 },             // Backspace sending DEL
    { 8, 8, 0 },               // Backspace sending BS (Ctrl-H too)
    { '\t', 9, 0 },            // Tab
};

}  // namespace

std::optional<screenkit::KeyEvent> map_ncurses_key(int code) {
    if (code >= 0x20 && code <= 0x7E)
        return screenkit::KeyEvent{screenkit::KeyEvent::Byte, static_cast<std::uint8_t>(code), 0};
    for (const KeyRow& row : kKeys) {
        if (row.code != code) continue;
        if (row.byte == 0) return screenkit::KeyEvent{screenkit::KeyEvent::Extended, row.scan, 0};
        return screenkit::KeyEvent{screenkit::KeyEvent::Byte, row.byte, 0};
    }
    // Modified keys, mouse reports, other control bytes, bytes of UTF-8
    // text: no DOS menu names them.
    return std::nullopt;
}

}  // namespace terminal
