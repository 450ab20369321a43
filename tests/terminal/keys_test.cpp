#include "screenkit/screenkit.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "terminal/keys.h"

namespace {

using screenkit::KeyEvent;
namespace Key = screenkit::Key;
namespace Scan = screenkit::Scan;

constexpr KeyEvent::Kind kExt = KeyEvent::Extended;
constexpr KeyEvent::Kind kByte = KeyEvent::Byte;

// Each row of the key table is what its code gives, and no code has two rows
// (the second would never be read). What each terminal key is meant to be is
// held by the bytes terminals send: KeyForms.* here, TerminalKeys.* on a pty.
TEST(Keys, EveryNamedKeyGivesItsDosCode) {
    std::set<int> codes;
    for (const terminal::KeyRow& row : terminal::key_table()) {
        const std::string name = keyname(row.code) != nullptr ? keyname(row.code) : std::to_string(row.code);
        EXPECT_TRUE(codes.insert(row.code).second) << name << " has two rows";
        const auto event = terminal::map_ncurses_key(row.code);
        ASSERT_TRUE(event.has_value()) << name;
        EXPECT_EQ(event->kind, row.byte == 0 ? KeyEvent::Extended : KeyEvent::Byte) << name;
        EXPECT_EQ(event->code, row.byte == 0 ? row.scan : row.byte) << name;
    }
}

TEST(Keys, EveryDosKeyTheMenusKnowComesFromAKeyOfTheTable) {
    const struct {
        KeyEvent::Kind kind;
        int code;
        const char* name;
    } dos_keys[] = {
        {kExt, Scan::Up, "Up"},     {kExt, Scan::Down, "Down"}, {kExt, Scan::Left, "Left"}, {kExt, Scan::Right, "Right"},
        {kExt, Scan::Home, "Home"}, {kExt, Scan::End, "End"},   {kExt, Scan::PgUp, "PgUp"}, {kExt, Scan::PgDn, "PgDn"},
        {kExt, Scan::Ins, "Ins"},   {kExt, Scan::Del, "Del"},   {kExt, Scan::F1, "F1"},     {kExt, Scan::F2, "F2"},
        {kExt, Scan::F3, "F3"},     {kExt, Scan::F4, "F4"},     {kExt, Scan::F5, "F5"},     {kExt, Scan::F6, "F6"},
        {kExt, Scan::F7, "F7"},     {kExt, Scan::F8, "F8"},     {kExt, Scan::F9, "F9"},     {kExt, Scan::F10, "F10"},
        {kExt, Scan::F11, "F11"},   {kExt, Scan::F12, "F12"},   {kByte, Key::Enter, "Enter"}, {kByte, Key::Esc, "Esc"},
        {kByte, Key::Backspace, "Backspace"}, {kByte, Key::Tab, "Tab"},
    };
    for (const auto& dos : dos_keys) {
        bool given = false;
        for (const terminal::KeyRow& row : terminal::key_table())
            given = given || (dos.kind == kExt ? row.byte == 0 && row.scan == dos.code : row.byte == dos.code);
        EXPECT_TRUE(given) << dos.name << " comes from no terminal key";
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
