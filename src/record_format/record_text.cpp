// The record as people read it: the summary printed at the end, and the
// record for results/ (the header, the summary, and every single run's
// whole output, so that picalc-check can check it again). The summary is
// always derived from the runs' own times. Its header and summary lines are
// read back here too.
#include "record_format.h"
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace picalc::record_format {
namespace {

// "Key: value" and its line end.
std::string line(const char* key, const std::string& value) {
    // Builds one "Key: value" header line. Each key goes on a line of its own, so a value must not
    // contain a line break, or it would be read back as a separate line.
    return std::string(key) + ": " + value + "\n";
}

// Turns an empty field into the word "unknown" so a line never shows a bare gap. A field that
// holds text is passed through unchanged.
std::string known(const std::string& text) {
    return text.empty() ? "unknown" : text;
}

// Negative counts mean "not found" throughout MachineInfo. Zero and positive counts are printed as
// numbers.
std::string count_text(std::int32_t count) {
    return count < 0 ? "unknown" : std::to_string(count);
}

// Example: 8 logical, 4 usable, 4 physical, hypervisor 0 gives "8 logical processors (4 usable by
// this process), 4 physical cores, no hypervisor".
std::string cores_text(const MachineInfo& machine) {
    std::string text = count_text(machine.logical_processors) + " logical processors";
    // The usable count is shown only when it is known and differs from the logical count, so an
    // unrestricted process adds nothing.
    if (machine.usable_processors >= 0 && machine.usable_processors != machine.logical_processors) {
        text += " (" + std::to_string(machine.usable_processors) + " usable by this process)";
    }
    text += ", " + count_text(machine.physical_cores) + " physical cores, ";
    // hypervisor is three-valued: negative is unknown, 1 is present, and any other value is
    // absent.
    text += machine.hypervisor < 0    ? "hypervisor unknown"
            : machine.hypervisor == 1 ? "under a hypervisor"
                                      : "no hypervisor";
    if (machine.core_classes > 1) {
        text += "; " + std::to_string(machine.core_classes) + " core classes";
    }
    if (!machine.single_run_cores.empty()) {
        // The separator depends on whether a core-class clause was just written. Two classes give
        // "; 2 core classes, " followed by the cores text. Without that clause, the cores text
        // follows "; " directly.
        text += (machine.core_classes > 1 ? ", " : "; ") + machine.single_run_cores;
    }
    return text;
}

std::string build_text(const Record& record, const BuildInfo& build) {
    // A page record names the browser and its engine beside "WebAssembly page". The record
    // reader's classify searches for that phrase and for "(… engine)", so this wording decides how
    // such records are sorted.
    if (record.from_page) {
        return "picalc " + known(build.version) + ", " + record.page.browser + " (" +
               record.page.engine + " engine), WebAssembly page, " + known(build.target) + ", " +
               (build.libc.empty() ? "C library unknown" : build.libc);
    }
    // A native run with no version gets a fixed sentence instead of a list of "unknown" fields.
    if (build.version.empty()) {
        return "unknown (the picalc that ran names no build)";
    }
    return "picalc " + build.version + ", " + known(build.compiler) + " " + known(build.flags) +
           ", " + known(build.linking) + ", " + known(build.target) + ", " +
           (build.libc.empty() ? "C library unknown" : build.libc);
}

// Whether other work shared the processors during the runs, in a line.
std::string other_work_text(const Summary& summary) {
    // Joins run names with ", ", for example "run 2 of 5 (0.73), run 4 of 5 (0.61)".
    const auto listed = [](const std::vector<std::string>& runs) {
        std::string text;
        for (const std::string& run : runs) {
            text += (text.empty() ? "" : ", ") + run;
        }
        return text;
    };
    // Disturbed or short-of-processor runs take precedence: the "Disturbed" line replaces the
    // "Other work" line, so a record carries only one of the two.
    if (!summary.disturbed.empty() || !summary.short_of_processor.empty()) {
        std::string text;
        if (!summary.disturbed.empty()) {
            text = "other work kept processors busy during " + listed(summary.disturbed);
        }
        if (!summary.short_of_processor.empty()) {
            // A run's own share says it directly, where other work on a
            // machine of many processors may look small.
            text += (text.empty() ? "" : "; ") + listed(summary.short_of_processor) +
                    (summary.short_of_processor.size() == 1 ? " had its" : " had their") +
                    " processor only part of the time";
        }
        // With copies present, the warning extends to the scaling, because the scaling is computed
        // from these same times.
        return line(disturbed_key,
                    text + ": those times are not this machine's best" +
                        (summary.copies.empty() ? "" : ", nor is a scaling made from them"));
    }
    // A negative highest load means no run reported one, so there is nothing to bound.
    if (summary.highest_load < 0) {
        return line(other_work_key, "unknown");
    }
    char text[160];
    // Example: a highest load of 0.123 prints "at most 0.12 of a processor during any run".
    static_cast<void>(std::snprintf(text, sizeof text, "at most %.2f of a processor during any run",
                                    summary.highest_load));
    std::string out = text;
    if (summary.lowest_share >= 0) {
        static_cast<void>(std::snprintf(
            text, sizeof text, "; every run had its processor at least %.0f %% of the time",
            std::floor(summary.lowest_share * 100)));
        out += text;
    }
    return line(other_work_key, out);
}

std::string mhz_text(std::int32_t mhz) {
    return mhz < 0 ? "unknown" : std::to_string(mhz) + " MHz";
}

std::string caches_text(const std::vector<CacheInfo>& caches) {
    std::string text;
    for (const CacheInfo& cache : caches) {
        std::string name = "L" + count_text(cache.level);
        // Data caches get "d", instruction caches get "i", and any other type gets no letter. The
        // result reads like "L1d 32 KiB per 2 processors".
        name += cache.type == "Data" ? "d" : cache.type == "Instruction" ? "i" : "";
        text += (text.empty() ? "" : ", ") + name + " " +
                (cache.size_kib < 0 ? "unknown" : std::to_string(cache.size_kib) + " KiB");
        // The "per N processors" suffix appears only for a shared cache. A cache used by one
        // processor shows just its size.
        if (cache.shared_by > 1) {
            text += " per " + std::to_string(cache.shared_by) + " processors";
        }
    }
    // An empty cache list reads "unknown", not an empty field.
    return text.empty() ? "unknown" : text;
}

std::string switch_text(std::int32_t value) {
    // A tri-state switch: negative is unknown, 1 is on, and anything else is off.
    return value < 0 ? "unknown" : value == 1 ? "on" : "off";
}

// The frequencies, caches, memory, SMT and power policy on one line: the
// record's "Hardware:".
std::string machine_text(const MachineInfo& machine) {
    // All three frequencies are printed even when unknown, so the line keeps the same shape on
    // every machine.
    std::string text = "max " + mhz_text(machine.max_mhz) + ", base " + mhz_text(machine.base_mhz) +
                       ", reported " + mhz_text(machine.reported_mhz);
    text += "; caches " + caches_text(machine.caches);
    text += "; memory " + (machine.memory_mib < 0 ? std::string("unknown")
                                                  : std::to_string(machine.memory_mib) + " MiB");
    text += "; SMT " + switch_text(machine.smt);
    // The scaling driver, when known, follows the governor in parentheses.
    text += "; governor " + known(machine.governor) +
            (machine.scaling_driver.empty() ? "" : " (" + machine.scaling_driver + ")");
    text += ", boost " + switch_text(machine.boost);
    text += ", energy preference " + known(machine.energy_preference);
    return text;
}

// The shortest text that reads back as SECONDS, as a browser prints it.
std::string shortest_text(double seconds) {
    char text[32];
    // Tries precisions from 1 to 17 and keeps the first that strtod reads back as exactly the same
    // double. For 0.25, "%.1g" gives "0.2", which misses, and "%.2g" gives "0.25", which matches.
    // Seventeen significant digits always round-trip a double.
    for (int digits = 1; digits <= 17; ++digits) {
        static_cast<void>(std::snprintf(text, sizeof text, "%.*g", digits, seconds));
        if (std::strtod(text, nullptr) == seconds) {
            break;
        }
    }
    return text;
}

// What the page knew and how: the browser's own words, and the stage times
// of the median run.
std::string page_notes(const Record& record, const std::string& arguments) {
    std::string stages;
    // Stage names come in the order the map holds them. Each is followed by its shortest exact
    // seconds.
    for (const auto& [name, seconds] : record.page.stage_seconds) {
        stages += (stages.empty() ? "" : ", ") + name + " " + shortest_text(seconds) + " s";
    }
    // The arguments string arrives with a leading space per argument, so "picalc" plus arguments
    // reads as a command line.
    return "made by picalc's page running \"picalc" + arguments +
           "\"; the browser reported the logical processors, the memory (rounded) and the "
           "platform (\"" +
           record.page.platform + "\"); the WebAssembly was built by " +
           known(record.build.compiler) + " " + known(record.build.flags) +
           "; stage times of the median run: " + stages;
}

// Only trailing spaces, carriage returns and tabs are removed. This lets CRLF files and padded
// lines read like plain ones, while leading text is untouched.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

} // namespace

// The flaws are taken by value so they can be sorted without touching the caller's list. An empty
// list gives "", with no counts.
std::string mitigations_text(std::vector<std::pair<std::string, std::string>> flaws) {
    if (flaws.empty()) {
        return "";
    }
    // Sorting makes both the counts and the fingerprint independent of the order the flaws were
    // collected in.
    std::sort(flaws.begin(), flaws.end());
    std::int32_t mitigated = 0;
    std::int32_t unaffected = 0;
    std::int32_t other = 0;
    std::string vulnerable;
    std::int32_t vulnerable_count = 0;
    // FNV-1a over every name and word: a change of method (retpolines to
    // IBRS, say) shows though no count moves.
    std::uint32_t hash = 2166136261U;
    for (const auto& [name, status] : flaws) {
        std::string line = name;
        line.append(": ").append(status).append("\n");
        // Each flaw is hashed as "name: status\n", byte by byte. The bytes are cast to unsigned
        // char so that high characters fold in the same way on every platform.
        for (const char c : line) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
        }
        // Statuses are classified by prefix. A status that starts with none of the three known
        // words counts as unknown.
        if (status.rfind("Not affected", 0) == 0) {
            ++unaffected;
        } else if (status.rfind("Mitigation", 0) == 0) {
            ++mitigated;
        } else if (status.rfind("Vulnerable", 0) == 0) {
            ++vulnerable_count;
            vulnerable += (vulnerable.empty() ? "" : ", ") + name;
        } else {
            ++other;
        }
    }
    char fingerprint[16];
    // Eight hexadecimal digits, zero-padded, for the 32-bit hash.
    static_cast<void>(std::snprintf(fingerprint, sizeof fingerprint, "%08x", hash));
    // Example: two mitigated, one not affected and one vulnerable named "x" give "2 mitigated, 1
    // not affected, 1 vulnerable (x); fingerprint " followed by the hex.
    return std::to_string(mitigated) + " mitigated, " + std::to_string(unaffected) +
           " not affected, " + std::to_string(vulnerable_count) + " vulnerable" +
           (vulnerable.empty() ? "" : " (" + vulnerable + ")") +
           (other == 0 ? "" : ", " + std::to_string(other) + " unknown") + "; fingerprint " +
           fingerprint;
}

