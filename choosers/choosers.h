// The attribute menus (Foreground/Background/Exit) and the color lists that
// set one half of the working pair, repainting the item's sample live.
// A chooser is given its item's sample and hands it to the preview's repaint.
#pragma once

#include <cstdint>

#include "preview/places.h"

extern const std::uint8_t fattr;  // interiors and lines of all menus and lists
extern const std::uint8_t hattr;  // every selection bar

// The attribute menu of an item whose sample is a region; its lists repaint it.
void Fore_or_Back(const preview::Sample& sample);
// The attribute menu of Popup windows: its lists repaint the pop-up sample's frame.
void Pop_Fore_or_Back();
// The attribute menu of Box borders: its lists redraw the preview window's frame.
void Sel_Box_Brdr();

// The color lists: Fore sets zfattr from sixteen colors, Back zbattr from eight.
void Get_Fore_Attr(const preview::Sample& sample);
void Get_Back_Attr(const preview::Sample& sample);
void Pop_Get_Fore_Attr();
void Pop_Get_Back_Attr();
void Box_Fore_Attr();
void Box_Back_Attr();

// Sets zfattr (rows 6-21) or zbattr (rows 6-13) from the screen row of a
// list's bar; any other row changes nothing.
void Equate_Fore_Colors(std::int8_t row);
void Equate_Back_Colors(std::int8_t row);

namespace choosers {

constexpr std::uint8_t kFrameAttr = 0x1F;  // frames of menus and lists

// The lines of the color lists: color k (0-15) as a blank, its name, blanks to 15.
extern const char* const kColorNames[16];

// Moves a selection bar by recoloring alone: the old line back to fattr
// first, then the new line to hattr. The hidden cursor goes to the new
// line's text at text_col, its first letter, where a screen reader reads.
void move_bar(std::uint8_t from_row, std::uint8_t to_row, std::uint8_t col, std::uint8_t cols,
              std::uint8_t text_col);

}  // namespace choosers
