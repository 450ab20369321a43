#include "screenkit/screenkit.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <gtest/gtest.h>

#include "terminal/keys.h"

namespace {

using screenkit::KeyEvent;

struct DosKey {
    int code;
    KeyEvent::Kind kind;
    int value;
    const char* name;
};

constexpr KeyEvent::Kind kExt = KeyEvent::Extended;
constexpr KeyEvent::Kind kByte = KeyEvent::Byte;

const DosKey kDosKeys[] = {
    {KEY_UP, kExt, 72, "Up"},          {KEY_DOWN, kExt, 80, "Down"},
    {KEY_LEFT, kExt, 75, "Left"},      {KEY_RIGHT, kExt, 77, "Right"},
    {KEY_HOME, kExt, 71, "Home"},      {KEY_END, kExt, 79, "End"},
    {KEY_PPAGE, kExt, 73, "PgUp"},     {KEY_NPAGE, kExt, 81, "PgDn"},
    {KEY_IC, kExt, 82, "Ins"},         {KEY_DC, kExt, 83, "Del"},
    {KEY_A1, kExt, 71, "keypad Home"}, {KEY_C1, kExt, 79, "keypad End"},
    {KEY_A3, kExt, 73, "keypad PgUp"}, {KEY_C3, kExt, 81, "keypad PgDn"},
    {KEY_FIND, kExt, 71, "Find"},      {KEY_SELECT, kExt, 79, "Select"},
    {KEY_F(1), kExt, 59, "F1"},        {KEY_F(2), kExt, 60, "F2"},
    {KEY_F(3), kExt, 61, "F3"},        {KEY_F(4), kExt, 62, "F4"},
    {KEY_F(5), kExt, 63, "F5"},        {KEY_F(6), kExt, 64, "F6"},
    {KEY_F(7), kExt, 65, "F7"},        {KEY_F(8), kExt, 66, "F8"},
    {KEY_F(9), kExt, 67, "F9"},        {KEY_F(10), kExt, 68, "F10"},
    {KEY_F(11), kExt, 133, "F11"},     {KEY_F(12), kExt, 134, "F12"},
    {'\r', kByte, 13, "CR"},           {'\n', kByte, 13, "LF"},
    {KEY_ENTER, kByte, 13, "keypad Enter"},
    {27, kByte, 27, "Esc"},            {KEY_BACKSPACE, kByte, 8, "KEY_BACKSPACE"},
    {127, kByte, 8, "DEL"},            {8, kByte, 8, "BS"},
    {'\t', kByte, 9, "Tab"},           {' ', kByte, ' ', "space"},
    {'y', kByte, 'y', "y"},            {'N', kByte, 'N', "N"},
    {'~', kByte, '~', "tilde"},        {'0', kByte, '0', "digit"},
};

TEST(Keys, EveryNamedKeyGivesItsDosCode) {
    for (const DosKey& key : kDosKeys) {
        const auto event = terminal::map_ncurses_key(key.code);
        ASSERT_TRUE(event.has_value()) << key.name;
        EXPECT_EQ(event->kind, key.kind) << key.name;
        EXPECT_EQ(event->code, key.value) << key.name;
    }
}

TEST(Keys, EveryPrintableAsciiByteIsItself) {
    for (int c = 0x20; c <= 0x7E; ++c) {
        const auto event = terminal::map_ncurses_key(c);
        ASSERT_TRUE(event.has_value()) << c;
        EXPECT_EQ(event->kind, KeyEvent::Byte);
        EXPECT_EQ(event->code, c);
    }
}

TEST(Keys, UnnamedKeysAreDropped) {
    const int unnamed[] = {KEY_MOUSE, KEY_RESIZE, KEY_BTAB, KEY_F(13), KEY_SLEFT, KEY_B2,
                           KEY_MAX + 1, KEY_MAX + 40, 0, 1, 3, 4, 26, 31};
    for (const int code : unnamed) EXPECT_FALSE(terminal::map_ncurses_key(code).has_value()) << code;
}

TEST(Keys, NoByteAbove127BecomesAKey) {
    // UTF-8 text and 8-bit junk must never turn into Enter, Esc, an extended key or y/n.
    for (int c = 0x80; c <= 0xFF; ++c) EXPECT_FALSE(terminal::map_ncurses_key(c).has_value()) << c;
}

}  // namespace
