/*
 * Starts Xvfb as a child process, learns its display number through a pipe, and drives windows on
 * that display through bash commands. The constructor blocks until the number arrives or the pipe
 * closes, and leaves the display name empty on failure, so ok() has to be checked before display()
 * is used. The window functions judge success by the command's exit status alone.
 */
#include "tests/support/x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testrun {

XServer::XServer() {
    int pipe[2];
    if (::pipe(pipe) != 0)
        return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        close(pipe[0]);
        const std::string fd = std::to_string(pipe[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // NOTE: -noreset: by default the server resets when its last client
        // leaves, and a program connecting just then is refused.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's copy of the write end must go, or the read below would never see the end of the
    // pipe when Xvfb fails to start.
    close(pipe[1]);
    char number[16] = {};
    size_t got = 0;
    // Reads a byte at a time and stops at the newline without counting it: "99\n" leaves got at 2,
    // the newline is overwritten with the terminator, and the display becomes ":99".
    while (got + 1 < sizeof number) {
        const ssize_t n = read(pipe[0], number + got, 1);
        if (n <= 0 || number[got] == '\n')
            break;
        ++got;
    }
    close(pipe[0]);
    number[got] = '\0';
    if (got > 0 && number[got - 1] == '\n')
        number[got - 1] = '\0';
    if (number[0] != '\0')
        display_ = std::string(":") + number;
}

void XServer::Kill() {
    // Guards against kill(-1), which would signal every process it may reach, and makes a second
    // Kill harmless.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Through the scripts' own window functions, so that the tests and the
// scripts judge a window alike.
bool WaitForWindowShowing(WindowShows what, pid_t pid, const std::string& display,
                          const std::string& scratch) {
    const char* check = what == WindowShows::kPicture ? "shows_picture" : "shows_frame";
    const std::string command = "DISPLAY=" + display +
                                " bash -c '. " KORVEX_WINDOW_LIB " && w=$(window_of " +
                                std::to_string(pid) + " 30) && wait_until 30 " + check +
                                " \"$w\" " + scratch + "/window.png' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool DestroyWindowOf(pid_t pid, const std::string& display) {
    const std::string command = "DISPLAY=" + display +
                                " bash -c '. " KORVEX_WINDOW_LIB " && w=$(window_of " +
                                std::to_string(pid) + " 30) && xdotool windowclose \"$w\"'";
    return std::system(command.c_str()) == 0;
}

} // namespace testrun
