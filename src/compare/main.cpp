// picalc-compare [OPTIONS] FILE...: checks every file, then says how their run
// times differ and how sure that is. Nothing is compared unless every file
// is a genuine run or record.
#include "compare.h"
#include "history.h"
#include "record_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
// WebAssembly's C++ library has no filesystem: there, --history reads the
// files it is given, and a folder is refused as any reader refuses one.
#if !defined(__wasi__)
#include <filesystem>
#endif
#include <utility>

namespace {

constexpr int status_compared = 0;
constexpr int status_refused = 1;
constexpr int status_usage = 2;
constexpr int status_new_change = 3; // --history found a change after --since

// What goes to the terminal in words: a file name or argument's control
// characters as '?', so that none can act on the terminal.
std::string shown(const std::string& text) {
    return picalc::record_format::without_control_characters(text, '?');
}

// TEXT to the --output file, or to standard output; false, said on standard
// error, when it cannot be written.
bool emit(const picalc::compare::CompareOptions& options, const std::string& text) {
    std::FILE* to = options.output.empty() ? stdout : std::fopen(options.output.c_str(), "wb");
    if (to == nullptr) {
        static_cast<void>(std::fprintf(stderr, "picalc-compare: cannot write %s: %s\n",
                                       shown(options.output).c_str(), std::strerror(errno)));
        return false;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), to) == text.size();
    written = (to == stdout ? std::fflush(to) : std::fclose(to)) == 0 && written;
    if (!written) {
        static_cast<void>(std::fprintf(stderr, "picalc-compare: cannot write %s\n",
                                       options.output.empty() ? "standard output"
                                                              : shown(options.output).c_str()));
    }
    return written;
}

// The files of --history's inputs: a folder's .txt files, below it as far
// as deepest_history_folder, in the order of their paths; links to folders
// (the fleet's `latest`) are not followed, as they lead to what is read
// already. False, said on standard error, for too many.
bool history_paths(const picalc::compare::CompareOptions& options,
                   std::vector<std::string>& paths) {
#if defined(__wasi__)
    for (const picalc::compare::CompareInput& input : options.inputs) {
        paths.push_back(input.text);
    }
    return true;
#else
    namespace fs = std::filesystem;
    // A history reads at most this many files, and folders this deep: a folder
    // handed over by mistake (a home, a root) is refused, not read for hours.
    constexpr std::size_t most_history_files = 100000;
    constexpr int deepest_history_folder = 4;
    for (const picalc::compare::CompareInput& input : options.inputs) {
        std::error_code error;
        if (!fs::is_directory(input.text, error)) {
            paths.push_back(input.text);
            continue;
        }
        std::vector<std::string> found;
        fs::recursive_directory_iterator it(input.text,
                                            fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it.depth() >= deepest_history_folder) {
                it.disable_recursion_pending();
            }
            const fs::path& path = it->path();
            if (path.extension() == ".txt" && it->is_regular_file(error)) {
                found.push_back(path.string());
            }
            if (found.size() + paths.size() > most_history_files) {
                break;
            }
        }
        std::sort(found.begin(), found.end());
        paths.insert(paths.end(), found.begin(), found.end());
        if (paths.size() > most_history_files) {
            static_cast<void>(std::fprintf(stderr,
                                           "picalc-compare: %s: more than %zu files: give the "
                                           "folders of the records themselves\n",
                                           shown(input.text).c_str(), most_history_files));
            return false;
        }
    }
    return true;
#endif
}

int history_main(const picalc::compare::CompareOptions& options) {
    using namespace picalc::compare;
    std::vector<std::string> paths;
    if (!history_paths(options, paths)) {
        return status_usage;
    }
    std::vector<RecordFile> files;
    for (const std::string& path : paths) {
        RecordFile file = read_record(path);
        if (!file.genuine) {
            // A history goes on without a bad record, as the fleet's table does.
            static_cast<void>(std::fprintf(stderr, "picalc-compare: %s: %s (left out)\n",
                                           shown(path).c_str(), shown(file.refusal).c_str()));
            continue;
        }
        files.push_back(std::move(file));
    }
    if (files.empty()) {
        static_cast<void>(std::fprintf(stderr, "picalc-compare: no record in the history\n"));
        return status_refused;
    }
    const History history = build_history(files, {options.machine, options.since});
    std::string out;
    switch (options.format) {
    case Format::Markdown:
        write_history_markdown(history, out);
        break;
    case Format::Csv:
        write_history_csv(history, out);
        break;
    case Format::Json:
        write_history_json(history, out);
        break;
    case Format::Html:
        write_history_html(history, out);
        break;
    default:
        write_history_text(history, out);
        break;
    }
    if (!emit(options, out)) {
        return status_usage;
    }
    return history.new_changes > 0 ? status_new_change : status_compared;
}

int compare_main(int argc, char** argv) {
    using namespace picalc::compare;
    const CompareOptions options = parse_compare_options(argc, argv);
    if (!options.error.empty()) {
        static_cast<void>(std::fprintf(stderr, "picalc-compare: %s\n%s",
                                       shown(options.error).c_str(), compare_usage));
        return status_usage;
    }
    if (options.help) {
        return std::fputs(compare_usage, stdout) < 0 ? status_usage : status_compared;
    }
    if (options.history) {
        return history_main(options);
    }
    std::vector<RecordFile> files;
    std::vector<Refusal> refusals;
    // Refusals go to standard error in words, and with --json where the
    // output goes as well, for programs.
    const auto refused = [&options, &refusals](int status) {
        if (options.format == Format::Json) {
            static_cast<void>(emit(options, refusal_json(refusals)));
        }
        return status;
    };
    int status = status_compared;
    for (const CompareInput& input : options.inputs) {
        RecordFile file = input.times ? times_record(input.text) : read_record(input.text);
        file.setup = input.setup;
        if (!file.genuine) {
            static_cast<void>(std::fprintf(stderr, "picalc-compare: %s: %s%s\n",
                                           shown(input.text).c_str(), shown(file.refusal).c_str(),
                                           options.skip_refused ? " (left out)" : ""));
            refusals.push_back({input.text, file.refusal});
            status = file.unreadable || status == status_usage ? status_usage : status_refused;
            if (options.skip_refused) {
                continue;
            }
        }
        files.push_back(std::move(file));
    }
    if (options.skip_refused && !files.empty()) {
        status = status_compared;
    }
    if (status != status_compared) {
        static_cast<void>(std::fprintf(stderr, "picalc-compare: nothing compared\n"));
        return refused(status);
    }
    std::string out;
    std::string refusal;
    if (!compare_files(files, options.baseline, options.format, out, refusal)) {
        static_cast<void>(std::fprintf(stderr, "picalc-compare: %s\n", shown(refusal).c_str()));
        refusals.push_back({"", refusal});
        return refused(status_refused);
    }
    return emit(options, out) ? status_compared : status_usage;
}

} // namespace

int main(int argc, char** argv) {
#if defined(__cpp_exceptions)
    try {
        return compare_main(argc, argv);
    } catch (const std::exception& error) {
        static_cast<void>(std::fprintf(stderr, "picalc-compare: %s\n", error.what()));
        return status_usage;
    }
#else
    return compare_main(argc, argv);
#endif
}
