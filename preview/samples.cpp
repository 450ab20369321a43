// The pop-up menu and error message samples, drawn over the preview while
// their items are being chosen.
#include <string>

#include "colorblock/items.h"
#include "preview/places.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

namespace {

using preview::Rect;

// Each edge string is written whole in one qwrite, so its length has to match the frame width: two
// corners and 13 line characters fill the 15 columns.
constexpr const char* kTopEdge = "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr const char* kSide = "\xB3";
constexpr const char* kBottomEdge = "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
static_assert(std::char_traits<char>::length(kTopEdge) == preview::kPopUpSample.cols &&
              preview::kErrorSample.cols == preview::kPopUpSample.cols);

// Adds the halves without shifting, so back must already stand in its place in the attribute: fore
// 0x0E and back 0x10 give 0x1E.
int attr_of(std::uint8_t fore, std::uint8_t back) { return static_cast<std::uint8_t>(fore + back); }

// The frame of a sample, its pieces in the order the pop-up lists recolor them.
void draw_sample_frame(const Rect& r, int attr) {
    // The piece's width is dropped, since the string picked by row sets how much is written. For
    // the pop-up, row 3 takes the top edge, row 7 the bottom edge, and rows 4 to 6 one side
    // character at columns 55 and 69.
    preview::for_each_frame_piece(r, [&r, attr](std::uint8_t row, std::uint8_t col, std::uint8_t) {
        qwrite(row, col, attr, row == r.row ? kTopEdge : row == r.last_row() ? kBottomEdge : kSide);
    });
}

const Rect& region_of(colorblock::SampleId id) { return preview::sample_of(id).region; }

}  // namespace

void Draw_Pop_Up() {
    const int frame = attr_of(popf_attr, popb_attr);
    const int selected = attr_of(menu_self_attr, menu_selb_attr);
    const int entry = attr_of(menuf_attr, menub_attr);
    const Rect& sel = region_of(colorblock::SampleId::SelectedEntry);
    const Rect& entries = region_of(colorblock::SampleId::MenuEntries);

    draw_sample_frame(preview::kPopUpSample, frame);
    // The fills come before the texts because they write blanks over whatever stands in the
    // regions.
    qfill(sel.row, sel.col, sel.rows, sel.cols, selected, ' ');
    qfill(entries.row, entries.col, entries.rows, entries.cols, entry, ' ');
    qwrite(sel.row, sel.col, selected, " Selected    ");
    qwrite(entries.row, entries.col, entry, " Menu item 2 ");
    // Goes on the second row of the same region, so that region needs two rows.
    qwrite(static_cast<std::uint8_t>(entries.row + 1), entries.col, entry, " Menu item 3 ");
}

void Draw_Error() {
    const int frame = attr_of(popf_attr, popb_attr);
    const int message = attr_of(errorf_attr, errorb_attr);
    const Rect& line = region_of(colorblock::SampleId::ErrorMessage);

    draw_sample_frame(preview::kErrorSample, frame);
    // Padded to 13 characters, the inner width of the 15-column frame, so the trailing blanks
    // carry the message color too.
    qwrite(line.row, line.col, message, " Error msg   ");
}
