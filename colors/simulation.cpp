// Colour vision simulated: the published models' matrices, a kind's name,
// and --simulate's KIND[:SEVERITY].
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "colors/palette.h"
#include "colors/messages.h"

namespace colors {
namespace {

using Matrix = double[3][3];

// Rows give the output R, G, B from the linear input R, G, B.
constexpr Matrix kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// The first two rows are equal, so output red and green come out the same and colours that differ
// only along that axis merge. Each row sums to 1, which leaves white and the greys as they are; a
// replacement matrix has to keep that.
constexpr Matrix kVienotProtanopia = {
    {0.11238, 0.88762, 0.00000}, {0.11238, 0.88762, -0.00000}, {0.00401, -0.00401, 1.00000}};
constexpr Matrix kVienotDeuteranopia = {
    {0.29275, 0.70725, 0.00000}, {0.29275, 0.70725, -0.00000}, {-0.02234, 0.02234, 1.00000}};
// Tritanopia: two half-planes split by the normal kBrettelSplit.
constexpr double kBrettelSplit[3] = {0.03901, -0.02788, -0.01113};
// Entry 0 is for the side of the split where the dot product is zero or more, entry 1 for the
// negative side. The split's coefficients sum to 0, so greys lie on the boundary, where both
// matrices leave them grey to within rounding.
constexpr Matrix kBrettelTritanopia[2] = {
    {{1.01277, 0.13548, -0.14826}, {-0.01243, 0.86812, 0.14431}, {0.07589, 0.80500, 0.11911}},
    {{0.93678, 0.18979, -0.12657}, {0.06154, 0.81526, 0.12320}, {-0.37562, 1.12767, 0.24796}}};

// Machado, Oliveira and Fernandes 2009 by severity in tenths, 0.1 to 1.0
// (0.0 is the identity), for protanomaly, deuteranomaly and tritanomaly.
constexpr Matrix kMachado[3][10] = {
    {
        {{0.856167, 0.182038, -0.038205}, {0.029342, 0.955115, 0.015544}, {-0.002880, -0.001563, 1.004443}},
        {{0.734766, 0.334872, -0.069637}, {0.051840, 0.919198, 0.028963}, {-0.004928, -0.004209, 1.009137}},
        {{0.630323, 0.465641, -0.095964}, {0.069181, 0.890046, 0.040773}, {-0.006308, -0.007724, 1.014032}},
        {{0.539009, 0.579343, -0.118352}, {0.082546, 0.866121, 0.051332}, {-0.007136, -0.011959, 1.019095}},
        {{0.458064, 0.679578, -0.137642}, {0.092785, 0.846313, 0.060902}, {-0.007494, -0.016807, 1.024301}},
        {{0.385450, 0.769005, -0.154455}, {0.100526, 0.829802, 0.069673}, {-0.007442, -0.022190, 1.029632}},
        {{0.319627, 0.849633, -0.169261}, {0.106241, 0.815969, 0.077790}, {-0.007025, -0.028051, 1.035076}},
        {{0.259411, 0.923008, -0.182420}, {0.110296, 0.804340, 0.085364}, {-0.006276, -0.034346, 1.040622}},
        {{0.203876, 0.990338, -0.194214}, {0.112975, 0.794542, 0.092483}, {-0.005222, -0.041043, 1.046265}},
        {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},
    },
    {
        {{0.866435, 0.177704, -0.044139}, {0.049567, 0.939063, 0.011370}, {-0.003453, 0.007233, 0.996220}},
        {{0.760729, 0.319078, -0.079807}, {0.090568, 0.889315, 0.020117}, {-0.006027, 0.013325, 0.992702}},
        {{0.675425, 0.433850, -0.109275}, {0.125303, 0.847755, 0.026942}, {-0.007950, 0.018572, 0.989378}},
        {{0.605511, 0.528560, -0.134071}, {0.155318, 0.812366, 0.032316}, {-0.009376, 0.023176, 0.986200}},
        {{0.547494, 0.607765, -0.155259}, {0.181692, 0.781742, 0.036566}, {-0.010410, 0.027275, 0.983136}},
        {{0.498864, 0.674741, -0.173604}, {0.205199, 0.754872, 0.039929}, {-0.011131, 0.030969, 0.980162}},
        {{0.457771, 0.731899, -0.189670}, {0.226409, 0.731012, 0.042579}, {-0.011595, 0.034333, 0.977261}},
        {{0.422823, 0.781057, -0.203881}, {0.245752, 0.709602, 0.044646}, {-0.011843, 0.037423, 0.974421}},
        {{0.392952, 0.823610, -0.216562}, {0.263559, 0.690210, 0.046232}, {-0.011910, 0.040281, 0.971630}},
        {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},
    },
    {
        {{0.926670, 0.092514, -0.019184}, {0.021191, 0.964503, 0.014306}, {0.008437, 0.054813, 0.936750}},
        {{0.895720, 0.133330, -0.029050}, {0.029997, 0.945400, 0.024603}, {0.013027, 0.104707, 0.882266}},
        {{0.905871, 0.127791, -0.033662}, {0.026856, 0.941251, 0.031893}, {0.013410, 0.148296, 0.838294}},
        {{0.948035, 0.089490, -0.037526}, {0.014364, 0.946792, 0.038844}, {0.010853, 0.193991, 0.795156}},
        {{1.017277, 0.027029, -0.044306}, {-0.006113, 0.958479, 0.047634}, {0.006379, 0.248708, 0.744913}},
        {{1.104996, -0.046633, -0.058363}, {-0.032137, 0.971635, 0.060503}, {0.001336, 0.317922, 0.680742}},
        {{1.193214, -0.109812, -0.083402}, {-0.058496, 0.979410, 0.079086}, {-0.002346, 0.403492, 0.598854}},
        {{1.257728, -0.139648, -0.118081}, {-0.078003, 0.975409, 0.102594}, {-0.003316, 0.501214, 0.502102}},
        {{1.278864, -0.125333, -0.153531}, {-0.084748, 0.957674, 0.127074}, {-0.000989, 0.601151, 0.399838}},
        {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},
    },
};

// `out` must be a different object from `in`: each row is stored while later rows still read all
// of the input. Nothing is clamped, and the negative entries can push a result outside 0 to 1.
void multiply(const Matrix& m, const Linear& in, Linear& out) {
    for (int row = 0; row < 3; ++row) out[row] = m[row][0] * in[0] + m[row][1] * in[1] + m[row][2] * in[2];
}

// Machado's matrix for a kind (0-2) at a severity 0-1: each entry linearly
// between the tenths on either side.
void machado_at(int kind, double severity, Matrix& m) {
    // Clamping keeps the table indexes below in range whatever severity a caller passes.
    const double tenths = std::clamp(severity, 0.0, 1.0) * 10;
    int low = static_cast<int>(tenths);
    if (tenths - low > 1 - 1e-9) ++low;  // 0.6 * 10 may come out a hair below 6
    if (low > 10) low = 10;
    // Within 1e-9 of a tenth the weight is 0, so the table's own entry is used unblended; this
    // also catches the tiny negative difference left when low was just raised. Severity 0.65 gives
    // tenths 6.5, low 6 and t 0.5, halfway between the matrices for 0.6 and 0.7.
    const double t = low == 10 ? 0 : tenths - low < 1e-9 ? 0 : tenths - low;
    // The table starts at 0.1, so tenth n sits at index n - 1, and tenth 0 has to come from the
    // identity.
    const Matrix& a = low == 0 ? kIdentity : kMachado[kind][low - 1];
    // At full severity there is no next entry; reusing a avoids reading past the tenth one.
    const Matrix& b = low == 10 ? a : kMachado[kind][low];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a[r][c] + (b[r][c] - a[r][c]) * t;
}

}  // namespace

// Normal vision returns the colour untouched, without a round trip through linear light. The other
// kinds are decoded first, because the matrices are meant for linear values and not for the stored
// channel bytes.
Rgb simulate(Rgb c, const Simulation& v) {
    if (v.kind == Vision::Normal) return c;
    const Linear out = simulate_linear({linear_channel(c.r), linear_channel(c.g), linear_channel(c.b)}, v);
    return {encode_channel(out[0]), encode_channel(out[1]), encode_channel(out[2])};
}

// Works on linear values throughout and returns them unclamped. The result starts as a copy of the
// input, which is the whole answer for Normal and gives multiply() the separate output it needs.
Linear simulate_linear(const Linear& in, const Simulation& v) {
    Linear out = in;
    switch (v.kind) {
        case Vision::Normal: break;
        case Vision::Protanopia: multiply(kVienotProtanopia, in, out); break;
        case Vision::Deuteranopia: multiply(kVienotDeuteranopia, in, out); break;
        case Vision::Tritanopia: {
            // The sign picks the half-plane: pure red gives 0.03901 and takes matrix 0, pure green
            // gives -0.02788 and takes matrix 1.
            const double side = kBrettelSplit[0] * in[0] + kBrettelSplit[1] * in[1] + kBrettelSplit[2] * in[2];
            multiply(kBrettelTritanopia[side >= 0 ? 0 : 1], in, out);
            break;
        }
        case Vision::Achromatopsia:
            // The weights sum to 1, so white stays white, and pure green becomes a grey of 0.7152
            // in linear light.
            out[0] = out[1] = out[2] = 0.2126 * in[0] + 0.7152 * in[1] + 0.0722 * in[2];
            break;
        // The kinds with a severity end here. Whatever is neither Protanomaly nor Deuteranomaly
        // uses the third table, so a new kind of vision needs its own case above.
        default: {
            Matrix m;
            machado_at(v.kind == Vision::Protanomaly ? 0 : v.kind == Vision::Deuteranomaly ? 1 : 2, v.severity, m);
            multiply(m, in, out);
        }
    }
    return out;
}

// The kind's number indexes kVisionNames, so the names must stay in the enum's order. Severity is
// rounded to hundredths and a last digit of 0 is dropped: 0.65 gives " 0.65", 0.6 gives " 0.6".
// Printing whole numbers around a literal point keeps the locale's decimal sign out.
std::string simulation_name(const Simulation& s) {
    std::string name(kVisionNames[static_cast<int>(s.kind)]);
    if (has_severity(s.kind)) {
        const int hundredths = static_cast<int>(s.severity * 100 + 0.5);
        char text[16];
        std::snprintf(text, sizeof text, hundredths % 10 ? " %d.%02d" : " %d.%d", hundredths / 100,
                      hundredths % 10 ? hundredths % 100 : hundredths % 100 / 10);
        name += text;
    }
    return name;
}

// The grouping has to follow the switch in simulate_linear(), since the report credits the model
// named here for the figures it shows.
const char* simulation_model(Vision v) {
    switch (v) {
        case Vision::Protanopia:
        case Vision::Deuteranopia: return "Vienot 1999";
        case Vision::Tritanopia: return "Brettel 1997";
        case Vision::Achromatopsia: return "luminance";
        case Vision::Normal: return "none";
        default: return "Machado 2009";
    }
}

namespace {

// A decimal as it may be written (1, 1.0, .5, 5e-1), read alike in every
// locale: true, with its value, when it lies from 0.1 to 1. The digits are
// weighed as 0.DIGITS x 10^power, the first of them not 0, which settles
// the range exactly: power 0 is 0.1 up to 1, power 1 only 1 itself.
bool decimal_from_a_tenth_to_one(std::string_view text, double& value) {
    std::string digits;  // the significant ones, the leading zeros dropped
    long power = 0;
    bool any = false, point = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Only the first point is taken here; a second one ends the loop below and is then
        // refused, as it is not an exponent.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        any = true;
        if (digits.empty() && c == '0') {
            // A leading zero after the point lowers the power, one before it counts for nothing:
            // 0.05 becomes digits "5" with power -1, which is too small.
            if (point) --power;
            continue;
        }
        // Counted even when the digit itself is no longer stored, so a long number keeps its size.
        if (!point) ++power;
        if (digits.size() < 24) digits += c;  // enough for a double; the rest only fine-tunes it
    }
    // Refuses an empty text, a lone point and a bare exponent such as "e-1".
    if (!any) return false;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') return false;
        ++i;
        const bool minus = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        // An exponent needs at least one digit: "5e" and "5e-" are refused.
        if (i == text.size()) return false;
        long exponent = 0;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            // Further digits are still checked but no longer added, so a long exponent cannot
            // overflow.
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        power += minus ? -exponent : exponent;
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) return false;  // zero
    // Power 1 covers 1 up to 10, of which only 1 is allowed. With the trailing zeros gone, 1, 1.0
    // and 10e-1 all arrive here as "1".
    if (power == 1) {
        if (digits != "1") return false;
        value = 1.0;
        return true;
    }
    if (power != 0) return false;
    long double fraction = 0;
    // Built from the last digit back: "25" goes 0.5, then (0.5 + 2) / 10 = 0.25.
    for (auto d = digits.rbegin(); d != digits.rend(); ++d) fraction = (fraction + (*d - '0')) / 10;
    value = static_cast<double>(fraction);
    return true;
}

}  // namespace

