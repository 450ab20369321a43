// --check: each item's colors and how well they read, as text or as
// tab-separated values.
#include <cstdio>
#include <string>

#include "colorblock/items.h"
#include "colors/palette.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"

namespace flow {

namespace {

// The measurements behind one item's line. suggested_ratio stays 0 without a suggestion, so test
// `suggestion` before reading it.
struct Weighed {
    double plain;     // the WCAG 2 ratio without the simulation
    double ratio;     // and as shown, through it
    double lc;        // APCA, as shown
    std::optional<std::uint8_t> suggestion;
    double suggested_ratio;
};

double ratio_of(const colors::Shown& s) { return colors::contrast_ratio(s.fg, s.bg); }

// Reads the active palette, bit 7 mode and vision, which must be set beforehand. Both ratios use
// the same palette and bit 7 meaning, so they differ by the simulation alone.
Weighed weigh(std::uint8_t attr) {
    using namespace colors;
    Weighed w{};
    w.plain = ratio_of(shown_colors(attr, active_palette, bit7_mode, Vision::Normal));
    const Shown shown = shown_colors(attr);
    w.ratio = ratio_of(shown);
    w.lc = apca_contrast(shown.fg, shown.bg);
    w.suggestion = readable_suggestion(attr, active_palette, bit7_mode, vision);
    // Measured through the simulation too, so it compares directly with `ratio`.
    if (w.suggestion) w.suggested_ratio = ratio_of(shown_colors(*w.suggestion));
    return w;
}

// Rounds for display only: a ratio of 4.46 prints as 4.5, while readability() is given the
// unrounded value.
std::string one_decimal(double x) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", x);
    return text;
}

}  // namespace

std::string contrast_report(const themes::ItemAttrs& attrs, bool tsv) {
    using namespace colors;
    const bool simulated = vision.kind != Vision::Normal;
    // The ratio without the simulation comes last, so the fields before it stay where scripts find them.
    std::string out =
        tsv ? "item\tforeground\tbackground\tblink\twcag\tapca\tverdict\tsuggestion\twcag_unsimulated\n" : "";
    for (const int i : colorblock::kMenuOrder) {
        const std::uint8_t attr = attrs[i];
        const Weighed w = weigh(attr);
        // Names come from the VGA palette, so they describe the attribute's own bits. For 0x1E
        // that is Yellow on Blue, where an MDA palette would reduce it to indexes 15 and 0.
        const Shown numbers = shown_colors(attr, vga_palette(), bit7_mode, Vision::Normal);
        const std::string suggested = w.suggestion ? colors_in_words(*w.suggestion, bit7_mode) : "";
        // The fields must keep the header's order. A missing suggestion leaves its field empty but
        // keeps the tabs, so the column count holds.
        if (tsv) {
            out += std::string(colorblock::color_items[i].name) + "\t" + kPalette[numbers.fg_index].name + "\t" +
                   kPalette[numbers.bg_index].name + "\t" + (numbers.blink ? "yes" : "no") + "\t" +
                   one_decimal(w.ratio) + "\t" + one_decimal(w.lc) + "\t" + readability(w.ratio) + "\t" + suggested +
                   "\t" + one_decimal(w.plain) + "\n";
            continue;
        }
        char figure[40], line[200];
        if (simulated) std::snprintf(figure, sizeof figure, "%5.1f:1 -> %4.1f:1", w.plain, w.ratio);
        else std::snprintf(figure, sizeof figure, "%5.1f:1", w.ratio);
        // The name is padded to 21 columns, matching the 21 spaces before "try", so a suggestion
        // lines up under the colours it would replace.
        std::snprintf(line, sizeof line, "%-21s%-36s%s  %-10s  Lc %6.1f\n", colorblock::color_items[i].name,
                      colors_in_words(attr, bit7_mode).c_str(), figure, readability(w.ratio), w.lc);
        out += line;
        if (w.suggestion) out += std::string(21, ' ') + "try " + suggested + " (" + one_decimal(w.suggested_ratio) + ":1)\n";
    }
    // Leaves before the legend, so the output is the header and rows alone.
    if (tsv) return out;
    out += "\n";
    if (simulated)
        out += "As " + simulation_name(vision) + " sees it (" + simulation_model(vision.kind) +
               "): the ratio without it, then with it.\n";
    // These limits are plain text, not taken from readability(), so a change to its verdicts has
    // to be repeated here.
    out += "WCAG 2 contrast ratio: ok from 4.5:1, low from 3:1, poor from 1.5:1, unreadable below.\n";
    out += std::string("Lc: ") + kApcaVersion +
           " lightness contrast, advice only (not a standard yet): |Lc| 75 body text, 60 other text, 45 large "
           "text.\n";
    return out;
}

}  // namespace flow
