// What only the contrast check asks: the APCA lightness contrast and the
// nearest readable colours. Apart from what the screen runs, so its pages
// stay cold on the screen.
#include "colors/palette.h"

namespace colors {

namespace {

// Natural logarithm and exponential for what the sRGB curve's roots do not
// cover (APCA's powers, CIELAB's cube root), without the maths library.
constexpr double kLn2 = 0.69314718055994530942;
constexpr double ln(double x) {
    if (x <= 0) return -1e300;
    int exponent = 0;
    while (x >= 2) x /= 2, ++exponent;
    while (x < 1) x *= 2, --exponent;
    // ln x = 2 atanh((x - 1) / (x + 1)), the series converging fast for x in [1, 2).
    const double z = (x - 1) / (x + 1), z2 = z * z;
    double term = z, sum = 0;
    for (int k = 1; k < 60; k += 2) {
        sum += term / k;
        term *= z2;
    }
    return 2 * sum + exponent * kLn2;
}
constexpr double exp(double x) {
    int halvings = 0;
    while (x > 0.5 || x < -0.5) x /= 2, ++halvings;
    double term = 1, sum = 1;
    for (int k = 1; k < 20; ++k) {
        term *= x / k;
        sum += term;
    }
    while (halvings-- > 0) sum *= sum;
    return sum;
}
// x^y for x >= 0.
constexpr double power(double x, double y) { return x <= 0 ? 0 : exp(y * ln(x)); }

// CIELAB (D65) of a colour, for how far one colour is from another.
struct Lab {
    double l, a, b;
};
constexpr double lab_f(double t) {
    constexpr double d = 6.0 / 29;
    return t > d * d * d ? power(t, 1.0 / 3) : t / (3 * d * d) + 4.0 / 29;
}
Lab lab_of(Rgb c) {
    const double r = linear_channel(c.r), g = linear_channel(c.g), b = linear_channel(c.b);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    return {116 * lab_f(y) - 16, 500 * (lab_f(x) - lab_f(y)), 200 * (lab_f(y) - lab_f(z))};
}
double lab_distance(Rgb p, Rgb q) {
    const Lab a = lab_of(p), b = lab_of(q);
    const double dl = a.l - b.l, da = a.a - b.a, db = a.b - b.b;
    return dl * dl + da * da + db * db;  // squared: only compared
}

}  // namespace

double apca_contrast(Rgb text, Rgb bg) {
    const auto y_of = [](Rgb c) {
        const auto channel = [](std::uint8_t v) { return power(v / 255.0, 2.4); };
        double y = 0.2126729 * channel(c.r) + 0.7151522 * channel(c.g) + 0.0721750 * channel(c.b);
        if (y < 0.022) y += power(0.022 - y, 1.414);
        return y;
    };
    const double yt = y_of(text), yb = y_of(bg);
    if ((yb > yt ? yb - yt : yt - yb) < 0.0005) return 0;
    if (yb > yt) {
        const double sapc = (power(yb, 0.56) - power(yt, 0.57)) * 1.14;
        return sapc < 0.1 ? 0 : (sapc - 0.027) * 100;
    }
    const double sapc = (power(yb, 0.65) - power(yt, 0.62)) * 1.14;
    return sapc > -0.1 ? 0 : (sapc + 0.027) * 100;
}

std::optional<std::uint8_t> readable_suggestion(std::uint8_t attr, const Palette& palette, Bit7 bit7,
                                                const Simulation& v) {
    const auto reads = [&](int a) {
        const Shown s = shown_colors(static_cast<std::uint8_t>(a), palette, bit7, v);
        return contrast_ratio(s.fg, s.bg) >= kReadableFrom;
    };
    if (reads(attr)) return std::nullopt;
    // How far a candidate is from attr: the colours it changes, as the
    // palette shows them to anyone.
    const Shown was = shown_colors(attr, palette, bit7, Vision::Normal);
    const auto distance = [&](int a) {
        const Shown now = shown_colors(static_cast<std::uint8_t>(a), palette, bit7, Vision::Normal);
        return lab_distance(was.fg, now.fg) + lab_distance(was.bg, now.bg);
    };
    const int fg = attr & 0x0F, back = attr & 0x70, bit_7 = attr & 0x80;
    int best = -1;
    double best_distance = 0;
    const auto weigh = [&](int a) {
        if (a == attr || !reads(a)) return;
        const double d = distance(a);
        if (best < 0 || d < best_distance) best = a, best_distance = d;
    };
    for (int f = 0; f < 16; ++f) weigh(bit_7 | back | f);
    if (best < 0)
        for (int b = 0; b < 8; ++b) weigh(bit_7 | (b << 4) | fg);
    if (best < 0)
        for (int b = 0; b < 8; ++b)
            for (int f = 0; f < 16; ++f) weigh(bit_7 | (b << 4) | f);
    if (best < 0) return std::nullopt;
    return static_cast<std::uint8_t>(best);
}

}  // namespace colors
