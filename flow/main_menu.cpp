// The main menu: the list of the editor's screen elements beside the preview.
#include <algorithm>
#include <array>
#include <cstdio>

#include "choosers/choosers.h"
#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "flow/version.h"
#include "preview/notice.h"
#include "preview/places.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

std::uint8_t hold_err_screen[preview::kErrorSample.cells() * 2] = {};
std::uint8_t hold_pop_screen[preview::kPopUpSample.cells() * 2] = {};

namespace flow {

namespace {

namespace Key = screenkit::Key;
namespace Scan = screenkit::Scan;

// What Enter does on a row.
enum class Enter { Choose, Nothing, Restore, Exit, Legend };

// A row names a color item, or has its own text and no item.
struct MenuRow {
    Enter enter;
    int item;
    const char* text;  // for rows without an item
};

constexpr int kMenuWindow = 1;
constexpr int kPreviewWindow = 2;
constexpr std::uint8_t kFirstRow = 3;
constexpr std::uint8_t kLastBarRow = 17;
constexpr std::uint8_t kBarCol = 3;
constexpr std::uint8_t kBarCols = 23;
constexpr std::uint8_t kFirstBarCols = 21;
constexpr std::uint8_t kLineCol = 4;                // where each line is written
constexpr std::uint8_t kTextCol = kLineCol + 1;     // a line's first letter, after its mark
constexpr int kTitleAttr = 0x3B;
constexpr int kShadowAttr = 0x07;  // every window shadow: light gray on black

constexpr int kLineWidth = 21;  // a menu line: a mark, the name, blanks

constexpr int kNoItem = -1;

// clang-format off
constexpr MenuRow kRows[16] = {
    {Enter::Choose,  colorblock::kBlockedText,       nullptr},
    {Enter::Choose,  colorblock::kErrorMessages,     nullptr},
    {Enter::Choose,  colorblock::kTextArea,          nullptr},
    {Enter::Choose,  colorblock::kStatusLine,        nullptr},
    {Enter::Choose,  colorblock::kCursorLine,        nullptr},
    {Enter::Nothing, kNoItem,                        "*Messages            "},
    {Enter::Nothing, kNoItem,                        "*Hi-lighted items    "},
    {Enter::Choose,  colorblock::kEofLine,           nullptr},
    {Enter::Nothing, kNoItem,                        "*Help screen         "},
    {Enter::Choose,  colorblock::kBoxBorders,        nullptr},
    {Enter::Choose,  colorblock::kPopupWindows,      nullptr},
    {Enter::Choose,  colorblock::kMenuItems,         nullptr},
    {Enter::Choose,  colorblock::kSelectedMenuItems, nullptr},
    {Enter::Restore, kNoItem,                        " Restore defaults    "},
    {Enter::Exit,    kNoItem,                        " Exit/save changes   "},
    {Enter::Legend,  kNoItem,                        " * - unavailable     "},
};
// clang-format on

// Whether the rows that choose an item name them in the items' menu order,
// the one themes are written in.
constexpr bool rows_in_menu_order() {
    std::size_t next = 0;
    for (const MenuRow& row : kRows) {
        if (row.enter != Enter::Choose) continue;
        if (next == colorblock::kMenuOrder.size() || row.item != colorblock::kMenuOrder[next]) return false;
        ++next;
    }
    return next == colorblock::kMenuOrder.size();
}
static_assert(rows_in_menu_order());

// A row's line: its own text, or a blank and the item's name.
void write_line(std::uint8_t row, const MenuRow& r) {
    if (r.item == kNoItem) {
        qwrite(row, kLineCol, fattr, r.text);
        return;
    }
    char line[kLineWidth + 1];
    std::snprintf(line, sizeof line, " %-*s", kLineWidth - 1, colorblock::color_items[r.item].name);
    qwrite(row, kLineCol, fattr, line);
}

// The cells under an overlay are kept in its buffer while it is shown.
void save_overlay(preview::Sample::Overlay overlay) {
    const preview::Rect& err = preview::kErrorSample;
    const preview::Rect& pop = preview::kPopUpSample;
    if (overlay == preview::Sample::ErrorOverlay) {
        qstoretomem(err.row, err.col, err.rows, err.cols, hold_err_screen);
        Draw_Error();
    } else if (overlay == preview::Sample::PopUpOverlay) {
        qstoretomem(pop.row, pop.col, pop.rows, pop.cols, hold_pop_screen);
        Draw_Pop_Up();
    }
}

void restore_overlay(preview::Sample::Overlay overlay) {
    const preview::Rect& err = preview::kErrorSample;
    const preview::Rect& pop = preview::kPopUpSample;
    if (overlay == preview::Sample::ErrorOverlay)
        qstoretoscr(err.row, err.col, err.rows, err.cols, hold_err_screen);
    else if (overlay == preview::Sample::PopUpOverlay)
        qstoretoscr(pop.row, pop.col, pop.rows, pop.cols, hold_pop_screen);
}

// The item through the working pair and its attribute menu.
void choose(const colorblock::ColorItem& item) {
    const preview::Sample& sample = preview::sample_of(item.sample);
    zfattr = *item.fore;
    zbattr = *item.back;
    save_overlay(sample.overlay);
    switch (sample.shape) {
        case preview::Sample::Region: Fore_or_Back(sample); break;
        case preview::Sample::PopUpFrame: Pop_Fore_or_Back(); break;
        case preview::Sample::BoxFrame: Sel_Box_Brdr(); break;
    }
    restore_overlay(sample.overlay);
    *item.fore = zfattr;
    *item.back = zbattr;
    preview::show_notice(preview::Focus::MainMenu);  // the keys are the main menu's again
}

// Runs Enter on a row; true when the menu is done.
bool dispatch(std::uint8_t bar) {
    const MenuRow& row = kRows[bar - kFirstRow];
    switch (row.enter) {
        case Enter::Choose:
            choose(colorblock::color_items[row.item]);
            return false;
        case Enter::Restore:
            Restore_Defaults();
            return false;
        case Enter::Exit:
            Save_Changes();
            return true;
        case Enter::Nothing:
        case Enter::Legend:
            return false;
    }
    return false;
}

void move_bar(std::uint8_t& bar, std::uint8_t to) {
    choosers::move_bar(bar, to, kBarCol, kBarCols, kTextCol);
    bar = to;
}

}  // namespace

std::string title_line(const std::string& version) {
    // The version is kept whole where it can be (it leaves at least the
    // closing blank); the words after it give way from the end.
    std::string title = "Huemark " + version.substr(0, kTitleWidth - 9);
    for (const std::string word : {" - Color", " configuration", " for", " Tarn"}) {
        if (title.size() + word.size() + 1 > kTitleWidth) break;
        title += word;
    }
    title.resize(kTitleWidth, ' ');
    return title;
}

const char* build_label() {
    switch (TarnVersion) {
        case 1: return "R1 standard build";
        case 2: return "R1 extended build";
        case 3: return "R1a standard build";
        case 4: return "R1a extended build";
        default: return "version unknown - ABORT NOW!!";
    }
}

}  // namespace flow

