// The compiler process starts with the program's first window, before any
// compile: the first compile then uses that child, and a program that never
// compiles still reaps it when it ends.
#include "tests/d3dx11/support.h"

#include "platform/linux/d3dx11/compiler_process.h"
#include "platform/linux/include/win32.h"
#include "platform/linux/win32/layer.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using d3dx11test::Compile;
using d3dx11test::Compiled;
using d3dx11test::Fixture;

// This process's children that ended and were never reaped.
int Zombies() {
    int zombies = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const std::string stat =
            d3dx11test::ReadFile(std::string("/proc/") + entry->d_name + "/stat");
        const size_t close = stat.rfind(')');
        char state = 0;
        int parent = 0;
        if (close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == getpid() && state == 'Z')
            ++zombies;
    }
    if (proc)
        closedir(proc);
    return zombies;
}

TEST(d3dx11EarlyStart, TheFirstWindowStartsTheCompilerThatTheFirstCompileUses) {
    d3dx11::StopCompiler();
    ASSERT_EQ(probe::CompilerPid(), 0);
    const HINSTANCE instance = win32::ModuleInstance();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"EarlyStart";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window = CreateWindowExW(0, L"EarlyStart", L"early start", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                  100, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    const int started = probe::CompilerPid();
    EXPECT_NE(started, 0);

    Compiled out;
    Compile(&out, Fixture("stages.hlsl"), "VS", "vs_4_0");
    EXPECT_EQ(out.hr, S_OK) << out.Errors();
    EXPECT_EQ(probe::CompilerPid(), started);

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassW(L"EarlyStart", instance));
}

// The program's end reaps the idle child itself: as this process's
// subreaper, it would inherit the child otherwise, and find it a zombie.
TEST(d3dx11EarlyStart, AProgramThatNeverCompilesStillReapsItsCompiler) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = "./d3dx11_window_program";
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    int compiler = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "compiler %d", &compiler), 1) << said;
    EXPECT_NE(compiler, 0) << "the window started no compiler";
    EXPECT_EQ(Zombies(), 0) << "the program left its compiler unreaped";
    EXPECT_EQ(d3dx11test::ReadFile("/proc/" + std::to_string(compiler) + "/stat"), "");
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
}

} // namespace
