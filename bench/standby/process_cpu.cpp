// process_cpu: the CPU a running process uses over an interval, as a percent
// of one core.
//
//   process_cpu PID SECONDS
//
// Prints one line:
//   cpu_percent P sched_percent S wakeups_per_s W children_cpu_percent C
// P comes from utime + stime of /proc/PID/stat (every thread, clock ticks);
// S from the run time of every thread in /proc/PID/task/*/schedstat
// (nanoseconds); W counts the threads' voluntary context switches (sleeps
// that ended) per second; C is P for the process's children (korvex-shaderc).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Usage {
    double cpuSeconds = 0;   // utime + stime
    double schedSeconds = 0; // on-CPU time of the threads
    long long switches = 0;  // voluntary context switches of the threads
    double childSeconds = 0; // utime + stime of the live children
};

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// utime + stime of /proc/PID/stat, in seconds; -1 when the process is gone.
double StatSeconds(const std::string& pid) {
    const std::string stat = Read("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15)
            stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::vector<std::string> Tasks(const std::string& pid) {
    std::vector<std::string> tasks;
    DIR* dir = opendir(("/proc/" + pid + "/task").c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        if (entry->d_name[0] != '.')
            tasks.push_back(entry->d_name);
    }
    if (dir)
        closedir(dir);
    return tasks;
}

Usage Sample(const std::string& pid) {
    Usage usage;
    usage.cpuSeconds = StatSeconds(pid);
    for (const std::string& task : Tasks(pid)) {
        const std::string base = "/proc/" + pid + "/task/" + task;
        usage.schedSeconds += std::strtoull(Read(base + "/schedstat").c_str(), nullptr, 10) / 1e9;
        std::istringstream status(Read(base + "/status"));
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                usage.switches += std::atoll(line.c_str() + 24);
        }
        std::istringstream children(Read(base + "/children"));
        std::string child;
        while (children >> child) {
            const double seconds = StatSeconds(child);
            if (seconds > 0)
                usage.childSeconds += seconds;
        }
    }
    return usage;
}

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atof(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: process_cpu PID SECONDS\n");
        return 2;
    }
    const std::string pid = argv[1];
    const Usage before = Sample(pid);
    const double start = Now();
    if (before.cpuSeconds < 0) {
        std::fprintf(stderr, "process_cpu: no process %s\n", pid.c_str());
        return 1;
    }
    timespec wait{};
    const double seconds = std::atof(argv[2]);
    wait.tv_sec = time_t(seconds);
    wait.tv_nsec = long((seconds - double(wait.tv_sec)) * 1e9);
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
    const Usage after = Sample(pid);
    const double elapsed = Now() - start;
    if (after.cpuSeconds < 0) {
        std::fprintf(stderr, "process_cpu: process %s ended\n", pid.c_str());
        return 1;
    }
    std::printf(
        "cpu_percent %.2f sched_percent %.2f wakeups_per_s %.1f children_cpu_percent %.2f\n",
        100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed,
        100.0 * (after.schedSeconds - before.schedSeconds) / elapsed,
        double(after.switches - before.switches) / elapsed,
        100.0 * (after.childSeconds - before.childSeconds) / elapsed);
    return 0;
}
