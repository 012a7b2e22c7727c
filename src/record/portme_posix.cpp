// picalc-record's porting file for Linux and other POSIX systems.
#include "portme.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

namespace picalc::record {
namespace {

// The picalcs running now, for the signal handler to stop: lock-free
// atomics, which a handler may touch.
constexpr std::size_t max_children = 1100;
// One slot per running picalc, 0 marking a free one; pids go in and out by compare-exchange, so
// the handlers can scan the table while the main flow changes it.
std::atomic<pid_t> running[max_children];
// The last stop signal caught, 0 until one comes; start_child reads it as well, to stop a picalc
// spawned just after the signal.
volatile std::sig_atomic_t caught_signal = 0;
// Set by the alarm handler and cleared only when arm_time_limit sets a new limit, so it still
// reads true after the limit is cancelled.
volatile std::sig_atomic_t limit_passed = 0;

// Sends HOW to the pid in each non-zero slot; kill's result is ignored.
void stop_children(int how) {
    for (std::atomic<pid_t>& slot : running) {
        const pid_t pid = slot.load();
        if (pid > 0) {
            static_cast<void>(kill(pid, how));
        }
    }
}

// INT, TERM and HUP all reach the children as SIGTERM.
extern "C" void on_stop_signal(int signal) {
    caught_signal = signal;
    stop_children(SIGTERM);
}

// SIGALRM from arm_time_limit: the children are killed outright, so wait_child sees them end by a
// signal and returns -1.
extern "C" void on_time_limit(int /*signal*/) {
    limit_passed = 1;
    stop_children(SIGKILL);
}

// Takes the first free slot; each pid is noted once, right after its spawn.
void note_running(pid_t pid) {
    for (std::atomic<pid_t>& slot : running) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) {
            return;
        }
    }
}

// Frees the slot that holds PID; a pid not in the table changes nothing.
void note_ended(pid_t pid) {
    for (std::atomic<pid_t>& slot : running) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0)) {
            return;
        }
    }
}

} // namespace

// TMPDIR when set and not empty, /tmp otherwise; mkdtemp replaces the six X's in place and makes
// the folder with mode 0700, and the error names the part of the pattern before its last '/'.
std::string make_private_folder(std::string& error) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/picalc-record-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a folder for the runs' output in " +
                pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno);
        return "";
    }
    return pattern;
}

// rmdir succeeds only on an empty folder, so false means a run's output is still in it, which main
// reports as kept.
bool remove_folder(const std::string& folder) {
    return rmdir(folder.c_str()) == 0;
}

void catch_stop_signals() {
    // sa_flags stays zero, so there is no SA_RESTART: a wait interrupted by one of these signals
    // fails with EINTR, which wait_child retries.
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        static_cast<void>(sigaction(signal, &action, nullptr));
    }
    // The same action, with its empty mask, now with the time-limit handler for SIGALRM.
    action.sa_handler = on_time_limit;
    static_cast<void>(sigaction(SIGALRM, &action, nullptr));
}

int stop_signal() {
    return caught_signal;
}

void end_by_signal(int signal) {
    // With the default action back, raising the signal ends this process by it, so its parent sees
    // the same end; _Exit(128 + signal), such as 130 for SIGINT's 2, is reached only if the raise
    // returns.
    static_cast<void>(std::signal(signal, SIG_DFL));
    static_cast<void>(std::raise(signal));
    std::_Exit(128 + signal);
}

void arm_time_limit(std::int32_t seconds) {
    // A new limit clears the last one's flag; alarm(0) cancels a pending alarm but keeps the flag,
    // and each alarm replaces any earlier one.
    if (seconds > 0) {
        limit_passed = 0;
    }
    static_cast<void>(alarm(static_cast<unsigned int>(seconds)));
}

bool time_limit_passed() {
    return limit_passed != 0;
}

