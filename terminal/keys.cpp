#include "screenkit/screenkit.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include "terminal/keys.h"

namespace terminal {
namespace {

namespace Key = screenkit::Key;
namespace Scan = screenkit::Scan;

constexpr KeyRow kKeys[] = {
    { KEY_UP, 0, Scan::Up },                // Up
    { KEY_DOWN, 0, Scan::Down },            // Down
    { KEY_LEFT, 0, Scan::Left },            // Left
    { KEY_RIGHT, 0, Scan::Right },          // Right
    { KEY_HOME, 0, Scan::Home },            // Home
    { KEY_A1, 0, Scan::Home },              // Home on the keypad
    { KEY_FIND, 0, Scan::Home },            // Home where it sends Find (VT220 keyboards)
    { KEY_END, 0, Scan::End },              // End
    { KEY_C1, 0, Scan::End },               // End on the keypad
    { KEY_SELECT, 0, Scan::End },           // End where it sends Select (VT220 keyboards)
    { KEY_PPAGE, 0, Scan::PgUp },           // PgUp
    { KEY_A3, 0, Scan::PgUp },              // PgUp on the keypad
    { KEY_NPAGE, 0, Scan::PgDn },           // PgDn
    { KEY_C3, 0, Scan::PgDn },              // PgDn on the keypad
    { KEY_IC, 0, Scan::Ins },               // Ins
    { KEY_DC, 0, Scan::Del },               // Del
    { KEY_F(1), 0, Scan::F1 },              // F1
    { KEY_F(2), 0, Scan::F2 },              // F2
    { KEY_F(3), 0, Scan::F3 },              // F3
    { KEY_F(4), 0, Scan::F4 },              // F4
    { KEY_F(5), 0, Scan::F5 },              // F5
    { KEY_F(6), 0, Scan::F6 },              // F6
    { KEY_F(7), 0, Scan::F7 },              // F7
    { KEY_F(8), 0, Scan::F8 },              // F8
    { KEY_F(9), 0, Scan::F9 },              // F9
    { KEY_F(10), 0, Scan::F10 },            // F10
    { KEY_F(11), 0, Scan::F11 },            // F11
    { KEY_F(12), 0, Scan::F12 },            // F12
    { '\r', Key::Enter, 0 },                // Enter
    { '\n', Key::Enter, 0 },                // Enter where the terminal sends LF (Ctrl-J too)
    { KEY_ENTER, Key::Enter, 0 },           // Enter on the keypad
    { 27, Key::Esc, 0 },                    // Esc
    { KEY_BACKSPACE, Key::Backspace, 0 },   // Backspace
    { 127, Key::Backspace, 0 },             // Backspace sending DEL
    { 8, Key::Backspace, 0 },               // Backspace sending BS (Ctrl-H too)
    { '\t', Key::Tab, 0 },                  // Tab
};

// The common forms of the named keys. A terminal description lists one form
// of each key, but the terminal may send another: arrows in CSI form when it
// ignores the application cursor-key mode, Home and End as tmux, screen or
// rxvt send them, F1-F5 as the Linux console or rxvt do.
struct KeyForm {
    const char* sequence;
    int code;
};

constexpr KeyForm kKeyForms[] = {
    {"\x1b[A", KEY_UP},     {"\x1bOA", KEY_UP},      {"\x1b[B", KEY_DOWN},    {"\x1bOB", KEY_DOWN},
    {"\x1b[C", KEY_RIGHT},  {"\x1bOC", KEY_RIGHT},   {"\x1b[D", KEY_LEFT},    {"\x1bOD", KEY_LEFT},
    {"\x1b[H", KEY_HOME},   {"\x1bOH", KEY_HOME},    {"\x1b[1~", KEY_HOME},   {"\x1b[7~", KEY_HOME},
    {"\x1b[F", KEY_END},    {"\x1bOF", KEY_END},     {"\x1b[4~", KEY_END},    {"\x1b[8~", KEY_END},
    {"\x1b[5~", KEY_PPAGE}, {"\x1b[6~", KEY_NPAGE},  {"\x1b[2~", KEY_IC},     {"\x1b[3~", KEY_DC},
    {"\x1bOP", KEY_F(1)},   {"\x1bOQ", KEY_F(2)},    {"\x1bOR", KEY_F(3)},    {"\x1bOS", KEY_F(4)},
    {"\x1b[11~", KEY_F(1)}, {"\x1b[12~", KEY_F(2)},  {"\x1b[13~", KEY_F(3)},  {"\x1b[14~", KEY_F(4)},
    {"\x1b[[A", KEY_F(1)},  {"\x1b[[B", KEY_F(2)},   {"\x1b[[C", KEY_F(3)},   {"\x1b[[D", KEY_F(4)},
    {"\x1b[[E", KEY_F(5)},  {"\x1b[15~", KEY_F(5)},  {"\x1b[17~", KEY_F(6)},  {"\x1b[18~", KEY_F(7)},
    {"\x1b[19~", KEY_F(8)}, {"\x1b[20~", KEY_F(9)},  {"\x1b[21~", KEY_F(10)}, {"\x1b[23~", KEY_F(11)},
    {"\x1b[24~", KEY_F(12)},
};

}  // namespace

std::span<const KeyRow> key_table() { return kKeys; }

void teach_key_forms() {
    // A sequence the description binds already keeps its meaning there (on a
    // VT220, ESC [ 1 ~ is Find), and one that clashes with a longer bound
    // sequence is left alone.
    for (const KeyForm& form : kKeyForms)
        if (key_defined(form.sequence) == 0) define_key(form.sequence, form.code);
}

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
