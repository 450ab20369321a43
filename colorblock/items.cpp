// The table of the ten color items.
#include "colorblock/items.h"

#include <iterator>

#include "colorblock/colorblock.h"

std::uint8_t blkf_attr, blkb_attr, errorf_attr, errorb_attr, text_fore_attr, text_back_attr,
    statf_line_attr, statb_line_attr, cursf_line_attr, cursb_line_attr, boxf_attr, boxb_attr,
    popf_attr, popb_attr, menuf_attr, menub_attr, menu_self_attr, menu_selb_attr, eoff_line_attr,
    eofb_line_attr;
std::uint8_t zfattr, zbattr;

namespace colorblock {

using enum SampleId;

// clang-format off
//   name                   element, position, foreground and background, factory default, sample
constexpr ColorItem color_items[kItemCount] = {
    {"Blocked text",        0, &BTPos, &blkf_attr,       &blkb_attr,       0x0E, 0x10,  BlockedText},    // yellow on blue
    {"Error messages",      1, &EMPos, &errorf_attr,     &errorb_attr,     0x0E, 0x40,  ErrorMessage},   // yellow on red
    {"Text area",           2, &TAPos, &text_fore_attr,  &text_back_attr,  0x0F, 0x00,  TextArea},       // white on black
    {"Status line",         3, &SLPos, &statf_line_attr, &statb_line_attr, 0x0E, 0x30,  StatusLine},     // yellow on cyan
    {"Cursor line",         4, &CLPos, &cursf_line_attr, &cursb_line_attr, 0x0A, 0x00,  CursorLine},     // light green on black
    {"Box borders",         5, &BBPos, &boxf_attr,       &boxb_attr,       0x0F, 0x00,  BoxFrame},       // white on black
    {"Popup windows",       7, &PMPos, &popf_attr,       &popb_attr,       0x0F, 0x10,  PopUpFrame},     // white on blue
    {"Menu items",          9, &MIPos, &menuf_attr,      &menub_attr,      0x0F, 0x10,  MenuEntries},    // white on blue
    {"Selected menu items", 10, &SIPos, &menu_self_attr, &menu_selb_attr,  0x0E, 0x40,  SelectedEntry},  // yellow on red
    {"EOF line/indicator",  11, &EFPos, &eoff_line_attr, &eofb_line_attr,  0x07, 0x70,  EofLine},        // light gray on light gray
};
// clang-format on

// Each index names the row it indexes.
static_assert(color_items[kBlockedText].fore == &blkf_attr && color_items[kErrorMessages].fore == &errorf_attr &&
              color_items[kTextArea].fore == &text_fore_attr && color_items[kStatusLine].fore == &statf_line_attr &&
              color_items[kCursorLine].fore == &cursf_line_attr && color_items[kBoxBorders].fore == &boxf_attr &&
              color_items[kPopupWindows].fore == &popf_attr && color_items[kMenuItems].fore == &menuf_attr &&
              color_items[kSelectedMenuItems].fore == &menu_self_attr &&
              color_items[kEofLine].fore == &eoff_line_attr);

namespace {

// Whether the order names every row of the table, each once.
constexpr bool names_each_row_once(const std::array<int, kItemCount>& order) {
    std::array<bool, std::size(color_items)> named{};
    for (const int i : order) {
        if (i < 0 || i >= std::ssize(color_items) || named[static_cast<std::size_t>(i)]) return false;
        named[static_cast<std::size_t>(i)] = true;
    }
    return order.size() == std::size(color_items);
}
static_assert(names_each_row_once(kMenuOrder));

// Every attribute splits into two bytes that add up to it again.
constexpr bool splits_and_joins() {
    for (int attr = 0; attr <= 0xFF; ++attr) {
        const AttrBytes bytes = split_attr(static_cast<std::uint8_t>(attr));
        if ((bytes.fore & 0xF0) != 0 || (bytes.back & 0x0F) != 0 || bytes.fore + bytes.back != attr) return false;
    }
    return true;
}
static_assert(splits_and_joins());

}  // namespace

std::uint8_t attr_of(const ColorItem& item) { return static_cast<std::uint8_t>(*item.fore + *item.back); }

void set_attr(const ColorItem& item, std::uint8_t attr) {
    const AttrBytes bytes = split_attr(attr);
    *item.fore = bytes.fore;
    *item.back = bytes.back;
}

std::uint8_t working_attr() { return static_cast<std::uint8_t>(zfattr + zbattr); }

void set_working_attr(std::uint8_t attr) {
    const AttrBytes bytes = split_attr(attr);
    zfattr = bytes.fore;
    zbattr = bytes.back;
}

}  // namespace colorblock
