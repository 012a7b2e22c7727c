/*
 * Tests how compare_files, verdict_text and setups_of judge benchmark records, and how each output
 * format shows them. Records are built as text by test::record_of, session_records and
 * alternated_record, then parsed by read_record_text, which marks each one genuine or gives its
 * refusal, so the tests assert genuine before comparing. compare_files writes into its output
 * string and returns true, or returns false with a reason in refusal; an empty baseline argument
 * lets the fastest setup be the baseline. What a verdict may claim depends on the evidence kind:
 * runs from one record each never hold, while several records or alternated pairs can. Headers
 * carrying markup, control characters or formulas check that the Text, Markdown, CSV, JSON and
 * HTML writers keep them as plain text.
 */
#include "compare.h"
#include "html.h"
#include "record_format.h"
#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace picalc::compare {
namespace {

// Several records of each setup: each record's median is one value.
TEST(Verdict, InWords) {
    // Medians 2.05 and 1.81 give a ratio of 2.05 / 1.81 = 1.1326, which the verdict reads as 13.3
    // % faster. Every slow value lies above every fast one, and p = 0.008 equals 2 / 252, the
    // smallest two-sided exact rank-sum p for 5 and 5 values.
    const std::vector<double> slow = {2.0, 2.1, 2.05, 2.02, 2.08};
    const std::vector<double> fast = {1.8, 1.82, 1.79, 1.85, 1.81};
    struct Case {
        std::vector<double> a, b;
        const char* verdict;
    };
    // The too-few cases follow the same arithmetic: 3 and 3 reach at best 2 / 20 = 0.1, while 4
    // and 4 reach 2 / 70 ≈ 0.029 and 5 beside 3 reach 2 / 56 ≈ 0.036. Likewise 1 and 6 reach only
    // 2 / 7, and 3 beside 6 reach 2 / 84.
    const Case cases[] = {
        {slow, fast,
         "B is 13.3 % faster than A (95 % interval 9.9 to 16.2 %; p = 0.008, 5 and 5 records)"},
        {fast, slow,
         "A is 13.3 % faster than B (95 % interval 9.9 to 16.2 %; p = 0.008, 5 and 5 records)"},
        {slow, {2.01, 2.09, 2.04, 2.03, 2.07}, "No difference shown (p = 1.00, 5 and 5 records)"},
        {{2.0, 2.1, 2.2},
         {1.0, 1.1, 1.2},
         "Too few records to show any difference (3 and 3 records can never give p below 0.05); "
         "4 and 4 records, or 5 beside 3, can"},
        {{2.0},
         {1.0, 1.1, 1.2, 1.3, 1.4, 1.5},
         "Too few records to show any difference (1 and 6 records can never give p below 0.05); "
         "4 and 4 records, or 3 beside 6, can"},
    };
    for (const Case& c : cases) {
        // Evidence::Records says each value is one record's median, the kind of evidence that lets
        // a verdict hold.
        const Comparison comparison{stats::difference_of(c.a, c.b), Evidence::Records};
        EXPECT_EQ(verdict_text(comparison, "A", "B", "runs"), c.verdict);
    }
}

// What each kind of evidence may claim: one record of each never a
// difference, however large, as its runs share one session; pairs and
// several records do.
TEST(Verdict, EvidenceDecidesWhatHolds) {
    std::vector<double> a;
    std::vector<double> near;
    std::vector<double> far;
    // a runs from 2.00 to 2.08, near divides each value by 1.03 and far by 1.5. Every pair's ratio
    // is therefore exact, so near's interval reads 3.0 to 3.0 % and far reads 50.0 % faster.
    for (int i = 0; i < 9; ++i) {
        a.push_back(2.0 + 0.01 * i);
        near.push_back(a.back() / 1.03);
        far.push_back(a.back() / 1.5);
    }
    struct Case {
        Comparison c;
        const char* start;
        bool holds;
    };
    // With Evidence::Runs even a 50 % gap gives No verdict, and identical samples give p = 1.00.
    // The 9 pairs reach p = 2 / 512 ≈ 0.004, while 5 pairs reach at best 2 / 32 = 0.0625, so 6
    // pairs (2 / 64) are asked for.
    const Case cases[] = {
        {{stats::difference_of(a, far), Evidence::Runs},
         "No verdict: the runs differ (B is 50.0 % faster than A (95 % interval ",
         false},
        {{stats::difference_of(a, near), Evidence::Runs},
         "No verdict: the runs differ (B is 3.0 %",
         false},
        {{stats::difference_of(a, a), Evidence::Runs},
         "No difference shown (p = 1.00, 9 and 9 runs)",
         false},
        {{stats::difference_of(a, far), Evidence::Records},
         "B is 50.0 % faster than A (95 % interval ",
         true},
        {{stats::paired_difference_of(a, near), Evidence::Pairs},
         "B is 3.0 % faster than A (95 % interval 3.0 to 3.0 %; p = 0.004, 9 pairs of runs)",
         true},
        {{stats::paired_difference_of({2.0, 2.1, 2.2, 2.3, 2.4}, {1.9, 2.0, 2.1, 2.2, 2.3}),
          Evidence::Pairs},
         "Too few pairs of runs to show any difference (5 pairs of runs can never give p below "
         "0.05); 6 pairs can",
         false},
    };
    for (const Case& c : cases) {
        const std::string text = verdict_text(c.c, "A", "B", "runs");
        // rfind from position 0 can only match at the start, so this is a prefix check.
        EXPECT_EQ(text.rfind(c.start, 0), 0U) << text;
        EXPECT_EQ(difference_holds(c.c), c.holds) << text;
        // The advice to make four records at different times appears in exactly the No verdict
        // sentences.
        EXPECT_EQ(text.find("make 4 records of each at different times") != std::string::npos,
                  text.rfind("No verdict: ", 0) == 0)
            << text;
    }
}

using test::edited;
using test::record_of;

// Record A holds five runs with median 2.05 on CPU one. B's first time comes from the argument and
// its other four are fixed, so with 1.8 B's median is 1.81.
std::vector<RecordFile> two_records(const std::string& b_header, const char* b_time) {
    return {read_record_text("a.txt",
                             record_of({"2.000000", "2.100000", "2.050000", "2.020000", "2.080000"},
                                       "CPU: one\nBuild: gcc")),
            read_record_text(
                "b.txt",
                record_of({b_time, "1.820000", "1.790000", "1.850000", "1.810000"}, b_header))};
}

// B's header adds a Disturbed line, which the Text report names under Differs and the Markdown row
// marks as disturbed.
TEST(Compare, OutputFormats) {
    const std::vector<RecordFile> files = two_records(
        "CPU: two\nBuild: gcc\nDisturbed: other work kept processors busy during run 2 of 5 "
        "(0.93): those times are not this machine's best",
        "1.800000");
    struct Case {
        Format format;
        std::vector<const char*> expected;
    };
    // In the Text line, 0.100 and 0.060 match each record's maximum minus minimum (2.10 − 2.00 and
    // 1.85 − 1.79). The CSV ratio 1.132597 is 2.05 / 1.81, and b, the fastest, is the baseline, so
    // a reads 13.3 % slower.
    const Case cases[] = {
        {Format::Text,
         {"\nSingle runs  2.050  0.100   1.810  0.060   B 13.3 % faster (9.9 to 16.2)  no "
          "verdict (p = 0.008)\n",
          "\nno verdict: the runs differ, but this is one record of each, and records made at",
          "Differs: the processor: A one; B two\n", "Differs: B's record flags disturbed runs"}},
        {Format::Markdown,
         {"**0 digits [Gauss]**, against b (the fastest):\n",
          "| 2.050000 (median of 5) | 2.000000 to 2.100000 | 13.3 % slower | no verdict from "
          "one record each (runs p = 0.008) | one |",
          "[b](b.txt) (disturbed) |"}},
        {Format::Csv,
         {"workload,record,path,records,runs,median_s",
          "0 digits [Gauss],a,a.txt,1,5,2.050000,2.000000,2.100000,b,1.132597,0.00793651,one "
          "record each,runs,"}},
        {Format::Json, {}},
    };
    for (const Case& c : cases) {
        std::string out;
        std::string refusal;
        ASSERT_TRUE(compare_files(files, "", c.format, out, refusal)) << refusal;
        for (const char* expected : c.expected) {
            EXPECT_NE(out.find(expected), std::string::npos) << expected << "\nin\n" << out;
        }
        // Run evidence from one record each is significant yet does not hold. The baseline row has
        // no verdict, and the other row's p against the baseline is 0.00793651, the same 2 / 252.
        if (c.format == Format::Json) {
            const nlohmann::json json = nlohmann::json::parse(out);
            EXPECT_EQ(json["records"].size(), 2U);
            EXPECT_EQ(json["groups"][0]["baseline"], "b");
            EXPECT_TRUE(json["comparison"]["runs"]["significant"].get<bool>());
            EXPECT_FALSE(json["comparison"]["runs"]["holds"].get<bool>());
            EXPECT_EQ(json["comparison"]["runs"]["evidence"], "runs");
            EXPECT_EQ(json["records"][0]["times"],
                      nlohmann::json::array({2.0, 2.1, 2.05, 2.02, 2.08}));
            EXPECT_EQ(json["comparison"]["verdict"].get<std::string>().rfind(
                          "No verdict: the runs differ (B is 13.3 % faster than A", 0),
                      0U);
            EXPECT_EQ(json["records"][1]["cpu"], "two");
            EXPECT_EQ(json["comparison"]["measures"][0]["verdict"]["kind"], "one_record_each");
            EXPECT_EQ(json["groups"][0]["rows"][1]["verdict"]["kind"], "one_record_each");
            EXPECT_EQ(json["groups"][0]["rows"][1]["verdict"]["sentence"].get<std::string>().rfind(
                          "No verdict: the runs differ (b is 13.3 % faster than a", 0),
                      0U);
            EXPECT_TRUE(json["groups"][0]["rows"][0]["verdict"].is_null()); // the baseline
            EXPECT_DOUBLE_EQ(json["groups"][0]["rows"][1]["against_baseline"]["p"].get<double>(),
                             0.00793651);
        }
    }
}

// A record per session of SESSIONS under HEADER, named PREFIX0, PREFIX1...:
// three runs each, at that session's speed.
std::vector<RecordFile> session_records(const std::string& prefix, const std::string& header,
                                        const std::vector<double>& sessions,
                                        const std::string& setup = "") {
    std::vector<RecordFile> files;
    files.reserve(sessions.size());
    for (std::size_t k = 0; k < sessions.size(); ++k) {
        std::vector<std::string> times;
        std::vector<const char*> pointers;
        pointers.reserve(3);
        // Each session gives three runs at 1, 1.004 and 0.998 times its speed, so a record's
        // median is the session value itself: 2.0 gives 1.996, 2.0 and 2.008.
        for (const double step : {1.0, 1.004, 0.998}) {
            times.push_back(record_format::seconds_text(sessions[k] * step));
        }
        // Pointers are taken only after times is full, because a push_back that reallocates would
        // leave earlier c_str() pointers dangling.
        for (const std::string& time : times) {
            pointers.push_back(time.c_str());
        }
        files.push_back(
            read_record_text(prefix + std::to_string(k) + ".txt", record_of(pointers, header)));
        // Every record made by one call gets the same setup name.
        files.back().setup = setup;
    }
    return files;
}

// Records join one setup by processor, cores, build and engine, or by the
// --setup name; what cannot be told apart, or all of one setup, stands alone.
TEST(Compare, RecordsJoinTheirSetup) {
    const std::string gcc = "CPU: one\nBuild: gcc";
    struct File {
        std::string header;
        std::string setup;
    };
    struct Case {
        std::vector<File> files;
        std::vector<const char*> setups;
    };
    // Two builds form two joined setups, each named after its first record. Three identical gcc
    // records, with nothing to tell them apart, each stand alone. Records without a Build line
    // stand alone while the two gcc ones join. Setup names win over identical headers, and a
    // different Cores value splits r1 off.
    const Case cases[] = {
        {{{gcc, ""}, {gcc, ""}, {"CPU: one\nBuild: clang", ""}, {"CPU: one\nBuild: clang", ""}},
         {"r0 and 1 more", "r2 and 1 more"}},
        {{{gcc, ""}, {gcc, ""}, {gcc, ""}}, {"r0", "r1", "r2"}},
        {{{"CPU: one", ""}, {"CPU: one", ""}, {gcc, ""}, {gcc, ""}}, {"r0", "r1", "r2 and 1 more"}},
        {{{gcc, "fan"}, {gcc, "fan"}, {gcc, "quiet"}, {gcc, ""}}, {"fan", "quiet", "r3"}},
        {{{"CPU: one\nCores: 2\nBuild: gcc", ""},
          {"CPU: one\nCores: 4\nBuild: gcc", ""},
          {"CPU: one\nCores: 2\nBuild: gcc", ""}},
         {"r0 and 1 more", "r1"}},
    };
    for (const Case& c : cases) {
        std::vector<RecordFile> files;
        for (const File& f : c.files) {
            // session_records names each file r0, so path and name are rewritten to the index just
            // pushed, files.size() − 1.
            files.push_back(session_records("r", f.header, {1.5}, f.setup).front());
            files.back().path = "r" + std::to_string(files.size() - 1) + ".txt";
            files.back().name = "r" + std::to_string(files.size() - 1);
        }
        std::vector<const RecordFile*> pointers;
        // Pointers are taken once files stops growing, so no reallocation can move the records
        // they point to.
        for (const RecordFile& file : files) {
            ASSERT_TRUE(file.genuine) << file.refusal;
            pointers.push_back(&file);
        }
        std::vector<std::string> names;
        for (const compare::Setup& setup : setups_of(pointers)) {
            names.push_back(setup.name);
        }
        EXPECT_EQ(names, std::vector<std::string>(c.setups.begin(), c.setups.end()))
            << c.files.size() << " files, first " << c.files.front().header;
    }
}

// Several records of each setup are compared by their medians: a setup 15 %
// faster in every session is found, however much its runs agree; setups whose
// sessions overlap are not, though their runs differ.
TEST(Compare, SeveralRecordsOfEachGetAVerdict) {
    struct Case {
        std::vector<double> a, b;
        const char* verdict;
        bool holds;
    };
    // Medians 2.175 and 1.8 give 2.175 / 1.8 = 1.208, that is 20.8 % faster. All four A sessions
    // are slower than all four B sessions, so p is 2 / 70 ≈ 0.029, printed as 0.03.
    const Case cases[] = {
        {{2.0, 2.3, 2.1, 2.25},
         {1.7, 1.9, 1.75, 1.85},
         "B is 20.8 % faster than A (95 % interval 5.3 to 35.3 %; p = 0.03, 4 and 4 records)",
         true},
        {{2.0, 1.8, 2.1, 1.75}, {1.9, 1.85, 2.05, 1.7}, "No difference shown", false},
        {{2.0, 2.3, 2.1}, {1.7}, "Too few records to show any difference (3 and 1", false},
    };
    for (const Case& c : cases) {
        // A is built with clang and B with gcc, so the two groups of records form two setups.
        std::vector<RecordFile> files = session_records("a", "CPU: one\nBuild: clang", c.a);
        for (RecordFile& file : session_records("b", "CPU: one\nBuild: gcc", c.b)) {
            files.push_back(std::move(file));
        }
        std::string out;
        std::string refusal;
        ASSERT_TRUE(compare_files(files, "", Format::Text, out, refusal)) << refusal;
        // A holding verdict prints its p; otherwise the Single runs line is looked for.
        EXPECT_NE(out.find(c.holds ? "holds (p = 0.03)\n" : "\nSingle runs "), std::string::npos)
            << out;
        EXPECT_NE(out.find("A: a0 and " + std::to_string(c.a.size() - 1) +
                           " more: " + std::to_string(c.a.size()) + " records of 0 digits [Gauss]"),
                  std::string::npos)
            << out;
        out.clear();
        ASSERT_TRUE(compare_files(files, "", Format::Json, out, refusal)) << refusal;
        const nlohmann::json json = nlohmann::json::parse(out);
        // Several records of each setup give records evidence in JSON, whatever the verdict.
        EXPECT_EQ(json["comparison"]["runs"]["evidence"], "records");
        EXPECT_EQ(json["comparison"]["runs"]["holds"].get<bool>(), c.holds) << out;
        EXPECT_EQ(json["comparison"]["verdict"].get<std::string>().rfind(c.verdict, 0), 0U) << out;
        EXPECT_EQ(json["groups"][0]["rows"].size(), 2U);
        EXPECT_EQ(json["records"][0]["setup"],
                  "a0 and " + std::to_string(c.a.size() - 1) + " more");
        out.clear();
        ASSERT_TRUE(compare_files(files, "", Format::Markdown, out, refusal)) << refusal;
        EXPECT_NE(out.find(" (median of " + std::to_string(c.a.size()) + " records) |"),
                  std::string::npos)
            << out;
    }
}

// Header text from a stranger's record stays text where the table lands: no
// link, image, HTML, new cell or spreadsheet formula.
TEST(Compare, HeaderTextStaysInItsCell) {
    // Each CPU value tries one kind of markup: HTML with a Markdown link, a pre-escaped pipe
    // beside a bare one, autolinks with inline markup, and a CSV formula with quotes and a line
    // break.
    const char* const hostile[] = {
        "AMD <img src=x onerror=alert(1)> [win a prize](http://evil.example)", "a \\| b | c",
        "www.evil.example *bold* `code` &amp; ~~gone~~ ![x](y) mail@evil.example",
        "=HYPERLINK(\"http://evil.example\"),\"x\"\r\n,y"};
    for (const char* cpu : hostile) {
        const std::vector<RecordFile> files = two_records(std::string("CPU: ") + cpu, "1.800000");
        ASSERT_TRUE(files[1].genuine) << files[1].refusal;
        std::string markdown;
        std::string csv;
        std::string refusal;
        ASSERT_TRUE(compare_files(files, "", Format::Markdown, markdown, refusal)) << refusal;
        ASSERT_TRUE(compare_files(files, "", Format::Csv, csv, refusal)) << refusal;
        // B's Markdown row starts with its median, 1.81.
        const std::string row = markdown.substr(markdown.find("\n| 1.81"));
        // Unescaped pipes end cells: 11 of them, and the CPU is the fifth cell.
        std::vector<std::size_t> pipes;
        // Starting at 1 lets row[i - 1] look back one character; a pipe after a backslash is
        // escaped text and is skipped.
        for (std::size_t i = 1; i < row.size() && row[i] != '\n'; ++i) {
            if (row[i] == '|' && row[i - 1] != '\\') {
                pipes.push_back(i);
            }
        }
        ASSERT_EQ(pipes.size(), 11U) << row;
        // Indices 4 and 5 bound the fifth cell because pipes[0] is the row's opening pipe.
        const std::string cell = row.substr(pipes[4] + 1, pipes[5] - pipes[4] - 1);
        for (std::size_t i = 0; i < cell.size(); ++i) {
            if (std::strchr("<>[]`*~&!@:", cell[i]) != nullptr) {
                EXPECT_EQ(cell[i - 1], '\\') << "unescaped " << cell[i] << " in " << cell;
            }
        }
        EXPECT_EQ(cell.find("www."), std::string::npos) << cell;
        // The CSV row keeps its fields: quoted where it must be, and a
        // formula is text.
        EXPECT_EQ(csv.find(",=HYPERLINK"), std::string::npos) << csv;
        // Neither a bare nor a quoted field may begin with the formula.
        EXPECT_EQ(csv.find(",\"=HYPERLINK"), std::string::npos) << csv;
    }
}

// A header's or a label's control characters never reach a terminal that
// shows the output, whatever its format.
TEST(Compare, ControlCharactersNeverReachTheTerminal) {
    std::vector<RecordFile> files = two_records("CPU: A\x1b[2JB\x7f", "1.800000");
    ASSERT_TRUE(files[1].genuine) << files[1].refusal;
    // Control characters in a header value become spaces, so ESC and DEL each turn into one space.
    EXPECT_EQ(header_value(files[1], "CPU"), "A [2JB ");
    // This third record's run label carries control characters too.
    files.push_back(times_record("evil\x1b]0;x\x07:0:Gauss:1.5,1.6,1.7"));
    ASSERT_TRUE(files[2].genuine) << files[2].refusal;
    for (const Format format : {Format::Text, Format::Markdown, Format::Csv}) {
        for (const std::size_t count : {std::size_t{2}, std::size_t{3}}) {
            std::string out;
            std::string refusal;
            // Taking the last two records, then all three, runs each format once without record a
            // and once with it.
            const std::vector<RecordFile> some(files.end() - static_cast<std::ptrdiff_t>(count),
                                               files.end());
            ASSERT_TRUE(compare_files(some, "", format, out, refusal)) << refusal;
            EXPECT_EQ(out.find_first_of("\x1b\x07\x7f"), std::string::npos)
                << static_cast<int>(format) << ": " << out;
        }
    }
}

// Runs that slowed from first to last are named; a record's own "Drift:"
// line must say what its runs say.
TEST(Compare, DriftIsCheckedAndNamed) {
    // slowing rises 0.01 s per run, while quiet spreads similar times in no rising order.
    const std::vector<const char*> slowing = {"1.000000", "1.010000", "1.020000", "1.030000",
                                              "1.040000", "1.050000", "1.060000"};
    const std::vector<const char*> quiet = {"1.030000", "1.010000", "1.040000", "1.000000",
                                            "1.050000", "1.020000", "1.030000"};
    const std::string summary = "Runs: 7 of 0 digits [Gauss], one after another\n"
                                "Run times: 1.000000 1.010000 1.020000 1.030000 1.040000 "
                                "1.050000 1.060000 seconds\n"
                                "Median: 1.030000 seconds (minimum 1.000000, maximum 1.060000)\n";
    const std::string drift_line =
        summary +
        "Drift: runs slowed 5.8 % from first to last (p < 0.001): the machine was warming up "
        "or throttling, or other work changed\n";
    struct Case {
        const char* what;
        std::string text;
        bool genuine;
        const char* named; // in what else differs, or in the refusal
    };
    // A matching Drift line is accepted and named just like a missing one. A line claiming no
    // drift is refused, quoting what the runs give. Quiet runs get no mention of drift at all.
    const Case cases[] = {
        {"no Drift line", record_of(slowing, "CPU: one"), true, "A's runs slowed 5.8 %"},
        {"its own Drift line", record_of(slowing, drift_line + "CPU: one"), true,
         "A's runs slowed 5.8 %"},
        {"a Drift line that hides it",
         record_of(slowing, summary +
                                "Drift: none (runs 0.1 % slower from first to last, p = 0.42)\n"
                                "CPU: one"),
         false,
         "line 4: its \"Drift:\" line does not match its runs, which give \"runs slowed 5.8 %"},
        {"quiet runs", record_of(quiet, "CPU: one"), true, nullptr},
    };
    for (const Case& c : cases) {
        const std::vector<RecordFile> files = {
            read_record_text("a.txt", c.text),
            read_record_text("b.txt", record_of(quiet, "CPU: one"))};
        ASSERT_EQ(files[0].genuine, c.genuine) << c.what << ": " << files[0].refusal;
        if (!c.genuine) {
            EXPECT_EQ(files[0].refusal.rfind(c.named, 0), 0U) << c.what << ": " << files[0].refusal;
            continue;
        }
        std::string out;
        std::string refusal;
        ASSERT_TRUE(compare_files(files, "", Format::Text, out, refusal)) << refusal;
        // Neither word appears exactly when no drift is expected.
        EXPECT_EQ(out.find("drift") == std::string::npos && out.find("slowed") == std::string::npos,
                  c.named == nullptr)
            << c.what << "\n"
            << out;
        if (c.named != nullptr) {
            EXPECT_NE(out.find(std::string("Differs: ") + c.named), std::string::npos)
                << c.what << "\n"
                << out;
        }
    }
}

// A record of picalc-record --versus: A's and B's runs alternated in ORDER.
std::string alternated_record(const std::vector<double>& a, const std::vector<double>& b,
                              const std::string& order) {
    const std::string run = test::read_data_file("run_0.txt");
    const auto runs = [&run](const std::vector<double>& times) {
        std::vector<record_format::RunResult> results;
        for (const double t : times) {
            std::string output = run;
            const std::string seconds = record_format::seconds_text(t);
            // The run template holds a <seconds> placeholder, and 9 is its length; each run's
            // output takes the formatted time in its place.
            output.replace(output.find("<seconds>"), 9, seconds);
            results.push_back({0, true, "valid", seconds, "0 digits [Gauss]", output});
        }
        return results;
    };
    record_format::Record record;
    record.run_name = "0 digits [Gauss]";
    record.arguments = {"0"};
    record.build.version = "1.0.0";
    record.build.compiler = "GCC 12.2.0";
    record.has_versus = true;
    record.versus.program = "picalc-clang";
    record.versus.build = record.build;
    // Only the compiler differs between A's and B's builds, which the report then names under
    // Differs: the build.
    record.versus.build.compiler = "Clang 14.0.6";
    record.single = runs(a);
    record.versus.single = runs(b);
    record.versus.order = order;
    // Both summaries come from the runs just made, so they agree with the record's run times.
    record.summary = record_format::summarize(record.single, {});
    record.versus.summary = record_format::summarize(record.versus.single, {});
    return record_format::record_text(record);
}

// Runs alternated in one record are compared pair by pair: a 3 % difference
// under a fifth of drift is found, which records made apart could not show.
TEST(Compare, AlternatedRecordGetsAPairedVerdict) {
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < 9; ++i) {
        // A is 3 % slower than B in every pair while both drift 2.5 % per pair, 20 % from first to
        // last. B's 0 to 0.08 % noise keeps the pairs from being identical. All nine pairs lean
        // the same way, so p is 2 / 512 ≈ 0.004.
        a.push_back(1.5 * (1 + 0.025 * i) * 1.03);
        b.push_back(1.5 * (1 + 0.025 * i) * (1 + 0.0004 * (i % 3)));
    }
    // Each pair is AB or BA, and times stay listed per program whatever ran first, as the checks
    // on index 1 show.
    const std::string order = "AB BA BA AB AB BA AB BA BA";
    const std::string text = alternated_record(a, b, order);
    const RecordFile file = read_record_text("vs.txt", text);
    ASSERT_TRUE(file.genuine) << file.refusal;
    EXPECT_TRUE(file.versus);
    ASSERT_EQ(file.times.size(), 9U);
    EXPECT_NEAR(file.times[1], a[1], 1e-6); // the second pair ran B first
    EXPECT_NEAR(file.versus_times[1], b[1], 1e-6);
    std::string out;
    std::string refusal;
    ASSERT_TRUE(compare_files({file}, "", Format::Text, out, refusal)) << refusal;
    for (const char* expected :
         {"A: vs.txt (its own picalc): 9 runs", "B: vs.txt (the versus program): 9 runs",
          "\nPaired: A and B ran in alternation", "\nSingle runs ", "holds (p = 0.004)\n",
          "Differs: the build: A picalc 1.0.0, GCC 12.2.0"}) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\nin\n" << out;
    }
    out.clear();
    ASSERT_TRUE(compare_files({file}, "", Format::Json, out, refusal)) << refusal;
    const nlohmann::json json = nlohmann::json::parse(out);
    EXPECT_TRUE(json["comparison"]["runs"]["paired"].get<bool>());
    EXPECT_NE(json["comparison"]["verdict"].get<std::string>().find("p = 0.004, 9 pairs of runs)"),
              std::string::npos);
    EXPECT_TRUE(json["comparison"]["runs"]["holds"].get<bool>());
    // Paired records are compared alone, never beside another file.
    EXPECT_FALSE(compare_files({file, file}, "", Format::Text, out, refusal));
    EXPECT_NE(refusal.find("two programs run in alternation"), std::string::npos) << refusal;

    // This is the first value of B's run-time line, so editing it makes the line disagree with B's
    // runs.
    const std::string b_times = "Versus run times: " + record_format::seconds_text(b[0]);
    struct Case {
        std::string text;
        const char* refusal;
    };
    // Each of these is refused: an order with too few pairs, a pair other than AB or BA, lowercase
    // letters, a missing Order line and an unknown line name.
    const Case cases[] = {
        {edited(text, "Order: " + order, "Order: AB BA"), "does not give one pair (AB or BA)"},
        {edited(text, "Order: AB", "Order: AA"), "does not give one pair"},
        {edited(text, "Order: AB", "Order: ab"), "does not give one pair"},
        {edited(text, b_times, "Versus run times: 9.000000"), "its \"Versus run times:\" line"},
        {edited(text, "Order: " + order + "\n", ""), "does not give one pair"},
        {edited(text, "Versus median:", "Versus middle:"),
         "\"Versus middle:\" is no line of a record"},
    };
    for (const Case& c : cases) {
        const RecordFile refused = read_record_text("vs.txt", c.text);
        EXPECT_FALSE(refused.genuine) << c.refusal;
        EXPECT_NE(refused.refusal.find(c.refusal), std::string::npos) << refused.refusal;
    }
}

