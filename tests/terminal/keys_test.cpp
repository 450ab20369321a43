/*
 * Checks how one ncurses key code becomes the DOS-style key event the program works with, or no
 * event. The mapping takes a single int that may be a raw byte or an ncurses key number, and
 * answers with an optional event holding a kind and a code. A table covers the named keys, a loop
 * covers printable ASCII, and the last two tests hold the codes that must give nothing. Each call
 * stands alone, with no screen opened.
 */
#include "screenkit/screenkit.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <gtest/gtest.h>

#include "terminal/keys.h"

namespace {

using screenkit::KeyEvent;
namespace Key = screenkit::Key;
namespace Scan = screenkit::Scan;

// The kind decides how the value is read: a scan code for an extended key, the character itself
// for a byte.
struct DosKey {
    int code;
    KeyEvent::Kind kind;
    int value;
    const char* name;
};

constexpr KeyEvent::Kind kExt = KeyEvent::Extended;
constexpr KeyEvent::Kind kByte = KeyEvent::Byte;

// Several codes may lead to one event, as terminals differ in what they send: 127, 8 and
// KEY_BACKSPACE all give Backspace, and CR, LF and the keypad's Enter all give Enter.
const DosKey kDosKeys[] = {
    {KEY_UP, kExt, Scan::Up, "Up"},            {KEY_DOWN, kExt, Scan::Down, "Down"},
    {KEY_LEFT, kExt, Scan::Left, "Left"},      {KEY_RIGHT, kExt, Scan::Right, "Right"},
    {KEY_HOME, kExt, Scan::Home, "Home"},      {KEY_END, kExt, Scan::End, "End"},
    {KEY_PPAGE, kExt, Scan::PgUp, "PgUp"},     {KEY_NPAGE, kExt, Scan::PgDn, "PgDn"},
    {KEY_IC, kExt, Scan::Ins, "Ins"},          {KEY_DC, kExt, Scan::Del, "Del"},
    {KEY_A1, kExt, Scan::Home, "keypad Home"}, {KEY_C1, kExt, Scan::End, "keypad End"},
    {KEY_A3, kExt, Scan::PgUp, "keypad PgUp"}, {KEY_C3, kExt, Scan::PgDn, "keypad PgDn"},
    {KEY_FIND, kExt, Scan::Home, "Find"},      {KEY_SELECT, kExt, Scan::End, "Select"},
    {KEY_F(1), kExt, Scan::F1, "F1"},          {KEY_F(2), kExt, Scan::F2, "F2"},
    {KEY_F(3), kExt, Scan::F3, "F3"},          {KEY_F(4), kExt, Scan::F4, "F4"},
    {KEY_F(5), kExt, Scan::F5, "F5"},          {KEY_F(6), kExt, Scan::F6, "F6"},
    {KEY_F(7), kExt, Scan::F7, "F7"},          {KEY_F(8), kExt, Scan::F8, "F8"},
    {KEY_F(9), kExt, Scan::F9, "F9"},          {KEY_F(10), kExt, Scan::F10, "F10"},
    {KEY_F(11), kExt, Scan::F11, "F11"},       {KEY_F(12), kExt, Scan::F12, "F12"},
    {'\r', kByte, Key::Enter, "CR"},           {'\n', kByte, Key::Enter, "LF"},
    {KEY_ENTER, kByte, Key::Enter, "keypad Enter"},
    {27, kByte, Key::Esc, "Esc"},              {KEY_BACKSPACE, kByte, Key::Backspace, "KEY_BACKSPACE"},
    {127, kByte, Key::Backspace, "DEL"},       {8, kByte, Key::Backspace, "BS"},
    {'\t', kByte, Key::Tab, "Tab"},            {' ', kByte, ' ', "space"},
    {'y', kByte, 'y', "y"},                    {'N', kByte, 'N', "N"},
    {'~', kByte, '~', "tilde"},                {'0', kByte, '0', "digit"},
};

TEST(Keys, EveryNamedKeyGivesItsDosCode) {
    for (const DosKey& key : kDosKeys) {
        const auto event = terminal::map_ncurses_key(key.code);
        // This must stop the test, not just note a failure, because the lines below dereference
        // the event and an empty optional has none to read.
        ASSERT_TRUE(event.has_value()) << key.name;
        EXPECT_EQ(event->kind, key.kind) << key.name;
        EXPECT_EQ(event->code, key.value) << key.name;
    }
}

TEST(Keys, EveryPrintableAsciiByteIsItself) {
    // The range ends at 0x7E because 0x7F is DEL, which the table above expects as Backspace.
    for (int c = 0x20; c <= 0x7E; ++c) {
        const auto event = terminal::map_ncurses_key(c);
        ASSERT_TRUE(event.has_value()) << c;
        EXPECT_EQ(event->kind, KeyEvent::Byte);
        EXPECT_EQ(event->code, c);
    }
}

TEST(Keys, UnnamedKeysAreDropped) {
    // These lie just outside what is mapped: F13 follows the last function key taken, and KEY_MAX
    // + 1 is past ncurses' own range. The small numbers are control bytes, such as 3 for Ctrl-C,
    // while 8, 9, 10, 13 and 27 are left out because they are named keys.
    const int unnamed[] = {KEY_MOUSE, KEY_RESIZE, KEY_BTAB, KEY_F(13), KEY_SLEFT, KEY_B2,
                           KEY_MAX + 1, KEY_MAX + 40, 0, 1, 3, 4, 26, 31};
    for (const int code : unnamed) EXPECT_FALSE(terminal::map_ncurses_key(code).has_value()) << code;
}

TEST(Keys, NoByteAbove127BecomesAKey) {
    // UTF-8 text and 8-bit junk must never turn into Enter, Esc, an extended key or y/n.
    for (int c = 0x80; c <= 0xFF; ++c) EXPECT_FALSE(terminal::map_ncurses_key(c).has_value()) << c;
}

}  // namespace
