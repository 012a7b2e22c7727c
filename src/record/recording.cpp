// What picalc-record does between reading its options and writing its
// record: reading and writing files so that nothing is left half-written,
// and running picalc, alone or as copies at once, with every output checked
// by picalc-check's code and the load of other work measured around it.
// What differs per operating system is behind portme.h.
#include "driver.h"
#include "log_check.h"
#include "portme.h"
#include "record.h"
#include "run_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace picalc::record {
namespace {

// Where the runs' output goes, and how long a run may take: set once for
// the whole record.
std::string output_folder = ".";
// Zero is passed straight to arm_time_limit before every batch of runs; the same call with 0
// disarms the limit once the children are waited for.
std::int32_t time_limit_seconds = 0;
std::vector<std::int32_t> single_run_processors;

// The most a run of OPTIONS prints: six bytes for every five places, a CR
// more on each listing line, and a few kilobytes of table.
std::int64_t longest_output(const BenchmarkOptions& options) {
    // Integer arithmetic, truncating: 1,000,000 digits give 1,000,000 / 5 * 7 + 65,536 = 1,465,536
    // bytes, and 12 digits give 2 * 7 + 65,536 = 65,550.
    return std::int64_t{options.digit_count} / 5 * 7 + 65536;
}

// Why a run's output is not the one run picalc-record asked for, reading no
// more of it than that run can print; "" when it is. A run is recorded
// exactly as it was checked: from its banner, the first byte, to "Press
// Enter to exit", the last.
std::string output_problem(std::FILE* output, const BenchmarkOptions& asked,
                           check::CheckReport& report, std::int64_t& size) {
    check::SavedLog log;
    char chunk[65536];
    std::size_t got = 0;
    bool more = false;
    // Reading stops at the end of the file, at a read error, once the log has failed, or as soon
    // as anything follows a whole first run, so a runaway child's output is not read to its end.
    while (!log.failed && !more && (got = std::fread(chunk, 1, sizeof chunk, output)) > 0) {
        check::read_saved_log(log, chunk, got);
        // A first run that was whole, and then anything at all.
        more = log.runs > 1 || (log.runs == 1 && !log.failed && log.run.started);
        // The size bound is checked after each chunk, so at most one chunk past the limit is ever
        // held before the run is rejected.
        if (!more && log.raw_bytes > longest_output(asked)) {
            return "it printed more than a run of " +
                   check::run_name(asked.digit_count, asked.formula) + " can";
        }
    }
    // fread returning 0 means either end of file or an error; only ferror tells them apart.
    if (std::ferror(output) != 0) {
        return "its output could not be read";
    }
    // Extra output after a whole run outranks the checker's own verdict, which is never computed
    // in that case.
    if (more) {
        return "it printed more after \"" + std::string(last_line) + "\", where a run ends";
    }
    // REPORT and SIZE are only set from here on; every earlier return leaves the caller's values
    // as they were.
    report = check::finish_saved_log(log);
    size = log.raw_bytes;
    if (report.verdict != check::Verdict::Valid) {
        return report.message;
    }
    // A nonempty preamble or any counted mark bytes reject the run even when the checker judged it
    // valid.
    if (!log.preamble.empty() || log.mark_bytes > 0) {
        return "it printed something before the banner, where a run begins";
    }
    // Output that is valid for some other digit count or formula is still refused: the run must be
    // the one ASKED describes.
    if (report.digit_count != asked.digit_count || report.formula != asked.formula) {
        return "it ran " + check::run_name(report.digit_count, report.formula) + " where " +
               check::run_name(asked.digit_count, asked.formula) + " were asked for";
    }
    return "";
}

// Turns one finished job into its RunResult. Fields are reset first so that a job whose output
// cannot be opened or checked never keeps a verdict, times or validity from before.
void check_job(Job& job, std::int32_t exit_status, const BenchmarkOptions& asked) {
    RunResult& result = job.result;
    result.exit_status = exit_status;
    result.valid = false;
    result.seconds.clear();
    std::FILE* output = std::fopen(job.output_path.c_str(), "rb");
    if (output == nullptr) {
        result.verdict = "its output could not be read";
        return;
    }
    check::CheckReport report;
    std::int64_t size = 0;
    result.verdict = output_problem(output, asked, report, size);
    // Closed before read_file opens the same path again.
    static_cast<void>(std::fclose(output)); // only read from
    if (!result.verdict.empty()) {
        return;
    }
    result.verdict = report.message;
    // A run is valid only when its output passed and picalc exited with 0; a nonzero exit keeps
    // the checker's message but is not valid.
    result.valid = exit_status == 0;
    if (result.valid) {
        result.seconds = report.seconds;
        result.run_name = check::run_name(report.digit_count, report.formula);
        result.output.clear();
        static_cast<void>(
            read_file(job.output_path, result.output, static_cast<std::size_t>(size)));
        result.output = lf_text(result.output.substr(0, static_cast<std::size_t>(size)));
    }
}

// A negative status comes from a child that did not exit normally, so no number is shown for it.
std::string exit_text(std::int32_t status) {
    return status < 0 ? "was killed or lost" : "exited with status " + std::to_string(status);
}

// How many processors other work kept busy while the jobs ran; -1 when the
// system or a job does not tell.
double other_load(const ProcessorTimes& before, const ProcessorTimes& after,
                  const std::vector<Job>& jobs, std::int32_t processors) {
    // Sums the processor seconds of every job; a single job with unknown time (negative) makes the
    // whole load unknown rather than understated.
    double own = 0;
    for (const Job& job : jobs) {
        if (job.child.cpu_seconds < 0) {
            return -1;
        }
        own += job.child.cpu_seconds;
    }
    return stats::other_load(before, after, own, processors);
}

} // namespace

