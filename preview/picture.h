// Pictures of the 80x25 PC screen without a terminal, in the colors it is
// shown in: SVG (a cell grid, the CP437 glyphs as text), one self-contained
// HTML page, or text with SGR colors. The README's pictures and
// --picture both come from here.
#pragma once

#include <optional>
#include <string>

#include "colors/palette.h"
#include "screenkit/screenkit.h"

namespace preview {

struct Picture {
    screenkit::Cell cells[screenkit::kScreenRows][screenkit::kScreenCols];
};

// The palette, bit-7 mode and simulation a picture is drawn in.
struct PictureColors {
    const colors::Palette* palette;
    colors::Bit7 bit7;
    colors::Simulation vision;
};
// The kit's active ones.
PictureColors active_colors();
// The VGA's, with bit 7 as blink: the README's pictures.
PictureColors vga_colors();

constexpr int kCellWidth = 10;   // pixels of one character cell
constexpr int kCellHeight = 20;
constexpr int kBaseline = 16;    // from the top of the cell
// The first font asked for, DejaVu Sans Mono, is 1233/2048 of its size wide
// a character: at this size, a cell's width. A renderer that lays text out
// at the font's own widths, as librsvg does (it ignores textLength), then
// still puts every character on its cell.
constexpr const char* kFontSize = "16.61";

// One rectangle per run of the same background and one text per run of the
// same foreground, so the files stay small; the same screen always gives
// the same bytes. A run holds no two blanks in a row: a gap of two or more
// starts the next run at its own cell, so no renderer has a run of spaces
// to collapse, whatever it makes of xml:space and white-space, and a font
// of other widths puts each run back on its cells.
std::string render_svg(const Picture& picture, const std::string& title, const PictureColors& colors);
// A page of one <pre>, a span per run of the same colors.
std::string render_html(const Picture& picture, const std::string& title, const PictureColors& colors);
// Each row as UTF-8 text in SGR, at a depth as the screen draws at it:
// direct (and auto) as 38;2 / 48;2 with the colors' RGB, 256 as 38;5 / 48;5,
// 16 as 30-37, 90-97 / 40-47, 100-107, 8 as 30-37 / 40-47 with the bright
// half bold, mono as bold, dim, reverse and underline alone; blinking as SGR
// 5, an MDA monitor's underline as 4; every row ending with a reset.
std::string render_sgr(const Picture& picture, const PictureColors& colors,
                       colors::ColorDepth depth = colors::ColorDepth::Direct);

enum class PictureFormat { Svg, Html, Sgr };
// By the file's name: .svg, .html or .htm (any case), "-" for text; none for anything else.
std::optional<PictureFormat> picture_format(const std::string& file);

// The screen as the kit holds it now.
Picture current_picture();

}  // namespace preview
