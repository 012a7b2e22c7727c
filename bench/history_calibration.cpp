// How often picalc-compare --history names a machine that did not change,
// and how often it finds one that did: series resampled from real record
// medians of one machine, in blocks of 3 or 4 records so that a host's
// persistence from one sitting to the next survives, with and without a
// step of 1, 2 or 3 times their spread.
//
//   history_calibration [--fleets N] [--series N] [--level L] [--machine-level L] MEDIAN...
//
// --level and --machine-level try other design levels than picalc-compare's
// (the whole report's, and any one machine's).
//
// The medians are one machine's records in the order made
// (scripts/calibrate_history prints them). Everything is seeded: the same
// medians give the same figures.
#include "history.h"
#include "record_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using picalc::compare::build_history;
using picalc::compare::History;
using picalc::compare::RecordFile;

std::uint64_t state = 20261213;
std::uint64_t draw() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
}

// LENGTH values from MEDIANS, block by block: each block of 3 or 4 starts at
// a random record and runs on in order, round the end.
std::vector<double> resampled(const std::vector<double>& medians, std::size_t length) {
    std::vector<double> series;
    while (series.size() < length) {
        const std::size_t block = 3 + draw() % 2;
        const std::size_t start = draw() % medians.size();
        for (std::size_t i = 0; i < block && series.size() < length; ++i) {
            series.push_back(medians[(start + i) % medians.size()]);
        }
    }
    return series;
}

// A machine's records of those medians, a day apart, as the history reads them.
void add_machine(const std::string& machine, const std::vector<double>& medians,
                 std::vector<RecordFile>& files) {
    files.reserve(files.size() + medians.size());
    for (std::size_t k = 0; k < medians.size(); ++k) {
        RecordFile file;
        file.genuine = true;
        file.name = machine + "-" + std::to_string(k);
        file.path = file.name + ".txt";
        file.digit_count = 9999;
        file.times = {medians[k]};
        char started[48];
        static_cast<void>(std::snprintf(started, sizeof started, "2026-%02zu-%02zuT09:00:00Z",
                                        1 + k / 28, 1 + k % 28));
        file.header = {{"Machine", machine}, {"Started", started}};
        files.push_back(std::move(file));
    }
}

// A draw from the standard normal distribution (Box-Muller).
double normal() {
    constexpr double two_pi = 6.283185307179586;
    const double u = (static_cast<double>(draw() >> 11U) + 0.5) / 9007199254740992.0;
    const double v = static_cast<double>(draw() >> 11U) / 9007199254740992.0;
    return std::sqrt(-2 * std::log(u)) * std::cos(two_pi * v);
}

// The test no other beats on independent normal records of a known spread:
// the largest standardised difference of the means over the splits that
// leave 4 records a side, and the split where it lies.
struct Best {
    double z = 0;
    std::size_t split = 0;
};
Best known_spread_test(const std::vector<double>& x) {
    const auto n = static_cast<double>(x.size());
    double total = 0;
    for (const double v : x) {
        total += v;
    }
    Best best;
    double before = 0;
    for (std::size_t t = 1; t + 4 <= x.size(); ++t) {
        before += x[t - 1];
        if (t < 4) {
            continue;
        }
        const auto k = static_cast<double>(t);
        const double z =
            std::fabs((total - before) / (n - k) - before / k) * std::sqrt(k * (n - k) / n);
        if (z > best.z) {
            best = {z, t};
        }
    }
    return best;
}

// How often that test finds a step of K (in units of the spread) at LEVEL,
// and places it within one record, on series of LENGTH with 6 or more
// records a side: the most any test could do, were the records independent
// and their spread known.
std::pair<double, double> best_possible(double k, double level, std::size_t length,
                                        std::size_t series) {
    std::vector<double> x(length);
    std::vector<double> null_z;
    constexpr std::size_t null_series = 200000;
    null_z.reserve(null_series);
    for (std::size_t s = 0; s < null_series; ++s) {
        for (double& v : x) {
            v = normal();
        }
        null_z.push_back(known_spread_test(x).z);
    }
    std::sort(null_z.begin(), null_z.end());
    const double critical =
        null_z[static_cast<std::size_t>((1 - level) * static_cast<double>(null_series))];
    std::size_t found = 0;
    std::size_t placed = 0;
    for (std::size_t s = 0; s < series; ++s) {
        const std::size_t at = 6 + draw() % (length - 11);
        for (std::size_t i = 0; i < length; ++i) {
            x[i] = normal() + (i >= at ? k : 0);
        }
        const Best best = known_spread_test(x);
        found += best.z > critical ? 1U : 0U;
        placed += best.z > critical && best.split + 1 >= at && best.split <= at + 1 ? 1U : 0U;
    }
    return {static_cast<double>(found) / static_cast<double>(series),
            static_cast<double>(placed) / static_cast<double>(series)};
}

