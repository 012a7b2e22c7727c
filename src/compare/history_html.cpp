// The history as one self-contained page: a timeline per machine (each
// record's median and the spread of its runs, in time order, each change's
// window shaded with its size), the facts that changed beside it, and every
// number in a table under it.
#include "history.h"
#include "html.h"
#include "record_format.h"

#include <algorithm>

namespace picalc::compare {
namespace fmt = record_format;
namespace {

// The picture's size and the margins around its plot area. Every position in timeline is derived
// from these six, so the plot area is 568 wide (640 minus 56 and 16) and 156 high (220 minus 24
// and 40).
constexpr double width = 640;
constexpr double height = 220;
constexpr double left = 56;
constexpr double right = 16;
constexpr double top = 24;
constexpr double bottom = 40;

using html::n;

// Draws one series as an SVG. The vertical range runs from every record's fastest run to its
// slowest, plus a margin. Records are spaced evenly by index, not by time. Each change's window is
// shaded from the last record before it to the first record after it.
std::string timeline(const Series& s, const std::string& id) {
    // Low starts at 1e300 and high at 0, so the first record sets both; high at 0 relies on run
    // times never being negative.
    double low = 1e300;
    double high = 0;
    for (const HistoryRecord& r : s.records) {
        low = std::min(low, r.low);
        high = std::max(high, r.high);
    }
    // An 8 % margin on each side keeps extreme marks off the edges. When high equals low the span
    // is zero and y would divide by zero, so 5 % of the value, at least 0.01, is used instead. For
    // 2.0 to 2.5 s the pad is 0.04 and the range 1.96 to 2.54.
    const double pad = high > low ? (high - low) * 0.08 : std::max(low * 0.05, 0.01);
    low -= pad;
    high += pad;
    const std::size_t count = s.records.size();
    // With three records the x positions are 56, 340 and 624. A single record sits at the centre,
    // 340, because count - 1 would be zero.
    const auto x = [count](std::size_t i) {
        return count < 2 ? (left + width - right) / 2
                         : left + static_cast<double>(i) * (width - left - right) /
                                      static_cast<double>(count - 1);
    };
    // Larger times land nearer the top: the padded high maps to y 24 and the padded low to 180,
    // the bottom axis.
    const auto y = [low, high](double seconds) {
        return top + (high - seconds) / (high - low) * (height - top - bottom);
    };
    // The screen-reader description grows alongside the drawing; each change adds its own clause
    // in the loop below.
    std::string description = std::to_string(count) + " records in time order, from " +
                              s.records.front().time + " to " + s.records.back().time + "; " +
                              (s.changes.empty() ? "no change of speed" : "changes: ");
    std::string out;
    // Windows are drawn before the lines and dots, so in SVG's paint order the marks stay on top
    // of the shading.
    for (const Change& c : s.changes) {
        description += slower_or_faster(c.ratio) + " between " + s.records[c.before].time +
                       " and " + s.records[c.after].time + "; ";
        // The window's label sits at y 16, in the top margin, centred over the window so it stays
        // clear of the marks.
        out += "<rect x=\"" + n(x(c.before)) + "\" y=\"" + n(top) + "\" width=\"" +
               n(x(c.after) - x(c.before)) + "\" height=\"" + n(height - top - bottom) +
               "\" class=\"window\"/><text x=\"" + n((x(c.before) + x(c.after)) / 2) +
               "\" y=\"16\" text-anchor=\"middle\">" + html::text(slower_or_faster(c.ratio)) +
               "</text>";
    }
    // Each record is a vertical line from its fastest run to its slowest, with its median as a
    // circle on that line.
    for (std::size_t i = 0; i < count; ++i) {
        const HistoryRecord& r = s.records[i];
        out += "<line x1=\"" + n(x(i)) + "\" y1=\"" + n(y(r.low)) + "\" x2=\"" + n(x(i)) +
               "\" y2=\"" + n(y(r.high)) + "\" class=\"axis\"/>";
        // A record left out of the test is a ring, a tested one a dot.
        out += "<circle cx=\"" + n(x(i)) + "\" cy=\"" + n(y(r.median)) + "\" r=\"4\"" +
               (r.left_out.empty() ? " class=\"verdict\"/>" : " fill=\"none\" class=\"none\"/>");
    }
    out += "<line x1=\"" + n(left) + "\" y1=\"" + n(height - bottom) + "\" x2=\"" +
           n(width - right) + "\" y2=\"" + n(height - bottom) + "\" class=\"axis\"/>";
    // Adding back and removing the pad labels the true fastest and slowest values rather than the
    // padded ends: for 1.96 to 2.54 the labels read 2.000 and 2.500.
    for (const double seconds : {low + pad, high - pad}) {
        out += "<text x=\"" + n(left - 4) + "\" y=\"" + n(y(seconds) + 4) +
               "\" text-anchor=\"end\">" + number_text("%.3f", seconds) + "</text>";
    }
    out += "<text x=\"" + n(left) + "\" y=\"" + n(height - bottom + 16) + "\">" +
           html::text(s.records.front().time) + "</text><text x=\"" + n(width - right) + "\" y=\"" +
           n(height - bottom + 16) + "\" text-anchor=\"end\">" + html::text(s.records.back().time) +
           "</text><text x=\"" + n(width - right) + "\" y=\"" + n(height - 6) +
           "\" text-anchor=\"end\">seconds, each record in time order</text>";
    // The title and description take their ids from ID, so "h1" gives "h1-t" and "h1-d", which
    // aria-labelledby names. ID goes in unescaped, so it must be plain.
    return "<svg role=\"img\" viewBox=\"0 0 " + n(width) + " " + n(height) +
           "\" aria-labelledby=\"" + id + "-t " + id + "-d\"><title id=\"" + id + "-t\">" +
           html::text("Timeline of " + s.machine + ", " + s.workload) + "</title><desc id=\"" + id +
           "-d\">" + html::text(description) + "</desc>" + out + "</svg>";
}

// One row per record in the series' order, with the time as the row's header cell. The last column
// says yes for a tested record or gives the reason it was left out.
std::string records_table(const Series& s) {
    std::string out =
        "<div class=\"wide\"><table><caption>" +
        html::text("Records of " + s.machine + ", in time order") + "</caption>" +
        html::head_row({"time", "record", "median, s", "fastest to slowest, s", "in the test"}) +
        "<tbody>";
    for (const HistoryRecord& r : s.records) {
        out += "<tr>" + html::cell(r.time, true) + html::cell(r.file->name) +
               html::cell(fmt::seconds_text(r.median)) +
               html::cell(fmt::seconds_text(r.low) + " to " + fmt::seconds_text(r.high)) +
               html::cell(r.left_out.empty() ? "yes" : "no: " + r.left_out) + "</tr>";
    }
    return out + "</tbody></table></div>";
}

} // namespace

// page_start opens html, body and main. Each series then adds a section with its findings and its
// figure, fleet events follow, and the footer closes the tags that page_start left open.
void write_history_html(const History& h, std::string& out) {
    out += html::page_start("picalc-compare: history of " + std::to_string(h.series.size()) +
                                " series",
                            "picalc-compare history");
    // Each timeline gets a distinct id, h1, h2 and so on, in series order.
    std::size_t figures = 0;
    for (const Series& s : h.series) {
        out += "<section>\n<h2>" + html::text(s.machine + ", " + s.workload + ", " + s.kind) +
               "</h2>\n<ul>";
        // A series that is too short gets that note, and only a testable series without changes
        // gets the "No change" note. Changes and quiet changes are listed below in either case.
        if (!s.testable) {
            out += "<li>" +
                   html::text("Too short to test: " + std::to_string(s.more_needed) +
                              " more records needed at this fleet's size.") +
                   "</li>";
        } else if (s.changes.empty()) {
            out += "<li>" +
                   html::text("No change: median " + number_text("%.3f", s.median) +
                              " s, between sittings " + percent(s.sigma * 100) + " %.") +
                   "</li>";
        }
        for (const Change& c : s.changes) {
            std::string facts;
            for (const std::string& fact : c.facts) {
                facts += (facts.empty() ? "" : "; ") + fact;
            }
            // The interval bounds are ratios shown as a percent change: a low of 0.97 and a high
            // of 1.05 reach percent as about -3 and 5.
            out += "<li>" +
                   html::text("Changed: " + slower_or_faster(c.ratio) + " (95 % interval " +
                              percent((c.low - 1) * 100) + " to " + percent((c.high - 1) * 100) +
                              " %), " + stats::p_text(c.p) + ", between " +
                              s.records[c.before].time + " and " + s.records[c.after].time +
                              (facts.empty() ? "; nothing else in the records changed"
                                             : "; with it: " + facts) +
                              (c.fleet_event ? " (a fleet event)" : "")) +
                   "</li>";
        }
        // A quiet change gives one item per fact, each with the same window.
        for (const QuietChange& q : s.quiet) {
            for (const std::string& fact : q.facts) {
                out +=
                    "<li>" +
                    html::text("Changed, speed unchanged: " + fact + " (between " +
                               s.records[q.before].time + " and " + s.records[q.after].time + ")") +
                    "</li>";
            }
        }
        // The counter is incremented before use, so the first id is "h1".
        out += "</ul>\n" +
               html::figure(timeline(s, "h" + std::to_string(++figures)),
                            "Each record's median (a dot; a ring when left out of the test) and "
                            "the spread of its runs; a shaded window where the speed changed.",
                            records_table(s)) +
               "</section>\n";
    }
    // Fleet events concern the whole page, so they come after every series' section.
    for (const FleetEvent& e : h.events) {
        out += "<p>" +
               html::text("Fleet event, " + e.workload + ": every machine changed between " +
                          e.from + " and " + e.to + ".") +
               "</p>\n";
    }
    // PICALC_VERSION is joined to the adjacent literals at compile time, so it must expand to a
    // string literal.
    out += "<p>" +
           html::text("Made by picalc-compare " PICALC_VERSION " --history; tested with " +
                      history_method_text(h) + ".") +
           "</p>\n</main>\n</body>\n</html>\n";
}

} // namespace picalc::compare
