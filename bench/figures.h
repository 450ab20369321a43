// Samples of one figure, summed up as median (min-max), and the lines printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Summary {
    double median = 0, min = 0, max = 0;
    std::size_t count = 0;
};

Summary summarize(std::vector<double> samples);

// "name: median (min-max) unit" with `decimals` places, then the note (if any).
std::string figure_line(const std::string& name, const Summary& s, const std::string& unit, int decimals);

// A target a figure's median is held against: at most `limit`.
struct Target {
    double limit;
    std::string text;  // how it reads, e.g. "<= 130 bytes"
};

// Prints the figure line, then "target ...: met" or "MISSED"; returns whether it was met.
bool print_figure(const std::string& name, const std::vector<double>& samples, const std::string& unit,
                  int decimals, const std::optional<Target>& target, const std::string& note = "");

}  // namespace bench
