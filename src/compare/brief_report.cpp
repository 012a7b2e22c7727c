// The report at a glance, as the front page of a project or a wiki shows it:
// the newest setups only, each in one short Markdown row, with the
// processor, cores and build cut to the words that tell them apart.
#include "record_format.h"
#include "report.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace picalc::compare {
namespace fmt = record_format;
namespace {

// The brief table holds at most this many rows in all, counted over every workload group together;
// the rest are only counted in the closing note.
constexpr std::size_t brief_rows = 10;
// Cut names are at most this many bytes long, the "..." included.
constexpr std::size_t longest_name = 40;

// Words joined by one space each; no words give an empty string.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// A name over 40 bytes keeps its first 37 bytes, then drops trailing UTF-8 continuation bytes and
// the lead byte before them. So a non-ASCII character at the cut goes whole, cut or not. Trailing
// spaces go next, and "..." brings it back to at most 40. A 50-byte ASCII name becomes its first
// 37 bytes and "...".
std::string cut(std::string text) {
    if (text.size() > longest_name) {
        text.resize(longest_name - 3);
        // Never end inside a UTF-8 sequence.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
            text.pop_back();
        }
        if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80) != 0) {
            text.pop_back();
        }
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        text += "...";
    }
    return text;
}

// The cast to unsigned char keeps isdigit defined for bytes above 127.
bool starts_with_digit(const std::string& word) {
    return !word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) != 0;
}

// A setup's newest date: dates are YYYY-MM-DD, so the greatest text.
std::string newest_date(const Setup& setup) {
    // Records without a date give "", which never beats a real date. A setup with no dated record
    // keeps "", shown later as "unknown".
    std::string newest;
    for (const RecordFile* file : setup.records) {
        newest = std::max(newest, header_value(*file, fmt::date_key));
    }
    return newest;
}

} // namespace

// For example, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz" loses its marks and everything from " @
// ", then the word "CPU", leaving "Intel Core i7-8700". For "X (family 25: Zen 3)", the part after
// ": " inside the brackets is appended: "X Zen 3".
std::string short_cpu_name(const std::string& cpu) {
    std::string text = cpu;
    for (const char* mark : {"(R)", "(r)", "(TM)", "(tm)"}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
            text.erase(at, std::strlen(mark));
        }
    }
    std::string detail; // the microarchitecture, where the line names one
    const std::size_t open = text.find('(');
    // With no '(' the search starts past the end and also gives npos.
    const std::size_t close = text.find(')', open);
    if (open != std::string::npos && close != std::string::npos) {
        const std::string inside = text.substr(open + 1, close - open - 1);
        const std::size_t colon = inside.find(": ");
        if (inside.rfind("family", 0) == 0) {
            detail = colon == std::string::npos ? "" : inside.substr(colon + 2);
        } else {
            detail = inside.substr(0, inside.find(';'));
        }
    }
    // An opening bracket with no closing one still cuts the text there.
    if (open != std::string::npos) {
        text.erase(open);
    }
    text = text.substr(0, text.find(" @ "));
    std::vector<std::string> kept;
    for (std::string& word : words_of(text, " ,")) {
        // Clock speeds such as "3.20GHz" are dropped; a bare "GHz" of three letters stays.
        if (word != "CPU" && word != "Processor" && !(word.size() > 3 && word.ends_with("GHz"))) {
            kept.push_back(std::move(word));
        }
    }
    for (std::string& word : words_of(detail, " ")) {
        kept.push_back(std::move(word));
    }
    const std::string name = joined(kept);
    return cut(name.empty() ? "unknown" : name);
}

// The first word must start with a digit, as in "8 cores, virtual machine", which becomes "8, VM".
// Anything else gives "unknown". "hypervisor unknown" does not mark a virtual machine.
std::string short_cores(const std::string& cores) {
    const std::vector<std::string> words = words_of(cores, " ,;()");
    if (words.empty() || !starts_with_digit(words[0])) {
        return "unknown";
    }
    const bool virtual_machine = cores.find("virtual") != std::string::npos ||
                                 (cores.find("hypervisor") != std::string::npos &&
                                  cores.find("hypervisor unknown") == std::string::npos);
    // Single runs held to one processor are a setup of their own.
    const bool pinned = cores.find("single runs on processor") != std::string::npos;
    return words[0] + (virtual_machine ? ", VM" : "") + (pinned ? ", pinned" : "");
}

