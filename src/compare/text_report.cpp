// The report for a person at a terminal: two setups as a short table of
// their measures, more as a table per workload with setups named by short
// labels, and what each kind of verdict means said once, under them. No
// line is longer than 100 characters; a longer one wraps, indented.
#include "record_format.h"
#include "report.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace picalc::compare {
namespace fmt = record_format;
using fmt::seconds_text;
namespace {

constexpr std::size_t width = 100;

// Characters, not bytes: a UTF-8 sequence is one.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// LINE (without its end) as lines of at most WIDTH characters, broken at
// spaces, the later ones indented past its own indent; a word longer than
// that stands alone. Spaces at its end go.
std::string wrapped(std::string line) {
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const std::string margin = line.substr(0, indent);
    const std::string continuation = margin + "    ";
    if (characters(line) <= width) {
        return line + "\n";
    }
    std::string out;
    std::string current = margin;
    bool empty = true; // CURRENT holds no word yet
    std::size_t start = indent;
    while (start < line.size()) {
        std::size_t end = line.find(' ', start);
        end = end == std::string::npos ? line.size() : end;
        const std::string word = line.substr(start, end - start);
        start = end + 1;
        if (!empty && characters(current) + 1 + characters(word) > width) {
            out += current + "\n";
            current = continuation;
            empty = true;
        }
        current += (empty ? "" : " ") + word;
        empty = false;
    }
    return out + current + "\n";
}

// What a name or a header's value shows at a terminal: no control
// character acts there, and none ends a line.
std::string plain(const std::string& text) {
    return fmt::without_control_characters(text, '?');
}

std::string padded(const std::string& text, std::size_t to) {
    const std::size_t length = characters(text);
    return text + std::string(length < to ? to - length : 1, ' ');
}

std::string machine_line(const RecordFile& f) {
    const std::string cpu = header_value(f, fmt::cpu_key);
    const std::string build = header_value(f, fmt::build_key);
    return wrapped("   " + plain(cpu.empty() ? "processor unknown" : cpu) + "; " +
                   plain(build.empty() ? "build unknown" : build));
}

std::string file_lines(const char* label, const RecordFile& f) {
    std::string shown = plain(f.times_only ? f.name : f.path);
    if (!f.session.empty()) {
        shown += std::string(label) == "A" ? " (its own picalc)" : " (the versus program)";
    }
    const std::string line = wrapped(std::string(label) + ": " + record_summary(f, shown));
    if (f.times_only) {
        return line + wrapped("   times alone, given with --times: this comparison checked no "
                              "outputs");
    }
    return line + machine_line(f);
}

std::string setup_lines(const char* label, const Setup& s) {
    if (s.records.size() == 1) {
        return file_lines(label, *s.records.front());
    }
    std::string out =
        wrapped(std::string(label) + ": " + plain(s.name) + ": " +
                std::to_string(s.records.size()) + " records of " +
                workload_of(*s.records.front()) + ", median of their medians " +
                seconds_text(setup_median(s)) + " s (" + medians_spread_text(s) + ")") +
        machine_line(*s.records.front());
    for (const RecordFile* f : s.records) {
        out += wrapped("   " + record_summary(*f, plain(f->times_only ? f->name : f->path)));
    }
    return out;
}

// What each kind of verdict in VERDICTS means, once each: a "too few" by
// its own counts, as what would do depends on them.
std::string legend(const std::vector<const Verdict*>& verdicts) {
    std::string out;
    for (const VerdictKind kind : {VerdictKind::Holds, VerdictKind::NoDifference,
                                   VerdictKind::OneRecordEach, VerdictKind::TooFew}) {
        const auto found = std::find_if(verdicts.begin(), verdicts.end(),
                                        [&](const Verdict* v) { return v->kind == kind; });
        if (found != verdicts.end()) {
            // "Too few runs to show ...": said once, as "too few: runs to show ...".
            out += wrapped(kind == VerdictKind::TooFew ? "too few: " + (*found)->sentence.substr(8)
                                                       : verdict_kind_meaning(kind));
        }
    }
    return out;
}

std::string value_text(const MeasureRow& row, double value) {
    return number_text(row.unit[0] == '\0' ? "%.2f" : "%.3f", value);
}

void write_two(const Pair& pair, std::string& out) {
    out += setup_lines("A", *pair.a) + setup_lines("B", *pair.b);
    const Evidence evidence = pair.measures.front().verdict.comparison.evidence;
    if (evidence == Evidence::Pairs) {
        out += wrapped("Paired: A and B ran in alternation in one record, each run set against "
                       "its partner, so what moved both at once cancels");
    } else if (evidence == Evidence::Records) {
        out += wrapped("Records: each record counts once, by its median, as the runs of one "
                       "record share the state of the machine in its session");
    }
    // Each column as wide as its widest cell and two spaces, so that a
    // large difference moves the verdict along rather than onto a line of
    // its own.
    std::vector<std::array<std::string, 6>> rows = {
        {"", "A", "spread", "B", "spread", "difference (95 % interval)"}};
    std::vector<const Verdict*> verdicts;
    for (const MeasureRow& row : pair.measures) {
        rows.push_back({row.name, value_text(row, row.a.value), value_text(row, row.a.spread),
                        value_text(row, row.b.value), value_text(row, row.b.spread),
                        row.verdict.change});
        verdicts.push_back(&row.verdict);
    }
    std::array<std::size_t, 6> columns{};
    for (const auto& cells : rows) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            columns[i] = std::max(columns[i], characters(cells[i]) + 2);
        }
    }
    out += "\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string line;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            line += padded(rows[r][i], columns[i]);
        }
        out += wrapped(line + (r == 0 ? "verdict" : verdicts[r - 1]->brief));
    }
    out += wrapped("Times in seconds, medians (of record medians, for several records); spread: "
                   "the fastest to the slowest run, round or record median.");
    out += legend(verdicts);
    if (pair.differences.empty()) {
        out += "Besides the runs: nothing else differs that the records name\n";
    }
    for (const std::string& difference : pair.differences) {
        out += wrapped("Differs: " + plain(difference));
    }
}

