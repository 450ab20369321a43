// The attribute menus (Foreground/Background/Exit) and the color lists that
// set one half of the working pair, repainting the item's sample live.
#pragma once

#include <cstdint>

extern const std::uint8_t fattr;  // interiors and lines of all menus and lists
extern const std::uint8_t hattr;  // every selection bar

void Fore_or_Back(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols);
void Pop_Fore_or_Back();
void Sel_Box_Brdr();

void Get_Fore_Attr(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols);
void Get_Back_Attr(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols);
void Pop_Get_Fore_Attr();
void Pop_Get_Back_Attr();
void Box_Fore_Attr();
void Box_Back_Attr();

void Equate_Fore_Colors(std::int8_t row);
void Equate_Back_Colors(std::int8_t row);

namespace choosers {

constexpr std::uint8_t kFrameAttr = 0x1F;  // frames of menus and lists

// The lines of the color lists: color k (0-15) as a blank, its name, blanks to 15.
extern const char* const kColorNames[16];

// What a chooser repaints to show its item: a screen region, the pop-up
// sample's frame, or the preview window's frame.
struct Sample {
    enum Kind { Region, PopUpFrame, BoxFrame } kind;
    std::uint8_t row, col, rows, cols;
};

void run_attribute_menu(const Sample& sample);
void run_color_list(bool foreground, const Sample& sample);
void repaint_sample(const Sample& sample);

}  // namespace choosers
