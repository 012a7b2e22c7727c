// Where a series of one machine's records changed level: Pettitt's rank
// statistic, its p-value from seeded permutations, Holm's step-down over
// machines, and the sizes of a step, all on ranks or medians so that one
// wild record moves nothing much.
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace picalc::stats {
namespace {

// Ranks 1..n, ties sharing their mean, doubled so that they stay whole.
std::vector<std::int64_t> doubled_ranks(const std::vector<double>& x) {
    std::vector<std::size_t> order(x.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::vector<std::int64_t> ranks(x.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && x[order[j + 1]] == x[order[i]]) {
            ++j;
        }
        // Doubled mean of ranks i+1 .. j+1.
        const auto doubled = static_cast<std::int64_t>(i + j + 2);
        for (std::size_t k = i; k <= j; ++k) {
            ranks[order[k]] = doubled;
        }
        i = j + 1;
    }
    return ranks;
}

// The largest |U_t| over the allowed splits, with U_t computed from ranks:
// U_t = sum over i <= t < j of sign(x_j - x_i) = 2 (r_1 + ... + r_t) - t (n + 1),
// whole though ranks tie, as the ranks here are doubled. Its split is the
// first that reaches it.
struct Largest {
    std::int64_t k = 0;
    std::size_t split = 0;
};
Largest largest(const std::vector<std::int64_t>& ranks, std::size_t min_side) {
    Largest best;
    const auto n = static_cast<std::int64_t>(ranks.size());
    std::int64_t sum = 0;
    for (std::size_t t = 1; t + min_side <= ranks.size(); ++t) {
        sum += ranks[t - 1];
        if (t < min_side) {
            continue;
        }
        const std::int64_t u = static_cast<std::int64_t>(t) * (n + 1) - sum;
        if (std::llabs(u) > best.k) {
            best = {std::llabs(u), t};
        }
    }
    return best;
}

// SplitMix64: small, fast and the same on every platform.
std::uint64_t next(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
}

} // namespace

ChangeTest pettitt_test(const std::vector<double>& x, std::size_t min_side,
                        std::int32_t permutations, std::uint64_t seed) {
    ChangeTest test;
    if (min_side == 0 || x.size() < 2 * min_side) {
        return test;
    }
    std::vector<std::int64_t> ranks = doubled_ranks(x);
    const Largest observed = largest(ranks, min_side);
    test.tested = true;
    test.split = observed.split;
    test.statistic = static_cast<double>(observed.k);
    // Fisher-Yates shuffles of the ranks: under no change every order of the
    // records is as likely as the one seen.
    std::int64_t as_large = 0;
    std::uint64_t state = seed;
    for (std::int32_t p = 0; p < permutations; ++p) {
        for (std::size_t i = ranks.size() - 1; i > 0; --i) {
            const std::size_t j = static_cast<std::size_t>(next(state) % (i + 1));
            std::swap(ranks[i], ranks[j]);
        }
        as_large += largest(ranks, min_side).k >= observed.k ? 1 : 0;
    }
    test.p = static_cast<double>(as_large + 1) / (permutations + 1.0);
    return test;
}

double smallest_change_p(std::size_t n) {
    if (n < 2) {
        return 1;
    }
    // Only the split into halves separated completely reaches the largest
    // statistic: two orders of the records in C(n, n/2) (four for odd n,
    // whose two middle splits both reach it).
    const std::size_t half = n / 2;
    double ways = 1;
    for (std::size_t i = 1; i <= half; ++i) {
        ways = ways * static_cast<double>(n - half + i) / static_cast<double>(i);
    }
    return std::min(1.0, (n % 2 == 0 ? 2.0 : 4.0) / ways);
}

std::vector<double> holm_levels(const std::vector<double>& p, double level, double cap) {
    std::vector<std::size_t> order(p.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&p](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    std::vector<double> levels(p.size(), 0);
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        const double at = std::min(cap, level / static_cast<double>(p.size() - rank));
        if (!(p[order[rank]] < at)) {
            break; // this and every larger p keep level 0: not rejected
        }
        levels[order[rank]] = at;
    }
    return levels;
}

double robust_spread(const std::vector<double>& residuals) {
    std::vector<double> absolute;
    absolute.reserve(residuals.size());
    for (const double r : residuals) {
        absolute.push_back(std::fabs(r));
    }
    return absolute.empty() ? 0 : 1.4826 * median_of(absolute);
}

double hodges_lehmann_shift(const std::vector<double>& before, const std::vector<double>& after) {
    std::vector<double> differences;
    differences.reserve(before.size() * after.size());
    for (const double b : before) {
        for (const double a : after) {
            differences.push_back(a - b);
        }
    }
    return differences.empty() ? 0 : median_of(differences);
}

} // namespace picalc::stats
