// The one reader of records: a genuine record read back whole, and every
// way a record can have been edited refused with the line to look at.
#include "records.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace picalc::records {
namespace {

using test::edited;
using test::record_of;

const char* const native_header = "CPU: AMD EPYC (Zen 5; family 26, model 2, stepping 1)\n"
                                  "Build: picalc 1.0.0, GCC 12.2.0 -O2, dynamic, linux-x86_64\n"
                                  "Runs: 3 of 0 digits [Gauss], one after another\n"
                                  "Run times: 1.500000 1.400000 1.450000 seconds\n"
                                  "Median: 1.450000 seconds (minimum 1.400000, maximum 1.500000)\n"
                                  "Copies: 2 at once, 3 rounds\n"
                                  "Copy times: 1.600000 1.700000, 1.500000 1.600000, 1.550000 "
                                  "1.650000 seconds\n"
                                  "Copy median: 1.600000 seconds\n"
                                  "Scaling: 1.81 (2 copies x 1.450000 s / 1.600000 s): the work "
                                  "of 1.81 single runs at once\n";

std::string file_text() {
    return record_of({"1.500000", "1.400000", "1.450000"}, native_header);
}

TEST(RecordFile, ReadsAGenuineRecordAndItsHeader) {
    // The name is taken from the path without its directory or ".txt", so "results/a.txt" becomes
    // "a". copy_times lays out all rounds in order as one list of six.
    const RecordFile file = read_record_text("results/a.txt", file_text());
    ASSERT_TRUE(file.genuine) << file.refusal;
    EXPECT_EQ(file.name, "a");
    EXPECT_EQ(workload_of(file), "0 digits [Gauss]");
    EXPECT_EQ(file.times, (std::vector<double>{1.5, 1.4, 1.45}));
    EXPECT_EQ(header_value(file, "CPU"), "AMD EPYC (Zen 5; family 26, model 2, stepping 1)");
    EXPECT_EQ(file.copies, 2);
    EXPECT_EQ(copy_times(file), (std::vector<double>{1.6, 1.7, 1.5, 1.6, 1.55, 1.65}));
    EXPECT_NEAR(scaling_of(file), 2 * 1.45 / 1.6, 1e-12);
    EXPECT_EQ(file.account.rfind("valid: 3 runs of 0 digits [Gauss]", 0), 0U) << file.account;
    // A record's notes are its own free text; a saved run may have any text above it.
    EXPECT_TRUE(read_record_text("a.txt", "Notes: a \"quoted\" note\n" + file_text()).genuine);
    // Unlike the refused "Tested by:" case below, here the free text comes after the header and is
    // accepted.
    EXPECT_TRUE(
        read_record_text("a.txt", record_of({"1.500000"}, "Tested by: me\nat home")).genuine);
}

TEST(RecordFile, RefusesWhatIsNotGenuine) {
    const std::string good = file_text();
    struct Case {
        std::string text;
        const char* refusal; // the start of it
    };
    const Case cases[] = {
        {edited(good, "Run times: 1.500000", "Run times: 1.300000"),
         "line 4: its \"Run times:\" line does not match"},
        {edited(good, "Median: 1.450000", "Median: 1.400000"), "line 5: its \"Median:\" line"},
        {edited(good, "Runs: 3 of", "Runs: 4 of"), "line 3: its \"Runs:\" line"},
        {edited(good, "1.550000 1.650000 seconds", "1.550000 seconds"),
         "line 6: its \"Copy times:\" line"},
        {edited(good, "3 rounds", "4 rounds"),
         "line 6: its \"Copy times:\" line holds fewer rounds"},
        {edited(good, "3 rounds", "2 rounds"),
         "line 6: its \"Copy times:\" line holds more rounds"},
        // Every part of every summary line is checked, and none may go.
        {edited(good, "maximum 1.500000", "maximum 1.900000"), "line 5: its \"Median:\" line"},
        // A lost line is named at the line its summary starts on.
        {edited(good, "Median: 1.450000 seconds (minimum 1.400000, maximum 1.500000)\n", ""),
         "line 3: it is a record without its \"Median:\" line"},
        {edited(good, "Run times:", "Run tXmes:"),
         "line 4: \"Run tXmes:\" is no line of a record: a misspelt key"},
        {edited(good, "Copy median: 1.600000", "Copy median: 1.500000"),
         "line 8: its \"Copy median:\" line"},
        {edited(good, "1.81 (2 copies", "4.34 (2 copies"), "line 9: its \"Scaling:\" line"},
        {edited(good, "1.600000 1.700000,", "1.6 1.7,"), "line 7: its \"Copy times:\" line"},
        {edited(good, "1.600000 1.700000,", "1.600000 0.000000,"),
         "line 6: its \"Copy times:\" line"},
        {edited(good, "1.600000 1.700000,", "1.600000 " + std::string(400, '9') + ","),
         "line 6: its \"Copy times:\" line"},
        // Copies cannot be invented, or outlive the lines that say what they were.
        {edited(good, "Copies: 2 at once, 3 rounds\n", ""), "line 3: it has a \"Copies:\" line or"},
        {record_of({"1.500000"}, "Copies: 2 at once, 1 rounds\nCopy times: 0.001000 0.001000 "
                                 "seconds\n"),
         "line 1: it is a record without its \"Runs:\" line"},
        {"Scaling: 4.34\n" + record_of({"1.500000"}, "Build: one"),
         "line 1: it is a record without its \"Runs:\" line"},
        {edited(good, "Copies: 2 at once", "Copies: 99999999999999999999 at once"),
         "line 6: its \"Copies:\" or \"Copy times:\" line is not one"},
        {edited(good, "Copies: 2 at once", "Copies: 30000 at once"),
         "line 6: its \"Copies:\" or \"Copy times:\" line is not one"},
        {edited(good, "3 rounds", "3 rounds, roughly"), "line 6: its \"Copies:\" or"},
        // A record says each thing of itself once, and nothing among its
        // summary lines that is not one of them.
        {edited(good, "Copy median: 1.600000 seconds\n",
                "Copy median: 1.600000 seconds\nCopy median: 1.600000 seconds\n"),
         "line 9: a second \"Copy median:\" line (the first is line 8)"},
        {edited(good, "Build: picalc", "CPU: another\nBuild: picalc"),
         "line 2: a second \"CPU:\" line (the first is line 1)"},
        {edited(good, "Copy median:", "Fastest: 1.000000 seconds\nCopy median:"),
         "line 8: \"Fastest:\" is no line of a record: a misspelt key"},
        {"Tested by: me\n" + good, "line 1: \"Tested by:\" is no line of a record"},
        {edited(good, "Build:", "Build;"),
         "line 2: \"Build; picalc 1.0.0, GCC 12.2.0 -O2, dynamic, "
         "linux-x86_64\" is no line of a record, whose lines"},
        {edited(good, "Anti cheating verification code is=:229347328",
                "Anti cheating verification code is=:229347329"),
         "run 1: line"},
        {"CPU: a machine\nTotal time 1.000000 seconds\n",
         "line 2: \"Total time 1.000000 seconds\" looks like part of a picalc run"},
        {"", "no picalc run found"},
    };
    for (const Case& c : cases) {
        const RecordFile file = read_record_text("x.txt", c.text);
        EXPECT_FALSE(file.genuine);
        // rfind with position 0 returns 0 only when the refusal begins with the expected text, so
        // each case gives only the start of its refusal. A refused file must also have no account.
        EXPECT_EQ(file.refusal.rfind(c.refusal, 0), 0U) << file.refusal;
        EXPECT_TRUE(file.account.empty()) << file.account;
    }
}

TEST(RecordFile, KindsAndTimesSamples) {
    struct Case {
        const char* build;
        Kind kind;
        const char* engine;
    };
    // The Build line decides the kind and the engine. Native and Node builds have an empty engine.
    // For browser builds, headless Chromium maps to Blink and Firefox to Gecko, and a build on iOS
    // names WebKit.
    for (const Case& c :
         {Case{"picalc 1.0.0, GCC 12.2.0 -O2, static, linux-x86_64", Kind::Native, ""},
          Case{"picalc 1.0.0, Chrome 140 on iOS (WebKit engine), WebAssembly page", Kind::Browser,
               "WebKit"},
          Case{"WebAssembly page in headless Chromium 156.0.8078.129", Kind::Browser, "Blink"},
          Case{"WebAssembly page in Firefox 153", Kind::Browser, "Gecko"},
          Case{"WebAssembly under Node 20.20.2", Kind::Node, ""}}) {
        const RecordFile file =
            read_record_text("r.txt", record_of({"1.000000"}, std::string("Build: ") + c.build));
        ASSERT_TRUE(file.genuine) << file.refusal;
        EXPECT_EQ(file.kind, c.kind) << c.build;
        EXPECT_EQ(file.engine, c.engine) << c.build;
    }
    // A times record is "name:digits:formula:comma-separated seconds". The cases below refuse an
    // empty time list, the formula "Euler", negative digits, an empty name, a non-number time and
    // a bare name.
    const RecordFile sample = times_record("zen5:9999:Gauss:1.929,1.956,1.957");
    ASSERT_TRUE(sample.genuine);
    EXPECT_EQ(sample.name, "zen5");
    EXPECT_EQ(workload_of(sample), "9999 digits [Gauss]");
    EXPECT_EQ(sample.times.size(), 3U);
    for (const char* bad : {"zen5:9999:Gauss:", "zen5:9999:Euler:1.0", "zen5:-1:Gauss:1.0",
                            ":9999:Gauss:1.0", "zen5:9999:Gauss:1.0,x", "zen5"}) {
        EXPECT_FALSE(times_record(bad).genuine) << bad;
    }
}

} // namespace
} // namespace picalc::records
