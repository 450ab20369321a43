// The sRGB curve, WCAG 2 luminance and contrast, and the words for a ratio.
#include "colors/palette.h"

namespace colors {
namespace {

constexpr double clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

// The n-th root of x in 0..1, by Newton's steps from 1, which come down to it
// from above. The sRGB curve needs only x^2.4 and x^(1/2.4), so this spares
// the program the maths library, and a palette is worked out in a few
// microseconds.
constexpr double root(double x, int n) {
    if (x <= 0) return 0;
    double y = 1;
    for (int step = 0; step < 200; ++step) {
        double power = 1;  // y^(n-1)
        for (int k = 1; k < n; ++k) power *= y;
        const double next = ((n - 1) * y + x / power) / n;
        if (next >= y) break;  // no further down: as near as a double gets
        y = next;
    }
    return y;
}

// c^2.4 = c^2 * (c^2)^(1/5).
constexpr double power_2_4(double c) { return c * c * root(c * c, 5); }
// l^(1/2.4) = (l^5)^(1/12).
constexpr double power_1_over_2_4(double l) { return root(l * l * l * l * l, 12); }

constexpr double linearized(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : power_2_4((c + 0.055) / 1.055);
}

struct LinearTable {
    double of[256];
};
constexpr LinearTable make_linear_table() {
    LinearTable t{};
    for (int v = 0; v < 256; ++v) t.of[v] = linearized(v);
    return t;
}
constexpr LinearTable kLinear = make_linear_table();

}  // namespace

double linear_channel(std::uint8_t value) { return kLinear.of[value]; }

std::uint8_t encode_channel(double linear) {
    const double l = clamp01(linear);
    const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * power_1_over_2_4(l) - 0.055;
    return static_cast<std::uint8_t>(clamp01(c) * 255 + 0.5);
}

double relative_luminance(Rgb c) {
    return 0.2126 * linear_channel(c.r) + 0.7152 * linear_channel(c.g) + 0.0722 * linear_channel(c.b);
}

double contrast_ratio(Rgb fg, Rgb bg) {
    const double a = relative_luminance(fg), b = relative_luminance(bg);
    const double lighter = a > b ? a : b, darker = a > b ? b : a;
    return (lighter + 0.05) / (darker + 0.05);
}

const char* readability(double ratio) {
    if (ratio < kUnreadableBelow) return "unreadable";
    if (ratio < 3.0) return "poor";
    if (ratio < 4.5) return "low";
    return "ok";
}

}  // namespace colors
