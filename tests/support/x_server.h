// An X server of its own for a program under test, and a wait on what the
// program's window shows there.
#pragma once

#include <sys/types.h>

#include <string>

namespace testrun {

// A fresh Xvfb on a display number it picks itself (-displayfd), stopped with
// the object.
class XServer {
  public:
    XServer();
    ~XServer() { Kill(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    void Kill();

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// What the window must show: a presented frame (the clear colour in its
// corners), or the picture (and the cube in its middle).
enum class WindowShows { kFrame, kPicture };

// Waits, within 30 s for the window and 30 more for what it shows, until the
// window of the program `pid` on `display` shows `what`; false if it never
// does. Screenshots go to `scratch`.
bool WaitForWindowShowing(WindowShows what, pid_t pid, const std::string& display,
                          const std::string& scratch);

// Destroys the window of the program `pid` on `display` as another X client
// would (XDestroyWindow, through xdotool, which sends no keys); false if
// there is no window within 30 s or xdotool fails.
bool DestroyWindowOf(pid_t pid, const std::string& display);

} // namespace testrun