// Times are separated by single spaces. parse_times splits on single spaces, so the two must stay
// in step.
std::string times_text(const std::vector<double>& times) {
    std::string text;
    for (const double seconds : times) {
        text += (text.empty() ? "" : " ") + seconds_text(seconds);
    }
    return text;
}

// Rounds are separated by ", " and times within a round by spaces. The record reader's read_copies
// splits on ", " first.
std::string rounds_text(const std::vector<std::vector<double>>& rounds) {
    std::string text;
    for (const std::vector<double>& round : rounds) {
        text += (text.empty() ? "" : ", ") + times_text(round);
    }
    return text;
}

std::string seconds_text(double seconds) {
    char text[32];
    // Always six decimals, so 1.2345678 prints "1.234568". The record reader recomputes summary
    // lines with this same function and compares them whole, so changing the format changes what
    // every record must say.
    static_cast<void>(std::snprintf(text, sizeof text, "%.6f", seconds));
    return text;
}

std::string processor_text(const MachineInfo& machine) {
    std::string text = machine.processor.empty() ? "unknown" : machine.processor;
    // The identity in parentheses needs both family and model. Without either one, only the name
    // is returned.
    if (machine.family < 0 || machine.model < 0) {
        return text;
    }
    std::string identity =
        machine.microarchitecture.empty() ? "" : machine.microarchitecture + "; ";
    identity +=
        "family " + std::to_string(machine.family) + ", model " + std::to_string(machine.model);
    if (machine.stepping >= 0) {
        identity += ", stepping " + std::to_string(machine.stepping);
    }
    // Example: a known microarchitecture M with family 6, model 10 and stepping 2 gives "name (M;
    // family 6, model 10, stepping 2)".
    return text + " (" + identity + ")";
}

