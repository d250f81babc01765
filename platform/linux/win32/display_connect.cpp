// The X display's connection with a time limit. Xlib's XOpenDisplay, which
// SDL's start calls, waits for ever on a server that accepts the connection
// and never answers its set-up (a hung X server, a socket left by something
// else). Here the same connection is first made on a thread of its own,
// which the start waits for within the limit; a display that does not answer
// in time is no display. The check's connection stays open until SDL has its
// own, so that a server that resets when its last client leaves (Xvfb's
// default) does not reset between the two.
#include "platform/linux/win32/records.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// A local server answers in milliseconds, one over a slow network in well
// under a second.
constexpr int kConnectLimitMs = 5000;

struct Attempt {
    int done[2] = {-1, -1}; // a pipe: the thread writes one byte once XOpenDisplay returned
    Display* display = nullptr;
    bool unanswered = false; // its thread still waits, past the limit
};
// NOTE: static, since a thread that never gets its answer outlives the check.
Attempt attempt;

void* Connect(void*) {
    attempt.display = XOpenDisplay(nullptr);
    const char byte = 1;
    while (write(attempt.done[1], &byte, 1) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// The thread blocks SIGTERM and SIGINT, so that they reach the main thread.
bool StartAttempt() {
    if (pipe(attempt.done) != 0)
        return false;
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    pthread_t thread;
    const bool started = pthread_create(&thread, nullptr, Connect, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (started)
        pthread_detach(thread);
    return started;
}

bool AnsweredWithin(int limitMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{attempt.done[0], POLLIN, 0};
        const int ready = poll(&entry, 1, left > 0 ? int(left) : 0);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

namespace win32::detail {

bool DisplayAnswersInTime() {
    if (attempt.unanswered)
        return false;
    // Without a thread to wait on, the start goes on as it always did.
    if (!StartAttempt())
        return true;
    attempt.unanswered = !AnsweredWithin(kConnectLimitMs);
    return !attempt.unanswered;
}

void EndDisplayCheck() {
    if (attempt.unanswered)
        return;
    if (attempt.display != nullptr)
        XCloseDisplay(attempt.display);
    attempt.display = nullptr;
    for (int& end : attempt.done) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}

} // namespace win32::detail
