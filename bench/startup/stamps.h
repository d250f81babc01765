// The start-up benchmarks' channel: a process started by startup_launch finds
// the launcher's clock reading from just before exec in KORVEX_STARTUP_T0 and
// a pipe in KORVEX_STARTUP_FD, and writes "name nanoseconds" lines to it, each
// a CLOCK_MONOTONIC reading. The launcher turns them into milliseconds since
// the exec.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace startup {

inline uint64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// The launcher's reading before exec, or 0 when not started by it.
inline uint64_t LaunchNs() {
    const char* text = std::getenv("KORVEX_STARTUP_T0");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
}

inline int ChannelFd() {
    const char* text = std::getenv("KORVEX_STARTUP_FD");
    return text != nullptr ? std::atoi(text) : -1;
}

// One line, one write(2): lines from several writers never interleave.
// Async-signal-safe apart from snprintf's formatting of two plain values.
inline void Stamp(int fd, const char* name, uint64_t ns) {
    if (fd < 0)
        return;
    char line[128];
    const int length =
        std::snprintf(line, sizeof line, "%s %llu\n", name, static_cast<unsigned long long>(ns));
    if (length > 0 && size_t(length) < sizeof line)
        (void)!write(fd, line, size_t(length));
}

} // namespace startup