// Seconds are read from each run's text with strtod, not from a double. The record reader can
// therefore rebuild the same summary from seconds_text of the parsed times.
Summary summarize(const std::vector<RunResult>& single,
                  const std::vector<std::vector<RunResult>>& copies) {
    Summary summary;
    for (const RunResult& run : single) {
        summary.single.push_back(std::strtod(run.seconds.c_str(), nullptr));
    }
    std::vector<double> all_copies;
    for (const std::vector<RunResult>& round : copies) {
        // An empty vector is opened per round before it is filled, so summary.copies keeps the
        // round structure. all_copies pools every copy for the median.
        summary.copies.emplace_back();
        for (const RunResult& run : round) {
            summary.copies.back().push_back(std::strtod(run.seconds.c_str(), nullptr));
            all_copies.push_back(summary.copies.back().back());
        }
    }
    const stats::Spread spread = stats::spread_of(summary.single);
    summary.median = spread.median;
    summary.minimum = spread.minimum;
    summary.maximum = spread.maximum;
    // Loads below zero are unknown and skipped. Any load above disturbing_load adds an entry such
    // as "run 2 of 5 (0.73)".
    const auto note_load = [&summary](double load, const std::string& name) {
        if (load < 0) {
            return;
        }
        summary.highest_load = std::max(summary.highest_load, load);
        if (load > disturbing_load) {
            char text[96];
            static_cast<void>(std::snprintf(text, sizeof text, "%s (%.2f)", name.c_str(), load));
            summary.disturbed.emplace_back(text);
        }
    };
    const auto note_share = [&summary](double share, const std::string& name) {
        if (share < 0) {
            return;
        }
        // A negative lowest_share means no share has been seen yet, so the first known share is
        // taken as it is.
        summary.lowest_share =
            summary.lowest_share < 0 ? share : std::min(summary.lowest_share, share);
        // Shares are floored in the text, the same way other_work_text floors the lowest share.
        if (share < stats::full_share) {
            char text[96];
            static_cast<void>(std::snprintf(text, sizeof text, "%s (%.0f %%)", name.c_str(),
                                            std::floor(share * 100)));
            summary.short_of_processor.emplace_back(text);
        }
    };
    for (std::size_t i = 0; i < single.size(); ++i) {
        // Runs are numbered from one, for example "run 3 of 5".
        const std::string name =
            "run " + std::to_string(i + 1) + " of " + std::to_string(single.size());
        note_load(single[i].other_load, name);
        note_share(single[i].share, name);
    }
    for (std::size_t r = 0; r < copies.size(); ++r) {
        for (std::size_t c = 0; c < copies[r].size(); ++c) {
            // Every copy's share is noted, with names like "copy 2 of round 1 of 3".
            note_share(copies[r][c].share, "copy " + std::to_string(c + 1) + " of round " +
                                               std::to_string(r + 1) + " of " +
                                               std::to_string(copies.size()));
        }
    }
    for (std::size_t r = 0; r < copies.size(); ++r) {
        if (!copies[r].empty()) {
            // Only the first copy of each round supplies the round's load. This gives one load
            // entry per round.
            note_load(copies[r].front().other_load,
                      "round " + std::to_string(r + 1) + " of " + std::to_string(copies.size()));
        }
    }
    // The trends of single runs and of rounds are kept apart. Each is tested and worded separately
    // by drift_text.
    summary.drift = stats::trend_of(summary.single);
    summary.copy_drift = stats::trend_of_rounds(summary.copies);
    if (!all_copies.empty()) {
        summary.copy_median = stats::median_of(all_copies);
        // The number at once is read from the first round, and the scaling compares the single-run
        // median with the pooled copy median.
        summary.scaling = stats::scaling_of(static_cast<double>(copies.front().size()),
                                            summary.median, summary.copy_median);
    }
    return summary;
}

