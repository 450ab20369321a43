// Renders the virtual 80x25 PC text screen as an SVG picture, the way a VGA
// colour adapter shows it: one rectangle per run of the same background and
// one text per run of the same foreground, so the files stay small.
#pragma once

#include <string>

#include "screenkit/screenkit.h"

namespace screenshots {

struct Screen {
    screenkit::Cell cells[screenkit::kScreenRows][screenkit::kScreenCols];
};

constexpr int kCellWidth = 10;   // pixels of one character cell
constexpr int kCellHeight = 20;
constexpr int kFontSize = 17;    // a monospace font at this size fills the cell
constexpr int kBaseline = 16;    // from the top of the cell

// Background of an attribute as shown: bits 4-6 (bit 7 makes the text blink).
inline int background_of(std::uint8_t attr) { return (attr >> 4) & 0x07; }
inline int foreground_of(std::uint8_t attr) { return attr & 0x0F; }

// The whole picture; the same screen always gives the same bytes.
std::string render_svg(const Screen& screen, const std::string& title);

// The screen as the kit holds it now.
Screen current_screen();

}  // namespace screenshots