std::string short_build(const std::string& build) {
    static constexpr const char* makers[] = {"GCC",    "Clang",   "MSVC",   "Chromium",
                                             "Chrome", "Firefox", "Safari", "WebKitGTK",
                                             "Edge",   "Node",    "Deno",   "Emscripten"};
    const std::vector<std::string> words = words_of(build, " ,()");
    std::string maker;
    std::string optimisation;
    bool linked_statically = false;
    bool page = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool known = std::any_of(std::begin(makers), std::end(makers),
                                       [&word](const char* name) { return word == name; });
        if (known && maker.empty() && i + 1 < words.size() && starts_with_digit(words[i + 1])) {
            maker = word + " " + words[i + 1].substr(0, words[i + 1].find('.'));
        } else if (word.rfind("-O", 0) == 0 && word.size() <= 6 && optimisation.empty()) {
            optimisation = word;
        }
        linked_statically = linked_statically || word == "static";
        page = page || word == "page";
    }
    std::vector<std::string> kept;
    for (const std::string& part :
         {maker, optimisation, std::string(linked_statically ? "static" : ""),
          std::string(page ? "page" : "")}) {
        if (!part.empty()) {
            kept.push_back(part);
        }
    }
    return kept.empty() ? cut(build.empty() ? "unknown" : build) : joined(kept);
}

// The report's groups, with rows sorted fastest first in each, give the row order; only the newest
// rows across all groups are shown.
void write_brief(const Report& report, std::string& out) {
    struct Newest {
        const Group* group;
        const Row* row;
        std::string date;
    };
    std::vector<Newest> all;
    for (const Group& group : report.groups) {
        for (const Row& row : group.rows) {
            all.push_back({&group, &row, newest_date(row.setup)});
        }
    }
    // Newest first; on one day, the faster first, as the full table has them.
    std::stable_sort(all.begin(), all.end(),
                     [](const Newest& a, const Newest& b) { return a.date > b.date; });
    // All rows are first gathered across groups, so the row limit picks the newest setups of the
    // whole report, not of each group.
    const std::size_t shown = std::min(all.size(), brief_rows);
    bool first = true;
    // Groups are walked in report order, so each group's chosen rows sit under one header, newest
    // first, even when the newest-first list interleaves them.
    for (const Group& group : report.groups) {
        bool started = false;
        for (std::size_t i = 0; i < shown; ++i) {
            if (all[i].group != &group) {
                continue;
            }
            if (!started) {
                // A blank line separates one group's table from the one before it.
                out += first ? "" : "\n";
                out += "**" + group.workload + "**, " + baseline_note(group, markdown_cell) +
                       ":\n\n| date | processor | cores | build | median, s | spread, s | "
                       "vs baseline | verdict |\n|---|---|---|---|---|---|---|---|\n";
                started = true;
                first = false;
            }
            const Setup& setup = all[i].row->setup;
            const std::vector<double> medians = record_medians(setup);
            std::vector<double> times;
            for (const RecordFile* file : setup.records) {
                times.insert(times.end(), file->times.begin(), file->times.end());
            }
            // The spread is between record medians when a setup has several records, else between
            // the runs of its one record.
            const std::vector<double>& spread = medians.size() > 1 ? medians : times;
            const auto [low, high] = std::minmax_element(spread.begin(), spread.end());
            // With fewer than two values the cell reads "one run" and the minmax iterators, which
            // are end iterators for an empty list, are never read.
            const bool one = spread.size() < 2;
            const std::string cells[] = {
                all[i].date.empty() ? "unknown" : all[i].date,
                short_cpu_name(setup_value(setup, fmt::cpu_key)),
                short_cores(setup_value(setup, fmt::cores_key)),
                short_build(setup_value(setup, fmt::build_key)),
                number_text("%.3f", setup_median(setup)) +
                    (medians.size() > 1 ? " (" + std::to_string(medians.size()) + " records)" : ""),
                one ? "one run" : number_text("%.3f", *low) + " to " + number_text("%.3f", *high),
                against_baseline(*all[i].row),
                all[i].row->baseline ? "" : all[i].row->verdict.brief};
            out += "|";
            for (const std::string& cell : cells) {
                out += " " + markdown_cell(cell) + " |";
            }
            out += "\n";
        }
    }
    // The note appears only when rows were left out, e.g. "The newest 10 of 14 setups."
    if (all.size() > shown) {
        out += "\nThe newest " + std::to_string(shown) + " of " + std::to_string(all.size()) +
               " setups.\n";
    }
}

} // namespace picalc::compare
