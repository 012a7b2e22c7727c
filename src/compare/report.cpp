// The report, built once: records grouped by workload, each group's setups
// in rows against a baseline, and two setups compared measure by measure.
// Every verdict in it comes from decide(), so every writer says the same.
#include "report.h"

#include "record_format.h"
#include "statistics.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace picalc::compare {
using stats::median_of;
namespace {

// Workloads are kept in the order they first appear in FILES. Each group's rows are its setups,
// stable-sorted by median time, so the baseline index stays 0, the fastest, unless a record
// matches BASELINE. Each row's verdict compares its runs, as A, with the baseline row's runs, as
// B.
std::vector<Group> grouped(const std::vector<RecordFile>& files, const std::string& baseline) {
    // A vector searched linearly rather than a map, so that groups keep the order of the files.
    // The pointers point into FILES, which must outlive the groups.
    std::vector<std::pair<std::string, std::vector<const RecordFile*>>> workloads;
    for (const RecordFile& file : files) {
        const std::string workload = workload_of(file);
        auto found = std::find_if(workloads.begin(), workloads.end(),
                                  [&](const auto& w) { return w.first == workload; });
        if (found == workloads.end()) {
            workloads.push_back({workload, {}});
            found = workloads.end() - 1;
        }
        found->second.push_back(&file);
    }
    std::vector<Group> groups;
    for (const auto& [workload, members] : workloads) {
        Group group{workload, 0, false, {}};
        for (Setup& setup : setups_of(members)) {
            group.rows.push_back({std::move(setup), false, {}});
        }
        // The sort is stable, so setups with equal medians keep the order setups_of gave them,
        // which is the order of their first file.
        std::stable_sort(group.rows.begin(), group.rows.end(), [](const Row& x, const Row& y) {
            return setup_median(x.setup) < setup_median(y.setup);
        });
        // An empty BASELINE skips the search. A path matches any record, and a bare name matches
        // only a times-only record. If several rows match, the last one wins.
        for (std::size_t i = 0; i < group.rows.size() && !baseline.empty(); ++i) {
            for (const RecordFile* file : group.rows[i].setup.records) {
                if (file->path == baseline || (file->times_only && file->name == baseline)) {
                    group.baseline = i;
                    group.baseline_given = true;
                }
            }
        }
        for (Row& row : group.rows) {
            // The baseline row is found by address. Its own verdict compares it with itself.
            row.baseline = &row == &group.rows[group.baseline];
            row.verdict = decide(compare_runs(row.setup, group.rows[group.baseline].setup),
                                 row.setup.name, group.rows[group.baseline].setup.name, "runs");
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// The fastest to the slowest of VALUES.
double range_of(const std::vector<double>& values) {
    // Both iterators are end() on an empty vector, so they are dereferenced only when VALUES has
    // elements. For example, {1.9, 2.1, 2.0} gives 0.2.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return values.empty() ? 0 : *high - *low;
}

// A measure's value in each record of SETUP, or in each of its one record's
// runs (EACH), with the value the tables show.
MeasureRow::Side side_of(const Setup& setup, double (*record)(const RecordFile&),
                         std::vector<double> (*each)(const RecordFile&)) {
    // The value is the median of each record's value. The spread comes from the single record's
    // runs or rounds when there is one record, otherwise from the records' values. For example,
    // three record medians of 1.8, 1.9 and 2.2 give a value of 1.9 and a spread of 0.4.
    std::vector<double> values;
    for (const RecordFile* file : setup.records) {
        values.push_back(record(*file));
    }
    const std::vector<double> spread =
        setup.records.size() == 1 ? each(*setup.records.front()) : values;
    return {median_of(values), range_of(spread)};
}

// Adapts the record's times to the function-pointer shape that side_of takes for EACH.
std::vector<double> times_of(const RecordFile& file) {
    return file.times;
}

// One record shows its own scaling. Several records show the median of their scalings, marked as
// such.
std::string scaling_text(const Setup& setup) {
    return setup.records.size() == 1 ? number_text("%.2f", scaling_of(*setup.records.front()))
                                     : setup_copies_field(setup, true) + " (median)";
}

Pair pair_of(const Setup& a, const Setup& b) {
    // Single runs are always compared. Copies and scaling are compared only when every record of
    // both setups has copy rounds.
    Pair pair{&a, &b, {}, "", other_differences(a, b)};
    pair.measures.push_back({"Single runs", "s", side_of(a, median_time, times_of),
                             side_of(b, median_time, times_of),
                             decide(compare_runs(a, b), "A", "B", "runs")});
    if (has_copies(a) && has_copies(b)) {
        const Comparison copies = compare_copies(a, b);
        pair.measures.push_back(
            {"Copies at once", "s", side_of(a, copy_median, copy_times),
             side_of(b, copy_median, copy_times),
             decide(copies, "A", "B",
                    copies.evidence == Evidence::Pairs ? "rounds" : "copy times")});
        pair.measures.push_back({"Scaling", "", side_of(a, scaling_of, round_scalings),
                                 side_of(b, scaling_of, round_scalings),
                                 decide(compare_scaling(a, b), "A", "B", "rounds", "higher")});
        pair.scaling_text = "A " + scaling_text(a) + ", B " + scaling_text(b) + ": " +
                            pair.measures.back().verdict.sentence;
    }
    return pair;
}

} // namespace

Report build_report(std::vector<RecordFile> files, const std::string& baseline) {
    Report report;
    // The files are moved into the report before grouping, so the groups' pointers point into
    // report.files and not into the argument.
    report.files = std::move(files);
    report.groups = grouped(report.files, baseline);
    // Two setups of one workload: A and B in the order the files were given
    // (the rows are sorted by speed).
    if (report.groups.size() == 1 && report.groups.front().rows.size() == 2) {
        const Setup& x = report.groups.front().rows[0].setup;
        const Setup& y = report.groups.front().rows[1].setup;
        // Both pointers point into report.files, so the lower one belongs to the file given
        // earlier, and that setup becomes A.
        const bool in_order = x.records.front() <= y.records.front();
        report.pair = pair_of(in_order ? x : y, in_order ? y : x);
    }
    return report;
}

std::string baseline_note(const Group& group, std::string (*name)(const std::string&)) {
    // Without a given baseline, index 0 is the fastest row after the sort.
    return "against " + name(group.rows[group.baseline].setup.name) +
           (group.baseline_given ? " (the baseline given)" : " (the fastest)");
}

std::string against_baseline(const Row& row) {
    if (row.baseline) {
        return "baseline";
    }
    // The ratio is this row's time over the baseline's. For example, 1.056 gives "5.6 % slower".
    return slower_or_faster(row.verdict.comparison.difference.ratio);
}

// A run of separators, or one at either end, yields no empty word. For example, "a, b" split at ",
// " gives {"a", "b"}.
std::vector<std::string> words_of(const std::string& text, const char* separators) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (std::strchr(separators, c) != nullptr) {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

std::string slower_or_faster(double ratio) {
    // Below 1, the ratio is inverted. For example, 0.97 gives 1/0.97 − 1 ≈ 0.031, shown as "3.1 %
    // faster". Exactly 1 reads "0.0 % slower".
    return ratio >= 1 ? percent((ratio - 1) * 100) + " % slower"
                      : percent((1 / ratio - 1) * 100) + " % faster";
}

const char* evidence_name(Evidence evidence) {
    // Any evidence other than pairs or records is named "runs".
    return evidence == Evidence::Pairs     ? "pairs"
           : evidence == Evidence::Records ? "records"
                                           : "runs";
}

// Returns false with a reason in REFUSAL, leaving OUT alone. Otherwise it builds the report and
// appends it to OUT in FORMAT.
bool compare_files(const std::vector<RecordFile>& given, const std::string& baseline, Format format,
                   std::string& out, std::string& refusal) {
    for (const RecordFile& file : given) {
        // A versus record may be compared only on its own.
        if (file.versus && given.size() > 1) {
            refusal = file.path +
                      " is a record of two programs run in alternation: its runs are paired, "
                      "and are compared with each other alone (picalc-compare " +
                      file.path + ")";
            return false;
        }
    }
    std::vector<RecordFile> files =
        given.size() == 1 && given.front().versus ? sides_of(given.front()) : given;
    // Only a comparison of exactly two files is refused for differing workloads. More files are
    // grouped by workload instead.
    if (files.size() == 2 && workload_of(files[0]) != workload_of(files[1])) {
        refusal = files[0].path + " holds runs of " + workload_of(files[0]) + " and " +
                  files[1].path + " runs of " + workload_of(files[1]) +
                  ": the times of different workloads are not compared";
        return false;
    }
    const Report report = build_report(std::move(files), baseline);
    switch (format) {
    case Format::Markdown:
        write_markdown(report, out);
        break;
    case Format::Csv:
        write_csv(report, out);
        break;
    case Format::Json:
        write_json(report, out);
        break;
    case Format::Html:
        write_html(report, out);
        break;
    case Format::Brief:
        write_brief(report, out);
        break;
    case Format::Text:
        write_text(report, out);
        break;
    }
    return true;
}

} // namespace picalc::compare
