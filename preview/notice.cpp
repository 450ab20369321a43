#include "preview/notice.h"

#include "colorblock/items.h"
#include "preview/preview.h"
#include "colors/palette.h"
#include "screenkit/screenkit.h"

namespace preview {

std::string notice_path;
bool warning_shown = false;

namespace {

constexpr std::uint8_t kBaseAttr = 0x30;  // the base screen's blanks

void show(const std::string& text, std::uint8_t attr) {
    qfill(kNoticeRow, kNoticeCol, 1, kNoticeCols, kBaseAttr, ' ');
    qwrite(kNoticeRow, kNoticeCol, attr, text.substr(0, kNoticeCols).c_str());
}

const char* item_name(const Sample& sample) {
    for (const colorblock::ColorItem& item : colorblock::color_items)
        if (&sample_of(item.sample) == &sample) return item.name;
    return "This item";
}

}  // namespace

// A note on what cannot apply on this display stands in the path's place:
// the one line that says why the screen is not shown as asked.
std::string base_notice() {
    const std::string note = colors::cannot_apply_note();
    return note.empty() ? notice_path : note;
}

void show_path() { qwrite(kNoticeRow, kNoticeCol, kNoticeAttr, base_notice().substr(0, kNoticeCols).c_str()); }

std::string unreadable_warning(const char* item, std::uint8_t attr) {
    return std::string(item) + ": " + colors::colors_in_words(attr, colors::bit7_mode) + " cannot be read";
}

void warn_if_unreadable(const Sample& sample) {
    const auto attr = static_cast<std::uint8_t>(zfattr + zbattr);
    // On the palette, with bit 7 and through the simulation as shown, as the contrast check reckons.
    const colors::Shown shown = colors::shown_colors(attr);
    if (colors::contrast_ratio(shown.fg, shown.bg) < colors::kUnreadableBelow) {
        show(unreadable_warning(item_name(sample), attr), kWarningAttr);
        warning_shown = true;
    } else {
        clear_warning();
    }
}

void clear_warning() {
    if (!warning_shown) return;
    show(base_notice(), kNoticeAttr);
    warning_shown = false;
}

}  // namespace preview
