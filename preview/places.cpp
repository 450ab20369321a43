// The place table: where each item's sample lies, and its repaint.
#include "preview/places.h"

#include "preview/preview.h"
#include "screenkit/screenkit.h"

namespace preview {
namespace {

constexpr Rect kInside = kWindow.inside();

// Lines of the editor screen, from line 1 at the top of the preview's inside.
constexpr Rect lines(int first, int count) {
    return {static_cast<std::uint8_t>(kInside.row + first - 1), kInside.col,
            static_cast<std::uint8_t>(count), kInside.cols};
}

constexpr Rect kPopUpInside = kPopUpSample.inside();
constexpr Rect kErrorInside = kErrorSample.inside();

using S = Sample;
using enum colorblock::SampleId;

struct Place {
    colorblock::SampleId id;
    Sample sample;
};
// The cursor line follows the two regions that begin on the text area's
// first row: the text area, and the selected entry of the pop-up sample,
// whose lists have always put the cursor line's colors back too.
// clang-format off
constexpr Place kPlaces[colorblock::kSampleCount] = {
    {BlockedText,   {S::Region,     lines(16, 2),  false, S::NoOverlay}},
    {ErrorMessage,  {S::Region,     kErrorInside,  false, S::ErrorOverlay}},
    {TextArea,      {S::Region,     lines(2, 14),  true,  S::NoOverlay}},
    {StatusLine,    {S::Region,     lines(1, 1),   false, S::NoOverlay}},
    {CursorLine,    {S::Region,     lines(10, 1),  false, S::NoOverlay}},
    {BoxFrame,      {S::BoxFrame,   kWindow,       false, S::NoOverlay}},
    {PopUpFrame,    {S::PopUpFrame, kPopUpSample,  false, S::PopUpOverlay}},
    {MenuEntries,   {S::Region,     {static_cast<std::uint8_t>(kPopUpInside.row + 1), kPopUpInside.col, 2, kPopUpInside.cols},
                                                   false, S::PopUpOverlay}},
    {SelectedEntry, {S::Region,     {kPopUpInside.row, kPopUpInside.col, 1, kPopUpInside.cols},
                                                   true,  S::PopUpOverlay}},
    {EofLine,       {S::Region,     lines(18, 1),  false, S::NoOverlay}},
};
// clang-format on

// Each row stands at its id, so sample_of can index.
static_assert([] {
    for (int i = 0; i < colorblock::kSampleCount; ++i)
        if (static_cast<int>(kPlaces[i].id) != i) return false;
    return true;
}());
// The editor screen's lines fill the inside: the last is its last row.
static_assert(kPlaces[static_cast<int>(EofLine)].sample.region.last_row() == kInside.last_row());

}  // namespace

const Sample& sample_of(colorblock::SampleId id) { return kPlaces[static_cast<int>(id)].sample; }

void repaint(const Sample& sample) {
    const int attr = colorblock::working_attr();
    switch (sample.shape) {
        case Sample::Region: {
            const Rect& r = sample.region;
            qattr(r.row, r.col, r.rows, r.cols, attr);
            if (sample.cursor_line_follows) {
                const Rect& c = sample_of(colorblock::SampleId::CursorLine).region;
                qattr(c.row, c.col, c.rows, c.cols,
                      static_cast<std::uint8_t>(cursf_line_attr + cursb_line_attr));
            }
            break;
        }
        case Sample::PopUpFrame:
            for_each_frame_piece(sample.region, [attr](std::uint8_t row, std::uint8_t col, std::uint8_t cols) {
                qattr(row, col, 1, cols, attr);
            });
            break;
        case Sample::BoxFrame:
            New_Box_Borders();
            break;
    }
}

}  // namespace preview
