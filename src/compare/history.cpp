// Each machine's records as a series, and where its speed changed. A series
// is one machine, one workload and one kind of run; its records go in the
// order of their UTC times. The test is on the log of each record's median:
// Pettitt's rank statistic over the splits that leave four records a side,
// its p from seeded permutations, Holm's correction over the machines, then
// the same test on each side of a split; a step is told only when its
// Hodges-Lehmann size reaches max(1 %, the spread between sittings) and its
// 95 % interval excludes none.
#include "history.h"

#include "record_format.h"
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>

namespace picalc::compare {
namespace fmt = record_format;
namespace {

// The fleet keeps its records as TIME/HOST.txt, TIME its UTC start.
std::string fleet_folder_time(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos || slash == 0) {
        return "";
    }
    const std::size_t before = path.find_last_of("/\\", slash - 1);
    const std::string folder = path.substr(before == std::string::npos ? 0 : before + 1,
                                           slash - (before == std::string::npos ? 0 : before + 1));
    if (!fmt::has_shape(folder, "9999-99-99T99-99-99Z")) {
        return "";
    }
    std::string time = folder;
    time[13] = ':';
    time[16] = ':';
    return time;
}

std::string time_of(const RecordFile& file) {
    std::string started = header_value(file, fmt::started_key);
    if (fmt::has_shape(started, "9999-99-99T99:99:99Z")) {
        return started;
    }
    std::string folder = fleet_folder_time(file.path);
    if (!folder.empty()) {
        return folder;
    }
    const std::string date = header_value(file, fmt::date_key);
    return fmt::has_shape(date, "9999-99-99") ? date : "";
}

std::string kind_of(const RecordFile& file) {
    const std::string kind = file.versus                  ? "--versus"
                             : file.kind == Kind::Browser ? "page"
                             : file.kind == Kind::Node    ? "Node"
                                                          : "native";
    return kind + (file.copies > 0 ? ", " + std::to_string(file.copies) + " copies" : "");
}

std::uint64_t fnv(const std::string& text, std::uint64_t hash = 14695981039346656037ULL) {
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

// Records that the fleet's folders, a `latest` link or a copy hand over
// twice: the same machine, time, header and runs.
std::string identity(const RecordFile& file, const std::string& machine, const std::string& time) {
    std::string text = machine + "\n" + time + "\n";
    for (const auto& [key, value] : file.header) {
        text.append(key).append(": ").append(value).append("\n");
    }
    for (const double t : file.times) {
        text.append(fmt::seconds_text(t)).append(" ");
    }
    return text;
}

// The permutations' seed: from the series itself, so that the same records
// always give the same report.
std::uint64_t series_seed(const Series& s) {
    std::uint64_t seed = fnv(s.machine + "\n" + s.workload + "\n" + s.kind);
    for (const HistoryRecord& r : s.records) {
        if (r.left_out.empty()) {
            seed = fnv(fmt::seconds_text(r.median), seed);
        }
    }
    return seed;
}

// Each part of a series gets its own draws.
std::uint64_t part_seed(std::uint64_t seed, std::size_t lo, std::size_t hi) {
    return seed ^ (static_cast<std::uint64_t>(lo) * 0x9E3779B9ULL + static_cast<std::uint64_t>(hi));
}

// The least level Holm's correction can ask of one of M machines.
double least_level(const History& h, std::size_t machines) {
    return std::min(h.machine_level,
                    h.level / static_cast<double>(std::max<std::size_t>(machines, 1)));
}

// How many permutations a level needs: enough that the least p they can
// give lies well below it.
std::int32_t permutations_for(double level) {
    return static_cast<std::int32_t>(std::clamp(std::ceil(20.0 / level), 999.0, 200000.0));
}

struct Split {
    std::size_t at; // tested records before it
    double p;
};

// The log of each tested record's median, in the series' order.
std::vector<double> tested_logs(const Series& s) {
    std::vector<double> x;
    for (const HistoryRecord& r : s.records) {
        if (r.left_out.empty()) {
            x.push_back(std::log(r.median));
        }
    }
    return x;
}

// Splits of X found at LEVEL: the whole series' own (its test of any
// change, FIRST, made already), then each side of a split, while a part
// holds at least twice the least side.
void segment(const std::vector<double>& x, double level, std::int32_t permutations,
             std::uint64_t seed, const stats::ChangeTest& first, std::vector<Split>& splits) {
    if (!first.tested || !(first.p < level)) {
        return;
    }
    splits.push_back({first.split, first.p});
    std::vector<std::pair<std::size_t, std::size_t>> parts{{0, first.split},
                                                           {first.split, x.size()}};
    while (!parts.empty()) {
        const auto [lo, hi] = parts.back();
        parts.pop_back();
        if (hi - lo < 2 * history_min_side) {
            continue;
        }
        const std::vector<double> part(x.begin() + static_cast<std::ptrdiff_t>(lo),
                                       x.begin() + static_cast<std::ptrdiff_t>(hi));
        const stats::ChangeTest test =
            stats::pettitt_test(part, history_min_side, permutations, part_seed(seed, lo, hi));
        if (test.tested && test.p < level) {
            splits.push_back({lo + test.split, test.p});
            parts.emplace_back(lo, lo + test.split);
            parts.emplace_back(lo + test.split, hi);
        }
    }
}

// The fewest records whose best order could pass at LEVEL.
std::size_t records_needed(double level, std::int32_t permutations) {
    for (std::size_t n = 2 * history_min_side; n < 200; ++n) {
        if (stats::smallest_change_p(n) < level && 1.0 / (permutations + 1.0) < level) {
            return n;
        }
    }
    return 200;
}

void analyse(Series& s, const stats::ChangeTest& first, std::int32_t permutations,
             const std::string& since) {
    std::vector<std::size_t> index; // tested records' places in the series
    for (std::size_t i = 0; i < s.records.size(); ++i) {
        if (s.records[i].left_out.empty()) {
            index.push_back(i);
        }
    }
    const std::vector<double> x = tested_logs(s);
    std::vector<Split> splits;
    if (s.level > 0) {
        segment(x, s.level, permutations, series_seed(s), first, splits);
    }
    std::sort(splits.begin(), splits.end(),
              [](const Split& a, const Split& b) { return a.at < b.at; });
    // The spread between sittings about each part's own median, so that a
    // step does not count as spread.
    std::vector<double> residuals;
    std::vector<std::size_t> bounds{0};
    for (const Split& split : splits) {
        bounds.push_back(split.at);
    }
    bounds.push_back(x.size());
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
        const std::vector<double> part(x.begin() + static_cast<std::ptrdiff_t>(bounds[b]),
                                       x.begin() + static_cast<std::ptrdiff_t>(bounds[b + 1]));
        const double middle = stats::median_of(part);
        for (const double v : part) {
            residuals.push_back(v - middle);
        }
    }
    s.sigma = std::exp(stats::robust_spread(residuals)) - 1;
    const double smallest = std::max(std::log1p(smallest_history_step), std::log1p(s.sigma));
    // The tested records' medians, for the interval, which takes times.
    std::vector<double> medians;
    medians.reserve(index.size());
    for (const std::size_t i : index) {
        medians.push_back(s.records[i].median);
    }
    const auto slice = [](const std::vector<double>& values, std::size_t from, std::size_t to) {
        return std::vector<double>(values.begin() + static_cast<std::ptrdiff_t>(from),
                                   values.begin() + static_cast<std::ptrdiff_t>(to));
    };
    for (std::size_t k = 0; k < splits.size(); ++k) {
        const std::vector<double> before = slice(medians, bounds[k], bounds[k + 1]);
        const std::vector<double> after = slice(medians, bounds[k + 1], bounds[k + 2]);
        const double shift = stats::hodges_lehmann_shift(slice(x, bounds[k], bounds[k + 1]),
                                                         slice(x, bounds[k + 1], bounds[k + 2]));
        const stats::RatioInterval interval = stats::ratio_interval(after, before);
        if (std::fabs(shift) < smallest || !interval.known ||
            (interval.low <= 1 && interval.high >= 1)) {
            continue; // too small, or not sure enough, to tell a reader
        }
        Change change;
        change.before = index[bounds[k + 1] - 1];
        change.after = index[bounds[k + 1]];
        change.ratio = std::exp(shift);
        change.interval_known = true;
        change.low = interval.low;
        change.high = interval.high;
        change.p = splits[k].p;
        change.n_before = before.size();
        change.n_after = after.size();
        change.facts = changed_facts(s.records[change.before].facts, s.records[change.after].facts);
        change.is_new = since.empty() || s.records[change.after].time > since;
        s.changes.push_back(std::move(change));
    }
    // Facts that changed between neighbouring tested records, where no step was.
    for (std::size_t i = 0; i + 1 < index.size(); ++i) {
        const bool at_change =
            std::any_of(s.changes.begin(), s.changes.end(), [&](const Change& c) {
                return c.before == index[i] && c.after == index[i + 1];
            });
        std::vector<std::string> facts =
            changed_facts(s.records[index[i]].facts, s.records[index[i + 1]].facts);
        if (!at_change && !facts.empty()) {
            s.quiet.push_back({index[i], index[i + 1], std::move(facts),
                               since.empty() || s.records[index[i + 1]].time > since});
        }
    }
    s.median = medians.empty() ? 0 : stats::median_of(medians);
}

} // namespace