// Writes `out` only on success and `why` only on failure, so a refused text leaves the caller's
// earlier simulation in place.
bool parse_simulation(std::string_view text, Simulation& out, std::string& why) {
    const std::size_t colon = text.find(':');
    // Without a colon, find() returns npos and substr() takes the whole text as the kind.
    const std::string_view kind = text.substr(0, colon);
    int found = -1;
    for (int i = 1; i < static_cast<int>(std::size(kVisionNames)); ++i)  // "normal" is no --simulate
        if (kVisionNames[i] == kind) found = i;
    if (found < 0) {
        why = said(Msg::NotAVision);
        return false;
    }
    const auto v = static_cast<Vision>(found);
    if (colon == std::string_view::npos) {
        out = {v, has_severity(v) ? kDefaultSeverity : 1.0};
        return true;
    }
    // Any colon is refused for these kinds, even with nothing after it.
    if (!has_severity(v)) {
        why = said(Msg::NoSeverity);
        return false;
    }
    double severity = 0;
    // A colon with nothing after it passes an empty text, which has no digit and so is a bad
    // severity, not the default one.
    if (!decimal_from_a_tenth_to_one(text.substr(colon + 1), severity)) {
        why = said(Msg::BadSeverity);
        return false;
    }
    out = {v, severity};
    return true;
}

}  // namespace colors
