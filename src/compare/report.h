// The report picalc-compare builds once and every writer renders: the
// groups of one workload, their setups and records, each row's numbers and
// its verdict, decided by verdict_kind alone. A writer decides nothing; a new
// format is one new file that renders this.
#pragma once

#include "compare.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace picalc::compare {

// What a comparison may claim, in the order of the rule that decides it.
enum class VerdictKind : std::int32_t {
    TooFew,        // these counts can never give p below the level
    NoDifference,  // they could, and did not
    OneRecordEach, // the runs of one record of each differ: no verdict
    Holds,         // a difference that holds: pairs, or several records of each
};
// The one rule: which kind a comparison is.
VerdictKind verdict_kind(const Comparison& c);
// "too_few", "no_difference", "one_record_each", "holds": the JSON's names.
const char* verdict_kind_name(VerdictKind kind);
// What a kind means and how to get a verdict, for a legend said once.
std::string verdict_kind_meaning(VerdictKind kind);

// A comparison decided: its kind, its sentence and its words in a table.
struct Verdict {
    Comparison comparison;
    VerdictKind kind = VerdictKind::TooFew;
    std::string sentence; // verdict_text, in the terms given
    std::string words;    // "yes (p = 0.008)", "too few records (5 and 1)", ... (tables)
    std::string word;     // "yes", "too few", "one record each", "no" (CSV)
    std::string brief;    // "holds (p = 0.008)", "no verdict (p = 0.009)", ... (terminal)
    std::string change;   // "B 13.3 % faster (9.9 to 16.2)": the better one, by how much
};
Verdict decide(const Comparison& c, const std::string& a, const std::string& b,
               const std::string& unit, const char* better = "faster");

// The copies of two setups, and their scaling, compared as their runs are.
Comparison compare_copies(const Setup& a, const Setup& b);
Comparison compare_scaling(const Setup& a, const Setup& b);

// ---- What a writer shows of a setup --------------------------------------------

double setup_median(const Setup& setup);
std::vector<double> record_medians(const Setup& setup);
std::string setup_median_text(const Setup& setup); // "1.794000 (median of 5 records)"
std::string setup_spread_text(const Setup& setup); // "1.728000 to 2.173000 (record medians)"
std::string medians_spread_text(const Setup& setup);
// KEY's value in every record of SETUP: one value, or the different ones.
std::string setup_value(const Setup& setup, const char* key);
bool has_copies(const Setup& setup);
bool disturbed(const Setup& setup);
// A setup's copy median or scaling as the tables show it; "" without copies.
std::string setup_copies_field(const Setup& setup, bool scaling);
double copy_median(const RecordFile& file);
// Per round: the copies' work as single runs.
std::vector<double> round_scalings(const RecordFile& file);
const char* kind_name(const RecordFile& file); // "native", "browser", "node", "times"
std::string engine_text(const RecordFile& file);
std::string spread_text(const RecordFile& file);
// "a.txt: 9 runs of 9999 digits [Gauss], median 1.95 s (1.94 to 1.97); ..."
std::string record_summary(const RecordFile& f, const std::string& shown);
std::string number_text(const char* pattern, double value);
std::string percent(double value);

// ---- The report -------------------------------------------------------------------

// One row of a table: a setup against its group's baseline.
struct Row {
    Setup setup;
    bool baseline = false;
    Verdict verdict; // the setup's runs as A, the baseline's as B
};

struct Group {
    std::string workload;
    std::size_t baseline = 0;
    bool baseline_given = false;
    std::vector<Row> rows; // by median time
};

// One measure of two setups: their values and the verdict on them.
struct MeasureRow {
    const char* name; // "Single runs", "Copies at once", "Scaling"
    const char* unit; // "s", or "" for a scaling
    struct Side {
        double value = 0;  // the median (of records' values, for several)
        double spread = 0; // the fastest to the slowest run, round or record
    };
    Side a;
    Side b;
    Verdict verdict;
};

// Two setups of one workload, A and B in the order given.
struct Pair {
    const Setup* a = nullptr;
    const Setup* b = nullptr;
    std::vector<MeasureRow> measures; // single runs, then copies and scaling when both have them
    std::string scaling_text;         // "A 1.90, B 1.95: ..." (JSON)
    std::vector<std::string> differences;
};

// Its setups and pair point into its own files and groups, which a move
// keeps and a copy would not: pass it by reference.
struct Report {
    std::vector<RecordFile> files;
    std::vector<Group> groups;
    std::optional<Pair> pair;
};
Report build_report(std::vector<RecordFile> files, const std::string& baseline);

// "against NAME (the fastest)", with NAME as the writer shows it.
std::string baseline_note(const Group& group, std::string (*name)(const std::string&));
// "5.6 % slower", "3.1 % faster", "baseline".
std::string against_baseline(const Row& row);
// TEXT's words between any of SEPARATORS, none empty.
std::vector<std::string> words_of(const std::string& text, const char* separators);
// RATIO (a time over another) as "5.6 % slower" or "3.1 % faster".
std::string slower_or_faster(double ratio);
// A CSV field that stays one field, and that no spreadsheet takes for a formula.
std::string csv_field(const std::string& text);
const char* evidence_name(Evidence evidence);
// TEXT as a Markdown table cell that shows it as text, and nothing else.
std::string markdown_cell(const std::string& text);
// What the brief table names: "Intel Xeon Rocket Lake", "2, VM", "GCC 12 -O2 static".
std::string short_cpu_name(const std::string& cpu);
std::string short_cores(const std::string& cores);
std::string short_build(const std::string& build);

void write_text(const Report& report, std::string& out);
void write_markdown(const Report& report, std::string& out);
void write_csv(const Report& report, std::string& out);
void write_json(const Report& report, std::string& out);
void write_html(const Report& report, std::string& out);
// The newest setups, a short Markdown row each.
void write_brief(const Report& report, std::string& out);

} // namespace picalc::compare
