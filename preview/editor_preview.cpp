// The mock-up of the editor's screen inside the preview window.
#include "colorblock/colorblock.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

std::uint8_t temp_attr = 0;

namespace {

constexpr const char* kStatusText = " status line  status line  status line";
constexpr const char* kSampleText = " sample text sample text sample text ";
constexpr const char* kCursorText = " cursor line  cursor line  cursor line ";
constexpr const char* kBlockedText = " blocked text  blocked text  blocked text ";
constexpr const char* kEofText = " EOF marker  EOF marker  EOF marker  ";

constexpr std::uint8_t kInsideCol = 34;
constexpr std::uint8_t kInsideCols = 42;

std::uint8_t attr_of(std::uint8_t fore, std::uint8_t back) {
    return static_cast<std::uint8_t>(fore + back);
}

}  // namespace

namespace preview {

void reset() { temp_attr = 0; }

void draw_window() {
    draw_frame(attr_of(boxf_attr, boxb_attr));
    qfill(3, kInsideCol, 18, kInsideCols, attr_of(text_fore_attr, text_back_attr), ' ');
    Draw_User_Crt();
}

}  // namespace preview

void Draw_User_Crt() {
    modcursor(screenkit::kCursorHidden);

    temp_attr = attr_of(statf_line_attr, statb_line_attr);
    qfill(3, kInsideCol, 1, kInsideCols, temp_attr, ' ');
    wwriteca(1, temp_attr, kStatusText);

    temp_attr = attr_of(text_fore_attr, text_back_attr);
    for (std::uint8_t r = 2; r <= 9; ++r) wwriteca(r, temp_attr, kSampleText);
    wwriteca(10, attr_of(cursf_line_attr, cursb_line_attr), kCursorText);
    for (std::uint8_t r = 11; r <= 15; ++r) wwriteca(r, temp_attr, kSampleText);

    temp_attr = attr_of(blkf_attr, blkb_attr);
    qfill(18, kInsideCol, 2, kInsideCols, temp_attr, ' ');
    wwriteca(16, temp_attr, kBlockedText);
    wwriteca(17, temp_attr, kBlockedText);

    temp_attr = attr_of(eoff_line_attr, eofb_line_attr);
    qfill(20, kInsideCol, 1, kInsideCols, temp_attr, ' ');
    wwriteca(18, temp_attr, kEofText);
}