// Appends to TEXT without clearing it. The limit is tested before each read, so TEXT can end up to
// one chunk less than 65,536 bytes past it. False when the file cannot be opened or a read fails;
// a failed read may leave part of the file appended.
bool read_file(const std::string& path, std::string& text, std::size_t limit) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char chunk[65536];
    std::size_t got = 0;
    while (text.size() < limit && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
    }
    const bool read = std::ferror(file) == 0;
    static_cast<void>(std::fclose(file)); // only read from
    return read;
}

// A file that exists but cannot be opened for reading counts here as absent.
bool exists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        static_cast<void>(std::fclose(file)); // only probed
    }
    return file != nullptr;
}

// Two empty names are never the same file.
bool same_file(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) {
        return false;
    }
    std::error_code error;
    const std::filesystem::path a = std::filesystem::weakly_canonical(first, error);
    // The result of the first call is kept before ERROR is reused by the second.
    const bool a_known = !error;
    const std::filesystem::path b = std::filesystem::weakly_canonical(second, error);
    // When either path cannot be resolved, only identical spellings count as the same file.
    if (!a_known || error) {
        return first == second;
    }
    // equivalent also catches two different resolved paths naming one file; if it fails it returns
    // false.
    return a == b || std::filesystem::equivalent(a, b, error);
}

// The text goes first to a side file named after this process, then is renamed over PATH, so
// readers see either the old file or the whole new one.
bool write_file(const std::string& path, const std::string& text, std::string& error) {
    const std::string partial = path + ".partial-" + std::to_string(process_number());
    std::FILE* file = std::fopen(partial.c_str(), "w");
    // Written means opened, every byte accepted, and, below, a successful close, since buffered
    // data is flushed only when the file is closed.
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr) {
        written = std::fclose(file) == 0 && written;
    }
    // Windows' rename does not replace a file: only --overwrite lets one be
    // there by now.
    if (written && std::rename(partial.c_str(), path.c_str()) != 0) {
        // If the rename fails, the target is removed and the rename tried once more; any failure
        // leaves WRITTEN false.
        written = std::remove(path.c_str()) == 0 && std::rename(partial.c_str(), path.c_str()) == 0;
    }
    if (!written) {
        // errno here is whatever the last failing call set.
        error = "cannot write " + path + ": " + std::strerror(errno);
        static_cast<void>(std::remove(partial.c_str()));
    }
    return written;
}

