#include "platform/linux/d3dx11/compiler_process.h"
#include "platform/linux/base/hooks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace d3dx11 {
namespace {

using Clock = std::chrono::steady_clock;

// The child's end of the socket, in the child.
constexpr int kChildSocket = 3;

// NOTE: one record for the child, guarded by one lock held for a whole
// compile; `owner` tells a process that inherited the record through fork()
// that the child is not its own.
struct CompilerState {
    std::mutex lock;
    pid_t pid = 0;
    pid_t owner = 0;
    int socket = -1;
    CompilerLimits limits; // the running child's
    bool atExit = false;
};

CompilerState& State() {
    static CompilerState state;
    return state;
}

std::string SignalName(int signal) {
    std::string name = "signal " + std::to_string(signal);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (const char* abbrev = sigabbrev_np(signal))
        name += std::string(", SIG") + abbrev;
#endif
    return name;
}

// What a wait status says about the child's end.
std::string Describe(int status, const CompilerLimits& limits) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU)
            return "ran past its CPU time limit of " + std::to_string(limits.cpuSeconds) + " s";
        if (signal == SIGKILL)
            return "was killed (" + SignalName(signal) + ")";
        return "crashed (" + SignalName(signal) + ")";
    }
    if (WIFEXITED(status))
        return "ended unexpectedly with exit status " + std::to_string(WEXITSTATUS(status));
    return "ended unexpectedly";
}

// Reaps the child, giving it `graceMs` to end by itself before SIGKILL.
// Returns its wait status, or -1 when someone else reaped it.
int Reap(CompilerState& state, int graceMs) {
    int status = -1;
    const pid_t pid = state.pid;
    state.pid = 0;
    if (pid > 0)
        probe::hooks::CompilerStopped();
    if (state.socket >= 0) {
        close(state.socket);
        state.socket = -1;
    }
    if (pid <= 0)
        return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return -1; // ECHILD: SIGCHLD ignored, or reaped elsewhere
        if (Clock::now() >= deadline)
            break;
        poll(nullptr, 0, 1);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// How long an idle child may take to end once its socket closes. Under
// AddressSanitizer its leak check at exit takes far longer on a loaded
// machine, and a SIGKILL during it orphans the checker's own helper process.
#ifdef KORVEX_ASAN
constexpr int kEndGraceMs = 10000;
#else
constexpr int kEndGraceMs = 500;
#endif

void StopAtExit() {
    CompilerState& state = State();
    if (state.owner == getpid())
        Reap(state, kEndGraceMs);
}

bool Spawn(CompilerState& state, std::string* failure) {
    state.limits = GetCompilerLimits();
    const std::string path = CompilerPath();
    if (path.empty() || access(path.c_str(), X_OK) != 0) {
        *failure = "the shader compiler " + (path.empty() ? std::string("korvex-shaderc") : path) +
                   " cannot be run: " + std::strerror(errno);
        return false;
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        *failure =
            std::string("cannot make a socket for the shader compiler: ") + std::strerror(errno);
        return false;
    }
    // dup2 onto itself would keep FD_CLOEXEC, so the child's end must not
    // already be the descriptor it becomes.
    if (fds[1] == kChildSocket) {
        const int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, kChildSocket + 1);
        close(fds[1]);
        fds[1] = moved;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // NOTE: the child's messages travel over the socket. Its stderr would only
    // carry what a dying child prints (a sanitizer's report when it hits its
    // memory limit, say) onto the program's own error channel, which keeps
    // one line per failure.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kChildSocket);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nothing else of the program's leaks into the child, with or without
    // O_CLOEXEC.
    posix_spawn_file_actions_addclosefrom_np(&actions, kChildSocket + 1);
#endif

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string socketArg = "--socket=" + std::to_string(kChildSocket);
    const std::string memoryArg = "--memory=" + std::to_string(state.limits.memoryBytes);
    const std::string cpuArg = "--cpu=" + std::to_string(state.limits.cpuSeconds);
    const std::string parentArg = "--parent=" + std::to_string(getpid());
    const std::string idleArg = "--idle=" + std::to_string(state.limits.idleMs);
    char* argv[] = {const_cast<char*>(path.c_str()),
                    const_cast<char*>(socketArg.c_str()),
                    const_cast<char*>(memoryArg.c_str()),
                    const_cast<char*>(cpuArg.c_str()),
                    const_cast<char*>(parentArg.c_str()),
                    const_cast<char*>(idleArg.c_str()),
                    nullptr};
    // NOTE: an AddressSanitizer build of korvex-shaderc cannot take
    // RLIMIT_AS, as ASan reserves terabytes of address space; ASan's own RSS
    // limit bounds it instead. Other builds ignore ASAN_OPTIONS.
    std::vector<std::string> environment;
    std::string asanOptions;
    for (char** variable = environ; variable && *variable; ++variable) {
        if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) == 0)
            asanOptions = std::string(*variable + 13) + ":";
        else
            environment.emplace_back(*variable);
    }
    environment.push_back("ASAN_OPTIONS=" + asanOptions + "hard_rss_limit_mb=" +
                          std::to_string(std::max<uint64_t>(state.limits.memoryBytes >> 20, 1)));
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[1]);
    if (error != 0) {
        close(fds[0]);
        *failure = "the shader compiler " + path + " cannot be started: " + std::strerror(error);
        return false;
    }
    state.pid = pid;
    state.owner = getpid();
    state.socket = fds[0];
    probe::hooks::CompilerStarted(int(pid));
    if (!state.atExit) {
        state.atExit = true;
        std::atexit(StopAtExit);
    }
    return true;
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

