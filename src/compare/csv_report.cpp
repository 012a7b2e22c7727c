// The report as comma-separated values, a row per setup, for spreadsheets
// and scripts. No field can split a row or be taken for a formula.
#include "record_format.h"
#include "report.h"
#include "statistics.h"

#include <algorithm>

namespace picalc::compare {
namespace fmt = record_format;
using fmt::seconds_text;
// A CSV field that stays one field, and that no spreadsheet takes for a
// formula: a field starting with =, +, - (not a number) or @ gets a quote.
std::string csv_field(const std::string& text) {
    const bool formula_like =
        !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '@' ||
                          (text[0] == '-' && (text.size() < 2 || text[1] < '0' || text[1] > '9')));
    std::string field = formula_like ? "'" + text : text;
    // Other control characters would act on a terminal that shows the file.
    field = fmt::without_control_characters(field, ' ', "\n\r");
    if (field.find_first_of(",\"\n\r") == std::string::npos) {
        return field;
    }
    std::string out = "\"";
    for (const char c : field) {
        out += c == '"' ? "\"\"" : std::string(1, c);
    }
    return out + "\"";
}

void write_csv(const Report& report, std::string& out) {
    out += "workload,record,path,records,runs,median_s,minimum_s,maximum_s,baseline,vs_baseline,"
           "p,significant,evidence,copies,copy_median_s,scaling,cpu,cores,system,build,date,kind,"
           "engine,disturbed\n";
    for (const Group& group : report.groups) {
        for (const Row& row : group.rows) {
            const Setup& s = row.setup;
            const RecordFile& f = *s.records.front();
            const std::vector<double> values = s.records.size() == 1 ? f.times : record_medians(s);
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            std::string paths;
            std::size_t runs = 0;
            for (const RecordFile* file : s.records) {
                paths += (paths.empty() ? "" : ";") + (file->times_only ? "" : file->path);
                runs += file->times.size();
            }
            const stats::Difference& d = row.verdict.comparison.difference;
            const std::string fields[] = {
                group.workload,
                s.name,
                paths,
                std::to_string(s.records.size()),
                std::to_string(runs),
                seconds_text(setup_median(s)),
                seconds_text(*low),
                seconds_text(*high),
                group.rows[group.baseline].setup.name,
                row.baseline ? "" : number_text("%.6f", d.ratio),
                row.baseline ? "" : number_text("%.6g", d.test.p),
                row.baseline ? "" : row.verdict.word,
                row.baseline ? "" : evidence_name(row.verdict.comparison.evidence),
                has_copies(s) ? std::to_string(f.copies) : "",
                setup_copies_field(s, false),
                setup_copies_field(s, true),
                setup_value(s, fmt::cpu_key),
                setup_value(s, fmt::cores_key),
                setup_value(s, fmt::system_key),
                setup_value(s, fmt::build_key),
                setup_value(s, fmt::date_key),
                kind_name(f),
                f.engine,
                disturbed(s) ? "yes" : "no"};
            std::string line;
            for (const std::string& field : fields) {
                line += (line.empty() ? "" : ",") + csv_field(field);
            }
            out += line + "\n";
        }
    }
}

} // namespace picalc::compare
