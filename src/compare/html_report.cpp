// The report as one self-contained HTML file: no script, nothing fetched,
// the same bytes for the same inputs. Each figure has its numbers in a
// table beside it; everything from a record is escaped.
#include "html.h"
#include "record_format.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace picalc::compare {
namespace fmt = record_format;
using fmt::seconds_text;
namespace html {
namespace {

// Every tag name that the report and history writers emit, in lower case. allowed_tag checks
// against this list, so any new element in a writer must be listed here too.
const char* const tags[] = {
    "html",  "head",    "meta",     "title", "style",   "body",   "main",       "h1",    "h2",
    "h3",    "p",       "ul",       "li",    "section", "figure", "figcaption", "table", "caption",
    "thead", "tbody",   "tr",       "th",    "td",      "svg",    "desc",       "line",  "circle",
    "rect",  "polygon", "polyline", "path",  "text",    "code",   "div",        "link"};
// The same list for attribute names, also in lower case, viewbox included.
const char* const attributes[] = {
    "lang",       "rel",   "href",  "charset", "name",         "content",
    "http-equiv", "scope", "class", "role",    "viewbox",      "aria-labelledby",
    "id",         "x",     "y",     "x1",      "y1",           "x2",
    "y2",         "cx",    "cy",    "r",       "width",        "height",
    "points",     "d",     "fill",  "stroke",  "stroke-width", "text-anchor"};

// A word of a record longer than a phone is wide (a path, a name, markup)
// breaks rather than widen the page.
const char* const style =
    "body{font:15px/1.45 system-ui,sans-serif;margin:0 auto;padding:0 12px;max-width:60em;"
    "color:#111;background:#fff;overflow-wrap:break-word}svg{width:100%;height:auto;font-size:12px}"
    "svg text{fill:currentColor}.axis{stroke:#555}.grid{stroke:#ddd}.median{stroke:#111;"
    "stroke-width:3}.verdict{stroke:#1f77b4;fill:#1f77b4;stroke-width:3}.none{stroke:#555;"
    "fill:#555;stroke-width:3}.grey{stroke:#aaa;fill:#aaa;stroke-width:3;stroke-dasharray:4 3}"
    ".window{fill:#fdd0a2}.small{font-size:11px}.wide{overflow-x:auto}table{border-collapse:"
    "collapse;margin:.5em 0}"
    "th,td{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top;"
    "overflow-wrap:break-word}caption{text-align:left;font-weight:bold}"
    "figure{margin:1em 0;break-inside:avoid;page-break-inside:avoid}"
    "@media "
    "(prefers-color-scheme:dark){body{color:#eee;background:#111}.window{fill:#5a3a1a}.axis{stroke:"
    "#aaa}"
    ".grid{stroke:#333}.median{stroke:#eee}th,td{border-color:#444}}"
    "@media print{body{max-width:none}section{break-before:page}}";

// One row per record, labelled S with the setup's position counted from 1, matching the row labels
// of the runs figure.
std::string runs_table(const Group& group) {
    std::string out = "<div class=\"wide\"><table><caption>Runs of each setup, in seconds"
                      "</caption>" +
                      head_row({"setup", "record", "median", "runs in the order run"}) + "<tbody>";
    for (std::size_t i = 0; i < group.rows.size(); ++i) {
        for (const RecordFile* f : group.rows[i].setup.records) {
            out += "<tr>" + cell("S" + std::to_string(i + 1), true) + cell(f->name) +
                   cell(seconds_text(median_time(*f))) + cell(fmt::times_text(f->times)) + "</tr>";
        }
    }
    return out + "</tbody></table></div>";
}

// The caption names the baseline setup through group.baseline, an index into rows. The baseline's
// own row says "baseline" in place of a verdict sentence.
std::string verdict_table(const Group& group) {
    std::string out = "<div class=\"wide\"><table><caption>Each setup against " +
                      text(group.rows[group.baseline].setup.name) + "</caption>" +
                      head_row({"setup", "name", "median, s", "against the baseline", "verdict"}) +
                      "<tbody>";
    for (std::size_t i = 0; i < group.rows.size(); ++i) {
        const Row& row = group.rows[i];
        out += "<tr>" + cell("S" + std::to_string(i + 1), true) + cell(row.setup.name) +
               cell(setup_median_text(row.setup)) + cell(against_baseline(row)) +
               cell(row.baseline ? "baseline" : row.verdict.sentence) + "</tr>";
    }
    return out + "</tbody></table></div>";
}

// Only records with copies appear here. With none, the whole table is left out rather than shown
// empty.
std::string copies_table(const Group& group) {
    std::string rows;
    for (std::size_t i = 0; i < group.rows.size(); ++i) {
        for (const RecordFile* f : group.rows[i].setup.records) {
            if (f->copies > 0) {
                rows += "<tr>" + cell("S" + std::to_string(i + 1), true) + cell(f->name) +
                        cell(std::to_string(f->copies)) +
                        cell(number_text("%.2f", scaling_of(*f))) +
                        cell(fmt::rounds_text(f->copy_rounds)) + "</tr>";
            }
        }
    }
    return rows.empty() ? ""
                        : "<div class=\"wide\"><table><caption>Every core: copies at once and "
                          "scaling</caption>" +
                              head_row({"setup", "record", "copies", "scaling",
                                        "each round's copy times, s"}) +
                              "<tbody>" + rows + "</tbody></table></div>";
}

// Five header fields per record. A record given as times alone shows "times alone" in every field,
// and an empty field reads "unknown".
std::string machines_table(const Group& group) {
    std::string out = "<div class=\"wide\"><table><caption>What made each record</caption>" +
                      head_row({"setup", "record", "CPU", "cores", "system", "build", "date"}) +
                      "<tbody>";
    for (std::size_t i = 0; i < group.rows.size(); ++i) {
        for (const RecordFile* f : group.rows[i].setup.records) {
            out += "<tr>" + cell("S" + std::to_string(i + 1), true) + cell(f->name);
            for (const char* key :
                 {fmt::cpu_key, fmt::cores_key, fmt::system_key, fmt::build_key, fmt::date_key}) {
                const std::string value = f->times_only ? "times alone" : header_value(*f, key);
                out += cell(value.empty() ? "unknown" : value);
            }
            out += "</tr>";
        }
    }
    return out + "</tbody></table></div>";
}

} // namespace

// The value is always escaped, and a header cell is scoped to its row.
std::string cell(const std::string& value, bool header) {
    return header ? "<th scope=\"row\">" + text(value) + "</th>" : "<td>" + text(value) + "</td>";
}

// Names are written unescaped, so only fixed column names from this code belong here.
std::string head_row(std::initializer_list<const char*> names) {
    std::string out = "<thead><tr>";
    for (const char* name : names) {
        out += std::string("<th scope=\"col\">") + name + "</th>";
    }
    return out + "</tr></thead>";
}

// The SVG and the table are already markup and go in as they are; only the caption is escaped.
std::string figure(const std::string& svg, const std::string& caption, const std::string& table) {
    return "<figure>" + svg + "<figcaption>" + text(caption) + "</figcaption>" + table +
           "</figure>\n";
}

// Walks RAW one UTF-8 sequence at a time. A well-formed non-ASCII character is copied whole, and a
// byte that does not start one is replaced by U+FFFD on its own. For "é" (C3 A9) the length is 2
// and both bytes are kept; a lone 0x80 gives length 0 and becomes U+FFFD.
std::string text(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const auto byte = static_cast<unsigned char>(raw[i]);
        // A UTF-8 sequence's length from its first byte; 0 for none.
        const std::size_t length = byte < 0x80             ? 1
                                   : (byte & 0xE0) == 0xC0 ? 2
                                   : (byte & 0xF0) == 0xE0 ? 3
                                   : (byte & 0xF8) == 0xF0 ? 4
                                                           : 0;
        // The sequence must fit in the string. A two-byte lead below 0xC2 would be an overlong
        // ASCII value, and a four-byte lead above 0xF4 would go past U+10FFFF.
        bool whole = length > 0 && i + length <= raw.size() && (length != 2 || byte >= 0xC2) &&
                     (length != 4 || byte <= 0xF4);
        // Every byte after the lead must be a continuation byte, of the form 10xxxxxx.
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
        }
        // No overlong form, surrogate or noncharacter that a parser would refuse.
        if (whole && length == 3) {
            const auto second = static_cast<unsigned char>(raw[i + 1]);
            // E0 followed by a byte below A0 is overlong, and ED followed by A0 or above is a
            // surrogate. EF B7 followed by 90 to AF, and EF BF followed by BE or BF, are the
            // noncharacters U+FDD0 to U+FDEF, U+FFFE and U+FFFF.
            whole =
                !(byte == 0xE0 && second < 0xA0) && !(byte == 0xED && second >= 0xA0) &&
                !(byte == 0xEF && second == 0xB7 &&
                  static_cast<unsigned char>(raw[i + 2]) >= 0x90 &&
                  static_cast<unsigned char>(raw[i + 2]) <= 0xAF) &&
                !(byte == 0xEF && second == 0xBF && static_cast<unsigned char>(raw[i + 2]) >= 0xBE);
        }
        if (whole && length == 4) {
            const auto second = static_cast<unsigned char>(raw[i + 1]);
            // F0 followed by a byte below 90 is overlong; F4 followed by 90 or above would pass
            // U+10FFFF.
            whole = !(byte == 0xF0 && second < 0x90) && !(byte == 0xF4 && second >= 0x90);
        }
        // Only the bad byte is consumed, so the check restarts at the next byte and the characters
        // after it survive.
        if (!whole) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // C2 followed by 80 to 9F encodes the C1 controls U+0080 to U+009F, which become spaces
        // like the ASCII controls.
        const bool c1_control =
            length == 2 && byte == 0xC2 && static_cast<unsigned char>(raw[i + 1]) < 0xA0;
        if (c1_control || (length == 1 && fmt::is_control_character(raw[i]))) {
            out += ' ';
        } else if (length > 1) {
            out.append(raw, i, length);
        } else {
            // Both quote marks become entities, so the result can also stand inside an attribute
            // quoted either way.
            const char* entity = raw[i] == '&'    ? "&amp;"
                                 : raw[i] == '<'  ? "&lt;"
                                 : raw[i] == '>'  ? "&gt;"
                                 : raw[i] == '"'  ? "&quot;"
                                 : raw[i] == '\'' ? "&#39;"
                                                  : nullptr;
            out += entity != nullptr ? std::string(entity) : std::string(1, raw[i]);
        }
        i += length;
    }
    return out;
}

