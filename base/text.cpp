// Names made safe for the terminal: every message that names a file, and the
// notice line, show them through here.
#include "base/text.h"

namespace text {

char32_t next_char(std::string_view s, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at++);
    if (lead < 0x80) return lead;
    // 0x80-0xBF only continue a character, 0xC0 and 0xC1 could begin only overlong forms, and a
    // lead above 0xF4 would pass U+10FFFF: all give -1.
    const int more = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
    if (more < 0 || at + static_cast<std::size_t>(more) > s.size()) return kNotUtf8;
    // The mask keeps the lead's own bits: 0x1F, 0x0F or 0x07 for one, two or three more bytes. C3
    // A9 reads as 0x03 << 6 | 0x29 = 0xE9.
    char32_t c = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) return kNotUtf8;
        c = c << 6 | (next & 0x3F);
    }
    constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};  // the shortest form's range
    // E0 80 AF, say, comes to 0x2F, under the 0x800 that three bytes must reach.
    if (c < kLeast[more] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return kNotUtf8;
    // Moved only now, so each refusal above has passed the lead alone.
    at += static_cast<std::size_t>(more);
    return c;
}

std::string shown(std::string_view name) {
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t from = at;
        const char32_t c = next_char(name, at);
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (control || c == kNotUtf8) out += '?';
        else out.append(name, from, at - from);
    }
    return out;
}

}  // namespace text
