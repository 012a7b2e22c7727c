/*
 * Helpers for the picalc tests: they read committed files from the folder PICALC_TEST_DATA_DIR
 * names, run compute_pi into fresh buffers and read its decimals back as text, build the expected
 * pi listing and run records, and capture standard output. A missing file or missing text is
 * reported as a gtest expectation failure, so the test goes on with whatever text is left.
 */
#include "test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace picalc::test {

std::string data_path(const std::string& name) {
    return std::string(PICALC_TEST_DATA_DIR) + "/" + name;
}

std::string read_data_file(const std::string& name) {
    std::ifstream file(data_path(name), std::ios::binary);
    EXPECT_TRUE(file.good()) << "missing test data file " << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

const std::string& reference_decimals() {
    // Read once, on first call; trailing newlines and carriage returns are dropped so the text
    // holds only the digits.
    static const std::string decimals = [] {
        std::string text = read_data_file("pi_decimals.txt");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }();
    return decimals;
}

std::vector<std::int32_t> digit_buffer_for(std::int32_t digit_count) {
    // One slot past the precision: index precision_for(digit_count) holds the integer part, which
    // computed_decimals checks is 3.
    return std::vector<std::int32_t>(static_cast<std::size_t>(precision_for(digit_count)) + 1, 0);
}

std::string decimals_in(const std::vector<std::int32_t>& sum, std::int32_t n) {
    std::string decimals;
    // Most significant decimal sits at index n - 1; indices below guard_digits are guard digits
    // and are left out.
    for (std::int32_t i = n - 1; i >= guard_digits; --i) {
        decimals += static_cast<char>('0' + sum[static_cast<std::size_t>(i)]);
    }
    return decimals;
}

std::string computed_decimals(Formula formula, std::int32_t digit_count) {
    std::vector<std::int32_t> term = digit_buffer_for(digit_count);
    std::vector<std::int32_t> sum = digit_buffer_for(digit_count);
    const auto n = static_cast<std::int32_t>(precision_for(digit_count));
    compute_pi(BenchmarkOptions{digit_count, formula}, term.data(), sum.data(), n);
    EXPECT_EQ(sum[static_cast<std::size_t>(n)], 3);
    return decimals_in(sum, n);
}

// The layout told in groups rather than columns: twelve groups of five on the
// first line, thirteen on every further line, a space after a full group that
// does not end its line.
std::string expected_listing(const std::string& decimals) {
    std::string text = "pi= 3.";
    std::size_t groups_on_line = 0;
    std::size_t line_capacity = 12;
    // Example: 60 decimals make twelve full groups, filling the first line exactly, then "DIGITS:
    // 60".
    for (std::size_t start = 0; start < decimals.size(); start += 5) {
        const std::string group = decimals.substr(start, 5);
        text += group;
        // A short last group ends the listing with no separator after it.
        if (group.size() < 5) {
            break;
        }
        if (++groups_on_line == line_capacity) {
            text += "\n";
            groups_on_line = 0;
            line_capacity = 13;
        } else {
            text += " ";
        }
    }
    // Ensures the DIGITS line starts on a line of its own.
    if (text.back() != '\n') {
        text += "\n";
    }
    return text + "DIGITS: " + std::to_string(decimals.size()) + "\n";
}

std::string capture_stdout(const std::function<void()>& print) {
    ::testing::internal::CaptureStdout();
    print();
    return ::testing::internal::GetCapturedStdout();
}

std::string record_of(const std::vector<const char*>& times, const std::string& header,
                      const char* log) {
    const std::string run = read_data_file(log);
    std::string text = header + "\n";
    for (const char* seconds : times) {
        std::string copy = run;
        const std::string masked = "<seconds>";
        // Each time gets a fresh copy of the log with its first "<seconds>" replaced, so the log
        // must contain that marker.
        text += copy.replace(copy.find(masked), masked.size(), seconds);
    }
    return text;
}

std::string edited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // When FROM is absent the text comes back unchanged after the recorded failure.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace picalc::test
