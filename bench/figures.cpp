/*
 * Reduces the samples of a figure to median, lowest and highest, and prints them as one line, with
 * the verdict on a target when there is one. Only the median is held against the target, so a
 * single slow run shows in the range without deciding the result.
 */
#include "bench/figures.h"

#include <algorithm>
#include <cstdio>

namespace bench {

Summary summarize(std::vector<double> samples) {
    Summary s;
    s.count = samples.size();
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    // An even count takes the mean of the middle two: 1, 2, 4, 9 gives 3.
    s.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    s.min = samples.front();
    s.max = samples.back();
    return s;
}

std::string figure_line(const std::string& name, const Summary& s, const std::string& unit, int decimals) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: %.*f (%.*f-%.*f) %s", name.c_str(), decimals, s.median, decimals,
                  s.min, decimals, s.max, unit.c_str());
    return text;
}

bool print_figure(const std::string& name, const std::vector<double>& samples, const std::string& unit,
                  int decimals, const std::optional<Target>& target, const std::string& note) {
    // Without samples the figure counts as missed even when it has no target, so failed runs
    // cannot pass for a met one.
    if (samples.empty()) {
        std::printf("%s: no samples (the runs failed)\n", name.c_str());
        return false;
    }
    const Summary s = summarize(samples);
    std::string line = figure_line(name, s, unit, decimals);
    bool met = true;
    if (target) {
        met = s.median <= target->limit;
        line += "  [target " + target->text + ": " + (met ? "met" : "MISSED") + "]";
    }
    if (!note.empty()) line += "  " + note;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return met;
}

}  // namespace bench
