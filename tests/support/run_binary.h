// Runs a built program as a black box: in a folder of its own, with a chosen
// environment and limits, stderr to a file, a hang guard, and a hook that may
// act on it (send a signal, take its X server away) while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testrun {

struct Options {
    std::string workDir;
    std::vector<std::string> set;           // "NAME=value", over the test's own environment
    std::vector<std::string> unset;         // names to leave out
    unsigned long long addressSpaceKiB = 0; // RLIMIT_AS, as `ulimit -v`; 0 for none
    unsigned long long stackKiB = 0; // RLIMIT_STACK's soft limit, as `ulimit -s`; 0 to keep it
    std::chrono::seconds limit{30};  // then SIGKILL
    // Called about every 10 ms with the process and the seconds since it began.
    std::function<void(pid_t pid, double seconds)> whileRunning;
};

struct Ended {
    bool started = false;
    bool exited = false; // by itself, not by a signal
    int code = -1;
    int signal = 0;
    bool timedOut = false;
    double seconds = 0;
    std::string said; // stderr
};

Ended Run(const std::string& binary, const Options& options, const std::string& stderrPath);

std::string ReadFile(const std::string& path);

// A scratch folder under TMPDIR, removed with everything in it.
class ScratchDir {
  public:
    explicit ScratchDir(const char* prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool ok() const { return !root_.empty(); }
    const std::string& root() const { return root_; }

  private:
    std::string root_;
};

} // namespace testrun
