// The main menu: the list of the editor's screen elements beside the preview.
#include <algorithm>
#include <array>

#include "choosers/choosers.h"
#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "flow/version.h"
#include "flow/flow_internal.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

std::uint8_t hold_err_screen[90] = {};
std::uint8_t hold_pop_screen[150] = {};

namespace flow {

namespace {

enum class Action { Region, PopUp, Box, Nothing, Restore, Exit, Legend };
enum class Overlay { None, Error, PopUp };

struct MenuRow {
    const char* text;
    std::uint8_t* fore;
    std::uint8_t* back;
    Action action;
    Overlay overlay;
    std::uint8_t region[4];  // the sample region Fore_or_Back is given
};

constexpr std::uint8_t kFirstRow = 3;
constexpr std::uint8_t kLastBarRow = 17;
constexpr std::uint8_t kBarCol = 3;
constexpr std::uint8_t kBarCols = 23;
constexpr std::uint8_t kFirstBarCols = 21;
constexpr int kTitleAttr = 0x3B;

// "Huemark <version> - Color configuration for Tarn ", put together when
// compiling, so the version is written only in the project.
constexpr char kTitleLead[] = "Huemark ";
constexpr char kTitleTail[] = " - Color configuration for Tarn ";
constexpr auto kTitle = [] {
    std::array<char, sizeof kTitleLead + sizeof kVersion + sizeof kTitleTail - 2> text{};
    auto out = std::copy_n(kTitleLead, sizeof kTitleLead - 1, text.begin());
    out = std::copy_n(kVersion, sizeof kVersion - 1, out);
    std::copy_n(kTitleTail, sizeof kTitleTail, out);  // with its terminating zero
    return text;
}();

// clang-format off
const MenuRow kRows[16] = {
    {" Blocked text        ", &blkf_attr,       &blkb_attr,       Action::Region,  Overlay::None,  {18, 34, 2, 42}},
    {" Error messages      ", &errorf_attr,     &errorb_attr,     Action::Region,  Overlay::Error, {7, 41, 1, 13}},
    {" Text area           ", &text_fore_attr,  &text_back_attr,  Action::Region,  Overlay::None,  {4, 34, 14, 42}},
    {" Status line         ", &statf_line_attr, &statb_line_attr, Action::Region,  Overlay::None,  {3, 34, 1, 42}},
    {" Cursor line         ", &cursf_line_attr, &cursb_line_attr, Action::Region,  Overlay::None,  {12, 34, 1, 42}},
    {"*Messages            ", nullptr,          nullptr,          Action::Nothing, Overlay::None,  {}},
    {"*Hi-lighted items    ", nullptr,          nullptr,          Action::Nothing, Overlay::None,  {}},
    {" EOF line/indicator  ", &eoff_line_attr,  &eofb_line_attr,  Action::Region,  Overlay::None,  {20, 34, 1, 42}},
    {"*Help screen         ", nullptr,          nullptr,          Action::Nothing, Overlay::None,  {}},
    {" Box borders         ", &boxf_attr,       &boxb_attr,       Action::Box,     Overlay::None,  {}},
    {" Popup windows       ", &popf_attr,       &popb_attr,       Action::PopUp,   Overlay::PopUp, {}},
    {" Menu items          ", &menuf_attr,      &menub_attr,      Action::Region,  Overlay::PopUp, {5, 56, 2, 13}},
    {" Selected menu items ", &menu_self_attr,  &menu_selb_attr,  Action::Region,  Overlay::PopUp, {4, 56, 1, 13}},
    {" Restore defaults    ", nullptr,          nullptr,          Action::Restore, Overlay::None,  {}},
    {" Exit/save changes   ", nullptr,          nullptr,          Action::Exit,    Overlay::None,  {}},
    {" * - unavailable     ", nullptr,          nullptr,          Action::Legend,  Overlay::None,  {}},
};
// clang-format on

void save_overlay(Overlay overlay) {
    if (overlay == Overlay::Error) {
        qstoretomem(6, 40, 3, 15, hold_err_screen);
        Draw_Error();
    } else if (overlay == Overlay::PopUp) {
        qstoretomem(3, 55, 5, 15, hold_pop_screen);
        Draw_Pop_Up();
    }
}

void restore_overlay(Overlay overlay) {
    if (overlay == Overlay::Error) qstoretoscr(6, 40, 3, 15, hold_err_screen);
    else if (overlay == Overlay::PopUp) qstoretoscr(3, 55, 5, 15, hold_pop_screen);
}

void choose(const MenuRow& row) {
    zfattr = *row.fore;
    zbattr = *row.back;
    save_overlay(row.overlay);
    if (row.action == Action::Region)
        Fore_or_Back(row.region[0], row.region[1], row.region[2], row.region[3]);
    else if (row.action == Action::PopUp)
        Pop_Fore_or_Back();
    else
        Sel_Box_Brdr();
    restore_overlay(row.overlay);
    *row.fore = zfattr;
    *row.back = zbattr;
}

// Runs Enter on a row; true when the menu is done.
bool dispatch(std::uint8_t bar) {
    const MenuRow& row = kRows[bar - kFirstRow];
    switch (row.action) {
        case Action::Region:
        case Action::PopUp:
        case Action::Box:
            choose(row);
            return false;
        case Action::Restore:
            Restore_Defaults();
            return false;
        case Action::Exit:
            Save_Changes();
            return true;
        case Action::Nothing:
        case Action::Legend:
            return false;
    }
    return false;
}

void move_bar(std::uint8_t& bar, std::uint8_t to) {
    qattr(bar, kBarCol, 1, kBarCols, fattr);
    bar = to;
    qattr(bar, kBarCol, 1, kBarCols, hattr);
}

}  // namespace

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
    shadowcolor = 0x07;
    setwindowmodes(0x18);
    makewindow(2, 2, 18, 25, fattr, choosers::kFrameAttr, 3, 1);
    modcursor(screenkit::kCursorHidden);
    for (std::uint8_t i = 0; i < 16; ++i)
        qwrite(static_cast<std::uint8_t>(kFirstRow + i), 4, fattr, kRows[i].text);
    qwrite(24, 2, kTitleAttr, notice_line(edited_file).c_str());
    qwrite(23, 2, kTitleAttr, kTitle.data());
    qwriteeos(kTitleAttr, build_label());

    setwindowmodes(0x10);
    makewindow(2, 33, 20, 44, text_fore_attr + text_back_attr, boxf_attr + boxb_attr, 3, 2);
    Draw_User_Crt();

    std::uint8_t bar = kFirstRow;
    qattr(bar, kBarCol, 1, kFirstBarCols, hattr);

    bool done = false;
    while (!done) {
        screenkit::read_key();
        if (MainKey == 0) {
            if (SpecKey == 72) move_bar(bar, bar > kFirstRow ? bar - 1 : kLastBarRow);
            else if (SpecKey == 80) move_bar(bar, bar < kLastBarRow ? bar + 1 : kFirstRow);
            else if (SpecKey == 71) move_bar(bar, kFirstRow);
            else if (SpecKey == 79) move_bar(bar, kLastBarRow);
        } else if (MainKey == 13) {
            done = dispatch(bar);
        }
    }
    removewindow();
    removewindow();
}
