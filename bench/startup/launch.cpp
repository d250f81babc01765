// startup_launch: times a program from just before its exec, as a user's shell
// starts it.
//
//   startup_launch [--timeout S] [--preload LIBRARY] PROGRAM [ARGS...]
//
// Runs PROGRAM in the current directory with KORVEX_STARTUP_T0 (the
// CLOCK_MONOTONIC reading taken just before posix_spawn, in nanoseconds) and
// KORVEX_STARTUP_FD (a pipe) in its environment, and with LD_PRELOAD=LIBRARY
// when given. Prints one "name ms" line per stamp the program wrote to the
// pipe (milliseconds since the reading), then "exit_ms" (when it was reaped)
// and "exit_code". Exits with 0 when the program ended with 0.
#include "stamps.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Stamped {
    std::string name;
    uint64_t ns;
};

void ParseLines(std::string* pending, std::vector<Stamped>* stamps) {
    size_t end = 0;
    while ((end = pending->find('\n')) != std::string::npos) {
        const std::string line = pending->substr(0, end);
        pending->erase(0, end + 1);
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        stamps->push_back(
            {line.substr(0, space), std::strtoull(line.c_str() + space + 1, nullptr, 10)});
    }
}

int Usage() {
    std::fprintf(stderr, "usage: startup_launch [--timeout S] [--preload LIBRARY] PROGRAM "
                         "[ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int timeoutS = 60;
    std::string preload;
    int first = 1;
    while (first < argc && argv[first][0] == '-') {
        const std::string option = argv[first];
        if (option == "--timeout" && first + 1 < argc) {
            timeoutS = std::atoi(argv[first + 1]);
        } else if (option == "--preload" && first + 1 < argc) {
            preload = argv[first + 1];
        } else {
            return Usage();
        }
        first += 2;
    }
    if (first >= argc)
        return Usage();

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("startup_launch: pipe");
        return 1;
    }
    // Only the write end reaches the program.
    fcntl(fds[1], F_SETFD, 0);

    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "KORVEX_STARTUP_FD=", 18) != 0 &&
            std::strncmp(*variable, "KORVEX_STARTUP_T0=", 18) != 0 &&
            (preload.empty() || std::strncmp(*variable, "LD_PRELOAD=", 11) != 0))
            environment.emplace_back(*variable);
    }
    environment.push_back("KORVEX_STARTUP_FD=" + std::to_string(fds[1]));
    if (!preload.empty())
        environment.push_back("LD_PRELOAD=" + preload);
    environment.push_back("KORVEX_STARTUP_T0=");
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);

    // NOTE: the reading goes into the environment after it is taken, so the
    // string is sized for it in advance; only the digits are written late.
    std::string& t0Variable = environment.back();
    t0Variable.reserve(t0Variable.size() + 24);
    const uint64_t t0 = startup::NowNs();
    t0Variable += std::to_string(t0);
    envp[envp.size() - 2] = &t0Variable[0];
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[first], nullptr, nullptr, argv + first, envp.data());
    close(fds[1]);
    if (error != 0) {
        std::fprintf(stderr, "startup_launch: cannot start %s: %s\n", argv[first],
                     std::strerror(error));
        return 1;
    }

    std::vector<Stamped> stamps;
    std::string pending;
    const uint64_t deadline = t0 + uint64_t(timeoutS) * 1000000000u;
    bool timedOut = false;
    for (;;) {
        const uint64_t now = startup::NowNs();
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        pollfd entry{fds[0], POLLIN, 0};
        const int ready = poll(&entry, 1, int((deadline - now) / 1000000u) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // every writer has gone: the program has ended
        pending.append(buffer, size_t(got));
        ParseLines(&pending, &stamps);
    }
    close(fds[0]);
    if (timedOut) {
        std::fprintf(stderr, "startup_launch: %s ran past %d s and was killed\n", argv[first],
                     timeoutS);
        kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const uint64_t reaped = startup::NowNs();

    // A name stamped again is numbered: gl_context_begin, gl_context_begin_2, ...
    std::vector<std::string> names;
    for (const Stamped& stamp : stamps) {
        unsigned repeat = 1;
        for (const std::string& name : names)
            repeat += name == stamp.name ? 1 : 0;
        names.push_back(stamp.name);
        if (stamp.ns < t0)
            continue;
        const std::string shown =
            repeat == 1 ? stamp.name : stamp.name + "_" + std::to_string(repeat);
        std::printf("%s %.3f\n", shown.c_str(), double(stamp.ns - t0) / 1e6);
    }
    std::printf("exit_ms %.3f\n", double(reaped - t0) / 1e6);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("exit_code %d\n", code);
    return code == 0 && !timedOut ? 0 : 1;
}
