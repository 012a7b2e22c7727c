// Records read back and checked: the one reader that picalc-check,
// picalc-compare and the page share. Every run in a record is checked with
// picalc-check's code, and the record's own summary lines against those
// runs, so a record that one tool accepts every tool accepts. It needs no
// JSON library: picalc-check, which is built without one, reads with it.
#pragma once

#include "digit_buffer.h"
#include "statistics.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace picalc::records {

// A browser's WebAssembly, WebAssembly under Node, or a native build.
enum class Kind : std::int32_t { Native, Browser, Node };

// One input, read and checked: a record of picalc-record or of the page, or
// one saved run. Every time here comes from a run the checker accepted; the
// header is what the file says of itself.
struct RecordFile {
    std::string path;
    std::string name; // the file name without its folder and ".txt"
    bool genuine = false;
    bool unreadable = false;
    // Why it is not compared, when it is not: "line N: ..." or "run N: line
    // N: ...", so that a reader finds the line.
    std::string refusal;
    // The checker's account of the runs when they are genuine ("valid: 9
    // runs of 9999 digits [Gauss], ..."), which picalc-check prints.
    std::string account;
    std::int32_t digit_count = 0;
    Formula formula = Formula::Gauss;
    std::vector<double> times; // each single run's, in the order run
    // Every core: the copies at once and each round's copy times, when the
    // record has them. Their outputs are not kept, so these are the header's.
    std::int32_t copies = 0;
    std::vector<std::vector<double>> copy_rounds;
    std::vector<std::pair<std::string, std::string>> header; // "CPU", "AMD EPYC"
    std::vector<std::int64_t> header_line;                   // where each header line stands
    std::string disturbed;   // the record's "Disturbed:" line; "" when none
    bool times_only = false; // given with --times: there were no outputs to check
    Kind kind = Kind::Native;
    std::string engine; // "Blink", "Gecko", "WebKit" or "" for a browser's record
    // A record of two programs in alternation (picalc-record --versus): the
    // other program's times and rounds, the I-th paired with A's I-th.
    bool versus = false;
    std::vector<double> versus_times;
    std::vector<std::vector<double>> versus_copy_rounds;
    // On each side split from such a record (sides_of): the record's path.
    // Two files of one session are compared pair by pair.
    std::string session;
    // The setup named with --setup; "" to be grouped by its header.
    std::string setup;
};

// A record of two programs in alternation as its two sides, "NAME (A)" and
// "NAME (B)", each with its own build and times and the record's session;
// any other file as it is.
std::vector<RecordFile> sides_of(const RecordFile& file);

// What a record may hold: picalc-record's own limits, so that no file can
// ask for more work than a real record takes.
inline constexpr std::int32_t max_copies_at_once = 1024;
inline constexpr std::int32_t max_copy_rounds = 100;

// Reads PATH and checks every run in it with picalc-check's code, and that
// the record's own summary lines agree with those runs.
RecordFile read_record(const std::string& path);
// The same from an open STREAM, which stays open; NAME is how it is shown.
RecordFile read_record_stream(const std::string& name, std::FILE* stream);
// The same, from text already read (what a test or the page holds).
RecordFile read_record_text(const std::string& path, const std::string& bytes);
// A sample given on the command line: "LABEL:DIGITS:FORMULA:T1,T2,...".
RecordFile times_record(const std::string& argument);

std::string header_value(const RecordFile& file, const std::string& key);
// "9999 digits [Gauss]"
std::string workload_of(const RecordFile& file);
double median_time(const RecordFile& file);
// Each round's copies, one after another.
std::vector<double> copy_times(const RecordFile& file);
// How many single runs' work the processor does with every copy busy.
double scaling_of(const RecordFile& file);
// Whether the single runs, and each round's median, trended over their order.
stats::Trend drift_of(const RecordFile& file);
stats::Trend copy_drift_of(const RecordFile& file);

} // namespace picalc::records