// NAME is expected to end in ".txt": for "record.txt" the tries are "record.txt", then
// "record-2.txt", "record-3.txt" and so on, until one does not exist.
std::string unused_name(const std::string& name) {
    const std::string stem = name.substr(0, name.size() - 4); // less ".txt"
    std::string candidate = name;
    for (std::int32_t number = 2; exists(candidate); ++number) {
        candidate = stem + "-" + std::to_string(number) + ".txt";
    }
    return candidate;
}

// Append mode tests that PATH can be written without truncating a file already there; a file the
// probe itself created is removed again.
bool writable(const std::string& path, std::string& error) {
    const bool existed = exists(path);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    static_cast<void>(std::fclose(file)); // nothing written
    if (!existed) {
        static_cast<void>(std::remove(path.c_str()));
    }
    return true;
}

// Only a CR directly before an LF is dropped; a lone CR stays, so "a\r\r\nb" becomes "a\r\nb".
std::string lf_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Must be called before any run: run_together, output_path and run_single read these settings.
void prepare_runs(const std::string& folder, std::int32_t limit_seconds,
                  const std::vector<std::int32_t>& single_processors) {
    output_folder = folder;
    time_limit_seconds = limit_seconds;
    single_run_processors = single_processors;
}

bool run_together(const std::string& picalc, const std::vector<std::string>& arguments,
                  const BenchmarkOptions& asked, std::int32_t processors, std::vector<Job>& jobs) {
    // Processor times are taken before the first child starts, so the load measured covers the
    // whole batch.
    const ProcessorTimes before = read_processor_times();
    // One time limit covers all the jobs together, not each job.
    arm_time_limit(time_limit_seconds);
    for (Job& job : jobs) {
        if (!start_child(picalc, arguments, job.output_path, job.child)) {
            static_cast<void>(std::fprintf(stderr, "\npicalc-record: cannot run %s: %s\n",
                                           picalc.c_str(), job.child.error.c_str()));
            // If any start fails, each job whose child has a handle other than -1 is waited for,
            // and every job's output file is removed, so nothing of a half-started batch is left.
            for (Job& started : jobs) {
                if (started.child.handle != -1) {
                    static_cast<void>(wait_child(started.child));
                }
                static_cast<void>(std::remove(started.output_path.c_str()));
            }
            return false;
        }
    }
    std::vector<std::int32_t> statuses;
    statuses.reserve(jobs.size());
    for (Job& job : jobs) {
        // Waited for in job order, so STATUSES[i] belongs to JOBS[i].
        statuses.push_back(wait_child(job.child));
    }
    arm_time_limit(0);
    // Asked only after the limit is disarmed and every child has been waited for.
    const bool timed_out = time_limit_passed();
    // A stop request means the batch is dropped as a whole, its outputs removed, before any check
    // or measurement.
    if (stop_signal() != 0) {
        for (const Job& job : jobs) {
            static_cast<void>(std::remove(job.output_path.c_str()));
        }
        return false; // picalc-record itself was told to stop: no run failed
    }
    const ProcessorTimes after = read_processor_times();
    // Computed once for the whole batch; every job gets the same load and steal figures.
    const double load = other_load(before, after, jobs, processors);
    const double steal = stats::steal_load(before, after, processors);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        check_job(jobs[i], statuses[i], asked);
        jobs[i].result.other_load = load;
        jobs[i].result.steal = steal;
        // Over picalc's own time: its start and exit add a few milliseconds
        // of processor time, never a share.
        jobs[i].result.share =
            jobs[i].result.valid
                ? stats::processor_share(jobs[i].child.cpu_seconds,
                                         std::strtod(jobs[i].result.seconds.c_str(), nullptr))
                : -1;
        // A time-out overrides every job's verdict, even for output that passed its check.
        if (timed_out) {
            jobs[i].result.valid = false;
            jobs[i].result.verdict = "it ran past the time limit of " +
                                     std::to_string(time_limit_seconds) +
                                     " s (--time-limit) and was stopped";
        }
    }
    bool all_valid = true;
    for (Job& job : jobs) {
        // Only the first failing job's output is kept and reported; outputs of valid jobs and of
        // any later failures are removed.
        if (job.result.valid || !all_valid) {
            static_cast<void>(std::remove(job.output_path.c_str()));
            continue;
        }
        all_valid = false;
        static_cast<void>(std::fprintf(stderr, "\npicalc-record: %s: picalc %s; %s\n",
                                       job.label.c_str(), exit_text(job.result.exit_status).c_str(),
                                       job.result.verdict.c_str()));
        static_cast<void>(
            std::fprintf(stderr, "picalc-record: its output is kept in %s; no score recorded\n",
                         job.output_path.c_str()));
    }
    return all_valid;
}

