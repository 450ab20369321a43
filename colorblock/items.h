// The ten color items in one table, the order the main menu lists them in,
// and the working pair a chooser works on. Each item is two globals: a
// foreground byte (bits 0-3) and a background byte (bits 4-7, blink
// included); its attribute is their sum.
#pragma once

#include <array>
#include <cstdint>

extern std::uint8_t blkf_attr, blkb_attr;              // Blocked text
extern std::uint8_t errorf_attr, errorb_attr;          // Error messages
extern std::uint8_t text_fore_attr, text_back_attr;    // Text area
extern std::uint8_t statf_line_attr, statb_line_attr;  // Status line
extern std::uint8_t cursf_line_attr, cursb_line_attr;  // Cursor line
extern std::uint8_t boxf_attr, boxb_attr;              // Box borders
extern std::uint8_t popf_attr, popb_attr;              // Popup windows
extern std::uint8_t menuf_attr, menub_attr;            // Menu items
extern std::uint8_t menu_self_attr, menu_selb_attr;    // Selected menu items
extern std::uint8_t eoff_line_attr, eofb_line_attr;    // EOF line/indicator

extern std::uint8_t zfattr, zbattr;  // the working pair a chooser works on

namespace colorblock {

constexpr int kItemCount = 10;

// The cells that show an item, by name; the preview's place table gives
// each its place on the screen.
enum class SampleId {
    BlockedText,
    ErrorMessage,
    TextArea,
    StatusLine,
    CursorLine,
    BoxFrame,
    PopUpFrame,
    MenuEntries,
    SelectedEntry,
    EofLine,
};
constexpr int kSampleCount = 10;

// One color item: its name as the main menu and themes give it, its
// element of the color table and that element's position, its two
// globals, its factory default and its sample.
struct ColorItem {
    const char* name;
    int element;         // k: the byte lies at table base + 2k
    std::uint16_t* pos;  // the position SetTarnVals gives that byte
    std::uint8_t* fore;
    std::uint8_t* back;
    std::uint8_t default_fore, default_back;
    SampleId sample;
};
// In the order the items are split from the color block.
extern const ColorItem color_items[kItemCount];

// Indexes of color_items.
enum ItemIndex : int {
    kBlockedText,
    kErrorMessages,
    kTextArea,
    kStatusLine,
    kCursorLine,
    kBoxBorders,
    kPopupWindows,
    kMenuItems,
    kSelectedMenuItems,
    kEofLine,
};

// The items in the order the main menu lists them, as indexes of
// color_items: themes and the history give them in this order too.
constexpr std::array<int, kItemCount> kMenuOrder = {
    kBlockedText, kErrorMessages, kTextArea,     kStatusLine, kCursorLine,
    kEofLine,     kBoxBorders,    kPopupWindows, kMenuItems,  kSelectedMenuItems,
};

// An attribute split into an item's two bytes: the foreground is its low
// nibble, the background its high one, blink included.
struct AttrBytes {
    std::uint8_t fore, back;
};
constexpr AttrBytes split_attr(std::uint8_t attr) {
    return {static_cast<std::uint8_t>(attr & 0x0F), static_cast<std::uint8_t>(attr & 0xF0)};
}

// The item's attribute: the sum of its two bytes.
std::uint8_t attr_of(const ColorItem& item);
// Sets the item's two bytes to the attribute's.
void set_attr(const ColorItem& item, std::uint8_t attr);
// The working pair's attribute.
std::uint8_t working_attr();
// Sets the working pair to the attribute's two bytes.
void set_working_attr(std::uint8_t attr);

}  // namespace colorblock
