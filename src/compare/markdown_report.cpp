// The report as Markdown tables, a row per setup: what the README's table of
// results/ is made of. Everything from a record is escaped as a cell.
#include "record_format.h"
#include "report.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace picalc::compare {
namespace fmt = record_format;
// A table cell that shows its text as text: what Markdown would read as
// emphasis, code, a link, an image, HTML, an entity or a cell's end is
// escaped, and so is what GitHub turns into a link on its own (a URL's
// "://", "www." and an address's "@"). Control characters become spaces.
std::string markdown_cell(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool www_dot = c == '.' && i >= 3 && (text[i - 1] | 0x20) == 'w' &&
                             (text[i - 2] | 0x20) == 'w' && (text[i - 3] | 0x20) == 'w';
        if (fmt::is_control_character(c)) {
            out += ' ';
        } else if (std::strchr("\\`*_[]<>&|!~#:@", c) != nullptr || www_dot) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// A link's destination with everything but plain path characters
// percent-encoded, so that a file's name cannot end the link or start another.
std::string link_target(const std::string& path) {
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || (c != '\0' && std::strchr("-._~/", c) != nullptr)) {
            out += c;
        } else {
            char escaped[4];
            static_cast<void>(
                std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned int>(byte)));
            out += escaped;
        }
    }
    return out;
}

} // namespace

void write_markdown(const Report& report, std::string& out) {
    bool first = true;
    for (const Group& group : report.groups) {
        out += first ? "" : "\n";
        first = false;
        out += "**" + group.workload + "**, " + baseline_note(group, markdown_cell) + ":\n\n";
        out += "| total time, s | spread, s | vs baseline | significant | CPU | cores | system | "
               "build or browser | date | record |\n";
        out += "|---|---|---|---|---|---|---|---|---|---|\n";
        for (const Row& row : group.rows) {
            std::string records;
            for (const RecordFile* f : row.setup.records) {
                records += records.empty() ? "" : ", ";
                records += f->times_only
                               ? markdown_cell(f->name)
                               : "[" + markdown_cell(f->name) + "](" + link_target(f->path) + ")";
                if (!f->disturbed.empty()) {
                    records += " (disturbed)";
                }
            }
            const std::string cells[] = {setup_median_text(row.setup),
                                         setup_spread_text(row.setup),
                                         against_baseline(row),
                                         row.baseline ? "" : row.verdict.words,
                                         setup_value(row.setup, fmt::cpu_key),
                                         setup_value(row.setup, fmt::cores_key),
                                         setup_value(row.setup, fmt::system_key),
                                         setup_value(row.setup, fmt::build_key),
                                         setup_value(row.setup, fmt::date_key)};
            out += "|";
            for (const std::string& cell : cells) {
                out += " " + markdown_cell(cell) + " |";
            }
            out += " " + records + " |\n";
        }
    }
}

} // namespace picalc::compare
