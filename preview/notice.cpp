#include "preview/notice.h"

#include "base/text.h"
#include "colorblock/items.h"
#include "preview/preview.h"
#include "colors/palette.h"
#include "screenkit/screenkit.h"

namespace preview {

Notice notice;
bool warning_shown = false;

namespace {

constexpr std::uint8_t kBaseAttr = 0x30;  // the base screen's blanks

struct FocusKeys {
    Focus focus;
    const char* keys;
};
// clang-format off
constexpr FocusKeys kKeyHints[] = {
    {Focus::MainMenu,      "Enter choose - End, Enter: exit/save"},
    {Focus::AttributeMenu, "Enter open - Esc back"},
    {Focus::ColorList,     "Up Down try - Enter keep - Esc undo"},
    {Focus::SavePrompt,    "Y save and quit - N quit unsaved"},
};
// clang-format on

constexpr std::size_t length_of(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}
constexpr bool widest_is_named() {
    std::size_t widest = 0;
    for (const FocusKeys& row : kKeyHints) widest = length_of(row.keys) > widest ? length_of(row.keys) : widest;
    return widest == kWidestKeyHint;
}
static_assert(widest_is_named());

void show(const std::string& text, std::uint8_t attr) {
    qfill(kNoticeRow, kNoticeCol, 1, kNoticeCols, kBaseAttr, ' ');
    qwrite(kNoticeRow, kNoticeCol, attr, text.substr(0, kNoticeCols).c_str());
}

const char* item_name(const Sample& sample) {
    for (const colorblock::ColorItem& item : colorblock::color_items)
        if (&sample_of(item.sample) == &sample) return item.name;
    return "This item";
}

// Text as the notice line shows it: controls and broken UTF-8 as '?', in the
// screen's code page.
std::string in_code_page(const std::string& text) {
    const std::string printable = text::shown(text);
    std::string out;
    for (std::size_t at = 0; at < printable.size();) out += screenkit::to_cp437(text::next_char(printable, at));
    return out;
}

// The notice's room beside the keys of any screen.
constexpr std::size_t kBesideKeys = kNoticeCols - kWidestKeyHint - kKeyHintGap;

// The name in `room` columns: whole as it is, else "..." and its end from a
// '/' on, so no folder's name is cut; "" when even its last part is too long.
std::string fit_whole_parts(const std::string& name, std::size_t room) {
    if (name.size() <= room) return name;
    if (room <= 3) return "";
    const std::size_t slash = name.find('/', name.size() - (room - 3));
    if (slash == std::string::npos) return "";
    return "..." + name.substr(slash);
}

// A holder in kHolderCols: a long program name cut, its pid kept; a mount
// point it ends in ("the mount of /dev/sdb1 on DIR") cut from its left, as
// a path is, so its last folder stays.
std::string fit_holder(const std::string& holder) {
    std::string shown = in_code_page(holder);
    if (shown.size() <= kHolderCols) return shown;
    const std::size_t pid = shown.rfind(" (pid ");
    const std::size_t path = shown.rfind(" /");
    if (pid == std::string::npos && path != std::string::npos && path + 1 + 8 <= kHolderCols) {
        const std::string lead = shown.substr(0, path + 1);
        return lead + "..." + shown.substr(shown.size() - (kHolderCols - lead.size() - 3));
    }
    const std::string end = pid != std::string::npos && shown.size() - pid < kHolderCols - 3 ? shown.substr(pid) : "";
    return shown.substr(0, kHolderCols - 3 - end.size()) + "..." + end;
}

}  // namespace

std::string notice_line(const std::string& path, const std::string& holder) {
    const std::string lead = "Editing ";
    std::string name = in_code_page(path);
    const std::size_t width = kNoticeCols - lead.size();
    if (!holder.empty()) {
        const std::string tail = kInUseNotice + fit_holder(holder);
        const std::size_t room = width - tail.size();
        if (name.size() > room) name = "..." + name.substr(name.size() - (room - 3));
        return lead + name + tail;
    }
    // Room is left for the keys, so the path stays put as the focus moves.
    // A name whose last part will not fit beside them keeps the whole line.
    const std::string fitted = fit_whole_parts(name, kBesideKeys - lead.size());
    if (!fitted.empty()) return lead + fitted;
    if (name.size() > width) name = "..." + name.substr(name.size() - (width - 3));
    return lead + name;
}

std::string theme_notice(const std::string& name) {
    const std::string lead = "theme ", tail = ", not saved yet";
    const std::size_t room = kBesideKeys - lead.size() - tail.size();
    std::string shown = in_code_page(name);
    if (shown.size() > room) shown = shown.substr(0, room - 3) + "...";
    return lead + shown + tail;
}

const char* key_hint(Focus focus) {
    for (const FocusKeys& row : kKeyHints)
        if (row.focus == focus) return row.keys;
    return "";
}

std::string foot_line(const Notice& said, Focus focus) {
    const std::string keys = key_hint(focus);
    const std::size_t room = kNoticeCols - keys.size() - kKeyHintGap;
    if (!said.keys || said.text.size() > room) return said.text.substr(0, kNoticeCols);
    return said.text + std::string(kNoticeCols - said.text.size() - keys.size(), ' ') + keys;
}

// A note on what cannot apply on this display stands in the notice's place:
// the one line that says why the screen is not shown as asked.
void show_notice(Focus focus) {
    const std::string note = colors::cannot_apply_note();
    show(note.empty() ? foot_line(notice, focus) : note, kNoticeAttr);
    warning_shown = false;
}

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
    } else if (warning_shown) {
        show_notice(Focus::ColorList);
    }
}

}  // namespace preview
