// The pop-up menu and error message samples, drawn over the preview while
// their items are being chosen.
#include "colorblock/colorblock.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

namespace {

constexpr const char* kTopEdge = "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr const char* kSide = "\xB3";
constexpr const char* kBottomEdge = "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";

int attr_of(std::uint8_t fore, std::uint8_t back) { return static_cast<std::uint8_t>(fore + back); }

}  // namespace

void Draw_Pop_Up() {
    const int frame = attr_of(popf_attr, popb_attr);
    const int selected = attr_of(menu_self_attr, menu_selb_attr);
    const int entry = attr_of(menuf_attr, menub_attr);

    qwrite(3, 55, frame, kTopEdge);
    for (std::uint8_t row = 4; row <= 6; ++row) {
        qwrite(row, 55, frame, kSide);
        qwrite(row, 69, frame, kSide);
    }
    qwrite(7, 55, frame, kBottomEdge);
    qfill(4, 56, 1, 13, selected, ' ');
    qfill(5, 56, 2, 13, entry, ' ');
    qwrite(4, 56, selected, " Selected    ");
    qwrite(5, 56, entry, " Menu item 2 ");
    qwrite(6, 56, entry, " Menu item 3 ");
}

void Draw_Error() {
    const int frame = attr_of(popf_attr, popb_attr);
    const int message = attr_of(errorf_attr, errorb_attr);

    qwrite(6, 40, frame, kTopEdge);
    qwrite(7, 40, frame, kSide);
    qwrite(7, 54, frame, kSide);
    qwrite(8, 40, frame, kBottomEdge);
    qwrite(7, 41, message, " Error msg   ");
}