Facts facts_of(const RecordFile& file) {
    Facts facts;
    const auto add = [&facts](const char* name, const std::string& value) {
        facts.emplace_back(name, value.empty() ? "unknown" : value);
    };
    add("processor", header_value(file, fmt::cpu_key));
    add("cores", header_value(file, fmt::cores_key));
    // "Debian GNU/Linux 12 (bookworm), Linux 6.1.0, x86_64"
    const std::string system = header_value(file, fmt::system_key);
    const std::size_t first = system.find(", ");
    const std::size_t last = system.rfind(", ");
    add("system", system.substr(0, first));
    add("kernel", first != std::string::npos && last > first
                      ? system.substr(first + 2, last - first - 2)
                      : "");
    // "...; memory 7936 MiB; SMT on; governor performance (acpi-cpufreq), boost off, ..."
    // without the reported MHz, which moves at every sitting.
    const std::string hardware = header_value(file, fmt::hardware_key);
    std::string governor;
    std::string memory;
    std::size_t start = 0;
    while (start <= hardware.size()) {
        std::size_t end = hardware.find("; ", start);
        end = end == std::string::npos ? hardware.size() : end;
        const std::string part = hardware.substr(start, end - start);
        if (part.rfind("memory ", 0) == 0) {
            memory = part.substr(7);
        } else if (part.rfind("governor ", 0) == 0) {
            governor = part.substr(9);
        }
        start = end + 2;
    }
    add("memory", memory);
    add("governor and boost", governor);
    // "microcode 0x...; clock source tsc; mitigations ..."
    const std::string platform = header_value(file, fmt::platform_key);
    for (const char* name : {"microcode", "clock source", "mitigations"}) {
        const std::size_t at = platform.find(std::string(name) + " ");
        std::string value;
        if (at != std::string::npos) {
            const std::size_t from = at + std::strlen(name) + 1;
            const std::size_t to =
                std::string(name) == "mitigations" ? std::string::npos : platform.find("; ", from);
            value = platform.substr(from, to == std::string::npos ? std::string::npos : to - from);
        }
        add(name, value);
    }
    add("build", header_value(file, fmt::build_key));
    return facts;
}

