// Fuzzes what picalc-compare takes from strangers: a record's bytes, a
// --times argument and a --setup name (the input's first line) and its own
// command line (the input split at each NUL), then compares what it accepted,
// twice over as two records of the named setup, with a sample of the same
// workload (a record of two programs in alternation alone) in every format. Beyond not crashing or
// hanging, a refusal always says why, the JSON always parses, and no other output carries a control
// character but the line end (and a CSV field's CR), whatever the record's header or a label held.
// The HTML holds only the writer's own tags and attributes, so nothing from the input became
// markup. The record, and a copy of it, are also read as a machine's
// history, whose writers keep the same promises.
#include "compare.h"
#include "fuzz_input.h"
#include "history.h"
#include "html.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

void parse_options(const std::string& bytes) {
    const picalc::compare::CompareOptions options = picalc::fuzz::parse_command_line_of(
        "picalc-compare", bytes, picalc::compare::parse_compare_options);
    if (options.error.empty() && !options.help && options.inputs.empty()) {
        std::abort();
    }
}

// Whether every tag and attribute name in PAGE is the HTML writer's own, and
// no attribute value holds a '<': a '<' from a record that reached the page
// unescaped starts a tag of the record's own (or a stray one), and fails.
bool own_markup(const std::string& page) {
    for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        std::size_t start = at + 1;
        if (page.compare(at, 15, "<!DOCTYPE html>") == 0) {
            continue;
        }
        start += start < page.size() && page[start] == '/' ? 1U : 0U;
        const std::size_t name_end = page.find_first_of(" >/", start);
        const std::size_t close = page.find('>', at);
        if (name_end == std::string::npos || close == std::string::npos ||
            !picalc::compare::html::allowed_tag(page.substr(start, name_end - start))) {
            return false;
        }
        std::string inside = page.substr(name_end, close - name_end);
        for (std::size_t q = inside.find('"'); q != std::string::npos; q = inside.find('"', q)) {
            const std::size_t q_end = inside.find('"', q + 1);
            if (q_end == std::string::npos || inside.find('<', q) < q_end) {
                return false;
            }
            inside.erase(q, q_end - q + 1);
        }
        for (std::size_t eq = inside.find('='); eq != std::string::npos; eq = inside.find('=')) {
            const std::size_t space = inside.rfind(' ', eq);
            std::string name = inside.substr(space + 1, eq - space - 1);
            for (char& c : name) {
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            }
            if (space == std::string::npos || !picalc::compare::html::allowed_attribute(name)) {
                return false;
            }
            inside.erase(0, eq + 1);
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace picalc::compare;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    parse_options(bytes);
    std::vector<RecordFile> files;
    for (const RecordFile& file :
         {read_record_text("fuzz.txt", bytes), times_record(bytes.substr(0, bytes.find('\n')))}) {
        if (!file.genuine && file.refusal.empty()) {
            std::abort();
        }
        if (file.genuine && files.size() < 2) {
            files.push_back(file);
        }
    }
    if (files.empty()) {
        return 0;
    }
    // A record of two programs in alternation is compared alone, pair by
    // pair; any other file with a sample of its workload.
    files.resize(1);
    if (!files[0].versus) {
        files[0].setup = bytes.substr(0, std::min<std::size_t>(bytes.find('\n'), 64));
        files.push_back(files[0]);
        files.back().path = "fuzz-2.txt";
        files.push_back(times_record(
            "sample:" + std::to_string(files[0].digit_count) + ":" +
            (files[0].formula == picalc::Formula::Gauss ? "Gauss" : "Stomer") + ":1.5,1.25,1.75"));
    }
    for (const Format format :
         {Format::Text, Format::Markdown, Format::Csv, Format::Json, Format::Html, Format::Brief}) {
        std::string out;
        std::string refusal;
        if (!compare_files(files, "", format, out, refusal)) {
            if (refusal.empty() || !nlohmann::json::accept(refusal_json({{"", refusal}}))) {
                std::abort();
            }
            continue;
        }
        if (format == Format::Html) {
            if (!own_markup(out)) {
                std::abort();
            }
            continue;
        }
        // JSON escapes what it must and parses; the rest is read as text.
        if (format == Format::Json
                ? !nlohmann::json::accept(out)
                : !picalc::fuzz::printable(out, format == Format::Csv ? "\n\r" : "\n")) {
            std::abort();
        }
    }
    std::vector<RecordFile> series(2, files[0]);
    series[1].path = "fuzz-2.txt";
    series[1].name = "fuzz-2";
    const History history = build_history(series, {"fuzz", ""});
    std::string text;
    std::string markdown;
    std::string csv;
    std::string json;
    std::string page;
    write_history_text(history, text);
    write_history_markdown(history, markdown);
    write_history_csv(history, csv);
    write_history_json(history, json);
    write_history_html(history, page);
    if (!picalc::fuzz::printable(text, "\n") || !picalc::fuzz::printable(markdown, "\n") ||
        !picalc::fuzz::printable(csv, "\n\r") || !nlohmann::json::accept(json) ||
        !own_markup(page)) {
        std::abort();
    }
    return 0;
}