bool allowed_tag(const std::string& name) {
    return std::find(std::begin(tags), std::end(tags), name) != std::end(tags);
}

bool allowed_attribute(const std::string& name) {
    return std::find(std::begin(attributes), std::end(attributes), name) != std::end(attributes);
}

// The Content-Security-Policy meta comes first in head. default-src 'none' blocks scripts and
// fetches, inline style is allowed for the one style element, and images may come only from data
// URLs. The page is left open inside main, and each writer closes main, body and html.
std::string page_start(const std::string& title, const std::string& heading) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; img-src data:\">\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           text(title) +
           // An empty icon of its own: served from a share, a browser would
           // otherwise ask the server for one, and the policy refuse it aloud.
           "</title>\n<link rel=\"icon\" href=\"data:,\">\n<style>" + style +
           "</style>\n</head>\n<body>\n<main>\n<h1>" + text(heading) + "</h1>\n";
}

} // namespace html

// Writes the comparison page: the verdict legend, one section per workload group with its figures
// and tables, the A-against-B section when there is a pair, and the list of inputs at the end.
void write_html(const Report& report, std::string& out) {
    using namespace html;
    // The inputs list is built first but written last, in the footer.
    std::string inputs;
    for (const RecordFile& f : report.files) {
        // A record read with --times is shown as that option with its name; any other record is
        // shown by its path.
        inputs += "<li><code>" + text(f.times_only ? "--times " + f.name : f.path) + "</code></li>";
    }
    out += page_start("picalc-compare: " + std::to_string(report.files.size()) +
                          (report.files.size() == 1 ? " record" : " records"),
                      "picalc-compare report");
    // What each kind of verdict in the report means, once each.
    std::string legend;
    // Each verdict kind is explained once, in the order it first appears; baseline rows are
    // skipped.
    std::vector<VerdictKind> kinds;
    for (const Group& group : report.groups) {
        for (const Row& row : group.rows) {
            if (!row.baseline &&
                std::find(kinds.begin(), kinds.end(), row.verdict.kind) == kinds.end()) {
                kinds.push_back(row.verdict.kind);
                legend += "<li>" + text(verdict_kind_meaning(row.verdict.kind)) + "</li>";
            }
        }
    }
    if (!legend.empty()) {
        out += "<p>What the verdicts mean:</p><ul>" + legend + "</ul>\n";
    }
    std::size_t figures = 0;
    for (const Group& group : report.groups) {
        out += "<section>\n<h2>" +
               text(group.workload + ", " +
                    baseline_note(group, [](const std::string& t) { return t; })) +
               "</h2>\n";
        // One counter runs across all groups, so every figure on the page gets a distinct id, f1,
        // f2 and so on.
        out += figure(runs_figure(group, "f" + std::to_string(++figures)),
                      "Every run, a row per setup (S1 the fastest), the bar at its median.",
                      runs_table(group));
        // A forest figure is drawn only for groups of two or more rows, so that there is a setup
        // to set against the baseline.
        if (group.rows.size() > 1) {
            out += figure(forest_figure(group, "f" + std::to_string(++figures)),
                          "Each setup against the baseline with its 95 % interval; grey is no "
                          "verdict.",
                          verdict_table(group));
        }
        // Each setup gets its own progression figure without a table; the runs table above already
        // lists its runs in order.
        for (const Row& row : group.rows) {
            out += figure(progression_figure(row.setup, "f" + std::to_string(++figures)),
                          "Runs in the order run: " + row.setup.name, "");
        }
        // copies_table can be empty, while machines_table always has one row per record.
        out += copies_table(group) + machines_table(group) + "</section>\n";
    }
    // Shown only when the report has a pair: first each measure's verdict, then each difference.
    if (report.pair) {
        out += "<section>\n<h2>A against B</h2>\n<ul>";
        for (const MeasureRow& m : report.pair->measures) {
            out += "<li>" + text(std::string(m.name) + ": " + m.verdict.sentence) + "</li>";
        }
        for (const std::string& difference : report.pair->differences) {
            out += "<li>" + text("Differs: " + difference) + "</li>";
        }
        out += "</ul>\n</section>\n";
    }
    // PICALC_VERSION joins the adjacent literals at compile time, and the closing tags end what
    // page_start opened.
    out += "<p>Made by picalc-compare " PICALC_VERSION " from:</p><ul>" + inputs +
           "</ul>\n</main>\n</body>\n</html>\n";
}

} // namespace picalc::compare
