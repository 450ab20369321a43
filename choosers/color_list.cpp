// The sixteen foreground or eight background colors, one family: each move
// of the bar sets one half of the working pair and repaints the sample.
#include "choosers/choosers.h"
#include "colorblock/colorblock.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

namespace choosers {

namespace {

// Each name fills an interior line of the list: a blank, the palette's name, blanks.
constexpr int kNameCols = 15;
struct ListNames {
    char text[16][kNameCols + 1];
};

constexpr ListNames pad_palette_names() {
    ListNames names{};
    for (int k = 0; k < 16; ++k) {
        char* out = names.text[k];
        int col = 0;
        out[col++] = ' ';
        for (const char* c = screenkit::kPalette[k].name; *c != '\0'; ++c) {
            if (col == kNameCols) throw "a colour name is too long for the list";  // stops the build
            out[col++] = *c;
        }
        while (col < kNameCols) out[col++] = ' ';
        out[kNameCols] = '\0';
    }
    return names;
}

constexpr ListNames kListNames = pad_palette_names();

}  // namespace

const char* const kColorNames[16] = {
    kListNames.text[0],  kListNames.text[1],  kListNames.text[2],  kListNames.text[3],
    kListNames.text[4],  kListNames.text[5],  kListNames.text[6],  kListNames.text[7],
    kListNames.text[8],  kListNames.text[9],  kListNames.text[10], kListNames.text[11],
    kListNames.text[12], kListNames.text[13], kListNames.text[14], kListNames.text[15],
};

namespace {

constexpr std::uint8_t kFirstRow = 6;  // screen row of Black
constexpr std::uint8_t kBarCol = 14;
constexpr std::uint8_t kBarCols = 15;

// The pop-up sample's frame, as the pieces are recolored.
struct Piece {
    std::uint8_t row, col, cols;
};
constexpr Piece kPopUpFrame[8] = {{3, 55, 15}, {4, 55, 1}, {4, 69, 1}, {5, 55, 1},
                                  {5, 69, 1},  {6, 55, 1}, {6, 69, 1}, {7, 55, 15}};

}  // namespace

void repaint_sample(const Sample& sample) {
    const int attr = static_cast<std::uint8_t>(zfattr + zbattr);
    switch (sample.kind) {
        case Sample::Region:
            qattr(sample.row, sample.col, sample.rows, sample.cols, attr);
            // The text area holds the cursor line, which keeps its own colors.
            if (sample.row == 4)
                qattr(12, 34, 1, 42, static_cast<std::uint8_t>(cursf_line_attr + cursb_line_attr));
            break;
        case Sample::PopUpFrame:
            for (const Piece& p : kPopUpFrame) qattr(p.row, p.col, 1, p.cols, attr);
            break;
        case Sample::BoxFrame:
            New_Box_Borders();
            break;
    }
}

void run_color_list(bool foreground, const Sample& sample) {
    std::uint8_t& half = foreground ? zfattr : zbattr;
    const std::uint8_t at_opening = half;
    const int count = foreground ? 16 : 8;
    const std::uint8_t last_row = static_cast<std::uint8_t>(kFirstRow + count - 1);
    bool done = false;

    setwindowmodes(0x18);
    makewindow(5, 13, static_cast<std::uint8_t>(count + 2), 17, fattr, kFrameAttr, 3, 6);
    modcursor(screenkit::kCursorHidden);
    for (int k = 1; k <= count; ++k) wwrite(static_cast<std::uint8_t>(k), 1, kColorNames[k - 1]);
    std::uint8_t bar = kFirstRow;
    qattr(bar, kBarCol, 1, kBarCols, hattr);
    // The bar starts on Black, but the sample shows what the item holds.
    repaint_sample(sample);

    while (!done) {
        screenkit::read_key();
        if (MainKey == 13) {
            done = true;
        } else if (MainKey == 27) {
            half = at_opening;
            repaint_sample(sample);
            done = true;
        } else if (MainKey == 0 && ((SpecKey == 72 && bar > kFirstRow) ||
                                    (SpecKey == 80 && bar < last_row))) {
            qattr(bar, kBarCol, 1, kBarCols, fattr);
            bar = static_cast<std::uint8_t>(SpecKey == 72 ? bar - 1 : bar + 1);
            qattr(bar, kBarCol, 1, kBarCols, hattr);
            if (foreground) Equate_Fore_Colors(static_cast<std::int8_t>(bar));
            else Equate_Back_Colors(static_cast<std::int8_t>(bar));
            repaint_sample(sample);
        }
    }
    removewindow();
}

}  // namespace choosers

using choosers::Sample;

void Get_Fore_Attr(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols) {
    choosers::run_color_list(true, Sample{Sample::Region, row, col, rows, cols});
}

void Get_Back_Attr(std::uint8_t row, std::uint8_t col, std::uint8_t rows, std::uint8_t cols) {
    choosers::run_color_list(false, Sample{Sample::Region, row, col, rows, cols});
}

void Pop_Get_Fore_Attr() { choosers::run_color_list(true, Sample{Sample::PopUpFrame, 0, 0, 0, 0}); }
void Pop_Get_Back_Attr() { choosers::run_color_list(false, Sample{Sample::PopUpFrame, 0, 0, 0, 0}); }
void Box_Fore_Attr() { choosers::run_color_list(true, Sample{Sample::BoxFrame, 0, 0, 0, 0}); }
void Box_Back_Attr() { choosers::run_color_list(false, Sample{Sample::BoxFrame, 0, 0, 0, 0}); }

void Equate_Fore_Colors(std::int8_t row) {
    if (row >= 6 && row <= 21) zfattr = static_cast<std::uint8_t>(row - 6);
}

void Equate_Back_Colors(std::int8_t row) {
    if (row >= 6 && row <= 13) zbattr = static_cast<std::uint8_t>((row - 6) * 16);
}