void write_tables(const std::vector<Group>& groups, std::string& out) {
    std::vector<const Verdict*> verdicts;
    bool first = true;
    for (const Group& group : groups) {
        out += first ? "" : "\n";
        first = false;
        out += wrapped(group.workload + ", " + baseline_note(group, plain) + ":");
        std::string names;
        for (std::size_t i = 0; i < group.rows.size(); ++i) {
            const Row& row = group.rows[i];
            const Setup& s = row.setup;
            const std::string label = "S" + std::to_string(i + 1);
            const std::size_t count =
                s.records.size() == 1 ? s.records.front()->times.size() : s.records.size();
            out += wrapped("  " + padded(label, 5) +
                           padded(std::to_string(count) + (s.records.size() > 1 ? " records"
                                                           : count == 1         ? " run"
                                                                                : " runs"),
                                  12) +
                           padded(seconds_text(setup_median(s)) + " s", 13) +
                           padded(against_baseline(row), 16) +
                           (row.baseline ? "" : row.verdict.brief) +
                           (disturbed(s) ? " (disturbed)" : ""));
            names += wrapped("  " + label + ": " + plain(s.name));
            if (!row.baseline) {
                verdicts.push_back(&row.verdict);
            }
        }
        out += names;
    }
    if (!verdicts.empty()) {
        out += "\n" + legend(verdicts);
    }
}

} // namespace

void write_text(const Report& report, std::string& out) {
    if (report.pair) {
        write_two(*report.pair, out);
    } else if (report.files.size() == 1) {
        out += file_lines("A", report.files.front());
    } else {
        write_tables(report.groups, out);
    }
}

} // namespace picalc::compare
