// Reading and writing themes in the names the user sees on the screen: the
// main menu's item names and the color lists' color names.
#include "themes/theme.h"
#include "themes/messages.h"

#include "base/text.h"
#include "screenkit/screenkit.h"
#include "colorblock/items.h"

namespace themes {

static_assert(kThemeItems == colorblock::kItemCount);

namespace {

constexpr int kBackgrounds = 8;  // the background list: Black to Light Gray

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Trimmed, with every run of blanks made one space.
std::string squeeze(std::string_view text) {
    std::string out;
    bool gap = false;
    for (char c : text) {
        if (is_blank(c)) {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

// The form names are compared in.
std::string folded(std::string_view text) {
    std::string out = squeeze(text);
    for (char& c : out) c = lower(c);
    return out;
}

// Text from the file inside a message as it is read: runs of blanks as one.
std::string quoted_as_read(std::string_view text) { return text::quoted(squeeze(text)); }

std::string color_name(int k) { return colors::kPalette[k].name; }

// The color k of the first `count` colors of the lists whose name this is, or -1.
int color_of(const std::string& name, int count) {
    for (int k = 0; k < count; ++k)
        if (folded(colors::kPalette[k].name) == name) return k;
    return -1;
}

int item_of(const std::string& name) {
    for (int i = 0; i < colorblock::kItemCount; ++i)
        if (folded(colorblock::color_items[i].name) == name) return i;
    return -1;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The colors after '=': "FOREGROUND on BACKGROUND [blink]" or "0xHH".
// Gives the byte, or sets why.
std::optional<std::uint8_t> parse_colors(std::string_view raw, std::string& why) {
    const std::string value = folded(raw);
    if (value.empty()) {
        why = said(Msg::NoColors);
        return std::nullopt;
    }
    if (value.rfind("0x", 0) == 0) {
        const std::string digits = value.substr(2);
        // Two digits at most, counted before any is added up: a long run of
        // them is an error, not an overflow.
        int byte = 0;
        bool sound = !digits.empty() && digits.size() <= 2;
        for (std::size_t i = 0; sound && i < digits.size(); ++i) {
            const int d = hex_digit(digits[i]);
            sound = d >= 0;
            byte = byte * 16 + (sound ? d : 0);
        }
        if (!sound) {
            why = said(Msg::NotAttributeByte, {quoted_as_read(raw)});
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(byte);
    }
    const std::size_t on = (" " + value + " ").find(" on ");
    if (on == std::string::npos) {
        why = said(Msg::ExpectedOn, {quoted_as_read(raw)});
        return std::nullopt;
    }
    // Folding keeps the length, so the places found in `value` hold in
    // `shown`, the same text in the user's own case. `on` indexes the
    // padded text: there the word "on" begins at on + 1.
    const std::string shown = squeeze(raw);
    const std::string fore = on == 0 ? "" : shown.substr(0, on - 1);
    std::string back = on + 3 >= shown.size() ? "" : shown.substr(on + 3);
    bool blink = false;
    if (const std::string b = folded(back);
        b == "blink" || (b.size() > 6 && b.compare(b.size() - 6, 6, " blink") == 0)) {
        blink = true;
        back = b.size() == 5 ? "" : back.substr(0, back.size() - 6);
    }
    if (fore.empty()) {
        why = said(Msg::NoForeground);
        return std::nullopt;
    }
    if (back.empty()) {
        why = said(Msg::NoBackground);
        return std::nullopt;
    }
    const int f = color_of(folded(fore), 16);
    if (f < 0) {
        why = said(Msg::UnknownColor, {quoted_as_read(fore)});
        return std::nullopt;
    }
    const int b = color_of(folded(back), kBackgrounds);
    if (b < 0) {
        const int any = color_of(folded(back), 16);
        why = any >= 0 ? said(Msg::NotBackground, {quoted_as_read(color_name(any)), color_name(0), color_name(kBackgrounds - 1)})
                       : said(Msg::UnknownColor, {quoted_as_read(back)});
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(f | b << 4 | (blink ? 0x80 : 0));
}

}  // namespace

std::vector<ThemeError> parse_theme(std::string_view text, Theme& theme) {
    // A UTF-8 byte-order mark, which some editors put first, is no part of a line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    std::vector<ThemeError> errors;
    Theme found{};
    int named_on[colorblock::kItemCount] = {};
    int line_no = 0;
    while (!text.empty() || line_no == 0) {
        ++line_no;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        if (squeeze(line).empty()) continue;

        auto fail = [&](std::string reason) { errors.push_back({line_no, std::move(reason)}); };
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            fail(said(Msg::ExpectedLine, {quoted_as_read(line)}));
            continue;
        }
        const std::string_view name = line.substr(0, eq);
        if (squeeze(name).empty()) {
            fail(said(Msg::NoItemName));
            continue;
        }
        const int item = item_of(folded(name));
        if (item < 0) {
            fail(said(Msg::UnknownItem, {quoted_as_read(name)}));
            continue;
        }
        if (named_on[item] != 0) {
            fail(said(Msg::NamedTwice, {quoted_as_read(colorblock::color_items[item].name), std::to_string(named_on[item])}));
            continue;
        }
        named_on[item] = line_no;
        std::string why;
        if (const auto attr = parse_colors(line.substr(eq + 1), why)) found[item] = attr;
        else fail(why);
    }
    if (errors.empty()) theme = found;
    return errors;
}

std::string attr_words(std::uint8_t attr) {
    std::string words = color_name(attr & 0x0F) + " on " + color_name(attr >> 4 & 0x07);
    if ((attr & 0x80) != 0) words += " blink";
    return words;
}

std::string format_theme(const ItemAttrs& attrs) {
    std::string text;
    for (const int i : colorblock::kMenuOrder)
        text += std::string(colorblock::color_items[i].name) + " = " + attr_words(attrs[i]) + "\n";
    return text;
}

}  // namespace themes
