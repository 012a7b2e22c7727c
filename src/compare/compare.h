// picalc-compare: sets checked records side by side and says whether one
// machine, build or setting is really faster than another, by how much, and
// how sure that is, with the rank test of the statistics library.
#pragma once

#include "records.h"
#include "statistics.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace picalc::compare {

// ---- Records ----------------------------------------------------------------
// Read and checked by the records library, which picalc-check shares.
using records::copy_drift_of;
using records::copy_times;
using records::drift_of;
using records::header_value;
using records::Kind;
using records::max_copies_at_once;
using records::max_copy_rounds;
using records::median_time;
using records::read_record;
using records::read_record_text;
using records::RecordFile;
using records::scaling_of;
using records::sides_of;
using records::times_record;
using records::workload_of;

// ---- Comparisons ------------------------------------------------------------

// The records of one setup: one processor, cores and build (or one name
// given with --setup), each record made in a session of its own. The runs
// of one record share their session, so the speed of a setup is known only
// from several records made at different times.
struct Setup {
    std::string name;
    std::vector<const RecordFile*> records;
};

// The evidence a difference rests on, and so what it can claim.
// Pairs: runs of both alternated in one record, each set against its
// partner. Records: the medians of several records of each setup. Runs: one
// record of each, whose runs say nothing of how sessions differ, so a
// difference between them is no verdict.
enum class Evidence : std::int32_t { Pairs, Records, Runs };

struct Comparison {
    stats::Difference difference;
    Evidence evidence = Evidence::Runs;
};

// The records of each setup, FILES of one workload in their order: grouped
// by --setup name where given, else by processor, cores, build and engine.
// Times alone, each side of an alternated record and a record that does not
// name its processor and build are setups of their own; so is every record
// when all would be one setup, as there is then nothing else to set them
// against.
std::vector<Setup> setups_of(const std::vector<const RecordFile*>& files);

// A and B's single runs compared on the best evidence they hold.
Comparison compare_runs(const Setup& a, const Setup& b);
// Whether C claims a difference that holds: significant, and not from one
// record of each.
bool difference_holds(const Comparison& c);

// One sentence: "B is 13.6 % faster than A (95 % interval 11.2-15.9 %;
// p = 0.008, 5 and 5 records)", "No difference shown (p = 0.42, 5 and 5
// runs)", or why these counts can never show one. A difference from one
// record of each says so instead of a verdict, with what would give one.
// UNIT names the values of one record ("runs", "copy times"); BETTER the
// word for a lower value (times) or a higher one's inverse (scaling,
// compared as its inverse).
std::string verdict_text(const Comparison& c, const std::string& a, const std::string& b,
                         const std::string& unit, const char* better = "faster");

enum class Format : std::int32_t { Text, Markdown, Csv, Json, Html, Brief };

struct CompareInput {
    std::string text; // a path, or a --times sample
    bool times = false;
    std::string setup; // the --setup name before it; "" for none
};

struct CompareOptions {
    Format format = Format::Text;
    std::string baseline; // an input as given, or a --times label; "" for the fastest
    std::string output;   // the file to write; "" for standard output
    std::vector<CompareInput> inputs;
    bool help = false;
    // Leave out a file that is refused, name it and why, and compare the
    // rest: one doctored record among a fleet's must not cost the others
    // their table.
    bool skip_refused = false;
    // --history: each machine's records as a series over time; its records
    // that name no machine get MACHINE, and only changes after SINCE count
    // as new.
    bool history = false;
    std::string machine;
    std::string since;
    std::string error; // why the command line is refused; empty when it is not
};
CompareOptions parse_compare_options(int argc, const char* const* argv);
extern const char* const compare_usage;

// What two setups differ in besides their runs: "processor", "build", ...,
// each with both values, and every record's disturbance or drift; empty
// when nothing differs.
std::vector<std::string> other_differences(const Setup& a, const Setup& b);

// The whole output for checked files of one or more workloads. Files of
// different workloads are never compared with each other: two of them are
// refused (false), more are grouped by workload.
bool compare_files(const std::vector<RecordFile>& given, const std::string& baseline, Format format,
                   std::string& out, std::string& refusal);

// What was refused and why, for --json: a program (the page) learns it from
// here, never from the words on standard error. FILE is "" when the
// comparison itself was refused.
struct Refusal {
    std::string file;
    std::string reason;
};
// {"refused": [{"file": ..., "reason": ...}, ...]} and a line end.
std::string refusal_json(const std::vector<Refusal>& refusals);

} // namespace picalc::compare
