// The verdict: what the evidence of two setups can claim, decided by one
// rule (verdict_kind), and the words every writer shows for it.
#include "report.h"
#include "statistics.h"

#include <algorithm>

namespace picalc::compare {
using stats::Difference;
using stats::median_of;
using stats::p_text;
using stats::significance_level;
namespace {

// Joins the two sample counts and the unit, e.g. 9, 9, "runs" gives "9 and 9 runs".
std::string count_text(std::int32_t a, std::int32_t b, const std::string& unit) {
    return std::to_string(a) + " and " + std::to_string(b) + " " + unit;
}

// "B is 13.6 % faster than A", with the interval in the same terms.
struct Faster {
    bool b_faster = true;
    double by = 0;
    double low = 0;
    double high = 0;
};

// ratio 1 or above reads as B faster. With ratio 1.136, by is 13.6. Below 1 the ratio is inverted
// so the percentage stays positive: ratio 0.8 gives 1/0.8 = 1.25, so A is 25 % faster. Inverting
// reverses order, so the new low comes from interval.high and the new high from interval.low.
Faster faster_of(const Difference& d) {
    Faster f;
    f.b_faster = d.ratio >= 1;
    if (f.b_faster) {
        f.by = (d.ratio - 1) * 100;
        f.low = (d.interval.low - 1) * 100;
        f.high = (d.interval.high - 1) * 100;
    } else {
        f.by = (1 / d.ratio - 1) * 100;
        f.low = (1 / d.interval.high - 1) * 100;
        f.high = (1 / d.interval.low - 1) * 100;
    }
    return f;
}

// "9 and 9 runs", or for pairs "9 pairs of runs".
std::string counts_of(const Difference& d, const std::string& unit) {
    // Paired samples have one count, n_a; a single pair takes the singular "pair of".
    return d.paired ? std::to_string(d.n_a) + (d.n_a == 1 ? " pair of " : " pairs of ") + unit
                    : count_text(d.n_a, d.n_b, unit);
}

// Pairs too few ever to show a difference: how many would do.
std::string too_few_pairs_text(const Difference& d, const std::string& unit) {
    // Counts up from one pair until smallest_paired_p falls below significance_level; the first
    // such count is the fewest pairs that could ever show a difference.
    std::int32_t enough = 1;
    while (stats::smallest_paired_p(enough) >= significance_level) {
        ++enough;
    }
    return "Too few pairs of " + unit + " to show any difference (" + counts_of(d, unit) +
           " can never give p below 0.05); " + std::to_string(enough) + " pairs can";
}

// The fewest values of each of two samples (runs, or records) that can
// show a difference.
std::int32_t equal_counts_needed() {
    // The same search as for pairs, with both samples kept at the same size.
    std::int32_t equal = 1;
    while (stats::smallest_p(equal, equal) >= significance_level) {
        ++equal;
    }
    return equal;
}

// A difference too small for these counts ever to show: what would do.
std::string too_few_text(const Difference& d, const std::string& unit) {
    if (d.paired) {
        return too_few_pairs_text(d, unit);
    }
    const std::int32_t equal = equal_counts_needed();
    const std::int32_t larger = std::max(d.n_a, d.n_b);
    std::string text = "Too few " + unit + " to show any difference (" +
                       count_text(d.n_a, d.n_b, unit) + " can never give p below 0.05); " +
                       std::to_string(equal) + " and " + std::to_string(equal) + " " + unit;
    // The second option keeps the larger sample and asks how many values beside it would do. It is
    // shown only when the larger count differs from the equal count and runs_needed returns a
    // positive number.
    const std::int32_t beside = stats::runs_needed(larger);
    if (larger != equal && beside > 0) {
        text += ", or " + std::to_string(beside) + " beside " + std::to_string(larger) + ",";
    }
    return text + " can";
}

std::string one_record_each_advice() {
    return "records made at different times differ by more than the runs of one record do; "
           "make " +
           std::to_string(equal_counts_needed()) +
           " records of each at different times and compare them all at once, or alternate "
           "both in one record (picalc-record --versus), for a verdict";
}

// A non-positive scaling becomes 0 instead of being divided into.
std::vector<double> inverse_round_scalings(const RecordFile& file) {
    std::vector<double> values;
    for (const double s : round_scalings(file)) {
        values.push_back(s > 0 ? 1 / s : 0);
    }
    return values;
}

// Each round's median: what a round of copies is paired by.
std::vector<double> round_medians(const RecordFile& file) {
    // Round i of one record is paired with round i of the other through their medians.
    std::vector<double> medians;
    medians.reserve(file.copy_rounds.size());
    for (const std::vector<double>& round : file.copy_rounds) {
        medians.push_back(median_of(round));
    }
    return medians;
}

bool one_session(const RecordFile& a, const RecordFile& b) {
    // Records with an empty session never count as one session, so they are never paired.
    return !a.session.empty() && a.session == b.session;
}

// What is compared, as the evidence needs it: values paired in order for
// one session, every value of one record each, or one value per record.
struct Measure {
    // compare_by picks one of these three by the evidence it finds: paired values, all values of
    // one record, or one value per record.
    std::vector<double> (*paired)(const RecordFile&);
    std::vector<double> (*runs)(const RecordFile&);
    double (*record)(const RecordFile&);
};

std::vector<double> run_times(const RecordFile& file) {
    return file.times;
}

double inverse_scaling(const RecordFile& file) {
    const double scaling = scaling_of(file);
    return scaling > 0 ? 1 / scaling : 0;
}

// Runs use the raw times both when paired and when unpaired; each record is summarised by
// median_time.
constexpr Measure run_measure = {run_times, run_times, median_time};
constexpr Measure copy_measure = {round_medians, copy_times, copy_median};
// Higher scaling is better: compared as its inverse, like a time.
constexpr Measure scaling_measure = {inverse_round_scalings, inverse_round_scalings,
                                     inverse_scaling};

// One value per record, in the setup's record order.
std::vector<double> per_record(const Setup& setup, double (*value)(const RecordFile&)) {
    std::vector<double> values;
    values.reserve(setup.records.size());
    for (const RecordFile* file : setup.records) {
        values.push_back(value(*file));
    }
    return values;
}

Comparison compare_by(const Setup& a, const Setup& b, const Measure& measure) {
    Comparison c;
    // Several records on either side take precedence: each record becomes a single value, because
    // times from different records made at different times vary more than runs within a record.
    if (a.records.size() > 1 || b.records.size() > 1) {
        c.evidence = Evidence::Records;
        c.difference =
            stats::difference_of(per_record(a, measure.record), per_record(b, measure.record));
        return c;
    }
    // From here each setup has exactly one record, read through front().
    const RecordFile& x = *a.records.front();
    const RecordFile& y = *b.records.front();
    if (one_session(x, y)) {
        const std::vector<double> px = measure.paired(x);
        const std::vector<double> py = measure.paired(y);
        // Pairing needs equal lengths. Otherwise, even within one session, the comparison falls
        // back to the unpaired runs below.
        if (px.size() == py.size()) {
            c.evidence = Evidence::Pairs;
            c.difference = stats::paired_difference_of(px, py);
            return c;
        }
    }
    c.evidence = Evidence::Runs;
    c.difference = stats::difference_of(measure.runs(x), measure.runs(y));
    return c;
}

} // namespace

// The checks run in a fixed order. TooFew comes first: when even the smallest attainable p for
// these counts is not below significance_level, no result could ever be significant, whatever
// d.significant says. A significant result on unpaired runs of one record each gives
// OneRecordEach. Pairs or Records evidence gives Holds.
VerdictKind verdict_kind(const Comparison& c) {
    const Difference& d = c.difference;
    if (d.test.smallest_p >= significance_level) {
        return VerdictKind::TooFew;
    }
    if (!d.significant) {
        return VerdictKind::NoDifference;
    }
    return c.evidence == Evidence::Runs ? VerdictKind::OneRecordEach : VerdictKind::Holds;
}

bool difference_holds(const Comparison& c) {
    return verdict_kind(c) == VerdictKind::Holds;
}

// Holds breaks out of the switch, so the trailing return also covers any value the cases do not
// name.
const char* verdict_kind_name(VerdictKind kind) {
    switch (kind) {
    case VerdictKind::TooFew:
        return "too_few";
    case VerdictKind::NoDifference:
        return "no_difference";
    case VerdictKind::OneRecordEach:
        return "one_record_each";
    case VerdictKind::Holds:
        break;
    }
    return "holds";
}

std::string verdict_kind_meaning(VerdictKind kind) {
    switch (kind) {
    case VerdictKind::TooFew:
        return "too few: these counts can never give p below 0.05, whatever the times";
    case VerdictKind::NoDifference:
        return "none shown: the test found no difference at p below 0.05; one smaller than "
               "the spread may still be there";
    case VerdictKind::OneRecordEach:
        return "no verdict: the runs differ, but this is one record of each, and " +
               one_record_each_advice();
    case VerdictKind::Holds:
        break;
    }
    return "holds: a difference at p below 0.05 on runs alternated in one record, or on "
           "several records of each made at different times";
}

Comparison compare_runs(const Setup& a, const Setup& b) {
    return compare_by(a, b, run_measure);
}

Comparison compare_copies(const Setup& a, const Setup& b) {
    return compare_by(a, b, copy_measure);
}

Comparison compare_scaling(const Setup& a, const Setup& b) {
    return compare_by(a, b, scaling_measure);
}

std::string verdict_text(const Comparison& c, const std::string& a, const std::string& b,
                         const std::string& unit, const char* better) {
    const Difference& d = c.difference;
    // Records evidence counts records, not the caller's unit.
    const std::string values = c.evidence == Evidence::Records ? "records" : unit;
    const VerdictKind kind = verdict_kind(c);
    if (kind == VerdictKind::TooFew) {
        return too_few_text(d, values);
    }
    const std::string counts = counts_of(d, values);
    if (kind == VerdictKind::NoDifference) {
        return "No difference shown (" + p_text(d.test.p) + ", " + counts + ")";
    }
    const Faster f = faster_of(d);
    // The faster side is named first. With a "old", b "new", better "faster" and ratio 1.136, the
    // text begins "new is 13.6 % faster than old (".
    std::string text = (f.b_faster ? b : a) + " is " + percent(f.by) + " % " + better + " than " +
                       (f.b_faster ? a : b) + " (";
    // The interval is printed only when the difference reports it as known.
    if (d.interval.known) {
        text += "95 % interval " + percent(f.low) + " to " + percent(f.high) + " %; ";
    }
    text += p_text(d.test.p) + ", " + counts + ")";
    if (kind == VerdictKind::Holds) {
        return text;
    }
    // For OneRecordEach the whole sentence, with its percentage and p, is wrapped in the
    // no-verdict text and followed by the advice.
    return "No verdict: the " + unit + " differ (" + text +
           "), but this is one record of each, and " + one_record_each_advice();
}

// Builds every label a writer may show for one comparison. The sentence comes from verdict_text
// and the shorter labels from the same verdict_kind.
Verdict decide(const Comparison& c, const std::string& a, const std::string& b,
               const std::string& unit, const char* better) {
    Verdict v;
    v.comparison = c;
    v.kind = verdict_kind(c);
    v.sentence = verdict_text(c, a, b, unit, better);
    const Difference& d = c.difference;
    const std::string p = p_text(d.test.p);
    const Faster f = faster_of(d);
    // change is built for every kind, including TooFew and NoDifference, from the same faster_of
    // reading.
    v.change = std::string(f.b_faster ? b : a) + " " + percent(f.by) + " % " + better +
               (d.interval.known ? " (" + percent(f.low) + " to " + percent(f.high) + ")" : "");
    switch (v.kind) {
    case VerdictKind::TooFew:
        // words always says "runs" for non-record evidence and prints both counts, even when the
        // samples are paired; brief gives paired samples one count.
        v.words = "too few " + std::string(c.evidence == Evidence::Records ? "records" : "runs") +
                  " (" + std::to_string(d.n_a) + " and " + std::to_string(d.n_b) + ")";
        v.word = "too few";
        v.brief = d.paired
                      ? "too few (" + std::to_string(d.n_a) + " pairs)"
                      : "too few (" + std::to_string(d.n_a) + " and " + std::to_string(d.n_b) + ")";
        break;
    case VerdictKind::NoDifference:
        v.words = "no (" + p + ")";
        v.word = "no";
        v.brief = "none shown (" + p + ")";
        break;
    case VerdictKind::OneRecordEach:
        v.words = "no verdict from one record each (runs " + p + ")";
        v.word = "one record each";
        v.brief = "no verdict (" + p + ")";
        break;
    case VerdictKind::Holds:
        v.words = "yes (" + p + ")";
        v.word = "yes";
        v.brief = "holds (" + p + ")";
        break;
    }
    return v;
}

} // namespace picalc::compare
