/*
 * Starts a program with fork and execve, stdin from /dev/null and stderr to a file, then polls it
 * until it ends or its time runs out. The environment is built in the parent, while folder and
 * limits are set in the child just before execve, so the test itself keeps its own. The wait
 * status and the stderr file are then turned into an Ended. ScratchDir stands apart: it makes a
 * temporary folder and removes it on destruction.
 */
#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testrun {
namespace {

// The '=' must follow the name at once, so PATH matches "PATH=/bin" but not "PATHEXT=x".
bool Named(const std::string& entry, const std::string& name) {
    return entry.compare(0, name.size(), name) == 0 && entry.size() > name.size() &&
           entry[name.size()] == '=';
}

std::vector<std::string> Environment(const Options& options) {
    std::vector<std::string> env = options.set;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool dropped = false;
        for (const std::string& name : options.unset)
            dropped = dropped || Named(*entry, name);
        // An entry of set without '=' counts as a whole name, since find gives npos and substr
        // then takes everything.
        for (const std::string& set : options.set)
            dropped = dropped || Named(*entry, set.substr(0, set.find('=')));
        if (!dropped)
            env.push_back(*entry);
    }
    return env;
}

} // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Ended Run(const std::string& binary, const Options& options, const std::string& stderrPath) {
    std::vector<std::string> env = Environment(options);
    std::vector<char*> envp;
    // These pointers reach into env's strings, so env must stay unchanged until execve has run.
    for (std::string& entry : env)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    std::string program = binary;
    char* argv[] = {&program[0], nullptr};

    Ended ended;
    const auto start = std::chrono::steady_clock::now();
    // Puts the output buffered so far ahead of whatever the child writes to the stdout they share.
    std::fflush(nullptr);
    // NOTE: fork and exec rather than posix_spawn, for the address-space limit.
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed setup ends with 127, as a failed execve does; the caller still sees started and
        // exited true.
        if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0 ||
            (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0))
            _exit(127);
        if (options.addressSpaceKiB != 0) {
            const rlim_t bytes = options.addressSpaceKiB * 1024;
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.stackKiB != 0) {
            rlimit limit{};
            getrlimit(RLIMIT_STACK, &limit);
            limit.rlim_cur = options.stackKiB * 1024;
            setrlimit(RLIMIT_STACK, &limit);
        }
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    if (pid < 0)
        return ended;
    ended.started = true;
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now - start > options.limit) {
            ended.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        if (options.whileRunning)
            options.whileRunning(pid, std::chrono::duration<double>(now - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A program that ends between the last poll and the kill still counts as timed out, though
    // code then holds its real exit code.
    ended.exited = !ended.timedOut && WIFEXITED(status);
    ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ended.said = ReadFile(stderrPath);
    return ended;
}

ScratchDir::ScratchDir(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's inside pattern itself; on failure root_ stays empty and ok() is
    // false.
    root_ = mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
}

ScratchDir::~ScratchDir() {
    const std::string command = "rm -rf '" + root_ + "'";
    if (!root_.empty() && std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", root_.c_str());
}

} // namespace testrun
