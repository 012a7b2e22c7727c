// The record as programs read it, through nlohmann/json: every run's time,
// exit status, verdict and load, every round of copies, and the summary.
// Unknown values are null rather than absent, so that a reader sees every
// member of doc/record.schema.json in every file. Text that is not UTF-8
// (a processor name from a strange firmware) is written with U+FFFD in
// place of each bad byte, never refused.
#include "json_reader.h"
#include "record_format.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace picalc::record_format {
namespace {

// Turns a Record into the JSON that programs read, and reads that JSON back into a Record.
// record_json builds the document from the helpers below. The *_or_null helpers turn the record's
// markers for unknown (an empty string, or a negative count, switch or load) into null. run_json,
// machine_json, build_json and summary_json shape the parts, and a page's record then has its
// build rewritten in place. record_from_json works the other way, through a Reader that keeps one
// error string while members are read; it looks at that error only once, at the end. The summary
// is never taken from the file: summarize makes it again from the runs and copies read back, for
// the record and for its versus program alike.
Json text_or_null(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

// Takes int64 so that both the int32 fields and the int64 sizes pass through one helper; any
// negative value stands for unknown.
Json count_or_null(std::int64_t count) {
    return count < 0 ? Json(nullptr) : Json(count);
}

// Maps the -1/0/1 switches to JSON: 1 gives true, any other value from 0 up gives false, and a
// negative one gives null. For example, smt 0 is written as false and hypervisor -1 as null.
Json switch_or_null(std::int32_t value) {
    return value < 0 ? Json(nullptr) : Json(value == 1);
}

// Loads and shares keep three decimals, the same as the text shows them: 0.4137 is written as
// 0.414, and -1 (unknown) as null.
Json load_or_null(double load) {
    return load < 0 ? Json(nullptr) : Json(rounded(load, "%.3f"));
}

// The time is parsed back from the printed seconds text, so the JSON holds the same digits as the
// record's text. An invalid run gets null even when it printed a time.
Json run_json(const RunResult& run) {
    return {
        {"seconds", run.valid ? Json(std::strtod(run.seconds.c_str(), nullptr)) : Json(nullptr)},
        {"exit_status", run.exit_status},
        {"valid", run.valid},
        {"verdict", run.verdict},
        {"other_load", load_or_null(run.other_load)},
        {"processor_share", load_or_null(run.share)},
        {"steal", load_or_null(run.steal)}};
}

// The cache list is always an array; it is empty, not null, when no caches were found. Each
// unknown field inside an entry becomes null on its own.
Json machine_json(const MachineInfo& machine) {
    Json caches = Json::array();
    for (const CacheInfo& cache : machine.caches) {
        caches.push_back({{"level", count_or_null(cache.level)},
                          {"type", text_or_null(cache.type)},
                          {"size_kib", count_or_null(cache.size_kib)},
                          {"shared_by", count_or_null(cache.shared_by)}});
    }
    return {{"processor", text_or_null(machine.processor)},
            {"logical_processors", count_or_null(machine.logical_processors)},
            {"usable_processors", count_or_null(machine.usable_processors)},
            {"physical_cores", count_or_null(machine.physical_cores)},
            {"core_classes", count_or_null(machine.core_classes)},
            {"single_run_cores", text_or_null(machine.single_run_cores)},
            {"hypervisor", switch_or_null(machine.hypervisor)},
            {"system", text_or_null(machine.system)},
            {"kernel", text_or_null(machine.kernel)},
            {"architecture", text_or_null(machine.architecture)},
            {"vendor", text_or_null(machine.vendor)},
            {"family", count_or_null(machine.family)},
            {"model", count_or_null(machine.model)},
            {"stepping", count_or_null(machine.stepping)},
            {"microarchitecture", text_or_null(machine.microarchitecture)},
            {"microcode", text_or_null(machine.microcode)},
            {"clock_source", text_or_null(machine.clock_source)},
            {"mitigations", text_or_null(machine.mitigations)},
            {"max_mhz", count_or_null(machine.max_mhz)},
            {"base_mhz", count_or_null(machine.base_mhz)},
            {"reported_mhz", count_or_null(machine.reported_mhz)},
            {"caches", caches},
            {"memory_mib", count_or_null(machine.memory_mib)},
            {"smt", switch_or_null(machine.smt)},
            {"governor", text_or_null(machine.governor)},
            {"scaling_driver", text_or_null(machine.scaling_driver)},
            {"boost", switch_or_null(machine.boost)},
            {"energy_preference", text_or_null(machine.energy_preference)}};
}

// An untested trend carries only its count. p, change and drifted appear only when a test was run.
Json trend_json(const stats::Trend& trend) {
    if (!trend.tested) {
        return {{"tested", false}, {"count", trend.n}};
    }
    return {{"tested", true},
            {"count", trend.n},
            {"p", rounded(trend.p, "%.6g")},
            {"change", rounded(trend.change, "%.4f")},
            {"drifted", trend.drifted}};
}

// LOADS_KNOWN is false for a page's record, whose browser could not see other processes.
Json summary_json(const Summary& summary, bool loads_known) {
    Json json = {{"median", rounded(summary.median, "%.6f")},
                 {"minimum", rounded(summary.minimum, "%.6f")},
                 {"maximum", rounded(summary.maximum, "%.6f")},
                 {"drift", trend_json(summary.drift)}};
    // The copy members appear only when there were rounds of copies. copies_at_once takes the size
    // of the first round.
    if (!summary.copies.empty()) {
        json["copies_at_once"] = summary.copies.front().size();
        json["copy_median"] = rounded(summary.copy_median, "%.6f");
        json["scaling"] = rounded(summary.scaling, "%.3f");
        json["copy_drift"] = trend_json(summary.copy_drift);
    }
    json["highest_other_load"] = load_or_null(summary.highest_load);
    json["lowest_processor_share"] = load_or_null(summary.lowest_share);
    // A browser cannot see other processes: whether they disturbed a run is
    // unknown, not "none".
    json["disturbed"] = loads_known ? Json(summary.disturbed) : Json(nullptr);
    return json;
}

// Reads one run object; its output is not in the JSON, so it stays empty.
RunResult run_from_json(Reader& read, const Json& json) {
    RunResult run;
    const double seconds = read.number(json, "seconds");
    // A negative number leaves seconds empty rather than writing it out as a time.
    run.seconds = seconds < 0 ? "" : seconds_text(seconds);
    run.exit_status = read.count32(json, "exit_status");
    // The run counts as valid only when its flag reads as 1; any other value counts as not valid.
    run.valid = read.flag(json, "valid") == 1;
    run.verdict = read.text(json, "verdict");
    run.other_load = read.number(json, "other_load");
    // Records made before these were measured lack them.
    if (json.contains("processor_share")) {
        run.share = read.number(json, "processor_share");
    }
    if (json.contains("steal")) {
        run.steal = read.number(json, "steal");
    }
    return run;
}

Json build_json(const BuildInfo& build) {
    return {{"picalc_version", text_or_null(build.version)},
            {"compiler", text_or_null(build.compiler)},
            {"flags", text_or_null(build.flags)},
            {"linking", text_or_null(build.linking)},
            {"target", text_or_null(build.target)},
            {"libc", text_or_null(build.libc)}};
}

// The values are listed in BuildInfo's field order (version, compiler, flags, linking, target,
// libc), so reordering that struct would misplace them. For a page's record, compiler reads back
// as the browser line that record_json put there.
BuildInfo build_from_json(Reader& read, const Json& b) {
    return {read.text(b, "picalc_version"), read.text(b, "compiler"), read.text(b, "flags"),
            read.text(b, "linking"),        read.text(b, "target"),   read.text(b, "libc")};
}

Json runs_json(const std::vector<RunResult>& single) {
    Json runs = Json::array();
    for (const RunResult& run : single) {
        runs.push_back(run_json(run));
    }
    return runs;
}

Json rounds_json(const std::vector<std::vector<RunResult>>& rounds) {
    Json copies = Json::array();
    for (const std::vector<RunResult>& round : rounds) {
        copies.push_back(runs_json(round));
    }
    return copies;
}

// Appends to SINGLE and COPIES and does not clear them, so callers pass empty vectors.
void runs_from_json(Reader& read, const Json& json, std::vector<RunResult>& single,
                    std::vector<std::vector<RunResult>>& copies) {
    if (const Json* runs = read.array(json, "runs")) {
        for (const Json& run : *runs) {
            single.push_back(run_from_json(read, run));
        }
    }
    if (const Json* rounds = read.array(json, "copies")) {
        for (const Json& round : *rounds) {
            // A round that is not an array records the failure and stops reading any rounds after
            // it.
            if (!round.is_array()) {
                read.fail("copies", "an array of rounds");
                break;
            }
            copies.emplace_back();
            for (const Json& run : round) {
                copies.back().push_back(run_from_json(read, run));
            }
        }
    }
}

} // namespace

// Rounds by printing the value with PATTERN and parsing the text back: 0.12345678 with "%.3f"
// becomes "0.123", then 0.123.
double rounded(double value, const char* pattern) {
    char text[64];
    static_cast<void>(std::snprintf(text, sizeof text, pattern, value));
    return std::strtod(text, nullptr);
}

// Members are written even when unknown (as null), in the layout that record_from_json reads.
std::string record_json(const Record& record) {
    const BuildInfo& build = record.build;
    Json json = {{"schema_version", json_schema_version},
                 {"picalc_record_version", text_or_null(record.record_version)},
                 {"date", record.date},
                 {"started_utc", text_or_null(record.started_utc)},
                 {"machine_name", text_or_null(record.machine_name)},
                 {"run_by", record.run_by},
                 {"arguments", record.arguments},
                 {"run", record.run_name},
                 {"machine", machine_json(record.machine)},
                 {"build", build_json(build)},
                 {"runs", runs_json(record.single)},
                 {"copies", rounds_json(record.copies)},
                 {"summary", summary_json(record.summary, !record.from_page)}};
    // A versus summary is always written with its loads as known, because only picalc-record makes
    // versus records.
    if (record.has_versus) {
        const Versus& versus = record.versus;
        json["versus"] = {{"program", versus.program},
                          {"build", build_json(versus.build)},
                          {"runs", runs_json(versus.single)},
                          {"copies", rounds_json(versus.copies)},
                          {"summary", summary_json(versus.summary, true)},
                          {"order", versus.order},
                          {"copy_order", text_or_null(versus.copy_order)}};
    }
    // This block runs after build_json has filled json["build"], so it overwrites compiler, flags
    // and linking there. It keeps the WebAssembly compiler and flags under new keys.
    if (record.from_page) {
        // The page's record names the browser as its compiler, the one
        // that made its machine code; the WebAssembly's own compiler and
        // flags follow under their own names.
        const PageInfo& page = record.page;
        Json& page_build = json["build"];
        page_build["compiler"] = page.browser + " (" + page.engine + " engine)";
        page_build["flags"] = nullptr;
        page_build["linking"] = "WebAssembly page";
        page_build["browser"] = page.browser;
        page_build["engine"] = page.engine;
        page_build["platform"] = page.platform;
        page_build["webassembly_compiler"] = text_or_null(build.compiler);
        page_build["webassembly_flags"] = text_or_null(build.flags);
        Json stages = Json::object();
        // When two stages share a name, the later one's time replaces the earlier's.
        for (const auto& [name, seconds] : page.stage_seconds) {
            stages[name] = seconds;
        }
        json["stage_seconds"] = stages;
    }
    // Two-space indent, and text is left unescaped as UTF-8. The replace handler is how bad bytes
    // become U+FFFD instead of throwing. The trailing newline ends the file's last line.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool record_from_json(const std::string& text, Record& record, std::string& error) {
    // Parsing with exceptions off: bad text gives a discarded value rather than throwing.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = "not a JSON object";
        return false;
    }
    Reader read;
    // Sets its own message only when the reader recorded none, so a missing or mistyped
    // schema_version keeps the reader's more exact reason.
    if (read.count(json, "schema_version") != json_schema_version && read.error().empty()) {
        read.set_error("schema_version is not " + std::to_string(json_schema_version));
    }
    // Resets every field to its default, so anything the JSON lacks reads as unknown (-1 or "")
    // and nothing from an earlier record remains.
    record = Record{};
    record.record_version = read.text(json, "picalc_record_version");
    record.date = read.text(json, "date");
    // Optional members are read only when present. Since a missing member otherwise fails the
    // read, older records that lack them are still accepted.
    if (json.contains("started_utc")) {
        record.started_utc = read.text(json, "started_utc");
    }
    if (json.contains("machine_name")) {
        record.machine_name = read.text(json, "machine_name");
    }
    record.run_by = read.text(json, "run_by");
    record.run_name = read.text(json, "run");
    record.arguments = read.texts(json, "arguments");
    if (const Json* machine_member = read.member(json, "machine")) {
        const Json& m = *machine_member;
        MachineInfo& machine = record.machine;
        machine.processor = read.text(m, "processor");
        machine.logical_processors = read.count32(m, "logical_processors");
        machine.usable_processors = read.count32(m, "usable_processors");
        machine.physical_cores = read.count32(m, "physical_cores");
        // Records made before core classes were told have neither.
        if (m.contains("core_classes")) {
            machine.core_classes = read.count32(m, "core_classes");
            machine.single_run_cores = read.text(m, "single_run_cores");
        }
        machine.hypervisor = read.flag(m, "hypervisor");
        machine.system = read.text(m, "system");
        machine.kernel = read.text(m, "kernel");
        machine.architecture = read.text(m, "architecture");
        machine.vendor = read.text(m, "vendor");
        machine.family = read.count32(m, "family");
        machine.model = read.count32(m, "model");
        machine.stepping = read.count32(m, "stepping");
        machine.microarchitecture = read.text(m, "microarchitecture");
        machine.microcode = read.text(m, "microcode");
        if (m.contains("clock_source")) {
            machine.clock_source = read.text(m, "clock_source");
        }
        if (m.contains("mitigations")) {
            machine.mitigations = read.text(m, "mitigations");
        }
        machine.max_mhz = read.count32(m, "max_mhz");
        machine.base_mhz = read.count32(m, "base_mhz");
        machine.reported_mhz = read.count32(m, "reported_mhz");
        if (const Json* caches = read.array(m, "caches")) {
            for (const Json& cache : *caches) {
                // The values go in CacheInfo's field order (level, type, size_kib, shared_by).
                machine.caches.push_back({read.count32(cache, "level"), read.text(cache, "type"),
                                          read.count(cache, "size_kib"),
                                          read.count32(cache, "shared_by")});
            }
        }
        machine.memory_mib = read.count(m, "memory_mib");
        machine.smt = read.flag(m, "smt");
        machine.governor = read.text(m, "governor");
        machine.scaling_driver = read.text(m, "scaling_driver");
        machine.boost = read.flag(m, "boost");
        machine.energy_preference = read.text(m, "energy_preference");
    }
    if (const Json* build_member = read.member(json, "build")) {
        record.build = build_from_json(read, *build_member);
    }
    runs_from_json(read, json, record.single, record.copies);
    // Only the presence of "versus" sets has_versus. Once present, it must be readable as a
    // member, or the error below fails the whole read.
    const Json* versus_member = json.contains("versus") ? read.member(json, "versus") : nullptr;
    if (versus_member != nullptr) {
        record.has_versus = true;
        Versus& versus = record.versus;
        const Json& member = *versus_member;
        versus.program = read.text(member, "program");
        if (const Json* build_member = read.member(member, "build")) {
            versus.build = build_from_json(read, *build_member);
        }
        runs_from_json(read, member, versus.single, versus.copies);
        versus.order = read.text(member, "order");
        versus.copy_order = read.text(member, "copy_order");
        // Made from the versus runs just read; the versus summary in the file is not read.
        versus.summary = summarize(versus.single, versus.copies);
    }
    // The summary member must exist with the right type, but its values are thrown away.
    static_cast<void>(read.member(json, "summary"));
    // Errors from every read above are gathered in READ and checked only here, so the first
    // failure does not stop the later reads.
    if (!read.error().empty()) {
        error = read.error();
        return false;
    }
    // Built from the runs read back and never from the file's summary, so the file's summary
    // cannot disagree with the runs.
    record.summary = summarize(record.single, record.copies);
    return true;
}

} // namespace picalc::record_format