using namespace flow;

void selections() {
    shadowcolor = kShadowAttr;
    setwindowmodes(screenkit::kZoomMode | screenkit::kShadowRight);
    makewindow(2, 2, 18, 25, fattr, choosers::kFrameAttr, screenkit::kDoubleRuledBorder, kMenuWindow);
    modcursor(screenkit::kCursorHidden);
    for (std::uint8_t i = 0; i < 16; ++i) write_line(static_cast<std::uint8_t>(kFirstRow + i), kRows[i]);
    preview::show_notice(preview::Focus::MainMenu);  // the notice start-up chose
    qwrite(23, 2, kTitleAttr, title_line(kVersion).c_str());
    qwriteeos(kTitleAttr, build_label());

    const preview::Rect& w = preview::kWindow;
    setwindowmodes(screenkit::kZoomMode);
    makewindow(w.row, w.col, w.rows, w.cols, text_fore_attr + text_back_attr, boxf_attr + boxb_attr,
               screenkit::kDoubleRuledBorder, kPreviewWindow);
    Draw_User_Crt();

    std::uint8_t bar = kFirstRow;
    qattr(bar, kBarCol, 1, kFirstBarCols, hattr);
    gotorc(bar, kTextCol);  // the hidden cursor on the focus, for screen readers

    bool done = false;
    while (!done) {
        screenkit::read_key();
        if (MainKey == Key::Extended) {
            if (SpecKey == Scan::Up) move_bar(bar, bar > kFirstRow ? bar - 1 : kLastBarRow);
            else if (SpecKey == Scan::Down) move_bar(bar, bar < kLastBarRow ? bar + 1 : kFirstRow);
            else if (SpecKey == Scan::Home) move_bar(bar, kFirstRow);
            else if (SpecKey == Scan::End) move_bar(bar, kLastBarRow);
        } else if (MainKey == Key::Enter) {
            done = dispatch(bar);
        }
    }
    removewindow();
    removewindow();
}
