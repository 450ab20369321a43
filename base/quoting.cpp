// Text quoted for a message, arguments too, and words quoted for the shell.
#include <cstdio>

#include "base/text.h"

namespace text {

std::string quoted(std::string_view text) {
    std::string out = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == kQuotedBytes) {
            out += "...";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7F || c == '\'' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

std::string quoted_argument(std::string_view word) {
    const std::string safe = shown(word);
    std::size_t end = 0;  // of the characters that fit
    for (std::size_t at = 0; at < safe.size();) {
        next_char(safe, at);
        if (at > kQuotedBytes) break;
        end = at;
    }
    return "'" + safe.substr(0, end) + (end < safe.size() ? "..." : "") + "'";
}

namespace {

// Whether the shell reads this byte at that place as itself.
bool plain_in_a_word(char c, std::size_t at) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // '~' is the shell's only at a word's start (an 8.3 name has it later).
    return std::string_view("/._-+,:@%=").find(c) != std::string_view::npos || (c == '~' && at > 0);
}

}  // namespace

std::string shell_word(std::string_view word) {
    bool plain = !word.empty();
    for (std::size_t i = 0; i < word.size() && plain; ++i) plain = plain_in_a_word(word[i], i);
    if (plain) return std::string(word);
    std::string out = "'";
    for (char c : shown(word)) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace text
