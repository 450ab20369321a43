// The factory defaults and the closing question.
#include <cctype>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

namespace {
constexpr int kSavePromptWindow = 6;
}  // namespace

void Restore_Defaults() {
    for (const colorblock::ColorItem& item : colorblock::color_items) {
        *item.fore = item.default_fore;
        *item.back = item.default_back;
    }
    // The whole window, frame and margins too: a part left in the old colors
    // would show colors the items no longer hold.
    preview::draw_window();
}

void Save_Changes() {
    setwindowmodes(screenkit::kZoomMode | screenkit::kShadowRight);
    makewindow(7, 23, 5, 31, 0x5F, 0x5B, screenkit::kDoubleRuledBorder, kSavePromptWindow);
    modcursor(screenkit::kCursorHidden);
    wwritec(2, "Save changes (Y/N)? ");

    int answer = 0;
    while (answer != 'Y' && answer != 'N') {
        screenkit::read_key();
        answer = std::toupper(MainKey);  // an extended key reads as 0 and never answers
    }
    removewindow();
    if (answer == 'Y') flow::save_colors(true);
}
