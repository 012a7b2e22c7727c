// The brief table: short names that still tell setups apart, the newest
// setups first and no more than ten, and nothing from a record read as
// Markdown.
#include "record_format.h"
#include "report.h"
#include "test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace picalc::compare {
namespace {

// Each case pairs a shortening function with its input and expected text. An empty name, or one
// that is only "(", becomes "unknown", and the long name keeps its first 36 characters plus "...".
TEST(BriefReport, ShortNames) {
    struct Case {
        std::string (*shorten)(const std::string&);
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {short_cpu_name, "AMD EPYC (Zen 5; family 26, model 2, stepping 1)", "AMD EPYC Zen 5"},
        {short_cpu_name,
         "Intel(R) Xeon(R) Processor (Rocket Lake; family 6, model 167, stepping 1)",
         "Intel Xeon Rocket Lake"},
        {short_cpu_name, "AMD EPYC (family 25, model 1: Zen 3), 2.45 GHz", "AMD EPYC Zen 3"},
        {short_cpu_name, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", "Intel Core i7-8700"},
        {short_cpu_name, "AMD EPYC (family 25, model 1, stepping 1)", "AMD EPYC"},
        {short_cpu_name, "", "unknown"},
        {short_cpu_name, "(", "unknown"},
        {short_cpu_name, "A very long processor name that goes on and on without end",
         "A very long processor name that goes..."},
        {short_cores, "2 logical processors, 2 physical cores, under a hypervisor", "2, VM"},
        {short_cores,
         "2 logical processors, 2 physical cores, under a hypervisor; single runs on processor 1",
         "2, VM, pinned"},
        {short_cores, "2 logical processors, unknown physical cores, hypervisor unknown", "2"},
        {short_cores, "2 (virtual, shared)", "2, VM"},
        {short_cores, "unknown", "unknown"},
        {short_build,
         "picalc 1.0.0, GCC 12.2.0 -O2 -ffp-contract=off -fno-math-errno, static, linux-x86_64",
         "GCC 12 -O2 static"},
        {short_build, "picalc-1.0.0-linux-x86_64.tar.gz (static, GCC 12 -O2)", "GCC 12 -O2 static"},
        {short_build, "picalc 1.0.0, Chromium 156 (Blink engine), WebAssembly page, generic-wasm32",
         "Chromium 156 page"},
        {short_build, "WebAssembly under Node 20.20.2", "Node 20"},
        {short_build, "picalc 1.0.0, Clang 19.1.7 -O3 -march=native, dynamic", "Clang 19 -O3"},
        {short_build, "my own build", "my own build"},
        {short_build, "", "unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shorten(c.given), c.expected) << c.given;
    }
    // A cut never leaves half a character.
    const std::string cut = short_cpu_name(std::string(36, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9");
    // 36 x's followed by multi-byte characters get the same 36-character cut, with no byte of
    // those characters kept.
    EXPECT_EQ(cut, std::string(36, 'x') + "...");
}

TEST(BriefReport, NewestTenSetupsEscaped) {
    // Twelve setups, one record each, made on days 01 to 12; the oldest is
    // the fastest, so the baseline may be among those left out.
    std::vector<RecordFile> files;
    for (int day = 1; day <= 12; ++day) {
        // Zero-padded days keep the dates sortable as text. Times rise 0.01 s a day, from 1.01 s
        // on day 1 to 1.12 s on day 12.
        const std::string date = (day < 10 ? "2026-12-0" : "2026-12-") + std::to_string(day);
        const std::string time = record_format::seconds_text(1.0 + 0.01 * day);
        // The CPU header holds markup and a pipe, so each row shows whether the brief table
        // escapes them.
        files.push_back(read_record_text(
            "r" + std::to_string(day) + ".txt",
            test::record_of({time.c_str(), time.c_str(), time.c_str()},
                            "CPU: <b>|cpu " + std::to_string(day) + "\nDate: " + date)));
        // A refused record would leave the table short, so the test stops at once with its
        // refusal.
        ASSERT_TRUE(files.back().genuine) << files.back().refusal;
    }
    std::string out;
    std::string refusal;
    // An empty baseline path lets the fastest record, r1, be the baseline.
    ASSERT_TRUE(compare_files(files, "", Format::Brief, out, refusal)) << refusal;
    std::istringstream lines(out);
    std::vector<std::string> dates;
    for (std::string line; std::getline(lines, line);) {
        // size() counts bytes, so this bounds each line at 160 bytes.
        EXPECT_LE(line.size(), 160U) << line;
        if (line.rfind("| 2026-", 0) == 0) {
            // Rows start with "| " and a date, so the ten characters from index 2 are the date.
            dates.push_back(line.substr(2, 10));
            // The markup characters and the pipe come out backslash-escaped.
            EXPECT_NE(line.find("\\<b\\>\\|cpu"), std::string::npos) << line;
        }
    }
    ASSERT_EQ(dates.size(), 10U) << out;
    EXPECT_EQ(dates.front(), "2026-12-12");
    EXPECT_EQ(dates.back(), "2026-12-03");
    // Reverse iterators make is_sorted check that the dates fall from newest to oldest.
    EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend()));
    EXPECT_NE(out.find("The newest 10 of 12 setups."), std::string::npos);
    // The baseline r1 is not among the ten rows shown, yet it is still named.
    EXPECT_NE(out.find("against r1 (the fastest)"), std::string::npos);
}

} // namespace
} // namespace picalc::compare
