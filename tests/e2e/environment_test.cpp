// Faults of the environment and requests to stop, through the real korvex
// binary run from build/ as a user would: each must end with the exit code
// that README.md documents and one line of ours (the last one on stderr: the
// GL driver may say what it could not load before it), or, for SIGTERM and
// SIGINT, close as if the window were closed, with 0 and nothing said. Each
// case that needs an X server gets a fresh Xvfb of its own.
#include "tests/support/run_binary.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool OnPath(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

enum class During {
    kNothing,
    kKillXServer,
    kSigterm,
    kSigint,
    kResizeLargestThenSigterm,
    kDestroyWindow
};

struct Case {
    const char* name;
    bool needsX;
    std::vector<std::string> set;
    std::vector<std::string> unset;
    unsigned long long addressSpaceKiB;
    During during;
    int exitCode;
    const char* says;               // a piece of our one line; null: nothing said
    const char* alsoSays = nullptr; // a piece of a line before it, on the debug channel
    // A line of the GL driver's that may come beside ours, and no other.
    const char* driverMaySay = nullptr;
    // DISPLAY names a display that takes the connection and never answers;
    // `during` then comes once the program's connection is there.
    bool silentDisplay = false;
    int endsBySignal = 0; // killed by it, not an exit code
};

// Only the cases' own variables: no driver is asked for, as a user runs it.
const std::vector<std::string> kUnsetAlways = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // Xlib's default error handler used to exit(1) on the GLX context the
        // driver cannot make.
        {"GlDriverMissing",
         true,
         {"LIBGL_DRIVERS_PATH=/nonexistent", "LIBGL_ALWAYS_SOFTWARE=1"},
         {},
         0,
         During::kNothing,
         3,
         "D3D11CreateDeviceAndSwapChain failed"},
        // A driver below GL 4.5 core (softpipe offers 3.3): the debug channel
        // says what is needed and what the driver offers.
        {"DriverBelowGl45",
         true,
         {"GALLIUM_DRIVER=softpipe", "LIBGL_ALWAYS_SOFTWARE=1"},
         {"MESA_LOADER_DRIVER_OVERRIDE"},
         0,
         During::kNothing,
         3,
         "D3D11CreateDeviceAndSwapChain failed",
         "D3D11 ERROR: D3D11CreateDeviceAndSwapChain: OpenGL 4.5 core is needed; the driver "
         "offers OpenGL 3.3 (Core Profile) Mesa"},
        // Too little address space for the GL driver, which crashes or hangs
        // in it: no window. It used to end in Xlib's exit(1), and with a
        // little more in SIGABRT (std::bad_alloc through
        // D3DX11CompileFromFileW) or inside the driver.
        {"AddressSpace150MiB",
         true,
         {},
         {},
         153600,
         During::kNothing,
         2,
         "InitWindow failed with 0x00000008: Not enough memory"},
        {"AddressSpace400MiB",
         true,
         {},
         {},
         409600,
         During::kNothing,
         2,
         "InitWindow failed with 0x00000008: Not enough memory"},
        // SDL used to fall back to its offscreen driver and run unseen.
        {"NoDisplay", false, {}, {}, 0, During::kNothing, 2, "No display could be opened"},
        {"UnreachableDisplay",
         false,
         {"DISPLAY=:987"},
         {},
         0,
         During::kNothing,
         2,
         "No display could be opened"},
        // A display that takes the connection and never answers its set-up
        // is no display. It used to hang in SDL_Init for ever.
        {"SilentDisplay",
         false,
         {},
         {},
         0,
         During::kNothing,
         2,
         "No display could be opened",
         nullptr,
         nullptr,
         true},
        // SIGTERM while it connects: before a window exists there is nothing
        // to close, and the signal ends it at once. It used to be noted for
        // a window that never came, and the connection went on waiting.
        {"SigtermWhileConnecting",
         false,
         {},
         {},
         0,
         During::kSigterm,
         0,
         nullptr,
         nullptr,
         nullptr,
         true,
         SIGTERM},
        // SDL cannot start the driver asked for (no Wayland compositor): the
        // line gives SDL's reason. It used to say "Not enough memory", which
        // the README ties to ulimit -v.
        {"SdlInitFails",
         false,
         {"SDL_VIDEODRIVER=wayland", "WAYLAND_DISPLAY=korvex-no-compositor"},
         {},
         0,
         During::kNothing,
         2,
         "InitWindow failed with 0x20000001: SDL_Init: wayland not available"},
        // The X server gone while it runs is a removed device; Xlib's I/O
        // error handling used to exit(1).
        {"XServerKilled",
         true,
         {},
         {},
         0,
         During::kKillXServer,
         4,
         "GetDeviceRemovedReason failed with 0x887A0005"},
        // Asked to stop by the session or by Ctrl+C: a close.
        {"Sigterm", true, {}, {}, 0, During::kSigterm, 0, nullptr},
        {"Sigint", true, {}, {}, 0, During::kSigint, 0, nullptr},
        // Another client makes the window the largest that X allows, which no
        // window manager stops here, and then small again: llvmpipe crashed in
        // the swap of its 32767 x 32767 framebuffer. Nothing is drawn into it,
        // the picture comes back, and SIGTERM then ends the program as ever.
        {"ResizedToTheLargestWindow",
         true,
         {},
         {},
         0,
         During::kResizeLargestThenSigterm,
         0,
         nullptr},
        // Another client destroys the window (XDestroyWindow): the window's
        // destruction, and the program ends. It used to go on without a
        // window, presenting to nothing, and never end. NOTE: a frame the
        // program was presenting just then makes zink say that it lost its
        // swap chain.
        {"WindowDestroyedByAnotherClient",
         true,
         {},
         {},
         0,
         During::kDestroyWindow,
         0,
         nullptr,
         nullptr,
         "MESA: error: zink: swapchain killed"},
    };
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

