// Themes: the ten color items as text, one "NAME = FOREGROUND on BACKGROUND"
// a line, in the names of the main menu and of the color lists. Pure: the
// text comes in and goes out as strings; the files are library.h's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace themes {

constexpr int kThemeItems = 10;  // the color items, as many as colorblock::kItemCount

// The attribute byte of each item, by colorblock::color_items index.
using ItemAttrs = std::array<std::uint8_t, kThemeItems>;

// What a theme sets, by colorblock::color_items index; an item that it
// does not name is empty and keeps the file's value.
using Theme = std::array<std::optional<std::uint8_t>, kThemeItems>;

struct ThemeError {
    int line;  // from 1
    std::string reason;
};

// Parses a theme. Returns its errors in line order; none when it is sound,
// and then theme holds what it sets. Names and colors are matched without
// regard to case or runs of blanks; '#' starts a comment.
std::vector<ThemeError> parse_theme(std::string_view text, Theme& theme);

// An attribute byte in a theme's words: "Yellow on Blue", "White on Red blink".
std::string attr_words(std::uint8_t attr);

// Every item's line in the main menu's order (colorblock::kMenuOrder):
// "Blocked text = Yellow on Blue\n" and so on. Parsing it gives back every
// bit of every byte.
std::string format_theme(const ItemAttrs& attrs);

}  // namespace themes
