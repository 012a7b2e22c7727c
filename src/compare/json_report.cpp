// The report as JSON, for programs (the page among them): every time, every
// comparison with its verdict's kind and sentence, and what was refused.
#include "record_format.h"
#include "report.h"
#include "statistics.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace picalc::compare {
namespace fmt = record_format;
using Json = nlohmann::ordered_json;
using fmt::rounded;
namespace {

// Each time is passed through rounded() and kept in its place, so the array's positions match the
// record's runs one for one.
Json times_json(const std::vector<double>& times) {
    Json json = Json::array();
    for (const double value : times) {
        json.push_back(rounded(value));
    }
    return json;
}

// The interval becomes null when it is not known, rather than a pair of numbers. Both p values are
// printed with "%.6g", so that small values keep their leading digits.
Json difference_json(const Comparison& c) {
    const stats::Difference& d = c.difference;
    return {{"ratio", rounded(d.ratio)},
            {"interval", d.interval.known
                             ? Json::array({rounded(d.interval.low), rounded(d.interval.high)})
                             : Json(nullptr)},
            {"p", rounded(d.test.p, "%.6g")},
            {"p_text", stats::p_text(d.test.p)},
            {"exact", d.test.exact},
            {"smallest_p", rounded(d.test.smallest_p, "%.6g")},
            {"significant", d.significant},
            {"paired", d.paired},
            // What the test stands on: "runs" (one record each) never holds.
            {"evidence", evidence_name(c.evidence)},
            {"holds", difference_holds(c)},
            {"kind", verdict_kind_name(verdict_kind(c))}};
}

// What a program shows of a verdict: its kind, its sentence and its words.
Json verdict_json(const Verdict& v) {
    // The "words" member is filled from v.brief. "meaning" comes from the kind alone, so two
    // verdicts of one kind share it.
    return {{"kind", verdict_kind_name(v.kind)},
            {"sentence", v.sentence},
            {"words", v.brief},
            {"meaning", verdict_kind_meaning(v.kind)}};
}

// A header key as a JSON member: "Run by" is "run_by".
std::string member_name(const char* key) {
    std::string name = key;
    // Only ASCII 'A' to 'Z' are lowered, by adding 32: 'R' (82) becomes 'r' (114). Each space
    // becomes '_', and any other character passes unchanged.
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c == ' ' ? '_' : c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    });
    return name;
}

// A record made from times alone gets an empty path. Any formula that is not Gauss is written
// "Stomer". "scaling" is null when the record has no copies.
Json record_json(const RecordFile& f, const std::string& setup) {
    Json copy_times = Json::array();
    for (const std::vector<double>& round : f.copy_rounds) {
        copy_times.push_back(times_json(round));
    }
    Json json = {{"name", f.name},
                 {"path", f.times_only ? "" : f.path},
                 {"setup", setup},
                 {"digits", f.digit_count},
                 {"formula", f.formula == Formula::Gauss ? "Gauss" : "Stomer"},
                 {"runs", f.times.size()},
                 {"times", times_json(f.times)},
                 {"total", rounded(median_time(f))},
                 {"copies", f.copies},
                 {"copy_times", copy_times},
                 {"scaling", f.copies > 0 ? Json(rounded(scaling_of(f), "%.2f")) : Json(nullptr)},
                 {"kind", kind_name(f)},
                 {"engine", f.engine}};
    // These header members are set after the fixed ones. Because ordered_json keeps insertion
    // order, they come after "engine" in the output.
    for (const char* key : {fmt::cpu_key, fmt::cores_key, fmt::system_key, fmt::build_key,
                            fmt::date_key, fmt::run_by_key}) {
        json[member_name(key)] = header_value(f, key);
    }
    json["disturbed"] = f.disturbed;
    // The trend is computed once so that "drift" (its text, with runs as the unit) and "drifted"
    // describe the same result.
    const stats::Trend drift = drift_of(f);
    json["drift"] = fmt::drift_text(drift, "runs");
    json["drifted"] = drift.drifted;
    return json;
}

} // namespace

void write_json(const Report& report, std::string& out) {
    Json records = Json::array();
    for (const RecordFile& file : report.files) {
        std::string setup;
        for (const Group& group : report.groups) {
            for (const Row& row : group.rows) {
                for (const RecordFile* member : row.setup.records) {
                    // Rows are matched by address, so only the RecordFile objects in report.files
                    // themselves are found. The last row that lists the file gives its setup. A
                    // file that no row lists keeps an empty setup.
                    setup = member == &file ? row.setup.name : setup;
                }
            }
        }
        records.push_back(record_json(file, setup));
    }
    Json group_list = Json::array();
    for (const Group& group : report.groups) {
        Json rows = Json::array();
        for (const Row& row : group.rows) {
            Json names = Json::array();
            for (const RecordFile* file : row.setup.records) {
                names.push_back(file->name);
            }
            // "against_baseline" is written for every row, including the baseline's own. "verdict"
            // is null on the baseline row.
            rows.push_back({{"name", row.setup.name},
                            {"records", names},
                            {"against_baseline", difference_json(row.verdict.comparison)},
                            {"vs_baseline", against_baseline(row)},
                            {"verdict", row.baseline ? Json(nullptr) : verdict_json(row.verdict)}});
        }
        // "baseline" names the row at position group.baseline within the group's rows.
        group_list.push_back({{"workload", group.workload},
                              {"baseline", group.rows[group.baseline].setup.name},
                              {"rows", rows}});
    }
    Json json = {{"schema_version", 2}, {"records", records}, {"groups", group_list}};
    // The "comparison" section appears only when the report holds a pair.
    if (report.pair) {
        const std::vector<MeasureRow>& m = report.pair->measures;
        Json measures = Json::array();
        for (const MeasureRow& row : m) {
            measures.push_back({{"measure", row.name},
                                {"a", rounded(row.a.value)},
                                {"a_spread", rounded(row.a.spread)},
                                {"b", rounded(row.b.value)},
                                {"b_spread", rounded(row.b.spread)},
                                {"difference", difference_json(row.verdict.comparison)},
                                {"verdict", verdict_json(row.verdict)}});
        }
        // "runs" and "verdict" come from the first measure. "copies" takes the second measure's
        // sentence, or "" when there is only one measure.
        json["comparison"] = {{"runs", difference_json(m.front().verdict.comparison)},
                              {"verdict", m.front().verdict.sentence},
                              {"copies", m.size() > 1 ? m[1].verdict.sentence : ""},
                              {"scaling", report.pair->scaling_text},
                              {"differences", report.pair->differences},
                              {"measures", measures}};
    }
    // The JSON is indented by two spaces and non-ASCII text is kept as is. Invalid UTF-8 is
    // replaced rather than thrown on. The text is appended to out, followed by a newline.
    out += json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string refusal_json(const std::vector<Refusal>& refusals) {
    Json refused = Json::array();
    for (const Refusal& refusal : refusals) {
        // An empty file name becomes null: main records a refusal from compare_files with "" as
        // its file.
        refused.push_back({{"file", refusal.file.empty() ? Json(nullptr) : Json(refusal.file)},
                           {"reason", refusal.reason}});
    }
    return Json{{"refused", refused}}.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace picalc::compare
