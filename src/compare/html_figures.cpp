// The report's pictures, drawn as inline SVG: every setup's runs as marks,
// each record's runs in the order run, and each verdict as an interval
// against the baseline. Each has a title and a description, and its numbers
// are in a table beside it (html_report.cpp); marks differ by shape as
// well as colour.
#include "html.h"
#include "record_format.h"
#include "statistics.h"

#include <algorithm>
#include <cmath>

namespace picalc::compare::html {
namespace {

// All pictures share this width and these side margins, so their plot areas are 576 wide (640
// minus 48 and 16) and line up when stacked; only their heights differ.
constexpr double plot_width = 640;
constexpr double left = 48;
constexpr double right = 16;
// Indexed by the same k modulo 6 as the shapes in mark, so colour and shape change together.
const char* const colours[] = {"#1f77b4", "#d95f02", "#1b9e77", "#7570b3", "#e7298a", "#66a61e"};

// A mark of shape K (circle, square, triangle, diamond, cross, ring) at X, Y.
std::string mark(std::size_t k, double x, double y) {
    // All shapes span roughly 8 to 10 units. The cross and the ring are stroked rather than
    // filled. A seventh record (k 6) repeats the first record's circle and colour.
    const std::string fill = std::string(" fill=\"") + colours[k % 6] + "\"";
    const std::string stroke = std::string(" stroke=\"") + colours[k % 6] + "\"";
    switch (k % 6) {
    case 0:
        return "<circle cx=\"" + n(x) + "\" cy=\"" + n(y) + "\" r=\"4\"" + fill + "/>";
    case 1:
        return "<rect x=\"" + n(x - 3.5) + "\" y=\"" + n(y - 3.5) + "\" width=\"7\" height=\"7\"" +
               fill + "/>";
    case 2:
        return "<polygon points=\"" + n(x) + "," + n(y - 4.5) + " " + n(x - 4.5) + "," + n(y + 4) +
               " " + n(x + 4.5) + "," + n(y + 4) + "\"" + fill + "/>";
    case 3:
        return "<polygon points=\"" + n(x) + "," + n(y - 5) + " " + n(x + 5) + "," + n(y) + " " +
               n(x) + "," + n(y + 5) + " " + n(x - 5) + "," + n(y) + "\"" + fill + "/>";
    case 4:
        return "<path d=\"M" + n(x - 4) + " " + n(y - 4) + "L" + n(x + 4) + " " + n(y + 4) + "M" +
               n(x - 4) + " " + n(y + 4) + "L" + n(x + 4) + " " + n(y - 4) + "\"" + stroke +
               " stroke-width=\"2\"/>";
    default:
        return "<circle cx=\"" + n(x) + "\" cy=\"" + n(y) + "\" r=\"4\" fill=\"none\"" + stroke +
               " stroke-width=\"2\"/>";
    }
}

// The scale of values LOW to HIGH over the plot's width.
struct Scale {
    double low = 0;
    double high = 1;
};

// Maps a value linearly onto the plot width: on a scale of 1.0 to 2.0, the value 1.5 lands at 48 +
// 0.5 × 576 = 336.
double at(const Scale& scale, double value) {
    return left + (value - scale.low) / (scale.high - scale.low) * (plot_width - left - right);
}

// The same padding rule as the history timeline, but with fabs because the forest figure's
// percentages can be negative. A range of -3 to 5 gives a pad of 0.64 and a scale of -3.64 to
// 5.64; a single value of 0 gets the 0.01 floor.
Scale scale_of(double low, double high) {
    const double pad = high > low ? (high - low) * 0.08 : std::max(std::fabs(low) * 0.05, 0.01);
    return {low - pad, high + pad};
}

// An x axis at Y with five labelled ticks, in UNIT.
std::string axis(const Scale& x, double y, const char* pattern, const std::string& unit) {
    std::string out = "<line x1=\"" + n(left) + "\" y1=\"" + n(y) + "\" x2=\"" +
                      n(plot_width - right) + "\" y2=\"" + n(y) + "\" class=\"axis\"/>";
    // Ticks fall at the quarters of the padded scale, so the end labels show the padded ends
    // rather than the data's extremes.
    for (int i = 0; i <= 4; ++i) {
        const double value = x.low + (x.high - x.low) * i / 4;
        // The last label ends at its tick: centred, it would run off the picture.
        out += "<text x=\"" + n(at(x, value)) + "\" y=\"" + n(y + 16) + "\" text-anchor=\"" +
               (i == 4 ? "end" : "middle") + "\">" + number_text(pattern, value) + "</text>";
    }
    return out + "<text x=\"" + n(plot_width - right) + "\" y=\"" + n(y + 32) +
           "\" text-anchor=\"end\">" + text(unit) + "</text>";
}

} // namespace

// Every coordinate and size in the pictures is written through this, at one decimal place.
std::string n(double value) {
    return number_text("%.1f", value);
}

// Escapes the title and the description but not ID, which also builds the -t and -d ids that
// aria-labelledby names.
std::string svg_open(const std::string& id, double height, const std::string& title,
                     const std::string& description) {
    return "<svg role=\"img\" viewBox=\"0 0 " + n(plot_width) + " " + n(height) +
           "\" aria-labelledby=\"" + id + "-t " + id + "-d\"><title id=\"" + id + "-t\">" +
           text(title) + "</title><desc id=\"" + id + "-d\">" + text(description) + "</desc>";
}

// One row per setup, 36 units apart, with every run of every record as a mark and a bar at the
// setup's median. All rows share one seconds scale that spans the fastest and slowest run in the
// whole group.
std::string runs_figure(const Group& group, const std::string& id) {
    double low = 1e300;
    double high = 0;
    for (const Row& row : group.rows) {
        for (const RecordFile* f : row.setup.records) {
            low = std::min(low, *std::min_element(f->times.begin(), f->times.end()));
            high = std::max(high, *std::max_element(f->times.begin(), f->times.end()));
        }
    }
    const Scale x = scale_of(low, high);
    // Leaves 24 above the first row and 40 for the axis: three rows give a height of 164, rows at
    // 24, 60 and 96, and the axis at 124.
    const double height = 36.0 * static_cast<double>(group.rows.size()) + 56;
    std::string out = svg_open(id, height, "Every run of each setup, " + group.workload,
                               "One row per setup, S1 the fastest; each record of a setup has a "
                               "mark of its own shape, and the bar is the setup's median.");
    for (std::size_t i = 0; i < group.rows.size(); ++i) {
        const Setup& s = group.rows[i].setup;
        const double y = 24 + 36.0 * static_cast<double>(i);
        out += "<text x=\"4\" y=\"" + n(y + 4) + "\">S" + std::to_string(i + 1) + "</text>";
        // k is the record's index within its setup, so all of a record's runs share one shape and
        // colour.
        for (std::size_t k = 0; k < s.records.size(); ++k) {
            for (const double t : s.records[k]->times) {
                out += mark(k, at(x, t), y);
            }
        }
        out += "<line x1=\"" + n(at(x, setup_median(s))) + "\" y1=\"" + n(y - 12) + "\" x2=\"" +
               n(at(x, setup_median(s))) + "\" y2=\"" + n(y + 12) + "\" class=\"median\"/>";
    }
    return out + axis(x, height - 40, "%.3f", "seconds") + "</svg>";
}

// Plots each record's runs against run number, with one polyline and mark shape per record, on a
// seconds scale shared by all of the setup's records. Records that drifted are named in the
// description and labelled in the picture.
std::string progression_figure(const Setup& setup, const std::string& id) {
    // most is the longest record's run count, at least 1 so at_x never divides by zero.
    std::size_t most = 1;
    double low = 1e300;
    double high = 0;
    std::string drifts;
    for (const RecordFile* f : setup.records) {
        most = std::max(most, f->times.size());
        low = std::min(low, *std::min_element(f->times.begin(), f->times.end()));
        high = std::max(high, *std::max_element(f->times.begin(), f->times.end()));
        if (const stats::Trend drift = drift_of(*f); drift.drifted) {
            drifts += " " + f->name + ": " + record_format::drift_text(drift, "runs") + ".";
        }
    }
    const Scale y = scale_of(low, high);
    const double height = 200;
    // The seconds scale runs from y 170 at its low end up to y 20 at its high end, a band of 150
    // units.
    const auto at_y = [&](double value) { return 170 - (value - y.low) / (y.high - y.low) * 150; };
    // Each run sits at the centre of one of most equal slots: with four runs the x positions are
    // 120, 264, 408 and 552.
    const auto at_x = [&](std::size_t i) {
        return left + (plot_width - left - right) * (static_cast<double>(i) + 0.5) /
                          static_cast<double>(most);
    };
    std::string out = svg_open(id, height, "Runs in the order run: " + setup.name,
                               "Each record's runs from first to last, one line and shape per "
                               "record, so that drift or a slow first run shows." +
                                   (drifts.empty() ? std::string(" No record drifted.") : drifts));
    // Three labelled grid lines, at the low end, the middle and the high end of the padded scale.
    for (int i = 0; i <= 2; ++i) {
        const double value = y.low + (y.high - y.low) * i / 2;
        out += "<text x=\"4\" y=\"" + n(at_y(value) + 4) + "\">" + number_text("%.3f", value) +
               "</text><line x1=\"" + n(left) + "\" y1=\"" + n(at_y(value)) + "\" x2=\"" +
               n(plot_width - right) + "\" y2=\"" + n(at_y(value)) + "\" class=\"grid\"/>";
    }
    for (std::size_t k = 0; k < setup.records.size(); ++k) {
        const RecordFile& f = *setup.records[k];
        std::string points;
        std::string marks;
        for (std::size_t i = 0; i < f.times.size(); ++i) {
            points += (points.empty() ? "" : " ") + n(at_x(i)) + "," + n(at_y(f.times[i]));
            marks += mark(k, at_x(i), at_y(f.times[i]));
        }
        // The line is drawn before the marks, so the marks stay on top of it.
        out +=
            "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + colours[k % 6] + "\"/>";
        out += marks;
        // "drift" is written 8 units above the record's last run and ends at that run's x.
        if (drift_of(f).drifted) {
            out += "<text x=\"" + n(at_x(f.times.size() - 1)) + "\" y=\"" +
                   n(at_y(f.times.back()) - 8) + "\" text-anchor=\"end\">drift</text>";
        }
    }
    return out + "<text x=\"" + n(plot_width - right) + "\" y=\"194\" text-anchor=\"end\">run " +
           "1 to " + std::to_string(most) + ", seconds up</text></svg>";
}

// Draws each non-baseline setup's difference from the baseline as a percent with its interval, one
// row each, 30 units apart, around a vertical line at 0.
std::string forest_figure(const Group& group, const std::string& id) {
    // Both ends start at 0, so 0 (no difference) always lies within the scale.
    double low = 0;
    double high = 0;
    for (const Row& row : group.rows) {
        const stats::Difference& d = row.verdict.comparison.difference;
        // The baseline and rows without a known interval do not widen the scale; a ratio of 1.04
        // becomes 4, that is, 4 % slower.
        if (!row.baseline && d.interval.known) {
            low = std::min(low, (d.interval.low - 1) * 100);
            high = std::max(high, (d.interval.high - 1) * 100);
        }
    }
    const Scale x = scale_of(low, high);
    const double height = 30.0 * static_cast<double>(group.rows.size()) + 56;
    std::string out = svg_open(
        id, height, "Each setup against the baseline, " + group.workload,
        "The time of each setup against the baseline's, in percent, with its 95 % interval; "
        "right of the line is slower. Grey intervals are no verdict.");
    out += "<line x1=\"" + n(at(x, 0)) + "\" y1=\"8\" x2=\"" + n(at(x, 0)) + "\" y2=\"" +
           n(height - 40) + "\" class=\"axis\"/>";
    for (std::size_t i = 0; i < group.rows.size(); ++i) {
        const Row& row = group.rows[i];
        const stats::Difference& d = row.verdict.comparison.difference;
        const double y = 20 + 30.0 * static_cast<double>(i);
        out += "<text x=\"4\" y=\"" + n(y + 4) + "\">S" + std::to_string(i + 1) + "</text>";
        const bool holds = row.verdict.kind == VerdictKind::Holds;
        const bool none = row.verdict.kind == VerdictKind::NoDifference;
        // Baseline is checked first, then holds, then no difference; any other row depends on
        // whether an interval is known.
        const std::string label = row.baseline       ? "baseline"
                                  : holds            ? "holds"
                                  : none             ? "no difference shown"
                                  : d.interval.known ? "no verdict"
                                                     : "no verdict, no interval";
        if (!row.baseline && d.interval.known) {
            // The class selects a rule in the report's style sheet: verdict and none are solid,
            // grey is dashed.
            const std::string kind = holds ? "verdict" : none ? "none" : "grey";
            out += "<line x1=\"" + n(at(x, (d.interval.low - 1) * 100)) + "\" y1=\"" + n(y) +
                   "\" x2=\"" + n(at(x, (d.interval.high - 1) * 100)) + "\" y2=\"" + n(y) +
                   "\" class=\"" + kind + "\"/>";
            out += "<circle cx=\"" + n(at(x, (d.ratio - 1) * 100)) + "\" cy=\"" + n(y) +
                   "\" r=\"4\" class=\"" + kind + "\"/>";
        }
        out += "<text x=\"" + n(plot_width - right) + "\" y=\"" + n(y - 6) +
               "\" text-anchor=\"end\" class=\"small\">" + label + "</text>";
    }
    // %+.1f puts a sign on every tick label, so 4 shows as +4.0.
    return out + axis(x, height - 40, "%+.1f", "% slower than the baseline") + "</svg>";
}

} // namespace picalc::compare::html
