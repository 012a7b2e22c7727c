// What a sample of run times comes to: its middle, its ends, the scaling of
// copies, and the difference between two samples with its test.
#include "statistics.h"

#include <algorithm>
#include <cstdio>

namespace picalc::stats {

// Takes its vector by value, so sorting never reorders the caller's. Empty gives 0, and an even
// count averages the middle two: {4, 1, 3, 2} sorts to 1 2 3 4, giving (2 + 3) / 2 = 2.5.
double median_of(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Spread spread_of(const std::vector<double>& values) {
    Spread spread;
    // An empty sample leaves every field at its default.
    if (!values.empty()) {
        spread.median = median_of(values);
        spread.minimum = *std::min_element(values.begin(), values.end());
        spread.maximum = *std::max_element(values.begin(), values.end());
    }
    return spread;
}

double scaling_of(double at_once, double single_median, double copy_median) {
    // 4 copies, a single median of 2.0 s and a copy median of 2.5 s give 4 × 2.0 / 2.5 = 3.2.
    return copy_median > 0 ? at_once * single_median / copy_median : 0;
}

double other_load(const ProcessorTimes& before, const ProcessorTimes& after, double own_seconds,
                  std::int32_t processors) {
    if (before.busy_seconds < 0 || after.busy_seconds < 0 || own_seconds < 0 || processors <= 0) {
        return -1;
    }
    // Total processor time divided by processors gives the elapsed time: 8 s over 4 processors is
    // 2 s. Busy 3 s minus own 1 s leaves 2 s, a load of 1.0, and a negative leftover counts as 0.
    const double elapsed = (after.total_seconds - before.total_seconds) / processors;
    if (elapsed <= 0) {
        return -1;
    }
    const double other = after.busy_seconds - before.busy_seconds - own_seconds;
    return other > 0 ? other / elapsed : 0;
}

double steal_load(const ProcessorTimes& before, const ProcessorTimes& after,
                  std::int32_t processors) {
    if (before.steal_seconds < 0 || after.steal_seconds < 0 || processors <= 0) {
        return -1;
    }
    const double elapsed = (after.total_seconds - before.total_seconds) / processors;
    if (elapsed <= 0) {
        return -1;
    }
    return std::max(0.0, after.steal_seconds - before.steal_seconds) / elapsed;
}

double processor_share(double own_seconds, double elapsed_seconds) {
    // The negated comparisons make NaN inputs return -1 too.
    if (!(own_seconds >= 0) || !(elapsed_seconds > 0)) {
        return -1;
    }
    return std::min(1.0, own_seconds / elapsed_seconds);
}

Difference difference_of(const std::vector<double>& a, const std::vector<double>& b) {
    Difference d;
    d.n_a = static_cast<std::int32_t>(a.size());
    d.n_b = static_cast<std::int32_t>(b.size());
    d.median_a = median_of(a);
    d.median_b = median_of(b);
    // An empty or zero-median B gives a ratio of 1.
    d.ratio = d.median_b > 0 ? d.median_a / d.median_b : 1;
    d.interval = ratio_interval(a, b);
    d.test = rank_sum_test(a, b);
    d.significant = d.test.p < significance_level;
    return d;
}

std::string p_text(double p) {
    // Below 0.01 it prints three decimals, otherwise two: 0.00793651 prints as p = 0.008 and 0.5
    // as p = 0.50.
    if (p < 0.001) {
        return "p < 0.001";
    }
    char text[32];
    static_cast<void>(std::snprintf(text, sizeof text, p < 0.01 ? "p = %.3f" : "p = %.2f", p));
    return text;
}

} // namespace picalc::stats