std::string load_note(double load, double share) {
    char note[160] = "";
    // An unknown load (-1) or an unknown share (-1) gives no note; both notes can appear together.
    if (load > disturbing_load) {
        static_cast<void>(std::snprintf(
            note, sizeof note, " (disturbed: other work kept %.2f processors busy)", load));
    }
    std::string out = note;
    if (share >= 0 && share < stats::full_share) {
        // The share is floored, so 0.876 is shown as 87 %, never rounded up to a figure that could
        // read as full.
        static_cast<void>(std::snprintf(note, sizeof note,
                                        " (disturbed: had its processor %.0f %% of the time)",
                                        std::floor(share * 100)));
        out += note;
    }
    return out;
}

// Parses picalc's own arguments the way picalc does, with "picalc" as argv[0], so the check
// compares each output with exactly what the child was told to run.
BenchmarkOptions asked_run(const RecordOptions& options) {
    std::vector<const char*> argv{"picalc"};
    for (const std::string& argument : options.picalc_arguments) {
        argv.push_back(argument.c_str());
    }
    return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

std::string output_path(const std::string& what) {
    return output_folder + "/" + what + ".txt";
}

// Existing record or JSON files are refused unless --overwrite was given; then RECORD_PATH and the
// JSON file must both pass writable.
std::string output_problem(const RecordOptions& options, const std::string& record_path) {
    std::string error;
    for (const std::string& named : {options.record, options.json}) {
        if (!named.empty() && !options.overwrite && exists(named)) {
            return named + " exists: give --overwrite to replace it, or another name";
        }
    }
    if (!writable(record_path, error) ||
        (!options.json.empty() && !writable(options.json, error))) {
        return error;
    }
    return "";
}

namespace {

// The progress line's word on a trend so far: "" while there is none.
std::string drift_note(const stats::Trend& trend, const char* what) {
    // Summarizing the series again after each run gives the trend over all runs so far.
    return trend.drifted ? "; so far the " + record_format::drift_text(trend, what) : "";
}

// The runs from now on on PROCESSORS (none: anywhere); false, said on
// standard error, when the system refuses.
bool pinned(const std::vector<std::int32_t>& processors) {
    std::string error;
    if (!pin_runs(processors, error)) {
        static_cast<void>(std::fprintf(stderr, "\npicalc-record: cannot keep the runs on %s: %s\n",
                                       processors.empty() ? "every processor"
                                                          : processor_list_text(processors).c_str(),
                                       error.c_str()));
        return false;
    }
    return true;
}

// One single run of PROGRAM, told on standard error as LABEL, added to
// SERIES, whose drift so far the progress line names.
bool run_single(const Program& program, const RecordOptions& options, std::int32_t processors,
                const std::string& label, const std::string& name, std::vector<RunResult>& series) {
    // A single-element batch so a single run goes through the same checks as copies; it is pinned
    // to the single-run processors again before each run.
    std::vector<Job> job(1);
    job[0].label = label;
    job[0].output_path = output_path(name);
    static_cast<void>(std::fprintf(stderr, "%s ...", label.c_str()));
    if (!pinned(single_run_processors) ||
        !run_together(program.path, program_arguments(program, options), asked_run(options),
                      processors, job)) {
        return false;
    }
    // Only reached when run_together returned true, so SERIES holds only valid runs.
    const RunResult& result = series.emplace_back(job[0].result);
    static_cast<void>(
        std::fprintf(stderr, " %s s%s%s\n", result.seconds.c_str(),
                     load_note(result.other_load, result.share).c_str(),
                     drift_note(record_format::summarize(series, {}).drift, "runs").c_str()));
    return true;
}

// One round of AT_ONCE copies of PROGRAM at once, added to ROUNDS.
bool run_round(const Program& program, const RecordOptions& options, std::int32_t at_once,
               std::int32_t processors, const std::string& label, const std::string& name,
               std::vector<std::vector<RunResult>>& rounds) {
    // Copies are numbered from 1, so round "copy-3" writes copy-3-1.txt, copy-3-2.txt and so on.
    std::vector<Job> jobs(static_cast<std::size_t>(at_once));
    for (std::size_t c = 0; c < jobs.size(); ++c) {
        jobs[c].label = "copy " + std::to_string(c + 1) + " of " + label;
        jobs[c].output_path = output_path(name + "-" + std::to_string(c + 1));
    }
    static_cast<void>(std::fprintf(stderr, "%s: %d copies at once ...", label.c_str(), at_once));
    // Copies take every processor, of whatever class: that is their point.
    if (!pinned({}) || !run_together(program.path, program_arguments(program, options),
                                     asked_run(options), processors, jobs)) {
        return false;
    }
    std::vector<RunResult>& round = rounds.emplace_back();
    // The note names the worst-placed copy: shares 0.99 and 0.95 give 0.95.
    double least = -1; // the least share of a copy
    for (const Job& job : jobs) {
        static_cast<void>(std::fprintf(stderr, " %s", job.result.seconds.c_str()));
        round.push_back(job.result);
        least = least < 0 ? job.result.share : std::min(least, job.result.share);
    }
    static_cast<void>(std::fprintf(
        stderr, " s%s%s\n", load_note(jobs.front().result.other_load, least).c_str(),
        drift_note(record_format::summarize({}, rounds).copy_drift, "rounds").c_str()));
    return true;
}

} // namespace

// Leading arguments come first, so for a Node launcher the script path precedes picalc's options.
std::vector<std::string> program_arguments(const Program& program, const RecordOptions& options) {
    std::vector<std::string> all = program.leading;
    all.insert(all.end(), options.picalc_arguments.begin(), options.picalc_arguments.end());
    return all;
}

// Runs are numbered from 1 and files are named run-1, run-2 and so on; the first failure stops the
// series.
bool run_singles(const Program& picalc, const RecordOptions& options, std::int32_t processors,
                 Record& record) {
    for (std::int32_t k = 1; k <= options.runs; ++k) {
        if (!run_single(picalc, options, processors,
                        "run " + std::to_string(k) + " of " + std::to_string(options.runs),
                        "run-" + std::to_string(k), record.single)) {
            return false;
        }
    }
    return true;
}

bool run_rounds(const Program& picalc, const RecordOptions& options, std::int32_t at_once,
                std::int32_t processors, Record& record) {
    // An AT_ONCE of 0 runs no rounds at all.
    for (std::int32_t round = 1; round <= options.runs && at_once > 0; ++round) {
        if (!run_round(picalc, options, at_once, processors,
                       "round " + std::to_string(round) + " of " + std::to_string(options.runs),
                       "copy-" + std::to_string(round), record.copies)) {
            return false;
        }
    }
    return true;
}

// Each block of two pairs is AB BA or BA AB, so within every whole block each side goes first
// once; an odd PAIRS ends with a single pair chosen from a fresh bit, and zero pairs give "".
std::string balanced_order(std::int32_t pairs, std::uint64_t seed) {
    std::string order;
    bool a_first = true;
    for (std::int32_t k = 0; k < pairs; ++k) {
        if (k % 2 == 0) {
            // A new block of two pairs: which of AB BA and BA AB it is,
            // from the seed's next bit (a 64-bit LCG, wrapping as unsigned).
            seed = seed * 6364136223846793005U + 1442695040888963407U;
            // Only the top bit of the advanced state decides.
            a_first = (seed >> 63U) != 0;
        } else {
            a_first = !a_first;
        }
        order += std::string(order.empty() ? "" : " ") + (a_first ? "AB" : "BA");
    }
    return order;
}

bool run_alternated(const Program& a, const Program& b, const RecordOptions& options,
                    std::int32_t at_once, std::int32_t processors, std::uint64_t seed,
                    Record& record) {
    Versus& versus = record.versus;
    versus.order = balanced_order(options.runs, seed);
    // The copy order draws from the complement of SEED, so it does not repeat the order of the
    // single runs.
    versus.copy_order = at_once > 0 ? balanced_order(options.runs, ~seed) : "";
    std::vector<bool> a_first;
    // Turns the order text back into one flag per pair, true where A goes first.
    static_cast<void>(record_format::parse_order(versus.order, a_first, max_runs));
    for (std::size_t k = 0; k < a_first.size(); ++k) {
        const std::string of = std::to_string(k + 1) + " of " + std::to_string(options.runs);
        // The pair's first side runs first, then the other; A's results go into the record's own
        // series and B's into versus.
        for (const bool is_a : {bool{a_first[k]}, !a_first[k]}) {
            const std::string side = is_a ? "a" : "b";
            if (!run_single(is_a ? a : b, options, processors, "run " + of + (is_a ? ", A" : ", B"),
                            side + "-run-" + std::to_string(k + 1),
                            is_a ? record.single : versus.single)) {
                return false;
            }
        }
    }
    static_cast<void>(record_format::parse_order(versus.copy_order, a_first, max_runs));
    // With AT_ONCE 0 no copy rounds run and COPY_ORDER stays "".
    for (std::size_t k = 0; at_once > 0 && k < a_first.size(); ++k) {
        const std::string of = std::to_string(k + 1) + " of " + std::to_string(options.runs);
        for (const bool is_a : {bool{a_first[k]}, !a_first[k]}) {
            const std::string side = is_a ? "a" : "b";
            if (!run_round(is_a ? a : b, options, at_once, processors,
                           "round " + of + (is_a ? ", A" : ", B"),
                           side + "-copy-" + std::to_string(k + 1),
                           is_a ? record.copies : versus.copies)) {
                return false;
            }
        }
    }
    return true;
}

// A path ending in ".mjs" and longer than it is run through node from the search path with the
// script as first argument, and the build line is read from picalc.wasm in the same folder:
// "dist/picalc.mjs" gives "dist/picalc.wasm", "picalc.mjs" gives "picalc.wasm". Any other path is
// run directly and read for its own build line.
Program program_of(const std::string& path) {
    Program program;
    program.path = path;
    program.build_file = path;
    const std::string suffix = ".mjs";
    if (path.size() > suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
        // The WebAssembly build's launcher: Node runs it, and picalc.wasm
        // beside it carries the build line.
        program.path = program_on_path("node");
        program.leading = {path};
        const std::size_t slash = path.find_last_of("/\\");
        program.build_file =
            (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
            "picalc.wasm";
    }
    return program;
}

} // namespace picalc::record
