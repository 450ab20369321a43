// The sixteen foreground or eight background colors, one family: each move
// of the bar sets one half of the working pair and repaints the sample.
#include "choosers/choosers.h"
#include "colorblock/items.h"
#include "preview/notice.h"
#include "preview/places.h"
#include "screenkit/screenkit.h"

namespace choosers {

namespace {

// Each name fills an interior line of the list: a blank, the palette's name, blanks.
constexpr int kNameCols = 15;
// The struct is there because a function can't return a bare array, and pad_palette_names has to
// return all sixteen lines at once.
struct ListNames {
    char text[16][kNameCols + 1];
};

constexpr ListNames pad_palette_names() {
    ListNames names{};
    for (int k = 0; k < 16; ++k) {
        char* out = names.text[k];
        int col = 0;
        out[col++] = ' ';
        for (const char* c = colors::kPalette[k].name; *c != '\0'; ++c) {
            // The leading blank takes one column, so a name of 14 letters just fits and a
            // fifteenth letter reaches this throw. In a constant evaluation that is a compile
            // error.
            if (col == kNameCols) throw "a colour name is too long for the list";  // stops the build
            out[col++] = *c;
        }
        while (col < kNameCols) out[col++] = ' ';
        out[kNameCols] = '\0';
    }
    return names;
}

// Declaring this constexpr forces the padding to happen at compile time, and its static storage
// keeps the pointers in kColorNames valid for the whole run.
constexpr ListNames kListNames = pad_palette_names();

}  // namespace

const char* const kColorNames[16] = {
    kListNames.text[0],  kListNames.text[1],  kListNames.text[2],  kListNames.text[3],
    kListNames.text[4],  kListNames.text[5],  kListNames.text[6],  kListNames.text[7],
    kListNames.text[8],  kListNames.text[9],  kListNames.text[10], kListNames.text[11],
    kListNames.text[12], kListNames.text[13], kListNames.text[14], kListNames.text[15],
};

}  // namespace choosers

namespace {

namespace Key = screenkit::Key;
namespace Scan = screenkit::Scan;

constexpr int kColorListWindow = 6;
constexpr std::uint8_t kFirstRow = 6;  // screen row of Black
constexpr std::uint8_t kBarCol = 14;
// Must equal kNameCols and the inside of the window below, which starts at column 13 and is 17
// wide with its border, so 15 columns from 14.
constexpr std::uint8_t kBarCols = 15;
constexpr std::uint8_t kTextCol = kBarCol + 1;  // a name's first letter, after its blank

void run_color_list(bool foreground, const preview::Sample& sample) {
    // A reference to the global itself, so one loop serves both lists and Esc can put back the
    // half being edited. The other half is never written here.
    std::uint8_t& half = foreground ? zfattr : zbattr;
    const std::uint8_t at_opening = half;
    const int count = foreground ? 16 : 8;
    // Gives row 21 for sixteen colors and row 13 for eight, the same upper limits that the Equate
    // functions accept.
    const std::uint8_t last_row = static_cast<std::uint8_t>(kFirstRow + count - 1);
    bool done = false;

    setwindowmodes(screenkit::kZoomMode | screenkit::kShadowRight);
    makewindow(5, 13, static_cast<std::uint8_t>(count + 2), 17, fattr, choosers::kFrameAttr,
               screenkit::kDoubleRuledBorder, kColorListWindow);
    modcursor(screenkit::kCursorHidden);
    for (int k = 1; k <= count; ++k)
        wwrite(static_cast<std::uint8_t>(k), 1, choosers::kColorNames[k - 1]);
    // The bar ignores the color now held, and `half` changes only when the bar moves. Enter
    // pressed at once therefore keeps the old color, not Black.
    std::uint8_t bar = kFirstRow;
    qattr(bar, kBarCol, 1, kBarCols, hattr);
    gotorc(bar, kTextCol);  // the hidden cursor on the focus, for screen readers
    preview::show_notice(preview::Focus::ColorList);
    // The bar starts on Black, but the sample shows what the item holds.
    preview::repaint(sample);
    preview::warn_if_unreadable(sample);

    while (!done) {
        screenkit::read_key();
        if (MainKey == Key::Enter) {
            done = true;
        } else if (MainKey == Key::Esc) {
            // The value is restored before the repaint, so that the sample goes back to the colors
            // it had when the list opened.
            half = at_opening;
            preview::repaint(sample);
            done = true;
        } else if (MainKey == Key::Extended && ((SpecKey == Scan::Up && bar > kFirstRow) ||
                                                (SpecKey == Scan::Down && bar < last_row))) {
            // Unlike the attribute menu, this bar stops at both ends: the condition above lets no
            // move past kFirstRow or last_row.
            const auto to = static_cast<std::uint8_t>(SpecKey == Scan::Up ? bar - 1 : bar + 1);
            choosers::move_bar(bar, to, kBarCol, kBarCols, kTextCol);
            bar = to;
            // The half has to be set before the repaint, which is handed only the sample and not
            // the new color.
            if (foreground) Equate_Fore_Colors(static_cast<std::int8_t>(bar));
            else Equate_Back_Colors(static_cast<std::int8_t>(bar));
            preview::repaint(sample);
            preview::warn_if_unreadable(sample);
        }
    }
    removewindow();
}

const preview::Sample& sample_of(colorblock::SampleId id) { return preview::sample_of(id); }

}  // namespace

void Get_Fore_Attr(const preview::Sample& sample) { run_color_list(true, sample); }
void Get_Back_Attr(const preview::Sample& sample) { run_color_list(false, sample); }
// The pop-up and box choosers take no sample from their menus, so each looks up its fixed one by
// id.
void Pop_Get_Fore_Attr() { run_color_list(true, sample_of(colorblock::SampleId::PopUpFrame)); }
void Pop_Get_Back_Attr() { run_color_list(false, sample_of(colorblock::SampleId::PopUpFrame)); }
void Box_Fore_Attr() { run_color_list(true, sample_of(colorblock::SampleId::BoxFrame)); }
void Box_Back_Attr() { run_color_list(false, sample_of(colorblock::SampleId::BoxFrame)); }

// Row 6 gives 0 and row 21 gives 15, so the result fits the low four bits of an attribute.
void Equate_Fore_Colors(std::int8_t row) {
    if (row >= 6 && row <= 21) zfattr = static_cast<std::uint8_t>(row - 6);
}

// Times 16 moves the color to the high half: row 7 gives 0x10 and row 13 gives 0x70. The top bit
// stays clear, and the value shares no bits with zfattr as set above.
void Equate_Back_Colors(std::int8_t row) {
    if (row >= 6 && row <= 13) zbattr = static_cast<std::uint8_t>((row - 6) * 16);
}