std::string drift_text(const stats::Trend& trend, const char* what) {
    char text[200];
    // An untested trend reports its sample count and the range that stats would accept, giving for
    // example "not tested (1 run: a trend needs …)".
    if (!trend.tested) {
        // "1 run", "1 round": WHAT without its plural s.
        const std::string counted =
            trend.n == 1 ? std::string(what, std::strlen(what) - 1) : std::string(what);
        static_cast<void>(std::snprintf(
            text, sizeof text, "not tested (%d %s: a trend needs %d to %d)", trend.n,
            counted.c_str(), stats::smallest_trend_sample, stats::largest_trend_sample));
    } else if (trend.drifted) {
        // The change is a fraction. 0.042 prints as "slowed 4.2 %", and a negative change prints
        // as "sped up".
        static_cast<void>(
            std::snprintf(text, sizeof text,
                          "%s %s %.1f %% from first to last (%s): the machine was warming up "
                          "or throttling, or other work changed",
                          what, trend.change > 0 ? "slowed" : "sped up",
                          std::fabs(trend.change) * 100, stats::p_text(trend.p).c_str()));
    } else if (std::fabs(trend.change) < 0.0005) {
        static_cast<void>(std::snprintf(text, sizeof text,
                                        "none (%s no slower or faster from first to last, %s)",
                                        what, stats::p_text(trend.p).c_str()));
    } else {
        static_cast<void>(
            std::snprintf(text, sizeof text, "none (%s %.1f %% %s from first to last, %s)", what,
                          std::fabs(trend.change) * 100, trend.change > 0 ? "slower" : "faster",
                          stats::p_text(trend.p).c_str()));
    }
    return text;
}

