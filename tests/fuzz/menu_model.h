// What the keys should do to the program, kept apart from it so the two can
// be compared after every key of a fuzz run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "colorblock/colorblock.h"
#include "screenkit/screenkit.h"

namespace keyfuzz {

constexpr int kFirstRow = 3, kRestoreRow = 16, kExitRow = 17;
constexpr int kBoxItem = 5;

enum class Screen { Main, Attribute, List, Prompt, Answered };

const char* name_of(Screen s);

// What the keys should have done: the open screen, its bar, the working
// pair and the items. Kept apart from the program so the two can be compared.
struct Model {
    Screen screen = Screen::Main;
    int bar = kFirstRow;  // main menu row
    int line = 1;         // attribute menu line
    int item = -1;        // the item being chosen
    bool foreground = true;
    int list_bar = 0;  // color index under the list's bar
    std::uint8_t at_opening = 0;
    std::uint8_t fore = 0, back = 0;  // the working pair
    std::array<std::uint8_t, colorblock::kItemCount> items{};  // joined
    // The preview's frame: the Box borders list repaints it in the working
    // pair, Restore defaults in the default Box borders colors.
    std::uint8_t frame = 0;
    bool yes = false;

    int depth() const {
        switch (screen) {
            case Screen::Main: return 2;
            case Screen::Attribute: return 3;
            case Screen::List: return 4;
            case Screen::Prompt: return 3;
            case Screen::Answered: return 2;
        }
        return -1;
    }
    int list_count() const { return foreground ? 16 : 8; }
    void repaint() {
        if (item == kBoxItem) frame = static_cast<std::uint8_t>(fore + back);
    }

    // Follows one key as the program should.
    void apply(const screenkit::KeyEvent& key);
};

// The checks that hold whenever the program waits for a key: "" or what failed.
std::string check_waiting(const Model& m);

std::string hex(unsigned value);
// A screen place as (row,col).
std::string at(int row, int col);

}  // namespace keyfuzz
