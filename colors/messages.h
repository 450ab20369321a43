// The errors of a palette file and of --simulate, as their table
// (base/messages.h): the code gives them from here alone. A palette's follow
// "huemark: PALETTE:LINE: ", --simulate's "huemark: --simulate: 'VALUE' ".
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/messages.h"

namespace colors {

// An enumerator's number is the index of its row in kMessages, so a new message goes into both at
// the same position and before Count, which has no row of its own.
enum class Msg {
    NoClosing,
    NotAColor,
    NotATriple,
    TripleRange,
    SeventeenthColor,
    SecondSetting,
    SettingEmpty,
    SettingPreset,
    SettingNoColors,
    NoColors,
    OnlyN,
    NotAVision,
    NoSeverity,
    BadSeverity,
    Count
};

inline constexpr messages::Row<Msg> kMessages[] = {
    {Msg::NoClosing, "{WORD} has no closing ')'"},
    {Msg::NotAColor, "{WORD} is not a color (#RRGGBB or (r,g,b))"},
    {Msg::NotATriple, "{WORD} is not a color: (r,g,b) is three numbers 0-255"},
    {Msg::TripleRange, "{WORD}: each of r, g and b is 0-255"},
    {Msg::SeventeenthColor, "{WORD} is a 17th color: a palette has sixteen"},
    {Msg::SecondSetting, "a second palette setting (the first is on line {N})"},
    {Msg::SettingEmpty, "{NAME} is empty: the emulator's own colors (--palette vga for the VGA's)"},
    {Msg::SettingPreset, "{NAME} is {VALUE}, a preset, not sixteen colors"},
    {Msg::SettingNoColors, "{LINE}: a setting, and no colors = or cga_colors = line"},
    {Msg::NoColors, "no colors: a palette has sixteen"},
    {Msg::OnlyN, "only {N} colors: a palette has sixteen"},
    {Msg::NotAVision, "is not protanopia, deuteranopia, tritanopia, protanomaly, deuteranomaly, tritanomaly or "
                      "achromatopsia (a -omaly may add :SEVERITY)"},
    {Msg::NoSeverity, "has no severity: only protanomaly, deuteranomaly and tritanomaly take one"},
    {Msg::BadSeverity, "has a severity that is not 0.1 to 1.0"},
};
// message() finds a row by position and doesn't compare its id, so a row out of step with the enum
// would give another error's text. Checking the order here stops that at compile time.
static_assert(messages::in_order(kMessages));

// OnlyN, for example, is 10 and reads the eleventh row. The index is not checked, and Msg::Count
// is one past the last row, so it must not be passed.
constexpr std::string_view message(Msg id) { return kMessages[static_cast<std::size_t>(id)].text; }
// A row with its parts put in.
inline std::string said(Msg id, std::initializer_list<std::string_view> parts = {}) {
    // The parts go in the order their braces stand in the row: SettingPreset takes the setting's
    // name first and then its value.
    return messages::filled(message(id), parts);
}

}  // namespace colors
