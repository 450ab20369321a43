// --check: each item's colors and how well they read.
#include <cstdio>
#include <string>

#include "colorblock/items.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "colors/palette.h"

namespace flow {

std::string contrast_report(const std::array<std::uint8_t, 10>& attrs) {
    std::string out;
    for (const int i : menu_item_order()) {
        const std::uint8_t attr = attrs[i];
        const screenkit::Shown shown = screenkit::shown_colors(attr, screenkit::active_palette, screenkit::bit7_mode,
                                                               screenkit::Vision::Normal);
        const double ratio = screenkit::contrast_ratio(shown.fg, shown.bg);
        char line[160];
        std::snprintf(line, sizeof line, "%-21s%-36s%5.1f:1  %s\n", colorblock::color_items[i].name,
                      screenkit::colors_in_words(attr, screenkit::bit7_mode).c_str(), ratio,
                      screenkit::readability(ratio));
        out += line;
    }
    return out;
}

}  // namespace flow
