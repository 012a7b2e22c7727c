// picalc-compare's command line.
#include "compare.h"

#include <cctype>
#include <cstring>

namespace picalc::compare {

// Main prints this after a command-line error, and on standard output for --help.
const char* const compare_usage =
    "usage: picalc-compare [OPTIONS] FILE...\n"
    "Checks every FILE as picalc-check does (records of picalc-record or of the page,\n"
    "or saved runs), then compares their run times. Two files: whether B is faster\n"
    "than A, by how much (95 % interval) and how sure (two-sided rank test, p).\n"
    "More: a table per digit count and formula against a baseline.\n"
    "  --baseline FILE   the file (or --times LABEL) the others are set against\n"
    "                    (default: the fastest)\n"
    "  --markdown        a Markdown table\n"
    "  --brief           the newest ten setups, a short Markdown row each\n"
    "  --csv             comma-separated values, a row per file\n"
    "  --json            every time and every comparison, for programs\n"
    "  --html            one HTML page with pictures of the runs and verdicts, which\n"
    "                    opens offline and runs no script\n"
    "  --output FILE     write to FILE instead of standard output\n"
    "  --times LABEL:DIGITS:Gauss|Stomer:SECONDS,SECONDS,...\n"
    "                    times alone, from elsewhere: compared, but nothing to check\n"
    "  --setup NAME      the files after it are records of one setup called NAME\n"
    "                    (\"\" to group them by their processor, cores and build again)\n"
    "  --skip-refused    leave out a file that is refused, say which and why, and\n"
    "                    compare the rest (by default one refused file stops all)\n"
    "  --history         each machine's records (files, or folders of them, such as\n"
    "                    the fleet's results) as a series over time: whether and\n"
    "                    where its speed changed, by how much, and what changed\n"
    "                    with it; exit status 3 when a change is new\n"
    "  --since TIME      with --history, count as new only changes after TIME\n"
    "                    (2026-12-13 or 2026-12-13T09:00:00Z)\n"
    "  --machine NAME    with --history, the machine of records that name none\n"
    "A record's runs share one session, so records made at different times are\n"
    "compared by their medians, several of each setup; one record of each gives\n"
    "no verdict. Runs alternated in one record (picalc-record --versus) are\n"
    "compared pair by pair.\n"
    "Exit status: 0 compared, 1 refused (a file that is not a genuine run, or two\n"
    "files of different workloads), 2 a wrong command line or an unreadable file.\n"
    "With --skip-refused, 0 when any file was compared.\n";

CompareOptions parse_compare_options(int argc, const char* const* argv) {
    CompareOptions options;
    std::string setup;
    bool formats = false;
    bool only_files = false;
    // Index 0 is the program's name, so reading starts at 1.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" counts as a file, since an option needs more than one character. After "--"
        // every argument is a file, even one starting with '-'.
        const bool option = !only_files && argument.size() > 1 && argument[0] == '-';
        if (!option) {
            // Each file takes the setup of the last --setup seen before it.
            options.inputs.push_back({argument, false, setup});
            continue;
        }
        if (argument == "--") {
            only_files = true;
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "--skip-refused") {
            options.skip_refused = true;
        } else if (argument == "--history") {
            options.history = true;
        } else if (argument == "--markdown" || argument == "--csv" || argument == "--json" ||
                   argument == "--html" || argument == "--brief") {
            // A second format flag is refused even when it repeats the first, and parsing stops
            // there.
            if (formats) {
                options.error = "choose one of --markdown, --brief, --csv, --json and --html";
                return options;
            }
            formats = true;
            // The chain ends on Html: only "--html" is left once the other four names are ruled
            // out.
            options.format = argument == "--markdown" ? Format::Markdown
                             : argument == "--csv"    ? Format::Csv
                             : argument == "--json"   ? Format::Json
                             : argument == "--brief"  ? Format::Brief
                                                      : Format::Html;
        } else if (argument == "--baseline" || argument == "--times" || argument == "--setup" ||
                   argument == "--output" || argument == "--since" || argument == "--machine") {
            if (i + 1 == argc) {
                options.error = argument + " needs a value";
                return options;
            }
            // The value is consumed here, so the loop skips it.
            const std::string value = argv[++i];
            if (argument == "--baseline") {
                options.baseline = value;
            } else if (argument == "--output") {
                options.output = value;
            } else if (argument == "--since") {
                options.since = value;
            } else if (argument == "--machine") {
                options.machine = value;
            } else if (argument == "--setup") {
                // This changes only inputs that come later, and "" clears the setup for them.
                setup = value;
            } else {
                // Only --times is left here. Its value is added as an input marked as times.
                options.inputs.push_back({value, true, setup});
            }
        } else {
            options.error = "unknown option " + argument;
            return options;
        }
    }
    // The baseline is compared whether or not it is named again among the files.
    bool baseline_found = options.baseline.empty();
    for (const CompareInput& input : options.inputs) {
        // A --times input matches when its text starts with the baseline followed by ':'. For
        // example, --baseline fast matches --times fast:1000:Gauss:1.2.
        baseline_found = baseline_found || input.text == options.baseline ||
                         (input.times && input.text.rfind(options.baseline + ":", 0) == 0);
    }
    if (!baseline_found) {
        // A baseline not found among the inputs is put first, with no setup. Because this happens
        // before the check for no files, "--baseline X" on its own still gives one input.
        options.inputs.insert(options.inputs.begin(), {options.baseline, false, ""});
    }
    // Under --help, an empty input list is not an error.
    if (!options.help && options.inputs.empty()) {
        options.error = "no FILE to compare";
    }
    const bool history_only = !options.since.empty() || !options.machine.empty();
    // These checks run after the empty check and overwrite its message. When more than one
    // applies, only the first one in this chain is reported.
    if (history_only && !options.history) {
        options.error = "--since and --machine go with --history";
    } else if (options.history && (!options.baseline.empty() || options.format == Format::Brief)) {
        options.error = "--history takes no --baseline or --brief";
    } else if (!options.since.empty() &&
               std::isdigit(static_cast<unsigned char>(options.since[0])) == 0) {
        options.error = "--since takes a UTC time such as 2026-12-13 or 2026-12-13T09:00:00Z";
    }
    return options;
}

} // namespace picalc::compare