namespace {

// WORDS[FROM, TO), with an ellipsis for what is cut at either end.
std::string words_text(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string text = from > 0 ? "..." : "";
    for (std::size_t i = from; i < to; ++i) {
        text.append(text.empty() ? "" : " ").append(words[i]);
    }
    return text + (to < words.size() ? " ..." : "");
}

// A fact's width, so that the text report's "    with it: " line of it
// fits 100 columns.
constexpr std::size_t fact_width = 86;

// "kernel: Linux 6.18 to Linux 6.19"; a fact too long for a terminal's line
// (a build line, say) keeps only the words that differ, with one shared
// word on each side to say where: "build: ... -O2 -ffp-contract=off ... to
// ... -O2 -ftrapv -ffp-contract=off ...".
std::string fact_text(const std::string& name, const std::string& before,
                      const std::string& after) {
    std::string whole = name + ": " + before + " to " + after;
    if (whole.size() <= fact_width) {
        return whole;
    }
    const std::vector<std::string> a = words_of(before, " ");
    const std::vector<std::string> b = words_of(after, " ");
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::size_t from = prefix > 0 ? prefix - 1 : 0;
    const std::size_t context = suffix > 0 ? suffix - 1 : 0;
    std::string was = words_text(a, from, a.size() - context);
    std::string now = words_text(b, from, b.size() - context);
    // Values that differ all through keep their starts, each in half of
    // the line that "    with it: NAME: " and " to " leave; the records
    // hold the rest.
    const std::size_t half = (fact_width - name.size() - 6) / 2;
    for (std::string* side : {&was, &now}) {
        if (side->size() > half) {
            const std::size_t space = side->rfind(' ', half - 4);
            side->resize(space == std::string::npos || space == 0 ? half - 4 : space);
            side->append(" ...");
        }
    }
    return name + ": " + was + " to " + now;
}

} // namespace

std::vector<std::string> changed_facts(const Facts& before, const Facts& after) {
    std::vector<std::string> changed;
    for (const auto& [name, value] : before) {
        for (const auto& [other_name, other_value] : after) {
            // A fact one record does not know says nothing of a change.
            if (name == other_name && value != other_value && value != "unknown" &&
                other_value != "unknown") {
                changed.push_back(fact_text(name, value, other_value));
            }
        }
    }
    return changed;
}