namespace {

// The runs of both programs in one account of other work: the versus
// program's runs and rounds named as such.
Summary with_versus_load(const Record& record) {
    // The copy keeps this program's own lists, and the versus lists are appended after them.
    Summary merged = record.summary;
    const Summary& other = record.versus.summary;
    // Combines both programs' highest loads, taking the larger of the two.
    merged.highest_load = std::max(merged.highest_load, other.highest_load);
    for (const std::string& run : other.disturbed) {
        // The prefix tells a reader which program's run was disturbed, for example "versus run 2
        // of 5 (0.73)".
        merged.disturbed.push_back("versus " + run);
    }
    for (const std::string& run : other.short_of_processor) {
        merged.short_of_processor.push_back("versus " + run);
    }
    // The lowest share starts from whichever side knows one.
    if (other.lowest_share >= 0) {
        merged.lowest_share = merged.lowest_share < 0
                                  ? other.lowest_share
                                  : std::min(merged.lowest_share, other.lowest_share);
    }
    return merged;
}

} // namespace

// The line order here is the order of the summary lines in a record. The record reader compares
// each rebuilt line with the record's line whole, so any change in wording makes existing records
// read as mismatched.
std::string summary_text(const Record& record) {
    const Summary& summary = record.summary;
    const Summary& versus = record.versus.summary;
    std::string text =
        line(runs_key,
             std::to_string(summary.single.size()) + " of " + record.run_name +
                 (record.has_versus ? ", in pairs with the versus runs" : ", one after another"));
    text += line(run_times_key, times_text(summary.single) + " seconds");
    text += line(median_key, seconds_text(summary.median) + " seconds (minimum " +
                                 seconds_text(summary.minimum) + ", maximum " +
                                 seconds_text(summary.maximum) + ")");
    // Drift is printed only for this program's runs here. The versus runs get their own drift line
    // below.
    text += line(drift_key, drift_text(summary.drift, "runs"));
    if (record.has_versus) {
        text += line(versus_run_times_key, times_text(versus.single) + " seconds");
        text += line(versus_median_key, seconds_text(versus.median) + " seconds (minimum " +
                                            seconds_text(versus.minimum) + ", maximum " +
                                            seconds_text(versus.maximum) + ")");
        text += line(versus_drift_key, drift_text(versus.drift, "runs"));
        text += line(order_key, record.versus.order);
    }
    // The page cannot see other work, and says nothing of it.
    const std::string other_work =
        record.from_page ? ""
                         : other_work_text(record.has_versus ? with_versus_load(record) : summary);
    // Without copies the summary stops after the run lines, and only the other-work line is
    // appended.
    if (summary.copies.empty()) {
        return text + other_work;
    }
    // The count at once is taken from the first round, as summarize does for the scaling.
    const std::size_t at_once = summary.copies.front().size();
    text += line(copies_key, std::to_string(at_once) + " at once, " +
                                 std::to_string(summary.copies.size()) + " rounds");
    text += line(copy_times_key, rounds_text(summary.copies) + " seconds");
    text += line(copy_median_key, seconds_text(summary.copy_median) + " seconds");
    text += line(copy_drift_key, drift_text(summary.copy_drift, "rounds"));
    char scaling[160];
    // The line shows its operands, for example "4 copies x 10.000000 s / 12.500000 s". The figure
    // itself comes from stats::scaling_of.
    static_cast<void>(std::snprintf(scaling, sizeof scaling,
                                    "%.2f (%zu copies x %.6f s / %.6f s): the work of "
                                    "%.2f single runs at once",
                                    summary.scaling, at_once, summary.median, summary.copy_median,
                                    summary.scaling));
    text += line(scaling_key, scaling);
    // Versus copy lines appear only when the versus side ran copies too.
    if (record.has_versus && !versus.copies.empty()) {
        text += line(versus_copy_times_key, rounds_text(versus.copies) + " seconds");
        text += line(versus_copy_median_key, seconds_text(versus.copy_median) + " seconds");
        text += line(copy_order_key, record.versus.copy_order);
    }
    return text + other_work;
}

