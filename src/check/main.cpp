// picalc-check [FILE]: checks a saved picalc output, from FILE or from
// standard input when FILE is absent or "-": one run, or several one after
// another as in a record, and a record's summary lines against its runs.
// Prints one line; exits 0 when every run is a complete, genuine run and the
// record agrees with them, 1 for anything else, 2 when the input cannot be
// read. It refuses with picalc-compare's words, from the same reader.
#include "log_check.h"
#include "record_format.h"
#include "records.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr int status_valid = 0;
constexpr int status_invalid = 1;
constexpr int status_unreadable = 2;

// A file's name as the terminal shows it: its control characters as '?'.
std::string shown(const char* text) {
    return picalc::record_format::without_control_characters(text, '?');
}

int report_unreadable(const char* name, const std::string& why) {
    static_cast<void>(std::fprintf(stderr, "picalc-check: cannot read %s: %s\n",
                                   shown(name).c_str(), why.c_str()));
    return status_unreadable;
}

} // namespace

int main(int argc, char** argv) {
    using namespace picalc::check;
    if (argc > 2 ||
        (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        static_cast<void>(std::fprintf(
            argc > 2 ? stderr : stdout,
            "usage: picalc-check [FILE]\n"
            "Checks that FILE (standard input when absent or -) holds the output of a\n"
            "complete, genuine picalc run, or of several such runs one after another,\n"
            "and that a record's summary lines (median, copies, scaling) match its runs.\n"));
        return argc > 2 ? status_unreadable : status_valid;
    }
    const bool from_stdin = argc < 2 || std::strcmp(argv[1], "-") == 0;
#ifdef _WIN32
    // In text mode a 0x1A byte, which UTF-16 text can hold, would end the input.
    static_cast<void>(_setmode(_fileno(stdin), _O_BINARY));
#endif
    const char* name = from_stdin ? "standard input" : argv[1];
    std::string why;
    std::FILE* stream = from_stdin ? stdin : open_input_file(argv[1], why);
    if (stream == nullptr || (from_stdin && !input_stream_usable(stdin, why))) {
        return report_unreadable(name, why);
    }
    picalc::records::RecordFile file;
    try {
        file = picalc::records::read_record_stream(name, stream);
    } catch (const std::bad_alloc&) {
        return report_unreadable(name, "out of memory");
    }
    if (!from_stdin) {
        static_cast<void>(std::fclose(stream)); // only read from
    }
    if (file.unreadable) {
        // "cannot read it: WHY", or a check that ran out of memory.
        const std::string prefix = "cannot read it: ";
        return report_unreadable(name, file.refusal.rfind(prefix, 0) == 0
                                           ? file.refusal.substr(prefix.size())
                                           : file.refusal);
    }
    if (!file.genuine) {
        std::printf("picalc-check: %s: %s\n", shown(name).c_str(),
                    shown(file.refusal.c_str()).c_str());
        return status_invalid;
    }
    std::printf("%s\n", file.account.c_str());
    return status_valid;
}
