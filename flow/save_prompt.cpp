// The factory defaults and the closing question.
#include <cctype>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

namespace {

struct Default {
    std::uint8_t fore, back;
};
// In the order of colorblock::color_items.
constexpr Default kFactoryDefaults[colorblock::kItemCount] = {
    {0x0E, 0x10},  // Blocked text: yellow on blue
    {0x0E, 0x40},  // Error messages: yellow on red
    {0x0F, 0x00},  // Text area: white on black
    {0x0E, 0x30},  // Status line: yellow on cyan
    {0x0A, 0x00},  // Cursor line: light green on black
    {0x0F, 0x00},  // Box borders: white on black
    {0x0F, 0x10},  // Popup windows: white on blue
    {0x0F, 0x10},  // Menu items: white on blue
    {0x0E, 0x40},  // Selected menu items: yellow on red
    {0x07, 0x70},  // EOF line/indicator: light gray on light gray
};

}  // namespace

void Restore_Defaults() {
    for (int i = 0; i < colorblock::kItemCount; ++i) {
        *colorblock::color_items[i].fore = kFactoryDefaults[i].fore;
        *colorblock::color_items[i].back = kFactoryDefaults[i].back;
    }
    // The whole window, frame and margins too: a part left in the old colors
    // would show colors the items no longer hold.
    preview::draw_window();
}

void Save_Changes() {
    setwindowmodes(0x18);
    makewindow(7, 23, 5, 31, 0x5F, 0x5B, 3, 6);
    modcursor(screenkit::kCursorHidden);
    wwritec(2, "Save changes (Y/N)? ");

    int answer = 0;
    while (answer != 'Y' && answer != 'N') {
        screenkit::read_key();
        answer = std::toupper(MainKey);  // an extended key reads as 0 and never answers
    }
    removewindow();
    if (answer == 'Y') Save_Colors();
}