std::string LastLine(const std::string& text) {
    const size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
    const size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin + 1));
}

// The text without the lines that start with `line`.
std::string Without(const std::string& text, const char* line) {
    if (line == nullptr)
        return text;
    std::string kept;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(begin, std::strlen(line), line) != 0)
            kept += text.substr(begin, end - begin);
        begin = end;
    }
    return kept;
}

size_t LinesOfOurs(const std::string& text) {
    size_t count = text.rfind("korvex: ", 0) == 0 ? 1 : 0;
    for (size_t at = text.find("\nkorvex: "); at != std::string::npos;
         at = text.find("\nkorvex: ", at + 1))
        ++count;
    return count;
}

// An X display that takes connections and never answers, as a hung server
// does: listening sockets at both names that Xlib tries for display :N, the
// abstract one and the file, on the first number free at both.
class SilentDisplay {
  public:
    SilentDisplay() {
        for (int number = 700; number < 800 && display_.empty(); ++number) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            abstract_ = Listen('\0' + path);
            file_ = abstract_ >= 0 ? Listen(path) : -1;
            if (file_ >= 0) {
                path_ = path;
                display_ = ":" + std::to_string(number);
                return;
            }
            CloseAll();
        }
    }
    ~SilentDisplay() {
        CloseAll();
        if (!path_.empty())
            unlink(path_.c_str());
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    // Waits for a client's connection at either name, within 30 s.
    bool WaitForConnection() const {
        pollfd ends[2] = {{abstract_, POLLIN, 0}, {file_, POLLIN, 0}};
        return poll(ends, 2, 30000) > 0;
    }

  private:
    static int Listen(const std::string& name) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(fd, 8) == 0)
            return fd;
        if (fd >= 0)
            close(fd);
        return -1;
    }
    void CloseAll() {
        for (int* fd : {&abstract_, &file_}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }

    int abstract_ = -1;
    int file_ = -1;
    std::string path_;
    std::string display_;
};

class Environment : public ::testing::TestWithParam<Case> {};