std::string record_text(const Record& record) {
    const MachineInfo& machine = record.machine;
    // The machine name is optional. Control characters become '?' so that a line break in the name
    // cannot start a new header line.
    std::string text =
        record.machine_name.empty()
            ? ""
            : line(machine_key, without_control_characters(record.machine_name, '?'));
    // The header lines are written in the order the record shows them.
    text += line(cpu_key, processor_text(machine));
    text += line(cores_key, cores_text(machine));
    text += line(hardware_key, machine_text(machine));
    // A browser sees none of it.
    if (!record.from_page) {
        // What the system says goes on one line, whatever it holds.
        text +=
            line(platform_key,
                 without_control_characters("microcode " + known(machine.microcode) +
                                                "; clock source " + known(machine.clock_source) +
                                                "; mitigations " + known(machine.mitigations),
                                            '?'));
    }
    // The kernel is left out entirely when unknown; system and architecture show "unknown".
    text += line(system_key, known(machine.system) +
                                 (machine.kernel.empty() ? "" : ", " + machine.kernel) + ", " +
                                 known(machine.architecture));
    text += line(build_key, build_text(record, record.build));
    if (record.has_versus) {
        text += line(versus_build_key, build_text(record, record.versus.build));
    }
    text += line(run_by_key, record.run_by);
    text += line(date_key, record.date);
    if (!record.started_utc.empty()) {
        text += line(started_key, record.started_utc);
    }
    // Each argument is preceded by a space, which gives " -x y" after "picalc".
    std::string arguments;
    for (const std::string& argument : record.arguments) {
        arguments += " " + argument;
    }
    // Page records describe the page and its stage times. Native records name the picalc-record
    // version.
    std::string notes = record.from_page ? page_notes(record, arguments)
                                         : "made by picalc-record " + record.record_version +
                                               " running \"picalc" + arguments + "\"";
    if (record.has_versus) {
        notes += " and, in alternation, \"" +
                 without_control_characters(record.versus.program, '?') + arguments + "\"";
    }
    // The extra newline leaves a blank line between the header and the summary. The reader skips
    // blank lines but still counts them in its line numbers.
    text += line(notes_key, notes) + "\n";
    text += summary_text(record);
    // Every run's output in the order they ran: each pair as its order says.
    std::vector<bool> a_first;
    // An absent or unreadable order leaves a_first empty. Then no run is paired, and only this
    // program's outputs are written.
    if (!record.has_versus || !parse_order(record.versus.order, a_first, record.single.size())) {
        a_first.clear();
    }
    // Each output is preceded by a blank line and always ends with a newline, so the next run's
    // output starts on a fresh line.
    const auto output = [&text](const RunResult& run) {
        text += "\n" + run.output;
        if (!run.output.empty() && run.output.back() != '\n') {
            text += "\n";
        }
    };
    for (std::size_t i = 0; i < record.single.size(); ++i) {
        // A run is paired only if the order names its pair and the versus side has a run at that
        // index.
        const bool paired = i < a_first.size() && i < record.versus.single.size();
        if (paired && !a_first[i]) {
            output(record.versus.single[i]);
        }
        output(record.single[i]);
        if (paired && a_first[i]) {
            output(record.versus.single[i]);
        }
    }
    return text;
}