bool start_child(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& output_path, Child& child) {
    // Opened here, not by a spawn action: glibc reports a failed action as
    // the spawn's own error, which named the program ("No such file or
    // directory") when it was the temporary folder that was missing.
    const int output =
        open(output_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // open fails when anything, a link included, already has the name (O_EXCL, O_NOFOLLOW), and
    // the file it makes is readable by this user alone (0600).
    if (output < 0) {
        child.error = "cannot write " + output_path + ": " + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard input is closed and standard output becomes the file; the dup2 copy
    // does not carry O_CLOEXEC, so it outlives the exec while the original descriptor does not.
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    std::vector<char*> argv;
    // argv[0] is the path as given; the const_casts only meet posix_spawn's char* parameter.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Unlike posix_spawnp, posix_spawn searches no PATH, so PROGRAM must be a path; the child gets
    // this process's environment and, as pin_runs relies on, its affinity, and the result is an
    // error number rather than errno.
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the output file is closed whether or not the spawn worked.
    close(output);
    if (error != 0) {
        child.error = std::strerror(error);
        return false;
    }
    child.handle = pid;
    note_running(pid);
    // A signal or the time limit between the spawn and the note found no
    // picalc to stop: a slow spawn must not let this one run on.
    if (caught_signal != 0 || limit_passed != 0) {
        static_cast<void>(kill(pid, caught_signal != 0 ? SIGTERM : SIGKILL));
    }
    return true;
}

std::int32_t wait_child(Child& child) {
    int status = 0;
    pid_t got = 0;
    rusage usage{};
    do {
        // Retried on EINTR because the stop handlers are installed without SA_RESTART; wait4 also
        // reaps the child and reports its resource use.
        got = wait4(static_cast<pid_t>(child.handle), &status, 0, &usage);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        const auto seconds = [](const timeval& time) {
            return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
        };
        // User plus system time, e.g. 3 s and 250000 µs of user time with 100000 µs of system time
        // gives 3.35.
        child.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    note_ended(static_cast<pid_t>(child.handle));
    child.handle = -1;
    // Ended by a signal, such as the time limit's SIGKILL, or never waited for: -1.
    if (got < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

ProcessorTimes read_processor_times() {
    // /proc/stat counts clock ticks, so the ticks per second go along with its text.
    return parse_proc_stat(file_text("/proc/stat"), sysconf(_SC_CLK_TCK));
}

std::string picalc_beside(const char* argv0) {
    std::string self;
    char path[PATH_MAX];
    // readlink does not end the text with a NUL, hence the spare byte and the use of LENGTH; ARGV0
    // is the fallback when /proc/self/exe cannot be read.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        self.assign(path, static_cast<std::size_t>(length));
    } else {
        self = argv0;
    }
    const std::size_t slash = self.rfind('/');
    // A path without a slash gives ./picalc, in the current folder.
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/picalc";
}

std::string program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path == nullptr ? "" : path;
    std::size_t start = 0;
    // <= so that a trailing ':' yields a final empty entry, and an unset or empty PATH one pass
    // over "."; e.g. "/usr/bin:" tries /usr/bin/NAME, then ./NAME.
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        end = end == std::string::npos ? folders.size() : end;
        // An empty entry is the current folder, as the shell takes it.
        const std::string folder = end == start ? "." : folders.substr(start, end - start);
        std::string candidate = folder;
        candidate += "/";
        candidate += name;
        // The first executable candidate wins, in PATH's order.
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return name;
}

std::int64_t process_number() {
    return getpid();
}

namespace {

// The processors this process could use when it started: what pinning
// returns to, and the only ones a pin may choose from.
const cpu_set_t& starting_processors() {
    // Read once, on the first call, and kept: pin_runs changes this process's affinity, and this
    // set is what it returns to, so the first call must come before any pin, as read_machine's
    // does in main; a failed read leaves the set empty.
    static const cpu_set_t processors = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) {
            CPU_ZERO(&set);
        }
        return set;
    }();
    return processors;
}

} // namespace

MachineInfo read_machine() {
    MachineInfo machine;
    read_linux_machine("", machine);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0) {
        machine.logical_processors = static_cast<std::int32_t>(online);
    }
    // The processors this process may run on: a container's or taskset's
    // limit, not the machine's count.
    if (CPU_COUNT(&starting_processors()) > 0) {
        machine.usable_processors = CPU_COUNT(&starting_processors());
    } else {
        machine.usable_processors = machine.logical_processors;
    }
    machine.system = parse_os_release(file_text("/etc/os-release"));
    // /usr/lib/os-release is tried when /etc/os-release is missing or yields nothing.
    if (machine.system.empty()) {
        machine.system = parse_os_release(file_text("/usr/lib/os-release"));
    }
    utsname names{};
    if (uname(&names) == 0) {
        machine.kernel = std::string(names.sysname) + " " + names.release;
        machine.architecture = names.machine;
    }
    return machine;
}

CoreClasses read_core_classes() {
    std::vector<std::int32_t> usable;
    const cpu_set_t& start = starting_processors();
    // Every number the set can hold, ascending; an empty starting set gives an empty list.
    for (std::int32_t processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(static_cast<std::size_t>(processor), &start)) {
            usable.push_back(processor);
        }
    }
    return linux_core_classes("", usable);
}

bool pin_runs(const std::vector<std::int32_t>& processors, std::string& error) {
    // The runs are started by posix_spawn, which has no affinity of its
    // own: they inherit this process's.
    cpu_set_t set = starting_processors();
    // With nothing known of the start there is nothing to restore to, so restoring is skipped as a
    // success.
    if (processors.empty() && CPU_COUNT(&set) == 0) {
        return true; // never known, so never changed
    }
    // A request replaces the set with only the named processors; with none named, the starting set
    // is put back.
    if (!processors.empty()) {
        CPU_ZERO(&set);
        for (const std::int32_t processor : processors) {
            if (processor < 0 || processor >= CPU_SETSIZE) {
                error = "processor " + std::to_string(processor) + " is past this system's limit";
                return false;
            }
            CPU_SET(static_cast<std::size_t>(processor), &set);
        }
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Stays "unknown" when local time cannot be had; 16 bytes hold YYYY-MM-DD and its NUL.
    char date[16] = "unknown";
    if (localtime_r(&now, &local) != nullptr) {
        static_cast<void>(std::strftime(date, sizeof date, "%Y-%m-%d", &local));
    }
    return date;
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // 32 bytes hold the 20 characters of the stamp and its NUL; it stays "" when gmtime_r fails.
    char text[32] = "";
    if (gmtime_r(&now, &utc) != nullptr) {
        static_cast<void>(std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc));
    }
    return text;
}

} // namespace picalc::record