TEST_P(Environment, EndsWithItsExitCodeAndLine) {
    const Case& c = GetParam();
#ifdef KORVEX_ASAN
    if (c.addressSpaceKiB != 0)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space; RLIMIT_AS "
                        "cannot be set under it";
#endif
    if (c.needsX && !OnPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    if (c.during == During::kResizeLargestThenSigterm && !OnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed (apt-get install xdotool)";
    struct stat info {};
    if (std::strcmp(c.name, "UnreachableDisplay") == 0 && stat("/tmp/.X11-unix/X987", &info) == 0)
        GTEST_SKIP() << "display :987 exists on this machine";

    testrun::ScratchDir scratch("korvex-environment");
    ASSERT_TRUE(scratch.ok());
    testrun::XServer* server = nullptr;
    std::unique_ptr<testrun::XServer> owned;
    testrun::Options options;
    options.workDir = KORVEX_BUILD_DIR;
    options.unset = kUnsetAlways;
    options.unset.insert(options.unset.end(), c.unset.begin(), c.unset.end());
    options.set = c.set;
    // A sanitizer build's leak checker lists the suppressions it used at exit;
    // they are not the program's lines. NOTE: the layer skips SDL's teardown
    // once the X server is gone; what that leaves is no leak of the program's.
    options.set.push_back(c.during == During::kKillXServer ? "LSAN_OPTIONS=detect_leaks=0"
                                                           : "LSAN_OPTIONS=print_suppressions=0");
    options.addressSpaceKiB = c.addressSpaceKiB;
    std::unique_ptr<SilentDisplay> silent;
    if (c.silentDisplay) {
        silent = std::make_unique<SilentDisplay>();
        if (!silent->ok())
            GTEST_SKIP() << "no display number in 700-799 is free, or /tmp/.X11-unix is missing";
        options.set.push_back("DISPLAY=" + silent->display());
    }
    if (c.needsX) {
        owned = std::make_unique<testrun::XServer>();
        server = owned.get();
        ASSERT_TRUE(server->ok()) << "Xvfb did not start";
        options.set.push_back("DISPLAY=" + server->display());
    }
    options.limit = std::chrono::seconds(90);
    bool acted = false;
    options.whileRunning = [&](pid_t pid, double) {
        if (acted || c.during == During::kNothing)
            return;
        acted = true;
        // Start-up may be slow on a loaded machine or under a sanitizer.
        if (silent)
            EXPECT_TRUE(silent->WaitForConnection()) << "it never connected to the display";
        else
            EXPECT_TRUE(testrun::WaitForWindowShowing(testrun::WindowShows::kPicture, pid,
                                                      server->display(), scratch.root()))
                << "no picture before the fault";
        if (c.during == During::kResizeLargestThenSigterm) {
            // Each --sync waits until the X server has given the window that
            // size; a picture at the second shows that the program lived
            // through the first, which it meets before the second.
            for (const char* size : {"32767 32767", "320 240"}) {
                const std::string resize =
                    "DISPLAY=" + server->display() + " xdotool search --onlyvisible --pid " +
                    std::to_string(pid) + " --name '^Direct3D 11 Korvex$' windowsize --sync %1 " +
                    size;
                EXPECT_EQ(std::system(resize.c_str()), 0) << resize;
            }
            EXPECT_TRUE(testrun::WaitForWindowShowing(testrun::WindowShows::kPicture, pid,
                                                      server->display(), scratch.root()))
                << "no picture after the largest window";
        }
        if (c.during == During::kKillXServer)
            server->Kill();
        else if (c.during == During::kDestroyWindow)
            EXPECT_TRUE(testrun::DestroyWindowOf(pid, server->display()))
                << "xdotool windowclose failed";
        else
            kill(pid, c.during == During::kSigint ? SIGINT : SIGTERM);
    };

    const testrun::Ended ended =
        testrun::Run(KORVEX_BINARY, options, scratch.root() + "/stderr.txt");
    std::printf("%s: %s %d in %.2f s: %s", c.name, ended.exited ? "exit" : "signal",
                ended.exited ? ended.code : ended.signal, ended.seconds,
                ended.said.empty() ? "(nothing said)\n" : ended.said.c_str());
    ASSERT_TRUE(ended.started);
    EXPECT_FALSE(ended.timedOut) << "still running after the time limit";
    if (c.endsBySignal != 0) {
        EXPECT_EQ(ended.signal, c.endsBySignal)
            << (ended.exited ? "exit " + std::to_string(ended.code) : "") << "\n"
            << ended.said;
    } else {
        ASSERT_TRUE(ended.exited) << "killed by signal " << ended.signal << "\n" << ended.said;
        EXPECT_EQ(ended.code, c.exitCode) << ended.said;
    }
    if (c.during != During::kNothing) {
        EXPECT_TRUE(acted) << "it ended before the fault came:\n" << ended.said;
    }
    if (c.says == nullptr) {
        EXPECT_EQ(Without(ended.said, c.driverMaySay), "");
        return;
    }
    EXPECT_EQ(LinesOfOurs(ended.said), 1u) << ended.said;
    const std::string last = LastLine(ended.said);
    EXPECT_EQ(last.rfind("korvex: ", 0), 0u) << ended.said;
    EXPECT_NE(last.find(c.says), std::string::npos) << ended.said;
    if (c.alsoSays != nullptr) {
        EXPECT_NE(ended.said.find(c.alsoSays), std::string::npos) << ended.said;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, Environment, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
