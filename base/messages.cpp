/*
 * Fills a message's {NAME} parts by position alone, copying the text around them; the word between
 * the braces is never looked at.
 */
#include "base/messages.h"

namespace messages {

std::string filled(std::string_view pattern, std::initializer_list<std::string_view> parts) {
    std::string out;
    out.reserve(pattern.size() + 64);
    const std::string_view* part = parts.begin();
    for (std::size_t at = 0; at < pattern.size();) {
        const std::size_t open = pattern.find('{', at);
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        // Without a complete pair of braces ahead, the rest is copied as it stands.
        if (close == std::string_view::npos) {
            out.append(pattern.substr(at));
            break;
        }
        out.append(pattern.substr(at, open - at));
        if (part != parts.end()) out.append(*part++);
        at = close + 1;
    }
    return out;
}

}  // namespace messages