enum class Io { kDone, kClosed, kTimedOut };

Io WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0)
            return Io::kTimedOut;
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Io::kClosed;
        if (ready > 0)
            return (entry.revents & events) ? Io::kDone : Io::kClosed;
    }
}

Io Send(int fd, const std::string& data, Clock::time_point deadline) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t put =
            send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const Io waited = WaitFor(fd, POLLOUT, deadline);
            if (waited != Io::kDone)
                return waited;
            continue;
        }
        return Io::kClosed;
    }
    return Io::kDone;
}

Io Receive(int fd, void* data, size_t size, Clock::time_point deadline) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = recv(fd, bytes, size, MSG_DONTWAIT);
        if (got > 0) {
            bytes += got;
            size -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0)
            return Io::kClosed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const Io waited = WaitFor(fd, POLLIN, deadline);
            if (waited != Io::kDone)
                return waited;
            continue;
        }
        return Io::kClosed;
    }
    return Io::kDone;
}

// A record inherited through fork() names the parent process's child, which
// is not this process's to use or stop.
void ForgetInherited(CompilerState& state) {
    if (state.pid != 0 && state.owner != getpid()) {
        close(state.socket);
        state.socket = -1;
        state.pid = 0;
    }
}

// Whether the child between compiles is as it should be: alive, and with
// nothing unasked-for on its socket.
bool Idle(int fd) {
    pollfd entry{fd, POLLIN, 0};
    while (poll(&entry, 1, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return entry.revents == 0;
}

CompilerReply Lost(CompilerState& state, Io io, CompilerOutcome broken) {
    CompilerReply reply;
    if (io == Io::kTimedOut) {
        reply.outcome = CompilerOutcome::kTimedOut;
        reply.failure = "the shader compiler timed out after " +
                        std::to_string(state.limits.timeoutMs) + " ms and was stopped";
        Reap(state, 0);
    } else if (io == Io::kClosed) {
        reply.outcome = CompilerOutcome::kDied;
        const int status = Reap(state, 1000);
        reply.failure = "the shader compiler " + (status == -1 ? std::string("ended unexpectedly")
                                                               : Describe(status, state.limits));
    } else {
        reply.outcome = broken;
        reply.failure = "the shader compiler's answer was malformed; it was stopped";
        Reap(state, 0);
    }
    return reply;
}

// Whether the child, whose socket failed as the request went out, had
// ended idle: its goodbye is waiting on the socket.
bool SaidGoodbye(int fd) {
    char header[shaderc::kFrameHeaderSize];
    ssize_t got;
    while ((got = recv(fd, header, sizeof header, MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof header) && shaderc::IsGoodbye(header);
}

// Sends one request and reads its answer, starting a child first if none
// runs. `endedIdle` tells that the child had ended idle and read nothing;
// it is then reaped, and the reply means nothing.
CompilerReply Exchange(CompilerState& state, const std::string& frame, bool* endedIdle) {
    *endedIdle = false;
    // A child that ended since the last compile (idle, or killed from
    // outside) shows as its goodbye or end-of-file on its socket; it is
    // replaced without failing this compile.
    if (state.pid != 0 && !Idle(state.socket))
        Reap(state, kEndGraceMs);
    CompilerReply reply;
    if (state.pid == 0 && !Spawn(state, &reply.failure)) {
        reply.outcome = CompilerOutcome::kUnavailable;
        return reply;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(state.limits.timeoutMs);
    Io io = Send(state.socket, frame, deadline);
    *endedIdle = io == Io::kClosed && SaidGoodbye(state.socket);
    if (io != Io::kDone && !*endedIdle)
        return Lost(state, io, CompilerOutcome::kBroken);
    char header[shaderc::kFrameHeaderSize];
    if (io == Io::kDone)
        io = Receive(state.socket, header, sizeof header, deadline);
    *endedIdle = *endedIdle || (io == Io::kDone && shaderc::IsGoodbye(header));
    if (*endedIdle) {
        Reap(state, kEndGraceMs);
        return reply;
    }
    if (io != Io::kDone)
        return Lost(state, io, CompilerOutcome::kBroken);
    uint32_t size = 0;
    if (!shaderc::DecodeFrameHeader(header, shaderc::kResultMagic, shaderc::kMaxResultBody, &size))
        return Lost(state, Io::kDone, CompilerOutcome::kBroken);
    std::string body(size, '\0');
    io = Receive(state.socket, &body[0], size, deadline);
    if (io != Io::kDone)
        return Lost(state, io, CompilerOutcome::kBroken);
    if (!shaderc::DecodeResult(body, &reply.result))
        return Lost(state, Io::kDone, CompilerOutcome::kBroken);
    reply.outcome = CompilerOutcome::kAnswered;
    // A child that answered and then ended (after running out of memory) is
    // reaped now rather than found dead on the next compile.
    if (reply.result.status == shaderc::Status::kOutOfMemory)
        Reap(state, 1000);
    return reply;
}

} // namespace

std::string CompilerPath() {
    if (const char* path = std::getenv("KORVEX_SHADERC")) {
        if (*path != '\0')
            return path;
    }
    char self[4096];
    const ssize_t size = readlink("/proc/self/exe", self, sizeof self - 1);
    if (size <= 0)
        return std::string();
    std::string path(self, static_cast<size_t>(size));
    const size_t slash = path.rfind('/');
    return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "korvex-shaderc";
}

CompilerReply RunCompile(const shaderc::Request& request) {
    CompilerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ForgetInherited(state);
    const std::string frame = shaderc::EncodeRequest(request);
    bool endedIdle = false;
    CompilerReply reply = Exchange(state, frame, &endedIdle);
    // A child can end idle just as the request goes out; it read none of it,
    // and a new child answers it.
    if (endedIdle)
        reply = Exchange(state, frame, &endedIdle);
    if (endedIdle) {
        reply.outcome = CompilerOutcome::kDied;
        reply.failure = "the shader compiler ended before its first compile";
    }
    return reply;
}

void StartCompiler() {
    CompilerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ForgetInherited(state);
    std::string failure;
    if (state.pid == 0)
        Spawn(state, &failure);
}

CompilerLimits GetCompilerLimits() {
    CompilerLimits limits;
    probe::hooks::CompilerLimitsOverride(&limits);
    return limits;
}

#ifdef KORVEX_PROBE
void StopCompiler() {
    CompilerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.owner == getpid())
        Reap(state, kEndGraceMs);
}
#endif

} // namespace d3dx11