// Reads an order such as "AB BA" into {true, false}. Any other pair, a missing space, or more than
// MAX_PAIRS pairs clears A_FIRST and returns false, as empty text also does.
bool parse_order(const std::string& text, std::vector<bool>& a_first, std::size_t max_pairs) {
    a_first.clear();
    // Each pair takes three characters: two letters and the space that follows.
    for (std::size_t at = 0; at < text.size(); at += 3) {
        const std::string pair = text.substr(at, 2);
        const bool spaced = at + 2 == text.size() || text[at + 2] == ' ';
        if ((pair != "AB" && pair != "BA") || !spaced || a_first.size() >= max_pairs) {
            a_first.clear();
            return false;
        }
        a_first.push_back(pair == "AB");
    }
    return !a_first.empty();
}

std::string without_control_characters(std::string text, char replacement, std::string_view keep) {
    for (char& c : text) {
        // A control character listed in KEEP stays as it is. Every other control character becomes
        // REPLACEMENT, and no other character is changed.
        c = is_control_character(c) && keep.find(c) == std::string_view::npos ? replacement : c;
    }
    return text;
}

// Compares TEXT with PATTERN position by position. A '9' in the pattern accepts any digit and
// every other character must match exactly, so "12.5" fits "99.9" but "1.25" does not.
bool has_shape(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

std::vector<NumberedLine> numbered_header_lines(const std::string& preamble) {
    std::vector<NumberedLine> header;
    std::size_t start = 0;
    std::int64_t number = 0;
    // Lines are numbered from one and every line counts, blank ones included, so the numbers match
    // an editor's.
    while (start < preamble.size()) {
        std::size_t end = preamble.find('\n', start);
        end = end == std::string::npos ? preamble.size() : end;
        std::string text = trimmed(preamble.substr(start, end - start));
        start = end + 1;
        ++number;
        // A leading UTF-8 byte order mark is dropped from the line it starts, so an editor-saved
        // file's first key still reads as a key.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
            text.erase(0, 3);
        }
        // A key with nothing after it ("Run by:") lost its space with the
        // trailing spaces.
        std::size_t colon = text.find(": ");
        if (colon == std::string::npos && !text.empty() && text.back() == ':') {
            colon = text.size() - 1;
            // A space is appended after the colon so that the value starts at colon + 2, which is
            // then the end of the string: the value is empty.
            text += ' ';
        }
        // A key is at most 32 characters, starts with a capital, and holds only letters and spaces
        // up to its colon. "Run by" qualifies; "Note 3" and "ratio" do not.
        const bool key_like = colon != std::string::npos && colon > 0 && colon <= 32 &&
                              text[0] >= 'A' && text[0] <= 'Z' &&
                              text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                     "abcdefghijklmnopqrstuvwxyz ") == colon;
        if (key_like) {
            // The value loses its control characters, which are replaced by spaces.
            header.push_back({text.substr(0, colon),
                              without_control_characters(text.substr(colon + 2), ' '), number});
        } else if (!text.empty()) {
            // Non-blank text that is not a key line is kept with an empty key. The record reader
            // reports the first such line.
            header.push_back({"", without_control_characters(text, ' '), number});
        }
    }
    return header;
}

