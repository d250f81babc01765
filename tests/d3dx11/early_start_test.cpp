// The compiler process starts at the process entry, before wWinMain and any
// compile: the first compile then uses that child, and a program that never
// compiles still reaps it when it ends. It does not start while the cache
// will answer the compiles of the program's last run.
#include "tests/d3dx11/support.h"

#include <dirent.h>
#include <functional>
#include <memory>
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

// The process entry starts the compiler before wWinMain, and the first
// compile uses that child rather than starting its own.
TEST(d3dx11EarlyStart, TheEntryStartsTheCompilerThatTheFirstCompileUses) {
    const d3dx11test::TempDir cache;
    const d3dx11test::ScopedEnv noRecord("XDG_CACHE_HOME",
                                         (d3dx11test::Cwd() + "/" + cache.Name()).c_str());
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
    const d3dx11test::TempDir cache;
    const d3dx11test::ScopedEnv noRecord("XDG_CACHE_HOME",
                                         (d3dx11test::Cwd() + "/" + cache.Name()).c_str());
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
// start it as before, and a wrong guess costs only a later start. The run
// after that finds the record mended.
TEST(d3dx11EarlyStart, TheEntryStartsNoCompilerWhileTheCacheAnswersTheLastRun) {
    using d3dx11test::Cwd;
    using d3dx11test::ScopedEnv;
    struct Scene {
        std::string cache;  // XDG_CACHE_HOME
        std::string shader; // the compiled file, absolute
        std::vector<std::unique_ptr<ScopedEnv>> environment;
    };
    struct Case {
        const char* name;
        std::function<void(Scene*)> change; // before the third run, for the third and fourth
        bool startedAtEntry;                // at the third run
        bool compiledByAChild;              // the third run's compile
        bool startedAgain;                  // at the fourth run's entry
    };
    const auto shaderFiles = [](const Scene* scene) { return scene->cache + "/korvex/*.shader"; };
    const Case cases[] = {
        {"nothing changed", [](Scene*) {}, false, false, false},
        {"the file was edited",
         [](Scene* scene) {
             const std::string text = d3dx11test::ReadFile(scene->shader);
             std::ofstream(scene->shader, std::ios::trunc) << text << "// edited\n";
         },
         true, true, false},
        {"the entries were removed",
         [&](Scene* scene) { std::system(("rm -f " + shaderFiles(scene)).c_str()); }, true, true,
         false},
        // Still there, so the entry guesses they answer: the compile finds
        // them damaged and starts the compiler itself.
        {"the entries are damaged",
         [&](Scene* scene) {
             std::system(("for f in " + shaderFiles(scene) + "; do : >\"$f\"; done").c_str());
         },
         false, true, false},
        {"the record is damaged",
         [](Scene* scene) {
             std::system(
                 ("for f in " + scene->cache + "/korvex/.startup-*; do echo damaged >\"$f\"; done")
                     .c_str());
         },
         true, true, false},
        {"the cache is off",
         [](Scene* scene) {
             scene->environment.push_back(
                 std::make_unique<ScopedEnv>("KORVEX_SHADER_CACHE_DISABLE", "1"));
         },
         true, true, true},
        {"another compiler",
         [](Scene* scene) {
             const std::string other = scene->cache + "/korvex-shaderc";
             EXPECT_EQ(symlink((Cwd() + "/korvex-shaderc").c_str(), other.c_str()), 0);
             scene->environment.push_back(
                 std::make_unique<ScopedEnv>("KORVEX_SHADERC", other.c_str()));
         },
         true, true, false},
    };
    const std::string source = d3dx11test::ReadFile("../tests/d3dx11/fixtures/stages.hlsl");
    ASSERT_FALSE(source.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3dx11test::TempDir dir;
        Scene scene{Cwd() + "/" + dir.Name(), Cwd() + "/" + dir.Path("stages.hlsl"), {}};
        dir.Write("stages.hlsl", source);
        const ScopedEnv cache("XDG_CACHE_HOME", scene.cache.c_str());
        for (int run = 1; run <= 4; ++run) {
            if (run == 3)
                c.change(&scene);
            const ProgramRun ran = RunWindowProgram({"cached", scene.shader});
            SCOPED_TRACE("run " + std::to_string(run) + ": " + ran.said);
            EXPECT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0) << ran.status;
            int entry = 0;
            int compiler = 0;
            EXPECT_EQ(
                std::sscanf(ran.said.c_str(), "compiler %d\ncompiled by %d", &entry, &compiler), 2);
            // The first run has no record; the second has the first's, and
            // the cache answers its compile.
            const bool expected[][2] = {{true, true},
                                        {false, false},
                                        {c.startedAtEntry, c.compiledByAChild},
                                        {c.startedAgain, c.startedAgain}};
            EXPECT_EQ(entry != 0, expected[run - 1][0]) << "a compiler at the entry";
            EXPECT_EQ(compiler != 0, expected[run - 1][1]) << "a compiler after the compile";
        }
        EXPECT_EQ(Zombies(), 0);
    }
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
}

} // namespace
