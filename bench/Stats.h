// Small statistics for the table: medians, percentiles and the spread of a
// figure over the runs.
#pragma once
#include <string>
#include <vector>

namespace bench {

// Linear interpolation between the closest ranks; p from 0 to 100.
double Percentile(std::vector<double> values, double p);
inline double Median(const std::vector<double>& values) { return Percentile(values, 50); }

// A figure measured once per run.
struct Series {
    std::vector<double> perRun;
    void Add(double v) { perRun.push_back(v); }
    bool Empty() const { return perRun.empty(); }
    double Median() const { return bench::Median(perRun); }
    double Min() const;
    double Max() const;
};

// "12.3 (11.9-13.0)": median over the runs and their range, with the
// given number of decimals.
std::string MedianAndSpread(const Series& s, int decimals);

}  // namespace bench
