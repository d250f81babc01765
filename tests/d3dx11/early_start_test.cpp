// The compiler process starts at the process entry, before wWinMain and any
// compile: the first compile then uses that child, and a program that never
// compiles still reaps it when it ends. It does not start while the cache
// will answer the compiles of the program's last run.
#include "tests/d3dx11/support.h"

#include <dirent.h>
#include <functional>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <vector>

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
ProgramRun RunWindowProgram(std::vector<std::string> arguments) {
    ProgramRun run;
    EXPECT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = "./d3dx11_window_program";
    std::vector<char*> argv{program};
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ), 0);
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

std::string Cwd() {
    char path[4096];
    return getcwd(path, sizeof path) != nullptr ? path : "";
}

// The process entry starts the compiler before wWinMain, and the first
// compile uses that child rather than starting its own.
TEST(d3dx11EarlyStart, TheEntryStartsTheCompilerThatTheFirstCompileUses) {
    const ProgramRun run = RunWindowProgram({"compile"});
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
    const ProgramRun run = RunWindowProgram({});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    int compiler = 0;
    ASSERT_EQ(std::sscanf(run.said.c_str(), "compiler %d", &compiler), 1) << run.said;
    EXPECT_NE(compiler, 0) << "the entry started no compiler";
    EXPECT_EQ(Zombies(), 0) << "the program left its compiler unreaped";
    EXPECT_EQ(d3dx11test::ReadFile("/proc/" + std::to_string(compiler) + "/stat"), "");
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
}

// A start whose compiles the cache answered at the last run starts no
// compiler, and needs none; whatever makes that guess unsafe has the entry
// start it as before.
TEST(d3dx11EarlyStart, TheEntryStartsNoCompilerWhileTheCacheAnswersTheLastRun) {
    struct Scene {
        std::string cache;  // XDG_CACHE_HOME
        std::string shader; // the compiled file, absolute
    };
    struct Case {
        const char* name;
        std::function<void(const Scene&)> change; // before the third run
        bool started;                             // at the third run's entry
    };
    const Case cases[] = {
        {"nothing changed", [](const Scene&) {}, false},
        {"the file was edited",
         [](const Scene& scene) {
             const std::string text = d3dx11test::ReadFile(scene.shader);
             std::ofstream(scene.shader, std::ios::trunc) << text << "// edited\n";
         },
         true},
        {"the entries were removed",
         [](const Scene& scene) {
             std::system(("rm -f " + scene.cache + "/korvex/*.shader").c_str());
         },
         true},
        {"the record is damaged",
         [](const Scene& scene) {
             std::system(
                 ("for f in " + scene.cache + "/korvex/.startup-*; do echo damaged >\"$f\"; done")
                     .c_str());
         },
         true},
        {"the cache is off", [](const Scene&) { setenv("KORVEX_SHADER_CACHE_DISABLE", "1", 1); },
         true},
        {"another compiler",
         [](const Scene& scene) {
             const std::string other = scene.cache + "/korvex-shaderc";
             EXPECT_EQ(symlink((Cwd() + "/korvex-shaderc").c_str(), other.c_str()), 0);
             setenv("KORVEX_SHADERC", other.c_str(), 1);
         },
         true},
    };
    const std::string source = d3dx11test::ReadFile("../tests/d3dx11/fixtures/stages.hlsl");
    ASSERT_FALSE(source.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3dx11test::TempDir dir;
        const Scene scene{Cwd() + "/" + dir.Name(), Cwd() + "/" + dir.Path("stages.hlsl")};
        dir.Write("stages.hlsl", source);
        setenv("XDG_CACHE_HOME", scene.cache.c_str(), 1);
        const std::vector<std::string> arguments{"cached", scene.shader};
        int entry = 0;
        int compiler = 0;
        for (int run = 1; run <= 3; ++run) {
            if (run == 3)
                c.change(scene);
            const ProgramRun ran = RunWindowProgram(arguments);
            EXPECT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0)
                << "run " << run << ": " << ran.status;
            ASSERT_EQ(
                std::sscanf(ran.said.c_str(), "compiler %d\ncompiled by %d", &entry, &compiler), 2)
                << "run " << run << ": " << ran.said;
            // The first run has no record; the second has the first's, and
            // the cache answers its compile.
            if (run == 1) {
                EXPECT_NE(entry, 0) << "run 1";
            } else if (run == 2) {
                EXPECT_EQ(entry, 0) << "run 2";
                EXPECT_EQ(compiler, 0) << "run 2 compiled with a compiler";
            }
        }
        EXPECT_EQ(entry != 0, c.started) << "run 3, at the entry";
        unsetenv("KORVEX_SHADER_CACHE_DISABLE");
        unsetenv("KORVEX_SHADERC");
        unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(Zombies(), 0);
    }
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
}

} // namespace
