// The sixteen colours of the PC text screen by number, with their names.
#pragma once

#include <cstdint>

namespace colors {

// One of the 16 colours of the PC text screen: its name as the colour lists
// show it, and the colour a VGA adapter gives it.
struct PcColor {
    const char* name;
    std::uint32_t rgb;  // 0xRRGGBB
};

// The palette, by colour number (bits 0-3 of an attribute; 0-7 as a background).
inline constexpr PcColor kPalette[16] = {
    {"Black", 0x000000},         {"Blue", 0x0000AA},          // 0, 1
    {"Green", 0x00AA00},         {"Cyan", 0x00AAAA},          // 2, 3
    {"Red", 0xAA0000},           {"Magenta", 0xAA00AA},       // 4, 5
    {"Brown", 0xAA5500},         {"Light Gray", 0xAAAAAA},    // 6, 7
    {"Dark Gray", 0x555555},     {"Light Blue", 0x5555FF},    // 8, 9
    {"Light Green", 0x55FF55},   {"Light Cyan", 0x55FFFF},    // 10, 11
    {"Light Red", 0xFF5555},     {"Light Magenta", 0xFF55FF}, // 12, 13
    {"Yellow", 0xFFFF55},        {"White", 0xFFFFFF},         // 14, 15
};

}  // namespace colors
