// The history as text for a terminal, Markdown, CSV and JSON: per machine,
// its changes with their windows, sizes and what changed with them, the
// facts that changed where the speed did not, or that it did not change.
#include "history.h"
#include "record_format.h"
#include "report.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

namespace picalc::compare {
namespace fmt = record_format;
namespace {

using Json = nlohmann::ordered_json;

// Record text passes through here before it reaches the terminal, Markdown or CSV output, with '?'
// given as the replacement for control characters.
std::string shown(const std::string& text) {
    return fmt::without_control_characters(text, '?');
}

// Turns the interval's ratio bounds into signed percent changes. A bound of 1 or more gets an
// explicit "+", while a bound below 1 passes a negative number to percent and gets no sign added.
// For bounds 0.98 and 1.06, percent receives about -2 and, after a "+", about 6.
std::string interval_text(const Change& c) {
    const auto signed_percent = [](double r) {
        return (r >= 1 ? "+" : "") + percent((r - 1) * 100) + " %";
    };
    return signed_percent(c.low) + " to " + signed_percent(c.high);
}

std::string p_text(double p) {
    return stats::p_text(p);
}

std::string record_at(const Series& s, std::size_t i) {
    return s.records[i].time + " (" + shown(s.records[i].file->name) + ")";
}

// Only the machine passes through shown here; workload and kind are used as they are.
std::string title(const Series& s) {
    return shown(s.machine) + ", " + s.workload + ", " + s.kind;
}

// sigma is a fraction, so 0.012 reaches percent as 1.2.
std::string unchanged_text(const Series& s) {
    return "no change: median " + number_text("%.3f", s.median) + " s, between sittings " +
           percent(s.sigma * 100) + " %";
}

// The singular "record" is used only for exactly one.
std::string too_short_text(const Series& s) {
    return "too short to test: " + std::to_string(s.tested) +
           (s.tested == 1 ? " record" : " records") + " in the test; " +
           std::to_string(s.more_needed) + " more needed at this fleet's size";
}

} // namespace

// The method line is shared by the text report and the HTML footer. It gives the permutation
// count, the report-wide level to two places and the per-machine level to three.
std::string history_method_text(const History& h) {
    return "Pettitt's statistic (" + std::to_string(h.permutations) + " permutations) at " +
           number_text("%.2f", h.level) + " per report and " +
           number_text("%.3f", h.machine_level) + " per machine (Holm)";
}

// One block per series: a heading line with its record count and time span, then its status, its
// changes and quiet changes, the smallest step it could show, and notes on left-out records and
// shared times. Report-wide notes and the summary follow after all series.
void write_history_text(const History& h, std::string& out) {
    for (const Series& s : h.series) {
        // An empty series prints no time span, because front() and back() need a record.
        out += title(s) + ": " + std::to_string(s.records.size()) + " records, " +
               (s.records.empty() ? "" : s.records.front().time + " to " + s.records.back().time) +
               "\n";
        // At most one status line is written: too short, or unchanged for a testable series
        // without changes. A series with changes gets no status line.
        if (!s.testable) {
            out += "  " + too_short_text(s) + "\n";
        } else if (s.changes.empty()) {
            out += "  " + unchanged_text(s) + " (any change: " + p_text(s.p) + ")\n";
        }
        for (const Change& c : s.changes) {
            // A change from before the --since point is still listed, but marked. Each change
            // shows the last record before it and the first record after it.
            out += "  changed" + std::string(c.is_new ? "" : " (before --since)") + ": " +
                   slower_or_faster(c.ratio) + " (95 % interval " + interval_text(c) + "), " +
                   p_text(c.p) + ", " + std::to_string(c.n_before) + " records before, " +
                   std::to_string(c.n_after) + " after" + (c.fleet_event ? ", a fleet event" : "") +
                   "\n    after " + record_at(s, c.before) + "\n    by " + record_at(s, c.after) +
                   "\n";
            for (const std::string& fact : c.facts) {
                out += "    with it: " + shown(fact) + "\n";
            }
        }
        // One entry per changed fact. The window's end shows only its time, not its file name.
        for (const QuietChange& q : s.quiet) {
            for (const std::string& fact : q.facts) {
                out += "  changed, speed unchanged" +
                       std::string(q.is_new ? "" : " (before --since)") + ": " + shown(fact) +
                       "\n    between " + record_at(s, q.before) + " and " +
                       s.records[q.after].time + "\n";
            }
        }
        // The step shown is the larger of the fixed floor smallest_history_step and the series'
        // own sigma, so a noisy series reports its sigma rather than the floor.
        if (s.testable) {
            out += "  the smallest step this series can show: " +
                   percent(std::max(smallest_history_step, s.sigma) * 100) + " %\n";
        }
        // Counts records with a reason in left_out; these are drawn but not tested.
        const auto left = std::count_if(s.records.begin(), s.records.end(),
                                        [](const HistoryRecord& r) { return !r.left_out.empty(); });
        if (left > 0) {
            out +=
                "  " + std::to_string(left) + " disturbed or drifting records shown, not tested\n";
        }
        if (s.shared_times) {
            out += "  some records share a time: they keep the order given\n";
        }
    }
    for (const FleetEvent& e : h.events) {
        out += "fleet event, " + e.workload + ": every machine changed between " + e.from +
               " and " + e.to + "\n";
    }
    if (!h.unnamed.empty()) {
        out += std::to_string(h.unnamed.size()) +
               " records name no machine and are left out: give picalc-record --machine NAME, "
               "or picalc-compare --machine NAME for records of one machine\n";
    }
    if (h.duplicates > 0) {
        out += std::to_string(h.duplicates) + " records read twice were counted once\n";
    }
    // The closing summary gives the new-change count with singular or plural, adds the --since
    // point only when one was given, and ends with the method line.
    out += std::to_string(h.new_changes) + (h.new_changes == 1 ? " change" : " changes") +
           (h.since.empty() ? "" : " new since " + h.since) + "\nTested with " +
           history_method_text(h) + "\n";
}

// Writes one Markdown table of eight columns. A series without changes gets a status row, then one
// row per change and one row per fact of a quiet change. Every row of a series starts with the
// same three cells.
void write_history_markdown(const History& h, std::string& out) {
    out += "| machine | workload | records | change | 95 % interval | p | window | with it |\n"
           "|---|---|---|---|---|---|---|---|\n";
    for (const Series& s : h.series) {
        const std::string head = "| " + markdown_cell(s.machine) + " | " +
                                 markdown_cell(s.workload + ", " + s.kind) + " | " +
                                 std::to_string(s.records.size()) + " | ";
        // The status row fills the other four columns with empty cells, so every row has eight.
        if (s.changes.empty()) {
            out += head + markdown_cell(s.testable ? unchanged_text(s) : too_short_text(s)) +
                   " |  |  |  |  |\n";
        }
        for (const Change& c : s.changes) {
            std::string facts;
            for (const std::string& fact : c.facts) {
                facts += (facts.empty() ? "" : "; ") + fact;
            }
            // A change row holds its direction (marked when before --since), the signed interval,
            // p, the window as two times, and its facts or "nothing in the records".
            out +=
                head +
                markdown_cell(slower_or_faster(c.ratio) + (c.is_new ? "" : " (before --since)")) +
                " | " + markdown_cell(interval_text(c)) + " | " + markdown_cell(p_text(c.p)) +
                " | " + markdown_cell(s.records[c.before].time + " to " + s.records[c.after].time) +
                " | " + markdown_cell(facts.empty() ? "nothing in the records" : facts) + " |\n";
        }
        for (const QuietChange& q : s.quiet) {
            for (const std::string& fact : q.facts) {
                // A quiet change puts its text in the change column and leaves the interval and p
                // columns empty.
                out += head + "changed, speed unchanged |  |  | " +
                       markdown_cell(s.records[q.before].time + " to " + s.records[q.after].time) +
                       " | " + markdown_cell(fact) + " |\n";
            }
        }
    }
    // The leading newline leaves a blank line, which ends the table before each fleet event's
    // sentence.
    for (const FleetEvent& e : h.events) {
        out += "\nFleet event, " + markdown_cell(e.workload) + ": every machine changed between " +
               markdown_cell(e.from) + " and " + markdown_cell(e.to) + ".\n";
    }
}

// One CSV row per record. The part column numbers the stretches between changes within a series,
// rising by one at each change's first record after. With changes whose after indices are 3 and 7,
// records 0 to 2 are part 1, 3 to 6 are part 2, and 7 onward are part 3.
void write_history_csv(const History& h, std::string& out) {
    // Text fields are cleaned by shown, then passed to csv_field.
    const auto cell = [](const std::string& text) { return csv_field(shown(text)); };
    out += "machine,workload,kind,time,record,median,fastest,slowest,tested,part\n";
    for (const Series& s : h.series) {
        // The part count restarts at 1 for each series.
        std::size_t part = 1;
        for (std::size_t i = 0; i < s.records.size(); ++i) {
            const HistoryRecord& r = s.records[i];
            for (const Change& c : s.changes) {
                part += c.after == i ? 1 : 0;
            }
            out += cell(s.machine) + "," + cell(s.workload) + "," + cell(s.kind) + "," +
                   cell(r.time) + "," + cell(r.file->name) + "," + fmt::seconds_text(r.median) +
                   "," + fmt::seconds_text(r.low) + "," + fmt::seconds_text(r.high) + "," +
                   (r.left_out.empty() ? "yes" : r.left_out) + "," + std::to_string(part) + "\n";
        }
    }
}

// ordered_json keeps keys in the order written here, so the key order of the output is fixed.
void write_history_json(const History& h, std::string& out) {
    Json series = Json::array();
    for (const Series& s : h.series) {
        Json records = Json::array();
        for (const HistoryRecord& r : s.records) {
            // Times are rounded by fmt::rounded. left_out is null for a tested record and holds
            // its reason otherwise.
            records.push_back(
                {{"name", r.file->name},
                 {"path", r.file->path},
                 {"time", r.time},
                 {"median", fmt::rounded(r.median)},
                 {"fastest", fmt::rounded(r.low)},
                 {"slowest", fmt::rounded(r.high)},
                 {"left_out", r.left_out.empty() ? Json(nullptr) : Json(r.left_out)}});
        }
        Json changes = Json::array();
        // A change names its window both by file names and by times. Ratio, interval and p are
        // rounded to four, four and six places.
        for (const Change& c : s.changes) {
            changes.push_back(
                {{"last_before", s.records[c.before].file->name},
                 {"first_after", s.records[c.after].file->name},
                 {"from", s.records[c.before].time},
                 {"to", s.records[c.after].time},
                 {"ratio", fmt::rounded(c.ratio, "%.4f")},
                 {"interval", {fmt::rounded(c.low, "%.4f"), fmt::rounded(c.high, "%.4f")}},
                 {"p", fmt::rounded(c.p, "%.6f")},
                 {"records_before", c.n_before},
                 {"records_after", c.n_after},
                 {"facts", c.facts},
                 {"new", c.is_new},
                 {"fleet_event", c.fleet_event}});
        }
        Json quiet = Json::array();
        for (const QuietChange& q : s.quiet) {
            quiet.push_back({{"from", s.records[q.before].time},
                             {"to", s.records[q.after].time},
                             {"facts", q.facts},
                             {"new", q.is_new}});
        }
        // p is null for a series too short to test. smallest_step is the same value that the text
        // report prints.
        series.push_back(
            {{"machine", s.machine},
             {"workload", s.workload},
             {"kind", s.kind},
             {"records", records},
             {"tested", s.tested},
             {"testable", s.testable},
             {"more_needed", s.more_needed},
             {"p", s.testable ? Json(fmt::rounded(s.p, "%.6f")) : Json(nullptr)},
             {"level", fmt::rounded(s.level, "%.6f")},
             {"sigma", fmt::rounded(s.sigma, "%.4f")},
             {"median", fmt::rounded(s.median)},
             {"smallest_step", fmt::rounded(std::max(smallest_history_step, s.sigma), "%.4f")},
             {"shared_times", s.shared_times},
             {"changes", changes},
             {"changed_speed_unchanged", quiet}});
    }
    Json events = Json::array();
    for (const FleetEvent& e : h.events) {
        events.push_back(
            {{"workload", e.workload}, {"from", e.from}, {"to", e.to}, {"machines", e.machines}});
    }
    // history_version marks this document's layout as 1. since is null when no --since point was
    // given.
    const Json json = {{"history_version", 1},
                       {"since", h.since.empty() ? Json(nullptr) : Json(h.since)},
                       {"new_changes", h.new_changes},
                       {"level", h.level},
                       {"machine_level", h.machine_level},
                       {"permutations", h.permutations},
                       {"series", series},
                       {"fleet_events", events},
                       {"unnamed", h.unnamed},
                       {"duplicates", h.duplicates}};
    // The output is indented by two spaces, non-ASCII is written as is, and invalid UTF-8 is
    // replaced by U+FFFD instead of making dump throw.
    out += json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace picalc::compare
