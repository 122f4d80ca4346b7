/*
 * Each figure picks a sample by index in a sorted copy, without interpolation, and is zero when
 * there are no samples.
 */
#pragma once

// The figures the benchmarks print from their samples.

#include <algorithm>
#include <vector>

namespace velko::bench {

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Of four samples, p 0.5 takes index 2, the upper middle; p 1 would index 4 and is clamped to
    // the last.
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

inline double median(std::vector<double> v)
{
    return percentile(std::move(v), 0.5);
}

inline double worst(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace velko::bench
