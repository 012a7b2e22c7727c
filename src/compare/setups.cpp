// Setups: the records of one processor, cores and build (or of one --setup
// name), what a writer shows of each, and what two of them differ in.
#include "record_format.h"
#include "report.h"
#include "statistics.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace picalc::compare {
namespace fmt = record_format;
using fmt::seconds_text;
using stats::median_of;
namespace {

// A single run shows just its time. For example, five runs show "1.794000 (median of 5)".
std::string median_text(const RecordFile& file) {
    const std::string median = seconds_text(median_time(file));
    return file.times.size() == 1
               ? median
               : median + " (median of " + std::to_string(file.times.size()) + ")";
}

// The setup FILE joins: its --setup name, else its processor, cores, build
// and engine; a file that names neither processor nor build, times alone
// and a side of an alternated record stand alone.
std::string setup_key(const RecordFile& file, std::size_t index) {
    // The prefix keeps a --setup name from ever equalling a header key or an "alone" key.
    if (!file.setup.empty()) {
        return "named\n" + file.setup;
    }
    const std::string cpu = header_value(file, fmt::cpu_key);
    const std::string build = header_value(file, fmt::build_key);
    if (file.times_only || !file.session.empty() || cpu.empty() || build.empty()) {
        // The index makes each such key unique, so the file gets a setup of its own.
        return "alone\n" + std::to_string(index);
    }
    // Cores and engine join the key even when they are empty, so records differing only there are
    // kept apart.
    return "header\n" + cpu + "\n" + header_value(file, fmt::cores_key) + "\n" + build + "\n" +
           engine_text(file);
}

} // namespace

std::string number_text(const char* pattern, double value) {
    // Output longer than 63 characters is cut off. PATTERN must take exactly one double.
    char text[64];
    static_cast<void>(std::snprintf(text, sizeof text, pattern, value));
    return text;
}

std::string percent(double value) {
    return number_text("%.1f", value);
}

// times_only is checked before kind, so a times-only record reads "times" whatever its kind.
const char* kind_name(const RecordFile& file) {
    if (file.times_only) {
        return "times";
    }
    return file.kind == Kind::Browser ? "browser" : file.kind == Kind::Node ? "node" : "native";
}

std::string engine_text(const RecordFile& file) {
    if (file.kind == Kind::Native) {
        return "native";
    }
    if (file.kind == Kind::Node) {
        return "WebAssembly under Node";
    }
    // Every kind other than native and Node reads as a browser.
    return "WebAssembly in a browser (" + (file.engine.empty() ? "engine unknown" : file.engine) +
           ")";
}

std::string spread_text(const RecordFile& file) {
    const auto [low, high] = std::minmax_element(file.times.begin(), file.times.end());
    // One run reads "one run" instead of a range from a time to itself.
    return file.times.size() == 1 ? "one run" : seconds_text(*low) + " to " + seconds_text(*high);
}

// Per round: the copies' work as single runs, copies x single run / round
// median. Round i is set against run i, where there are as many of each,
// so that the single runs' own spread is in the sample too; a median of
// the runs in every value would make two records look surer than they are.
std::vector<double> round_scalings(const RecordFile& file) {
    std::vector<double> scalings;
    // When the runs and rounds are equal in number, round i is paired with run i. Otherwise every
    // round uses the record's median time.
    const bool paired = file.times.size() == file.copy_rounds.size();
    for (std::size_t i = 0; i < file.copy_rounds.size(); ++i) {
        const double median = median_of(file.copy_rounds[i]);
        const double single = paired ? file.times[i] : median_time(file);
        // For example, 4 copies, a single run of 2.0 and a round median of 2.1 give 4 × 2.0 / 2.1
        // ≈ 3.81. A round median of 0 gives 0 instead of dividing.
        scalings.push_back(median > 0 ? file.copies * single / median : 0);
    }
    return scalings;
}

double copy_median(const RecordFile& file) {
    return median_of(copy_times(file));
}

// The medians come out in the records' order.
std::vector<double> record_medians(const Setup& setup) {
    std::vector<double> values;
    values.reserve(setup.records.size());
    for (const RecordFile* file : setup.records) {
        values.push_back(median_time(*file));
    }
    return values;
}

// This is the key the rows of a group are sorted by.
double setup_median(const Setup& setup) {
    return median_of(record_medians(setup));
}

std::string setup_median_text(const Setup& setup) {
    if (setup.records.size() == 1) {
        return median_text(*setup.records.front());
    }
    return seconds_text(setup_median(setup)) + " (median of " +
           std::to_string(setup.records.size()) + " records)";
}

// The range covers the records' medians, not their runs.
std::string medians_spread_text(const Setup& setup) {
    const std::vector<double> medians = record_medians(setup);
    const auto [low, high] = std::minmax_element(medians.begin(), medians.end());
    return seconds_text(*low) + " to " + seconds_text(*high);
}

std::string setup_spread_text(const Setup& setup) {
    return setup.records.size() == 1 ? spread_text(*setup.records.front())
                                     : medians_spread_text(setup) + " (record medians)";
}

// The distinct values are kept in first-seen order, an empty value counting as one of them, and
// are joined by " / ". For example, "x", "y", "x" gives "x / y".
std::string setup_value(const Setup& setup, const char* key) {
    std::vector<std::string> values;
    for (const RecordFile* file : setup.records) {
        std::string value = header_value(*file, key);
        if (std::find(values.begin(), values.end(), value) == values.end()) {
            values.push_back(std::move(value));
        }
    }
    std::string text;
    for (const std::string& value : values) {
        text += (text.empty() ? "" : " / ") + value;
    }
    return text;
}

