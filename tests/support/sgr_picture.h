// Reading `huemark --picture -` in its default direct form: each cell's colors
// from the SGR before it, for tests that hold a drawing up against the picture.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"

namespace e2e {

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};

inline std::string shown(const Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

struct PictureCell {
    Rgb fg, bg;
    bool blink = false;
    bool underline = false;
    std::string text;  // the cell's character, UTF-8
};

// Reads `huemark --picture -`: each cell's colors from the SGR before it.
inline std::vector<std::vector<PictureCell>> read_picture(const std::string& text) {
    std::vector<std::vector<PictureCell>> rows(1);
    PictureCell current;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\x1b') {
            const std::size_t end = text.find('m', i);
            const std::string params = text.substr(i + 2, end - i - 2);
            std::vector<int> p;
            for (std::size_t at = 0; at <= params.size();) {
                const std::size_t semi = params.find(';', at);
                p.push_back(std::stoi(params.substr(at, semi - at)));
                if (semi == std::string::npos) break;
                at = semi + 1;
            }
            current = PictureCell{};
            for (std::size_t k = 0; k < p.size(); ++k) {
                if (p[k] == 5) current.blink = true;
                if (p[k] == 4) current.underline = true;
                if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                    (p[k] == 38 ? current.fg : current.bg) = {p[k + 2], p[k + 3], p[k + 4]};
                    k += 4;
                }
            }
            i = end + 1;
        } else if (text[i] == '\n') {
            rows.emplace_back();
            ++i;
        } else {
            const unsigned char lead = static_cast<unsigned char>(text[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            rows.back().push_back(current);
            rows.back().back().text = text.substr(i, length);
            i += length;
        }
    }
    rows.pop_back();  // after the last line's end
    return rows;
}

// The picture of the start-up screen of the run's folder, as --picture - draws it.
inline std::vector<std::vector<PictureCell>> picture_of(const std::string& dir, const std::vector<std::string>& args) {
    RunOptions options;
    options.args = {"--picture", "-"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    const PlainRun plain = run_without_terminal(dir, options);
    return read_picture(plain.output);
}

}  // namespace e2e
