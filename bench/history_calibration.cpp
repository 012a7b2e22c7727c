// How often picalc-compare --history names a machine that did not change,
// and how often it finds one that did: series resampled from real record
// medians of one machine, in blocks of 3 or 4 records so that a host's
// persistence from one sitting to the next survives, with and without a
// step of 1, 2 or 3 times their spread.
//
//   history_calibration [--fleets N] [--series N] MEDIAN...
//
// The medians are one machine's records in the order made
// (scripts/calibrate_history prints them). Everything is seeded: the same
// medians give the same figures.
#include "history.h"
#include "record_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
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
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--fleets" || argument == "--series") && i + 1 < argc) {
            (argument == "--fleets" ? fleets : singles) = std::strtoul(argv[++i], nullptr, 10);
        } else {
            medians.push_back(std::strtod(argv[i], nullptr));
        }
    }
    if (medians.size() < 4) {
        static_cast<void>(std::fprintf(
            stderr, "usage: history_calibration [--fleets N] [--series N] MEDIAN...\n"));
        return 2;
    }
    const double sigma = log_spread(medians);
    static_cast<void>(std::printf("%zu medians, spread between sittings (sigma) %.2f %%\n",
                                  medians.size(), (std::exp(sigma) - 1) * 100));
    constexpr std::size_t length = 20;

    std::size_t alarms = 0;
    for (std::size_t s = 0; s < singles; ++s) {
        std::vector<RecordFile> files;
        add_machine("m", resampled(medians, length), files);
        alarms += build_history(files, {}).new_changes > 0 ? 1U : 0U;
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
        fleet_alarms += build_history(files, {}).new_changes > 0 ? 1U : 0U;
    }
    static_cast<void>(std::printf(
        "steady fleet of 40 machines, %zu records each: %zu of %zu reports name a machine "
        "(%.2f %%)\n",
        length, fleet_alarms, fleets,
        100.0 * static_cast<double>(fleet_alarms) / static_cast<double>(fleets)));

    for (const double k : {1.0, 2.0, 3.0}) {
        std::size_t found = 0;
        std::size_t placed = 0;
        for (std::size_t s = 0; s < singles; ++s) {
            std::vector<double> series = resampled(medians, length);
            const std::size_t at = 6 + draw() % (length - 11); // 6 or more records each side
            for (std::size_t i = at; i < length; ++i) {
                series[i] *= std::exp(k * sigma);
            }
            std::vector<RecordFile> files;
            add_machine("m", series, files);
            const History h = build_history(files, {});
            if (!h.series.front().changes.empty()) {
                ++found;
                for (const auto& change : h.series.front().changes) {
                    const auto off = static_cast<long>(change.after) - static_cast<long>(at);
                    if (off >= -1 && off <= 1) {
                        ++placed;
                        break;
                    }
                }
            }
        }
        static_cast<void>(std::printf(
            "a step of %.0f sigma (%.2f %%), 6 or more records each side: found in %.1f %%, "
            "within one record of its place in %.1f %%\n",
            k, (std::exp(k * sigma) - 1) * 100,
            100.0 * static_cast<double>(found) / static_cast<double>(singles),
            100.0 * static_cast<double>(placed) / static_cast<double>(singles)));
    }
    return 0;
}
