#include "Stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    double rank = p / 100.0 * static_cast<double>(values.size() - 1);
    size_t low = static_cast<size_t>(std::floor(rank));
    size_t high = std::min(low + 1, values.size() - 1);
    double part = rank - static_cast<double>(low);
    return values[low] + (values[high] - values[low]) * part;
}

double Series::Min() const {
    return perRun.empty() ? NAN : *std::min_element(perRun.begin(), perRun.end());
}

double Series::Max() const {
    return perRun.empty() ? NAN : *std::max_element(perRun.begin(), perRun.end());
}

std::string MedianAndSpread(const Series& s, int decimals) {
    if (s.Empty()) return "n/a";
    char text[96];
    std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", decimals, s.Median(), decimals, s.Min(),
                  decimals, s.Max());
    return text;
}

}  // namespace bench
