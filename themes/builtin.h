// The themes compiled into the program: Tarn's factory colors, drawn from
// the items table, and a few others to start from.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "themes/theme.h"

namespace themes {

struct BuiltinTheme {
    const char* name;
    const char* about;  // a few words for --list-themes
    const char* text;   // the theme; nullptr for the factory colors, made from the items table
};

std::span<const BuiltinTheme> builtin_themes();
// The built-in theme of that name (matched exactly), or nullptr.
const BuiltinTheme* find_builtin(std::string_view name);
// Its text: a comment line with the name and what it is, then its items;
// the factory colors in the main menu's order.
std::string builtin_text(const BuiltinTheme& theme);

// Tarn's factory colors, by colorblock::color_items index.
ItemAttrs factory_attrs();

}  // namespace themes