// A setup has copies only if every one of its records has copy rounds.
bool has_copies(const Setup& setup) {
    return std::all_of(setup.records.begin(), setup.records.end(),
                       [](const RecordFile* file) { return !file->copy_rounds.empty(); });
}

// A single disturbed record marks the whole setup.
bool disturbed(const Setup& setup) {
    return std::any_of(setup.records.begin(), setup.records.end(),
                       [](const RecordFile* file) { return !file->disturbed.empty(); });
}

// Returns "" unless every record has copies. Otherwise it returns the median over the records of
// each one's scaling, or of each one's copy median.
std::string setup_copies_field(const Setup& setup, bool scaling) {
    if (!has_copies(setup)) {
        return "";
    }
    std::vector<double> values;
    for (const RecordFile* file : setup.records) {
        values.push_back(scaling ? scaling_of(*file) : copy_median(*file));
    }
    const double value = median_of(values);
    return scaling ? number_text("%.2f", value) : seconds_text(value);
}

std::string record_summary(const RecordFile& f, const std::string& shown) {
    std::string line = shown + ": " + std::to_string(f.times.size()) +
                       (f.times.size() == 1 ? " run" : " runs") + " of " + workload_of(f) +
                       ", median " + seconds_text(median_time(f)) + " s";
    // A range is shown only for more than one run, and the copies part only when copies were run.
    if (f.times.size() > 1) {
        line += " (" + spread_text(f) + ")";
    }
    if (f.copies > 0) {
        line += "; " + std::to_string(f.copies) + " copies at once, scaling " +
                number_text("%.2f", scaling_of(f));
    }
    return line;
}

// Files are grouped by setup_key in the order of their first file. A setup without a --setup name
// is named after its first record, with "and N more" added when it has several.
std::vector<Setup> setups_of(const std::vector<const RecordFile*>& files) {
    std::vector<std::string> keys;
    std::vector<Setup> setups;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string key = setup_key(*files[i], i);
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) {
            keys.push_back(key);
            setups.push_back({files[i]->setup, {files[i]}});
        } else {
            setups[static_cast<std::size_t>(found - keys.begin())].records.push_back(files[i]);
        }
    }
    // When several files share one setup, there would be nothing to compare. So each file becomes
    // its own setup instead: three records from one machine and build make three rows.
    if (setups.size() == 1 && files.size() > 1) {
        setups.clear();
        for (const RecordFile* file : files) {
            setups.push_back({"", {file}});
        }
    }
    for (Setup& setup : setups) {
        if (setup.name.empty()) {
            // Every setup here holds at least one record, so this cannot wrap around.
            const std::size_t more = setup.records.size() - 1;
            setup.name = setup.records.front()->name +
                         (more == 0 ? "" : " and " + std::to_string(more) + " more");
        }
    }
    return setups;
}

std::vector<std::string> other_differences(const Setup& a, const Setup& b) {
    // Notes are added in this order: times-only sides, then processor, engine, build and system,
    // then each record's disturbed runs and drifts.
    std::vector<std::string> out;
    const std::pair<const char*, const Setup*> sides[] = {{"A", &a}, {"B", &b}};
    // Only each side's first record is checked. If either side is times alone, its headers say
    // nothing, so the header differences are left out.
    const bool times_only = std::any_of(std::begin(sides), std::end(sides), [](const auto& side) {
        return side.second->records.front()->times_only;
    });
    for (const auto& [label, setup] : sides) {
        if (setup->records.front()->times_only) {
            out.push_back(
                std::string(label) +
                " is times alone, given with --times: this comparison checked no outputs");
        }
    }
    const auto differ = [&](const char* key, const char* what) {
        const std::string x = setup_value(a, key);
        const std::string y = setup_value(b, key);
        if (x != y && !times_only) {
            // A key missing from every record of a side shows as "unknown".
            out.push_back(std::string(what) + ": A " + (x.empty() ? "unknown" : x) + "; B " +
                          (y.empty() ? "unknown" : y));
        }
    };
    differ(fmt::cpu_key, "the processor");
    // The engine is read from each side's first record only.
    const std::string engine_a = engine_text(*a.records.front());
    const std::string engine_b = engine_text(*b.records.front());
    if (engine_a != engine_b && !times_only) {
        out.push_back("the engine: A " + engine_a + "; B " + engine_b);
    }
    differ(fmt::build_key, "the build");
    differ(fmt::system_key, "the system");
    for (const auto& [label, setup] : sides) {
        for (const RecordFile* file : setup->records) {
            // One record is named by its side; one of several by its name too.
            const std::string whose = setup->records.size() == 1
                                          ? std::string(label) + "'s"
                                          : std::string(label) + "'s record " + file->name + ":";
            if (!file->disturbed.empty()) {
                out.push_back(setup->records.size() == 1
                                  ? whose + " record flags disturbed runs: " + file->disturbed
                                  : whose + " disturbed runs: " + file->disturbed);
            }
            // A trend within a record: its median is no steady speed.
            if (const stats::Trend drift = drift_of(*file); drift.drifted) {
                out.push_back(whose + " " + fmt::drift_text(drift, "runs"));
            }
            if (const stats::Trend drift = copy_drift_of(*file); drift.drifted) {
                out.push_back(whose + " " + fmt::drift_text(drift, "rounds"));
            }
        }
    }
    return out;
}

} // namespace picalc::compare