HeaderLines header_lines(const std::string& preamble) {
    HeaderLines header;
    // Keyless lines are dropped and the line numbers are discarded.
    for (NumberedLine& line : numbered_header_lines(preamble)) {
        if (!line.key.empty()) {
            header.emplace_back(std::move(line.key), std::move(line.value));
        }
    }
    return header;
}

// The first line with KEY wins. A missing key and an empty value both give "".
std::string header_value(const HeaderLines& header, const std::string& key) {
    for (const auto& [name, value] : header) {
        if (name == key) {
            return value;
        }
    }
    return "";
}

// Appends to TIMES, and the max_times limit counts what it already held. Tokens are split on
// single spaces, so a double space gives an empty token, which fails.
bool parse_times(const std::string& text, std::vector<double>& times) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string number = text.substr(start, end - start);
        // Digits, and at most one point with digits after it: no sign, no
        // exponent, no "inf", and short enough to be a time at all.
        const std::size_t point = number.find('.');
        const bool digits_only = number.find_first_not_of("0123456789.") == std::string::npos;
        // ".5", "5." and "1.2.3" are refused, while "5" and "5.25" pass.
        const bool one_point =
            point == std::string::npos || (point > 0 && point + 1 < number.size() &&
                                           number.find('.', point + 1) == std::string::npos);
        if (number.empty() || number.size() > max_time_characters || !digits_only || !one_point ||
            times.size() >= max_times) {
            return false;
        }
        const double value = std::strtod(number.c_str(), nullptr);
        // Zero, as in "0.000", is refused because a run cannot take no time.
        if (!(value > 0) || !std::isfinite(value)) {
            return false;
        }
        // Only text that passes every check has its value kept.
        times.push_back(value);
        start = end + 1;
    }
    return !times.empty();
}

} // namespace picalc::record_format
