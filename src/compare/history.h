// picalc-compare --history: each machine's records as a series over time,
// whether and where its speed changed, by how much, and what else changed
// with it. Built once here and rendered by a writer per format, as the
// comparison's report is.
#pragma once

#include "compare.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace picalc::compare {

// The levels a report holds: the chance that it names any machine that did
// not change (Holm's correction sharing it out over the machines), and the
// chance that it names one given machine that did not. Set from resampled
// series of real records (bench/history_calibration), where a host's speed
// moves in blocks of sittings and so alarms more often than a test of
// independent records expects.
inline constexpr double history_level = 0.05;
inline constexpr double history_machine_level = 0.005;
// Splits leave this many records on each side; a part this small is not
// split again.
inline constexpr std::size_t history_min_side = 4;
// No step below this is reported, however clear: 1 %.
inline constexpr double smallest_history_step = 0.01;

struct HistoryOptions {
    std::string machine;          // for records that name none; "" to leave them out
    std::string since;            // report only changes whose window ends after it; "" all
    double level = history_level; // for calibration: the report's and one machine's
    double machine_level = history_machine_level;
};

using Facts = std::vector<std::pair<std::string, std::string>>;

struct HistoryRecord {
    const RecordFile* file = nullptr;
    std::string time;     // "2026-12-13T13:07:58Z", or "2026-12-13" for a day alone
    double median = 0;    // of its runs
    double low = 0;       // its fastest run
    double high = 0;      // its slowest
    std::string left_out; // why it is not in the test: "disturbed", "drifting"; "" when it is
    Facts facts;          // kernel, microcode, build, ... as its header says them
};

// A step in a machine's speed, between two neighbouring parts of its series.
struct Change {
    std::size_t before = 0; // the last tested record before it (its index in the series)
    std::size_t after = 0;  // the first after it
    double ratio = 1;       // after / before (Hodges-Lehmann): above 1 is slower
    bool interval_known = false;
    double low = 1;
    double high = 1;
    double p = 1;
    std::size_t n_before = 0;
    std::size_t n_after = 0;
    std::vector<std::string> facts; // "kernel: Linux 6.18 to Linux 6.19"
    bool is_new = true;             // its window ends after --since
    bool fleet_event = false;       // every machine changed within its window
};

// Facts that changed between two records where the speed did not.
struct QuietChange {
    std::size_t before = 0;
    std::size_t after = 0;
    std::vector<std::string> facts;
    bool is_new = true;
};

struct Series {
    std::string machine;
    std::string workload;               // "9999 digits [Gauss]"
    std::string kind;                   // "native", "page", "Node", "--versus", with its copies
    std::vector<HistoryRecord> records; // by time
    bool shared_times = false;          // some records share a time: input order kept
    std::size_t tested = 0;             // records in the test
    bool testable = false;
    double p = 1;                 // "any change" (Pettitt, permutations)
    double level = 0;             // Holm's level where it passed; 0 when it did not
    double sigma = 0;             // between sittings, as a fraction of the median
    double median = 0;            // of the tested records' medians
    std::int32_t more_needed = 0; // records before it can be tested at this fleet size
    std::vector<Change> changes;
    std::vector<QuietChange> quiet;
};

struct FleetEvent {
    std::string workload;
    std::string from; // the latest window start
    std::string to;   // the earliest window end
    std::vector<std::string> machines;
};

struct History {
    std::vector<Series> series;
    std::vector<std::string> unnamed; // records with no machine to put them in
    std::size_t duplicates = 0;       // records read twice, counted once
    std::vector<FleetEvent> events;
    std::string since;
    double level = 0; // the report's, and one machine's at most
    double machine_level = 0;
    std::int32_t permutations = 0;
    std::int32_t new_changes = 0; // changes and fleet events whose window ends after --since
};

History build_history(const std::vector<RecordFile>& files, const HistoryOptions& options);

// What the facts of two records differ in: "kernel: Linux 6.18 to Linux 6.19".
std::vector<std::string> changed_facts(const Facts& before, const Facts& after);
// The facts a history compares, from a record's header: never those that
// differ at every sitting (the reported MHz, the notes, the date).
Facts facts_of(const RecordFile& file);

// How the report tested: "Pettitt's statistic (4000 permutations) at ...".
std::string history_method_text(const History& history);

void write_history_text(const History& history, std::string& out);
void write_history_markdown(const History& history, std::string& out);
void write_history_csv(const History& history, std::string& out);
void write_history_json(const History& history, std::string& out);
void write_history_html(const History& history, std::string& out);

} // namespace picalc::compare
