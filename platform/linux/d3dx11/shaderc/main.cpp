// korvex-shaderc: the layer's compiler process. It answers compile requests on
// one socket until the layer closes it, under limits that keep a bad shader
// from taking more than its share: address space, CPU time per request, no
// core files. The layer also bounds each request's wall-clock time. Idle for
// --idle milliseconds after an answer (0: never), it says goodbye and ends,
// giving its memory back; the layer starts another for a later compile.
//
//   korvex-shaderc --socket=FD --memory=BYTES --cpu=SECONDS --parent=PID [--idle=MS]
#include "platform/linux/d3dx11/shaderc/compile.h"
#include "platform/linux/d3dx11/shaderc/whole_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#ifdef KORVEX_ASAN
// AddressSanitizer reserves terabytes of address space, so RLIMIT_AS cannot
// bound it; its own RSS limit does instead, which the layer sets through
// ASAN_OPTIONS. The layer reports crashes, so the signal is left to end the
// process as it would without ASan.
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=2048:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}
#endif

namespace {

struct Options {
    int socket = -1;
    unsigned long long memory = 0;
    unsigned long cpu = 0;
    long parent = 0;
    unsigned long idleMs = 0;
};

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = std::strchr(arg, '=');
        if (value == nullptr)
            return false;
        ++value;
        char* end = nullptr;
        errno = 0;
        const unsigned long long number = std::strtoull(value, &end, 10);
        if (errno != 0 || end == value || *end != '\0')
            return false;
        if (std::strncmp(arg, "--socket=", 9) == 0)
            options->socket = static_cast<int>(number);
        else if (std::strncmp(arg, "--memory=", 9) == 0)
            options->memory = number;
        else if (std::strncmp(arg, "--cpu=", 6) == 0)
            options->cpu = static_cast<unsigned long>(number);
        else if (std::strncmp(arg, "--parent=", 9) == 0)
            options->parent = static_cast<long>(number);
        else if (std::strncmp(arg, "--idle=", 7) == 0)
            options->idleMs = static_cast<unsigned long>(number);
        else
            return false;
    }
    return options->socket >= 0;
}

bool ReadFull(int fd, void* data, size_t size) {
    return shaderc::ReadUpTo(fd, data, size) == static_cast<ssize_t>(size);
}

// RLIMIT_CPU counts the whole life of the process; moving the soft limit on
// before each request gives every request the same budget.
void BudgetCpu(unsigned long seconds) {
    if (seconds == 0)
        return;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    rlimit limit{};
    getrlimit(RLIMIT_CPU, &limit);
    const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
    limit.rlim_cur = used + seconds;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
        limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_CPU, &limit);
}

// Whether a request (or the socket's end) comes within the idle bound.
bool RequestComes(int socket, unsigned long idleMs) {
    if (idleMs == 0)
        return true;
    pollfd waiting{socket, POLLIN, 0};
    int ready;
    while ((ready = poll(&waiting, 1, static_cast<int>(idleMs))) < 0 && errno == EINTR) {
    }
    return ready != 0;
}

shaderc::Result Failure(const shaderc::Request& request, shaderc::Status status,
                        const std::string& text) {
    shaderc::Result result;
    result.status = status;
    result.messages = request.fileName + ": error: " + text + "\n";
    return result;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "korvex-shaderc: the layer's shader compiler; it is run by the "
                             "layer, not by hand\n");
        return 2;
    }
    // Dies with the layer's process, even in the middle of a compile.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A layer gone while the answer is written ends the loop, not the process
    // by a signal.
    signal(SIGPIPE, SIG_IGN);
    // Ctrl+C in the terminal reaches the whole process group; the layer,
    // which turns it into a close, decides when its compiler ends.
    signal(SIGINT, SIG_IGN);
    if (options.parent != 0 && getppid() != options.parent)
        return 0;
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#ifndef KORVEX_ASAN
    if (options.memory != 0) {
        const rlimit memory{static_cast<rlim_t>(options.memory),
                            static_cast<rlim_t>(options.memory)};
        setrlimit(RLIMIT_AS, &memory);
    }
#endif

    shaderc::InitializeProcess();
    // glslang builds its built-in symbol tables on the first parse of a
    // process, most of the cost of a first compile. A child started ahead of
    // the first compile (StartCompiler) does that while nobody waits; one
    // started for a compile has it waiting already and goes straight to it.
    pollfd waiting{options.socket, POLLIN, 0};
    if (poll(&waiting, 1, 0) == 0) {
        shaderc::Request warmUp;
        warmUp.entryPoint = "main";
        warmUp.profile = "vs_4_0";
        warmUp.fileName = "warm-up";
        warmUp.source = "float4 main(uint id : SV_VertexID) : SV_Position { return id; }";
        shaderc::Compile(warmUp);
    }

    // NOTE: the bound counts from the last answer, never from the start: a
    // child started ahead of the program's first compile waits for it.
    for (bool answered = false;; answered = true) {
        if (answered && !RequestComes(options.socket, options.idleMs)) {
            const std::string goodbye = shaderc::EncodeGoodbye();
            shaderc::WriteAll(options.socket, goodbye.data(), goodbye.size());
            return 0;
        }
        char header[shaderc::kFrameHeaderSize];
        uint32_t size = 0;
        if (!ReadFull(options.socket, header, sizeof header))
            return 0; // the layer closed the socket: its process is ending
        if (!shaderc::DecodeFrameHeader(header, shaderc::kRequestMagic, shaderc::kMaxRequestBody,
                                        &size))
            return 3;
        std::string body(size, '\0');
        shaderc::Request request;
        if (!ReadFull(options.socket, &body[0], size) || !shaderc::DecodeRequest(body, &request))
            return 3;
        body.clear();
        body.shrink_to_fit();

        BudgetCpu(options.cpu);
        shaderc::Result result;
        // After an exception inside glslang its process-wide state is not to
        // be trusted: answer, then end, and the layer starts a fresh process.
        bool last = false;
        try {
            result = shaderc::Compile(request);
        } catch (const std::bad_alloc&) {
            result = Failure(request, shaderc::Status::kOutOfMemory,
                             "the shader compiler ran out of memory (its limit is " +
                                 std::to_string(options.memory >> 20) + " MiB)");
            last = true;
        } catch (const std::exception& error) {
            result = Failure(request, shaderc::Status::kCompileError,
                             std::string("internal shader compiler error: ") + error.what());
            last = true;
        } catch (...) {
            result =
                Failure(request, shaderc::Status::kCompileError, "internal shader compiler error");
            last = true;
        }
        const std::string reply = shaderc::EncodeResult(result);
        if (!shaderc::WriteAll(options.socket, reply.data(), reply.size()))
            return 0;
        if (last)
            return 0;
    }
}
