// SIGTERM (the session ending, kill) and SIGINT (Ctrl+C in the terminal) ask
// a desktop program to stop: the layer turns the first into WM_CLOSE for the
// main window, so that the program's normal teardown runs, as if the window
// were closed. A second signal while that runs ends the process at once, and
// so does the first before the program has made a window: there is nothing
// to close yet, and start-up may be waiting on something that only a signal
// ends (a display that never answers, say).
#include "platform/linux/win32/records.h"
#include "platform/linux/win32/process.h"

#include <csignal>

namespace {

volatile sig_atomic_t closeAsked = 0;
volatile sig_atomic_t windowMade = 0;
bool closeSent = false;

void OnCloseSignal(int signal) {
    if (closeAsked != 0 || windowMade == 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    closeAsked = signal;
}

// The first top-level window still alive: the program has one, its main
// window.
HWND MainWindow() {
    for (const win32::detail::WindowRecord& record : win32::detail::windows) {
        if (record.used && !record.destroying)
            return win32::detail::HandleOf(record);
    }
    return nullptr;
}

} // namespace

namespace win32 {

void InstallCloseSignals() {
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace win32

namespace win32::detail {

void NoteWindowMade() {
    windowMade = 1;
}

void DeliverCloseSignal() {
    if (closeAsked == 0 || closeSent)
        return;
    HWND window = MainWindow();
    if (window == nullptr)
        return;
    closeSent = true;
    Send(window, WM_CLOSE, 0, 0);
}

} // namespace win32::detail
