// The compiler process starts at the process entry, before wWinMain and any
// compile: the first compile then uses that child, and a program that never
// compiles still reaps it when it ends.
#include "tests/d3dx11/support.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

extern char** environ;

namespace {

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

struct ProgramRun {
    int status = -1;
    std::string said; // its standard output
};

// Runs d3dx11_window_program, built beside the tests, as this process's
// subreaper, so that a compiler it leaves behind comes to this process.
ProgramRun RunWindowProgram(const char* argument) {
    ProgramRun run;
    EXPECT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = "./d3dx11_window_program";
    std::string word = argument;
    char* argv[] = {program, argument[0] != '\0' ? &word[0] : nullptr, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        run.said.append(buffer, size_t(got));
    close(out[0]);
    EXPECT_EQ(waitpid(pid, &run.status, 0), pid);
    return run;
}

// The process entry starts the compiler before wWinMain, and the first
// compile uses that child rather than starting its own.
TEST(d3dx11EarlyStart, TheEntryStartsTheCompilerThatTheFirstCompileUses) {
    const ProgramRun run = RunWindowProgram("compile");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    int early = 0;
    int used = 0;
    ASSERT_EQ(std::sscanf(run.said.c_str(), "compiler %d\ncompiled by %d", &early, &used), 2)
        << run.said;
    EXPECT_NE(early, 0) << "no compiler ran as wWinMain began";
    EXPECT_EQ(used, early);
    EXPECT_EQ(Zombies(), 0);
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
}

// The program's end reaps the idle child itself: as this process's
// subreaper, it would inherit the child otherwise, and find it a zombie.
TEST(d3dx11EarlyStart, AProgramThatNeverCompilesStillReapsItsCompiler) {
    const ProgramRun run = RunWindowProgram("");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    int compiler = 0;
    ASSERT_EQ(std::sscanf(run.said.c_str(), "compiler %d", &compiler), 1) << run.said;
    EXPECT_NE(compiler, 0) << "the entry started no compiler";
    EXPECT_EQ(Zombies(), 0) << "the program left its compiler unreaped";
    EXPECT_EQ(d3dx11test::ReadFile("/proc/" + std::to_string(compiler) + "/stat"), "");
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
}

} // namespace