History build_history(const std::vector<RecordFile>& files, const HistoryOptions& options) {
    History history;
    history.since = options.since;
    std::map<std::string, std::size_t> series_of; // machine, workload and kind
    std::set<std::string> seen;
    for (const RecordFile& file : files) {
        std::string machine = header_value(file, fmt::machine_key);
        if (machine.empty() && !fleet_folder_time(file.path).empty()) {
            machine = file.name; // the fleet names its records by host
        }
        machine = machine.empty() ? options.machine : machine;
        if (machine.empty()) {
            history.unnamed.push_back(file.name);
            continue;
        }
        const std::string time = time_of(file);
        const std::string id = identity(file, machine, time);
        if (!seen.insert(id).second) {
            ++history.duplicates;
            continue;
        }
        HistoryRecord record;
        record.file = &file;
        record.time = time.empty() ? "unknown" : time;
        record.median = median_time(file);
        record.low = *std::min_element(file.times.begin(), file.times.end());
        record.high = *std::max_element(file.times.begin(), file.times.end());
        record.left_out = !file.disturbed.empty()  ? "disturbed"
                          : drift_of(file).drifted ? "drifting"
                                                   : "";
        record.facts = facts_of(file);
        const std::string key = machine + "\n" + workload_of(file) + "\n" + kind_of(file);
        if (!series_of.contains(key)) {
            series_of[key] = history.series.size();
            Series added;
            added.machine = machine;
            added.workload = workload_of(file);
            added.kind = kind_of(file);
            history.series.push_back(std::move(added));
        }
        history.series[series_of[key]].records.push_back(std::move(record));
    }
    for (Series& s : history.series) {
        std::stable_sort(
            s.records.begin(), s.records.end(),
            [](const HistoryRecord& a, const HistoryRecord& b) { return a.time < b.time; });
        for (std::size_t i = 0; i + 1 < s.records.size(); ++i) {
            s.shared_times = s.shared_times || s.records[i].time == s.records[i + 1].time;
        }
        s.tested = static_cast<std::size_t>(
            std::count_if(s.records.begin(), s.records.end(),
                          [](const HistoryRecord& r) { return r.left_out.empty(); }));
        s.testable = s.tested >= 2 * history_min_side;
    }
    const std::size_t machines = static_cast<std::size_t>(std::count_if(
        history.series.begin(), history.series.end(), [](const Series& s) { return s.testable; }));
    history.level = options.level;
    history.machine_level = options.machine_level;
    history.permutations = permutations_for(least_level(history, machines));
    // "Any change" per machine, then Holm over them.
    std::vector<double> p;
    std::vector<stats::ChangeTest> any_change(history.series.size());
    for (std::size_t i = 0; i < history.series.size(); ++i) {
        Series& s = history.series[i];
        if (s.testable) {
            const std::vector<double> x = tested_logs(s);
            any_change[i] = stats::pettitt_test(x, history_min_side, history.permutations,
                                                part_seed(series_seed(s), 0, x.size()));
            s.p = any_change[i].p;
            p.push_back(s.p);
        }
    }
    const std::vector<double> levels = stats::holm_levels(p, history.level, history.machine_level);
    const std::size_t needed = records_needed(least_level(history, machines), history.permutations);
    std::size_t next = 0;
    for (std::size_t i = 0; i < history.series.size(); ++i) {
        Series& s = history.series[i];
        s.level = s.testable ? levels[next++] : 0;
        s.more_needed = s.tested >= needed ? 0 : static_cast<std::int32_t>(needed - s.tested);
        analyse(s, any_change[i], history.permutations, options.since);
    }
    // A change on every machine of one workload at once is the fleet's.
    std::map<std::string, std::vector<Series*>> by_workload;
    for (Series& s : history.series) {
        if (s.testable) {
            by_workload[s.workload].push_back(&s);
        }
    }
    for (auto& [workload, all] : by_workload) {
        if (all.size() < 2 || all.front()->changes.empty()) {
            continue;
        }
        for (const Change& first : all.front()->changes) {
            FleetEvent event{workload,
                             all.front()->records[first.before].time,
                             all.front()->records[first.after].time,
                             {}};
            std::vector<Change*> members;
            for (Series* s : all) {
                for (Change& c : s->changes) {
                    const std::string& from = s->records[c.before].time;
                    const std::string& to = s->records[c.after].time;
                    if (std::max(from, event.from) < std::min(to, event.to)) {
                        event.from = std::max(from, event.from);
                        event.to = std::min(to, event.to);
                        members.push_back(&c);
                        event.machines.push_back(s->machine);
                        break;
                    }
                }
            }
            if (members.size() == all.size()) {
                for (Change* c : members) {
                    c->fleet_event = true;
                }
                history.new_changes += history.since.empty() || event.to > history.since ? 1 : 0;
                history.events.push_back(std::move(event));
            }
        }
    }
    for (const Series& s : history.series) {
        for (const Change& c : s.changes) {
            history.new_changes += c.is_new && !c.fleet_event ? 1 : 0;
        }
    }
    return history;
}

} // namespace picalc::compare
