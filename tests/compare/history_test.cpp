// Machines followed over time: which records make one series, where a step
// is found and what is told with it, and that the report is the same for
// the same records.
#include "history.h"
#include "html.h"
#include "record_format.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace picalc::compare {
namespace {

// Deterministic noise of about 1 % between sittings.
double noise(std::size_t k, std::uint32_t seed) {
    const std::uint32_t h = (static_cast<std::uint32_t>(k) + 1U) * 2654435761U ^ seed * 40503U;
    return 1 + 0.02 * (static_cast<double>(h % 1000U) / 1000.0 - 0.5);
}

struct Planted {
    std::string machine;
    std::size_t records = 20;
    std::size_t step_at = 0; // 0: none
    double step = 1;
    std::size_t kernel_at = 0; // the kernel changes here; 0: never
    std::uint32_t seed = 1;
};

// A machine's records, a day apart, three runs each.
std::vector<RecordFile> series_of(const Planted& p, const std::string& header = "") {
    std::vector<RecordFile> files;
    for (std::size_t k = 0; k < p.records; ++k) {
        const double median =
            2.0 * noise(k, p.seed) * (p.step_at != 0 && k >= p.step_at ? p.step : 1.0);
        const std::string time = record_format::seconds_text(median);
        const std::string low = record_format::seconds_text(median * 0.998);
        const std::string high = record_format::seconds_text(median * 1.003);
        char started[48];
        static_cast<void>(std::snprintf(started, sizeof started, "2026-11-%02zuT09:00:00Z", k + 1));
        const std::string kernel = p.kernel_at != 0 && k >= p.kernel_at ? "6.19" : "6.18";
        std::string lines = header;
        if (!p.machine.empty()) {
            lines.append("Machine: ").append(p.machine).append("\n");
        }
        lines.append("CPU: test\nSystem: Debian, Linux ").append(kernel);
        lines.append(", x86_64\nBuild: gcc\nStarted: ").append(started);
        files.push_back(
            read_record_text(p.machine + "-" + std::to_string(k) + ".txt",
                             test::record_of({time.c_str(), low.c_str(), high.c_str()}, lines)));
        EXPECT_TRUE(files.back().genuine) << files.back().refusal;
    }
    return files;
}

std::vector<RecordFile> joined(std::vector<std::vector<RecordFile>> parts) {
    std::vector<RecordFile> all;
    for (auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(History, StepsAreFoundWithWhatChangedAndNothingElseIs) {
    struct Case {
        Planted planted;
        std::size_t changes;
        std::size_t quiet;
        const char* fact; // the fact told at the change, or where the speed did not move
    };
    const Case cases[] = {
        {{"db1", 20, 10, 1.08, 10}, 1, 0, "kernel: Linux 6.18 to Linux 6.19"},
        {{"db2", 20, 10, 0.93, 0}, 1, 0, ""},
        {{"db3", 20, 0, 1, 7}, 0, 1, "kernel: Linux 6.18 to Linux 6.19"},
        {{"db4", 20, 0, 1, 0}, 0, 0, ""},
        {{"db5", 12, 6, 1.10, 0, 5}, 1, 0, ""},
    };
    for (const Case& c : cases) {
        const std::vector<RecordFile> files = series_of(c.planted);
        const History h = build_history(files, {});
        ASSERT_EQ(h.series.size(), 1U) << c.planted.machine;
        const Series& s = h.series.front();
        EXPECT_TRUE(s.testable);
        ASSERT_EQ(s.changes.size(), c.changes) << c.planted.machine << " p = " << s.p;
        EXPECT_EQ(s.quiet.size(), c.quiet) << c.planted.machine;
        if (c.changes == 1) {
            const Change& change = s.changes.front();
            // Within one record of where it was planted.
            EXPECT_NEAR(static_cast<double>(change.after), static_cast<double>(c.planted.step_at),
                        1)
                << c.planted.machine;
            EXPECT_NEAR(change.ratio, c.planted.step, 0.02) << c.planted.machine;
            EXPECT_TRUE(change.low <= change.ratio && change.ratio <= change.high);
            EXPECT_EQ(change.facts.empty(), *c.fact == '\0') << c.planted.machine;
            EXPECT_EQ(h.new_changes, 1);
        }
        if (*c.fact != '\0') {
            const std::vector<std::string>& told =
                c.changes == 1 ? s.changes.front().facts : s.quiet.front().facts;
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.front(), c.fact);
        }
    }
}

TEST(History, FactsSayWhatChangedInALineOfATerminal) {
    const std::string gcc = "picalc 1.0.0, GCC 12.2.0 -O2 -ffp-contract=off -fno-math-errno, "
                            "dynamic, linux-x86_64, glibc 2.36";
    const std::string trapv = "picalc 1.0.0, GCC 12.2.0 -O2 -ftrapv -ffp-contract=off "
                              "-fno-math-errno, dynamic, linux-x86_64, glibc 2.36";
    const struct {
        Facts before;
        Facts after;
        std::vector<std::string> told;
    } cases[] = {
        {{{"kernel", "Linux 6.18"}},
         {{"kernel", "Linux 6.19"}},
         {"kernel: Linux 6.18 to Linux 6.19"}},
        {{{"build", gcc}},
         {{"build", trapv}},
         {"build: ... -O2 -ffp-contract=off ... to ... -O2 -ftrapv -ffp-contract=off ..."}},
        {{{"build", gcc}},
         {{"build", "picalc 1.0.0, Clang 14.0.6 -O2 -ffp-contract=off -fno-math-errno, dynamic, "
                    "linux-x86_64, glibc 2.36"}},
         {"build: ... 1.0.0, GCC 12.2.0 -O2 ... to ... 1.0.0, Clang 14.0.6 -O2 ..."}},
        // Differing at an end: no ellipsis there; all through: their starts.
        {{{"build", gcc}}, {{"build", gcc + " (musl)"}}, {"build: ... 2.36 to ... 2.36 (musl)"}},
        {{{"build", gcc}},
         {{"build", "an unknown compiler of a far later year, -O3 -march=native, static, "
                    "linux-aarch64, musl 1.2"}},
         {"build: picalc 1.0.0, GCC 12.2.0 -O2 ... to an unknown compiler of a far ..."}},
        // A fact one record does not know says nothing; one the same says nothing.
        {{{"microcode", "unknown"}, {"cores", "2"}},
         {{"microcode", "0x1000065"}, {"cores", "2"}},
         {}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> told = changed_facts(c.before, c.after);
        EXPECT_EQ(told, c.told);
        for (const std::string& fact : told) {
            EXPECT_LE(fact.size() + 14, 100U) << fact; // "    with it: " before it
        }
    }
}

TEST(History, WhatMakesASeries) {
    // Unnamed records are never grouped by their headers alone.
    std::vector<RecordFile> unnamed = series_of({"", 8});
    EXPECT_EQ(build_history(unnamed, {}).unnamed.size(), 8U);
    EXPECT_EQ(build_history(unnamed, {"lab", ""}).series.front().machine, "lab");
    // The fleet's TIME/HOST.txt names the machine and, for older records,
    // the time; the same record read twice counts once.
    RecordFile fleet = series_of({"", 1}).front();
    fleet.path = "fleet-results/2026-12-11T09-41-08Z/db7.txt";
    fleet.name = "db7";
    fleet.header.erase(std::remove_if(fleet.header.begin(), fleet.header.end(),
                                      [](const auto& line) { return line.first == "Started"; }),
                       fleet.header.end());
    const History read_twice = build_history({fleet, fleet}, {});
    ASSERT_EQ(read_twice.series.size(), 1U);
    EXPECT_EQ(read_twice.series.front().machine, "db7");
    EXPECT_EQ(read_twice.series.front().records.front().time, "2026-12-11T09:41:08Z");
    EXPECT_EQ(read_twice.duplicates, 1U);
    // Other copies or another workload make another series; too few records
    // say how many more they need.
    std::vector<RecordFile> mixed = series_of({"db8", 6});
    mixed[5].copies = 2;
    const History h = build_history(mixed, {});
    ASSERT_EQ(h.series.size(), 2U);
    EXPECT_FALSE(h.series.front().testable);
    // A lone machine at 0.005 needs 12: 2 / C(12, 6) is the first least p below it.
    EXPECT_EQ(h.series.front().more_needed, 7);
}

TEST(History, AFleetEventIsToldOnceAndSinceKeepsOldNewsOut) {
    const std::vector<RecordFile> files =
        joined({series_of({"a", 20, 10, 1.08, 0, 1}), series_of({"b", 20, 10, 1.06, 0, 2}),
                series_of({"c", 20, 10, 1.07, 0, 3})});
    const History h = build_history(files, {});
    ASSERT_EQ(h.events.size(), 1U);
    EXPECT_EQ(h.events.front().machines.size(), 3U);
    EXPECT_EQ(h.new_changes, 1); // the event, not its three changes
    const History later = build_history(files, {"", "2026-11-15"});
    EXPECT_EQ(later.new_changes, 0);
    std::string first;
    std::string again;
    write_history_json(h, first);
    write_history_json(build_history(files, {}), again);
    EXPECT_EQ(first, again); // the permutations are seeded from the records
}

TEST(History, WritersShowHostileNamesAsText) {
    const std::string hostile = "<script>alert(1)</script>";
    const std::vector<RecordFile> files = series_of({hostile, 12, 6, 1.1});
    const History h = build_history(files, {});
    std::string page;
    write_history_html(h, page);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("<svg role=\"img\""), std::string::npos);
    for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        const std::size_t start = at + (page[at + 1] == '/' ? 2 : 1);
        const std::string name = page.substr(start, page.find_first_of(" >/", start) - start);
        EXPECT_TRUE(name == "!DOCTYPE" || html::allowed_tag(name)) << name;
    }
    std::string text;
    write_history_text(h, text);
    EXPECT_NE(text.find("changed: 10."), std::string::npos) << text;
    std::string csv;
    write_history_csv(h, csv);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 13);
}

} // namespace
} // namespace picalc::compare
