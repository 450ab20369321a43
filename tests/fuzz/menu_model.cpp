/*
 * Predicts from the keys alone which menu is open and what it should hold, then compares that with
 * the running program. apply moves a Model on by one key; check_waiting reads the program's item
 * pointers, working pair, window depth and screen cells and returns the first mismatch as text.
 * The two share no state, so an error in one shows as a difference. The model must have followed
 * each key the program took before a check means anything. Its items and frame start at zero and
 * are not filled here.
 */
#include "tests/fuzz/menu_model.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace keyfuzz {
namespace {

using screenkit::KeyEvent;
namespace Key = screenkit::Key;
namespace Scan = screenkit::Scan;

// Attributes of a menu row without and with the bar. The high digit is the background and the low
// digit the foreground, as in the color items.
constexpr std::uint8_t kFattr = 0x17, kHattr = 0x5E;
constexpr std::uint8_t kTopLeft = 0xD5, kTopRight = 0xB8, kBottomLeft = 0xD4, kBottomRight = 0xBE;

// The factory defaults, joined, in the same order.
constexpr std::uint8_t kDefaults[colorblock::kItemCount] = {0x1E, 0x4E, 0x0F, 0x3E, 0x0A,
                                                            0x0F, 0x1F, 0x1F, 0x4E, 0x77};
// A cell that shows each item in its colors while it is being chosen.
struct Place {
    int row, col;
};
// Indexed by item, with rows and columns counted from 1 as cell_attr expects. Item 5's cell,
// (2,33), lies on the preview's frame.
constexpr Place kSampleCell[colorblock::kItemCount] = {{18, 34}, {7, 41}, {4, 36}, {3, 34},
                                                       {12, 35}, {2, 33}, {3, 55}, {5, 56},
                                                       {4, 56},  {20, 34}};
// Items whose sample the preview repaints whenever the items change; the
// pop-ups are drawn only while chosen.
constexpr int kAlwaysShown[] = {0, 2, 3, 4, 9};


std::uint8_t fore_of(std::uint8_t joined) { return joined & 0x0F; }
// The background stays in the high four bits: 0x4E splits into 0x0E and 0x40. Adding the halves
// therefore gives the joined byte back without a shift or a carry.
std::uint8_t back_of(std::uint8_t joined) { return joined & 0xF0; }

// The item a main menu row chooses, or -1.
int item_of_row(int row) {
    // Row order is not item order: row 10 chooses item 9, while row 12 chooses item 5. Rows 8, 9
    // and 11 give -1 and Enter does nothing there; rows 16 and 17 also give -1 and apply handles
    // them itself.
    switch (row) {
        case 3: return 0;
        case 4: return 1;
        case 5: return 2;
        case 6: return 3;
        case 7: return 4;
        case 10: return 9;
        case 12: return 5;
        case 13: return 6;
        case 14: return 7;
        case 15: return 8;
        default: return -1;
    }
}

// Places count from 1 and the array from 0, so (1,1) is screen[0][0]. Nothing checks the range; a
// row or column of 0 would read outside the array.
std::uint8_t cell_ch(int row, int col) { return screenkit::screen[row - 1][col - 1].ch; }
std::uint8_t cell_attr(int row, int col) { return screenkit::screen[row - 1][col - 1].attr; }

}  // namespace