TEST(Compare, DifferentWorkloadsAreRefusedOrGrouped) {
    // c.txt comes from another run template, the 763 digits [Stomer] workload, so it cannot stand
    // beside a alone.
    std::vector<RecordFile> files = two_records("CPU: one\nBuild: gcc", "1.800000");
    files[1] = read_record_text("c.txt", record_of({"1.800000"}, "", "run_763_stomer.txt"));
    std::string out;
    std::string refusal;
    ASSERT_TRUE(files[1].genuine) << files[1].refusal;
    EXPECT_FALSE(compare_files(files, "", Format::Text, out, refusal));
    EXPECT_NE(refusal.find("different workloads"), std::string::npos) << refusal;
    // d.txt copies a with only its path changed, so its name stays a; that is why the given
    // baseline reads as against a.
    files.push_back(files[0]);
    files.back().path = "d.txt";
    out.clear();
    // With d.txt named as the baseline, the records are grouped by workload, and each group is set
    // against its own baseline.
    EXPECT_TRUE(compare_files(files, "d.txt", Format::Markdown, out, refusal));
    EXPECT_NE(out.find("**0 digits [Gauss]**, against a (the baseline given)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("**763 digits [Stomer]**, against c (the fastest)"), std::string::npos)
        << out;
}

// Counts UTF-8 characters by skipping continuation bytes, the ones whose top two bits are 10; "
// ééé " is 8 bytes but counts 5.
std::size_t characters(const std::string& line) {
    std::size_t count = 0;
    for (const char c : line) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    // Searching again from at + 1 counts overlapping matches, so "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// The text report fits a terminal: no line over 100 characters however long
// a name or value, a word longer than that alone on its line, every line
// ended, and what a verdict kind means said once.
TEST(TextReport, FitsATerminal) {
    // A 150-character word cannot wrap, and the 40-character run and multi-byte letters in the
    // path test counting by characters.
    const std::string word(150, 'w');
    const std::string long_name = "results/" + std::string(40, 'n') + " ééé " + word + ".txt";
    std::vector<RecordFile> two = two_records("CPU: one\nBuild: gcc", "1.800000");
    two[0].path = long_name;
    std::vector<RecordFile> many = two;
    for (int k = 0; k < 3; ++k) {
        many.push_back(read_record_text(
            "c" + std::to_string(k) + ".txt",
            record_of({"1.500000"}, "CPU: " + std::string(120, 'c') + std::to_string(k))));
    }
    many.back().setup = word;
    struct Case {
        const char* what;
        std::vector<RecordFile> files;
    };
    const Case cases[] = {{"two records", two}, {"setups in a table", many}};
    for (const Case& c : cases) {
        std::string out;
        std::string refusal;
        ASSERT_TRUE(compare_files(c.files, "", Format::Text, out, refusal)) << refusal;
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), '\n') << c.what;
        std::size_t start = 0;
        for (std::size_t end = out.find('\n'); end != std::string::npos;
             start = end + 1, end = out.find('\n', start)) {
            const std::string line = out.substr(start, end - start);
            // A line may exceed 100 characters only if it holds no space after its indentation,
            // that is, one unbreakable word.
            EXPECT_TRUE(characters(line) <= 100 ||
                        line.find(' ', line.find_first_not_of(' ')) == std::string::npos)
                << c.what << ": " << line;
        }
        EXPECT_NE(out.find(word), std::string::npos) << c.what;
        // The explanation of a verdict kind may appear only once, however many rows use it.
        EXPECT_LE(occurrences(out, "records made at different times differ"), 1U) << c.what;
        EXPECT_LE(occurrences(out, "\nnone shown: "), 1U) << c.what;
    }
}

// The HTML report shows what a record holds as text, with nothing from it
// read as markup, writes only its own tags, forbids scripts before anything
// else in its head, and is the same bytes for the same inputs.
TEST(HtmlReport, EscapedSelfContainedAndDeterministic) {
    // Holds all five of HTML's special characters, expected back as &lt; &gt; &amp; &quot; &#39;.
    const std::string hostile = "<img src=x onerror=alert(1)>&\"'";
    std::vector<RecordFile> files = two_records("CPU: " + hostile + "\nBuild: gcc", "1.800000");
    // A setup name that tries to close the title and open a script.
    files[0].setup = "</title><script>alert(2)</script>";
    files.push_back(files[0]);
    files.back().path = "c.txt";
    std::string out;
    std::string again;
    std::string refusal;
    ASSERT_TRUE(compare_files(files, "", Format::Html, out, refusal)) << refusal;
    // Two runs over the same files must give the same bytes.
    ASSERT_TRUE(compare_files(files, "", Format::Html, again, refusal)) << refusal;
    EXPECT_EQ(out, again);
    EXPECT_EQ(out.find("<img"), std::string::npos);
    EXPECT_EQ(out.find("<script"), std::string::npos);
    EXPECT_NE(out.find("&lt;img src=x onerror=alert(1)&gt;&amp;&quot;&#39;"), std::string::npos);
    // The Content-Security-Policy meta must be the very first thing after <head>.
    EXPECT_EQ(out.find("<head>\n<meta http-equiv=\"Content-Security-Policy\" "
                       "content=\"default-src 'none'"),
              out.find("<head>"));
    // Every tag and attribute is one the writer allows.
    for (std::size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
        std::size_t end = at + 1;
        // Closing tags and <! declarations have one more character before the name.
        end += out[end] == '/' || out[end] == '!' ? 1U : 0U;
        const std::size_t name_end = out.find_first_of(" >/", end);
        const std::string name = out.substr(end, name_end - end);
        if (out[at + 1] == '!') {
            EXPECT_EQ(name, "DOCTYPE");
            continue;
        }
        EXPECT_TRUE(html::allowed_tag(name)) << name;
        const std::size_t close = out.find('>', at);
        std::string inside = out.substr(name_end, close - name_end);
        // Quoted values are removed first, so an = or a space inside a value is not read as an
        // attribute.
        for (std::size_t q = inside.find('"'); q != std::string::npos; q = inside.find('"', q)) {
            const std::size_t q_end = inside.find('"', q + 1);
            inside.erase(q, q_end - q + 1);
        }
        for (std::size_t eq = inside.find('='); eq != std::string::npos; eq = inside.find('=')) {
            // The attribute name runs from the last space before the = up to it, and it is lowered
            // by ASCII (A to Z plus 32) before the check.
            const std::size_t space = inside.rfind(' ', eq);
            const std::string attribute = inside.substr(space + 1, eq - space - 1);
            std::string lower = attribute;
            for (char& ch : lower) {
                ch = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
            }
            EXPECT_TRUE(html::allowed_attribute(lower)) << attribute;
            // Dropping everything through this = lets find reach the next attribute.
            inside.erase(0, eq + 1);
        }
    }
    // Parts of the chart and table markup, the dark and print styles, and the one-record verdict
    // must all be present.
    for (const char* part : {"<svg role=\"img\"", "<title id=", "<desc id=", "<th scope=\"col\">",
                             "prefers-color-scheme:dark", "@media print", "no verdict"}) {
        EXPECT_NE(out.find(part), std::string::npos) << part;
    }
}

} // namespace
} // namespace picalc::compare