double log_spread(const std::vector<double>& medians) {
    std::vector<double> logs;
    logs.reserve(medians.size());
    for (const double m : medians) {
        logs.push_back(std::log(m));
    }
    const double middle = picalc::stats::median_of(logs);
    for (double& v : logs) {
        v -= middle;
    }
    return picalc::stats::robust_spread(logs);
}

} // namespace

int main(int argc, char** argv) {
    std::size_t fleets = 1000;
    std::size_t singles = 2000;
    std::vector<double> medians;
    picalc::compare::HistoryOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--fleets" || argument == "--series") && i + 1 < argc) {
            (argument == "--fleets" ? fleets : singles) = std::strtoul(argv[++i], nullptr, 10);
        } else if ((argument == "--level" || argument == "--machine-level") && i + 1 < argc) {
            (argument == "--level" ? options.level : options.machine_level) =
                std::strtod(argv[++i], nullptr);
        } else {
            medians.push_back(std::strtod(argv[i], nullptr));
        }
    }
    if (medians.size() < 4) {
        static_cast<void>(
            std::fprintf(stderr, "usage: history_calibration [--fleets N] [--series N] [--level L] "
                                 "[--machine-level L] MEDIAN...\n"));
        return 2;
    }
    const double sigma = log_spread(medians);
    static_cast<void>(std::printf("%zu medians, spread between sittings (sigma) %.2f %%; levels "
                                  "%.3f for a report, %.4f for one machine\n",
                                  medians.size(), (std::exp(sigma) - 1) * 100, options.level,
                                  options.machine_level));
    constexpr std::size_t length = 20;

    std::size_t alarms = 0;
    for (std::size_t s = 0; s < singles; ++s) {
        std::vector<RecordFile> files;
        add_machine("m", resampled(medians, length), files);
        alarms += build_history(files, options).new_changes > 0 ? 1U : 0U;
    }
    static_cast<void>(std::printf(
        "steady machine, %zu records: %zu of %zu series report a change (%.2f %%)\n", length,
        alarms, singles, 100.0 * static_cast<double>(alarms) / static_cast<double>(singles)));

    std::size_t fleet_alarms = 0;
    for (std::size_t f = 0; f < fleets; ++f) {
        std::vector<RecordFile> files;
        for (std::size_t m = 0; m < 40; ++m) {
            add_machine("m" + std::to_string(m), resampled(medians, length), files);
        }
        fleet_alarms += build_history(files, options).new_changes > 0 ? 1U : 0U;
    }
    static_cast<void>(std::printf(
        "steady fleet of 40 machines, %zu records each: %zu of %zu reports name a machine "
        "(%.2f %%)\n",
        length, fleet_alarms, fleets,
        100.0 * static_cast<double>(fleet_alarms) / static_cast<double>(fleets)));

    for (const double k : {1.0, 2.0, 3.0}) {
        std::size_t found = 0;
        std::size_t off_by[3] = {0, 0, 0}; // at its place, one record off, further
        for (std::size_t s = 0; s < singles; ++s) {
            std::vector<double> series = resampled(medians, length);
            const std::size_t at = 6 + draw() % (length - 11); // 6 or more records each side
            for (std::size_t i = at; i < length; ++i) {
                series[i] *= std::exp(k * sigma);
            }
            std::vector<RecordFile> files;
            add_machine("m", series, files);
            const History h = build_history(files, options);
            if (h.series.front().changes.empty()) {
                continue;
            }
            ++found;
            std::size_t nearest = length;
            for (const auto& change : h.series.front().changes) {
                const std::size_t off = change.after > at ? change.after - at : at - change.after;
                nearest = std::min(nearest, off);
            }
            ++off_by[std::min<std::size_t>(nearest, 2)];
        }
        const auto share = [singles](std::size_t count) {
            return 100.0 * static_cast<double>(count) / static_cast<double>(singles);
        };
        static_cast<void>(std::printf(
            "a step of %.0f sigma (%.2f %%), 6 or more records each side: found in %.1f %% "
            "(at its place %.1f %%, one record off %.1f %%, further %.1f %%); within one "
            "record of its place in %.1f %%\n",
            k, (std::exp(k * sigma) - 1) * 100, share(found), share(off_by[0]), share(off_by[1]),
            share(off_by[2]), share(off_by[0] + off_by[1])));
        const auto [best_found, best_placed] =
            best_possible(k, options.machine_level, length, singles);
        static_cast<void>(std::printf(
            "  the best any test could do, on independent normal records of a known spread: "
            "found in %.1f %%, within one record in %.1f %%\n",
            best_found * 100, best_placed * 100));
    }
    return 0;
}
