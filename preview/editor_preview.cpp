// The mock-up of the editor's screen inside the preview window.
#include "colorblock/items.h"
#include "preview/notice.h"
#include "preview/places.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

// The attribute of the region drawn last. Draw_User_Crt sets it anew before each region and leaves
// the end marker's pair in it; the cursor line's pair never passes through it.
std::uint8_t temp_attr = 0;

namespace {

using colorblock::SampleId;
using preview::Rect;

constexpr const char* kStatusText = " status line  status line  status line";
constexpr const char* kSampleText = " sample text sample text sample text ";
constexpr const char* kCursorText = " cursor line  cursor line  cursor line ";
constexpr const char* kBlockedText = " blocked text  blocked text  blocked text ";
constexpr const char* kEofText = " EOF marker  EOF marker  EOF marker  ";

constexpr Rect kInside = preview::kWindow.inside();

// Nothing is shifted here, so the background must already sit in the high four bits: 0x0E and 0x10
// make 0x1E.
std::uint8_t attr_of(std::uint8_t fore, std::uint8_t back) {
    return static_cast<std::uint8_t>(fore + back);
}

const Rect& region_of(SampleId id) { return preview::sample_of(id).region; }

// The window row (from 1) of a screen row inside the preview.
std::uint8_t line_of(std::uint8_t screen_row) {
    return static_cast<std::uint8_t>(screen_row - kInside.row + 1);
}

void fill(const Rect& r, std::uint8_t attr) { qfill(r.row, r.col, r.rows, r.cols, attr, ' '); }

}  // namespace

namespace preview {

// A fresh Notice has no text but keeps its keys on, so the foot line then shows the key hints
// alone.
void reset() {
    temp_attr = 0;
    notice = Notice{};
    warning_shown = false;
}

void draw_window() {
    // The order matters: the fill blanks the whole inside, so the sample regions have to be drawn
    // after it.
    draw_frame(attr_of(boxf_attr, boxb_attr));
    fill(kInside, attr_of(text_fore_attr, text_back_attr));
    Draw_User_Crt();
}

}  // namespace preview

void Draw_User_Crt() {
    modcursor(screenkit::kCursorHidden);

    const Rect& status = region_of(SampleId::StatusLine);
    temp_attr = attr_of(statf_line_attr, statb_line_attr);
    fill(status, temp_attr);
    wwriteca(line_of(status.row), temp_attr, kStatusText);

    // The text area, with the cursor line among its lines.
    const Rect& text = region_of(SampleId::TextArea);
    // Only compared with the text area's rows, so a cursor line placed outside that area would not
    // be drawn.
    const std::uint8_t cursor_row = region_of(SampleId::CursorLine).row;
    temp_attr = attr_of(text_fore_attr, text_back_attr);
    for (std::uint8_t row = text.row; row <= text.last_row(); ++row) {
        if (row == cursor_row) wwriteca(line_of(row), attr_of(cursf_line_attr, cursb_line_attr), kCursorText);
        else wwriteca(line_of(row), temp_attr, kSampleText);
    }

    const Rect& blocked = region_of(SampleId::BlockedText);
    temp_attr = attr_of(blkf_attr, blkb_attr);
    fill(blocked, temp_attr);
    for (std::uint8_t row = blocked.row; row <= blocked.last_row(); ++row)
        wwriteca(line_of(row), temp_attr, kBlockedText);

    const Rect& eof = region_of(SampleId::EofLine);
    temp_attr = attr_of(eoff_line_attr, eofb_line_attr);
    fill(eof, temp_attr);
    wwriteca(line_of(eof.row), temp_attr, kEofText);
}