const char* name_of(Screen s) {
    switch (s) {
        case Screen::Main: return "main menu";
        case Screen::Attribute: return "attribute menu";
        case Screen::List: return "color list";
        case Screen::Prompt: return "save prompt";
        case Screen::Answered: return "answered prompt";
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new screen is left out.
    return "?";
}

void Model::apply(const KeyEvent& key) {
    if (key.kind != KeyEvent::Byte && key.kind != KeyEvent::Extended) return;
    // A byte and an extended key may carry the same number, so each test of code below also tests
    // ext.
    const bool ext = key.kind == KeyEvent::Extended;
    const int code = key.code;
    switch (screen) {
        case Screen::Main:
            if (ext) {
                // The bar stops on rows that choose nothing too and wraps at both ends: Up from
                // row 3 goes to 17, Down from 17 to 3.
                if (code == Scan::Up) bar = bar > kFirstRow ? bar - 1 : kExitRow;
                else if (code == Scan::Down) bar = bar < kExitRow ? bar + 1 : kFirstRow;
                else if (code == Scan::Home) bar = kFirstRow;
                else if (code == Scan::End) bar = kExitRow;
            } else if (code == Key::Enter) {
                // The item is split into a working pair, which the lists then change; items itself
                // keeps the old color until the attribute menu closes.
                if (const int chosen = item_of_row(bar); chosen >= 0) {
                    item = chosen;
                    fore = fore_of(items[chosen]);
                    back = back_of(items[chosen]);
                    line = 1;
                    screen = Screen::Attribute;
                } else if (bar == kRestoreRow) {
                    // The menu stays open with the bar on row 16. The frame is set here because
                    // repaint works from fore and back, which Restore defaults leaves alone.
                    std::copy(std::begin(kDefaults), std::end(kDefaults), items.begin());
                    frame = kDefaults[kBoxItem];
                } else if (bar == kExitRow) {
                    screen = Screen::Prompt;
                }
            }
            break;
        case Screen::Attribute:
            if (!ext && (code == Key::Esc || (code == Key::Enter && line == 3))) {
                items[item] = static_cast<std::uint8_t>(fore + back);
                screen = Screen::Main;
            } else if (!ext && code == Key::Enter) {
                foreground = line == 1;
                at_opening = foreground ? fore : back;
                // The bar starts on color 0 whatever the item's color is, and the working half
                // keeps its value until an arrow moves the bar. Color 0 is thus picked by going
                // down and up again.
                list_bar = 0;
                screen = Screen::List;
                // Opening a list is enough to put the working pair on the frame, before any color
                // is moved to.
                repaint();
            } else if (ext && code == Scan::Up) {
                line = line == 1 ? 3 : line - 1;
            } else if (ext && code == Scan::Down) {
                line = line == 3 ? 1 : line + 1;
            }
            break;
        case Screen::List: {
            std::uint8_t& half = foreground ? fore : back;
            if (!ext && code == Key::Enter) {
                screen = Screen::Attribute;
            } else if (!ext && code == Key::Esc) {
                // Only the half this list was changing goes back; a choice made earlier in the
                // other list stays. Enter needs no such step, since the half already follows the
                // bar.
                half = at_opening;
                screen = Screen::Attribute;
                repaint();
            } else if (ext && ((code == Scan::Up && list_bar > 0) ||
                               (code == Scan::Down && list_bar < list_count() - 1))) {
                list_bar += code == Scan::Up ? -1 : 1;
                // A background is kept shifted, so bar 5 gives 0x50 and the last one, 7, gives
                // 0x70. At either end of the list the key changes nothing and this is not reached.
                half = static_cast<std::uint8_t>(foreground ? list_bar : list_bar * 16);
                repaint();
            }
            break;
        }
        case Screen::Prompt:
            if (!ext && (code == 'y' || code == 'Y')) {
                yes = true;
                screen = Screen::Answered;
            } else if (!ext && (code == 'n' || code == 'N')) {
                screen = Screen::Answered;
            }
            break;
        case Screen::Answered:
            // No key leads out of this screen; check_waiting reports a program that still asks for
            // one.
            break;
    }
}

std::string hex(unsigned value) {
    // Room for "0x", five digits and the ending zero; snprintf cuts a longer value short.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string at(int row, int col) {
    return "(" + std::to_string(row) + "," + std::to_string(col) + ")";
}

std::string check_waiting(const Model& m) {
    if (m.screen == Screen::Answered) return "the program asked for a key after the save prompt was answered";
    if (screenkit::window_depth != m.depth())
        return "window depth " + std::to_string(screenkit::window_depth) + " with the " +
               name_of(m.screen) + " open, which needs " + std::to_string(m.depth());
    if (!screenkit::cursor_hidden) return std::string("the cursor is shown in the ") + name_of(m.screen);
    if (screenkit::clipped_cells != 0)
        return std::to_string(screenkit::clipped_cells) + " cells were written outside the screen";
    for (int i = 0; i < colorblock::kItemCount; ++i) {
        const colorblock::ColorItem& item = colorblock::color_items[i];
        // The halves are checked before they are joined, because a stray bit can hide in the sum:
        // foreground 0x1E with background 0x00 joins to the same 0x1E as 0x0E with 0x10.
        if (*item.fore > 0x0F || (*item.back & 0x0F) != 0)
            return std::string(item.name) + " holds foreground " + hex(*item.fore) +
                   " and background " + hex(*item.back);
        const auto joined = static_cast<std::uint8_t>(*item.fore + *item.back);
        // While an item is being chosen m.items still holds its old color, so a program that
        // stores the new one too early fails here.
        if (joined != m.items[i])
            return std::string(item.name) + " is " + hex(joined) + " where the keys give " +
                   hex(m.items[i]);
    }
    const bool choosing = m.screen == Screen::Attribute || m.screen == Screen::List;
    // Outside these two screens the model's pair is left over from the last item and is not
    // compared.
    if (choosing && (zfattr != m.fore || zbattr != m.back))
        return "the working pair is " + hex(zfattr) + "+" + hex(zbattr) + " where the keys give " +
               hex(m.fore) + "+" + hex(m.back);

    auto corner = [](int row, int col, std::uint8_t ch, const char* what) -> std::string {
        if (cell_ch(row, col) == ch) return "";
        return std::string(what) + " corner missing at " + at(row, col);
    };
    auto bar = [](int row, int col, bool lit, const char* what) -> std::string {
        const std::uint8_t want = lit ? kHattr : kFattr;
        if (cell_attr(row, col) == want) return "";
        return std::string(what) + " at " + at(row, col) + " has attribute " +
               hex(cell_attr(row, col)) + ", not " + hex(want);
    };
    auto sample = [](int item, std::uint8_t want) -> std::string {
        const Place p = kSampleCell[item];
        if (cell_attr(p.row, p.col) == want) return "";
        return std::string("the sample of ") + colorblock::color_items[item].name + " at " +
               at(p.row, p.col) + " shows " + hex(cell_attr(p.row, p.col)) + ", not " + hex(want);
    };
    std::string why;
    // Later findings are dropped, so the order of the calls decides what is reported: corners come
    // first, as a missing window would make its bar and sample fail too.
    auto first = [&why](const std::string& found) {
        if (why.empty()) why = found;
    };
    switch (m.screen) {
        case Screen::Main:
            first(corner(2, 2, kTopLeft, "main menu"));
            first(corner(2, 26, kTopRight, "main menu"));
            // These two places are the top right corners of the attribute menu and the save
            // prompt. Finding that character here means the window was not taken off the screen.
            if (cell_ch(5, 25) == kTopRight) first("an attribute menu is still drawn");
            if (cell_ch(7, 53) == kTopRight) first("the save prompt is still drawn");
            // Unlit rows are checked as well, so a bar left behind on the row it came from is
            // caught.
            for (int row = kFirstRow; row <= kExitRow; ++row) first(bar(row, 3, row == m.bar, "main menu row"));
            for (int item : kAlwaysShown) first(sample(item, m.items[item]));
            first(sample(kBoxItem, m.frame));
            break;
        case Screen::Attribute:
            first(corner(5, 12, kTopLeft, "attribute menu"));
            first(corner(5, 25, kTopRight, "attribute menu"));
            first(corner(9, 25, kBottomRight, "attribute menu"));
            for (int l = 1; l <= 3; ++l) first(bar(5 + l, 13, l == m.line, "attribute menu line"));
            // Opening this menu does not repaint the frame, so Box borders is compared with what
            // the frame last showed; other samples follow the working pair.
            first(sample(m.item, m.item == kBoxItem ? m.frame : static_cast<std::uint8_t>(m.fore + m.back)));
            break;
        case Screen::List:
            first(corner(5, 13, kTopLeft, "color list"));
            first(corner(5, 29, kTopRight, "color list"));
            // The list's height follows its colors: 16 put the bottom corner on row 22, 8 put it
            // on row 14.
            first(corner(6 + m.list_count(), 13, kBottomLeft, "color list"));
            for (int k = 0; k < m.list_count(); ++k) first(bar(6 + k, 14, k == m.list_bar, "color list line"));
            // Box borders needs no exception here, because opening the list has already painted
            // the frame in the working pair.
            first(sample(m.item, static_cast<std::uint8_t>(m.fore + m.back)));
            break;
        case Screen::Prompt:
            first(corner(7, 23, kTopLeft, "save prompt"));
            first(corner(7, 53, kTopRight, "save prompt"));
            first(corner(11, 23, kBottomLeft, "save prompt"));
            break;
        case Screen::Answered:
            break;
    }
    return why;
}

}  // namespace keyfuzz
