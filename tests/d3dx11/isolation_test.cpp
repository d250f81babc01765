// The compiler process: a shader that crashes glslang, runs away or eats
// memory fails its own compile and nothing else; the child inherits nothing
// of the program's, is reaped, and ends with the program.
#include "tests/d3dx11/support.h"

#include "platform/linux/d3dx11/compiler_process.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace {

using d3dx11test::Compile;
using d3dx11test::Compiled;
using d3dx11test::Fixture;

const std::string kStages = Fixture("stages.hlsl");
const std::string kCrash = Fixture("glslang_crash.hlsl");
const std::string kBomb = Fixture("macro_bomb.hlsl");

// The state letter of /proc/PID/stat ('R', 'S', 'Z'...), or 0 when the
// process is gone.
char ProcessState(int pid) {
    const std::string stat = d3dx11test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Children of this process that ended and were never reaped.
int ZombieChildren() {
    int zombies = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        const std::string stat =
            d3dx11test::ReadFile(std::string("/proc/") + entry->d_name + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == getpid() && state == 'Z')
            ++zombies;
    }
    if (proc)
        closedir(proc);
    return zombies;
}

int Threads(int pid) {
    int count = 0;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr)
        count += entry->d_name[0] != '.';
    if (dir)
        closedir(dir);
    return count;
}

void ExpectTheCompilerWorks() {
    Compiled out;
    Compile(&out, kStages, "VS", "vs_4_0");
    EXPECT_EQ(out.hr, S_OK) << out.Errors();
    EXPECT_NE(out.Glsl(shaderblob::kVertex), "");
}

class d3dx11Isolation : public ::testing::Test {
  protected:
    // The child never ends idle here unless a test says so, so that what a
    // test checks of its child cannot change under it on a loaded machine.
    void SetUp() override {
        saved_ = d3dx11::GetCompilerLimits();
        LimitIdle(0);
    }
    void TearDown() override { probe::SetCompilerLimits(saved_); }

    void Limit(unsigned timeoutMs, unsigned cpuSeconds, uint64_t memoryBytes) {
        d3dx11::CompilerLimits limits;
        limits.timeoutMs = timeoutMs;
        limits.cpuSeconds = cpuSeconds;
        limits.memoryBytes = memoryBytes;
        limits.idleMs = 0;
        probe::SetCompilerLimits(limits);
    }

    void LimitIdle(unsigned idleMs) {
        d3dx11::CompilerLimits limits;
        limits.idleMs = idleMs;
        probe::SetCompilerLimits(limits);
    }

  private:
    d3dx11::CompilerLimits saved_;
};

// Waits up to 20 s for the process to end (a zombie or gone).
bool Ends(int pid) {
    for (int ms = 0; ms < 20000; ++ms) {
        const char state = ProcessState(pid);
        if (state == 'Z' || state == 0)
            return true;
        usleep(1000);
    }
    return false;
}

TEST_F(d3dx11Isolation, AChildIdlePastItsBoundEndsAndALaterCompileStartsAnother) {
    LimitIdle(100);
    ExpectTheCompilerWorks();
    const int idle = probe::CompilerPid();
    ASSERT_NE(idle, 0);
    EXPECT_TRUE(Ends(idle)) << "the idle child lives on";
    ExpectTheCompilerWorks();
    EXPECT_NE(probe::CompilerPid(), idle);
    EXPECT_EQ(ProcessState(idle), 0) << "the ended child is reaped";
}

// The bound counts from a compile: a child started ahead of the first one
// waits for it however long that takes.
TEST_F(d3dx11Isolation, AChildStartedAheadWaitsForItsFirstCompile) {
    LimitIdle(20);
    d3dx11::StartCompiler();
    const int early = probe::CompilerPid();
    ASSERT_NE(early, 0);
    usleep(300 * 1000);
    EXPECT_NE(ProcessState(early), 'Z');
    ExpectTheCompilerWorks();
    EXPECT_EQ(probe::CompilerPid(), early);
}

// With a bound of 1 ms, the child often ends just as the next request goes
// out, in each of the ways that can meet it; every compile still works.
TEST_F(d3dx11Isolation, AChildThatEndsAsTheRequestGoesOutCostsNoCompile) {
    LimitIdle(1);
    std::set<int> children;
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        usleep(useconds_t(i % 4) * 500);
        ExpectTheCompilerWorks();
        children.insert(probe::CompilerPid());
    }
    EXPECT_GT(children.size(), 1u);
    // The last child may have ended since; every one before it is reaped.
    d3dx11::StopCompiler();
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST_F(d3dx11Isolation, AShaderThatCrashesGlslangFailsAndTheNextCompileWorks) {
    ExpectTheCompilerWorks();
    const int before = probe::CompilerPid();
    ASSERT_NE(before, 0);

    Compiled crashed;
    Compile(&crashed, kCrash, "main", "vs_4_0");
    EXPECT_EQ(crashed.hr, E_FAIL);
    EXPECT_EQ(crashed.reported, E_FAIL);
    EXPECT_EQ(crashed.shader, nullptr);
    EXPECT_EQ(crashed.Errors(), kCrash +
                                    ": error: the shader compiler crashed (signal 11, SIGSEGV) "
                                    "while compiling 'main' as vs_4_0\n");
    EXPECT_EQ(probe::CompilerPid(), 0) << "the dead child is forgotten";
    EXPECT_EQ(ProcessState(before), 0) << "and reaped";
    EXPECT_EQ(ZombieChildren(), 0);

    ExpectTheCompilerWorks();
    EXPECT_NE(probe::CompilerPid(), before);
}

TEST_F(d3dx11Isolation, AChildKilledBetweenCompilesIsReplacedUnnoticed) {
    ExpectTheCompilerWorks();
    const int pid = probe::CompilerPid();
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // Dead, and so are its other threads (ASan has one), which hold its
    // socket open until they end.
    while (ProcessState(pid) != 'Z' || Threads(pid) > 1)
        usleep(1000);
    ExpectTheCompilerWorks();
    EXPECT_NE(probe::CompilerPid(), pid);
    EXPECT_EQ(ProcessState(pid), 0);
}

// Each limit alone, the others far away; the file expands to 2^29 terms.
struct RunawayLimit {
    const char* name;
    int wallMs;
    int cpuSeconds;
    uint64_t memory;
    HRESULT hr;
    const char* what; // the line's words between "the shader compiler" and the stage
};
const RunawayLimit kRunawayLimits[] = {
    {"wall clock", 300, 60, 16ull << 30, E_FAIL, "timed out after 300 ms and was stopped"},
    {"CPU time", 60000, 1, 16ull << 30, E_FAIL, "ran past its CPU time limit of 1 s"},
#ifndef KORVEX_ASAN
    {"memory", 60000, 60, 256ull << 20, E_OUTOFMEMORY, "ran out of memory (its limit is 256 MiB)"},
#endif
};

TEST_F(d3dx11Isolation, ACompileThatRunsAwayIsStoppedByEachLimit) {
    for (const RunawayLimit& limit : kRunawayLimits) {
        SCOPED_TRACE(limit.name);
        Limit(limit.wallMs, limit.cpuSeconds, limit.memory);
        Compiled out;
        Compile(&out, kBomb, "PS", "ps_4_0");
        EXPECT_EQ(out.hr, limit.hr);
        EXPECT_EQ(out.Errors(), kBomb + ": error: the shader compiler " + limit.what +
                                    " while compiling 'PS' as ps_4_0\n");
        EXPECT_EQ(out.shader, nullptr);
        // The next compile starts a new child, whose start-up alone can take
        // longer than 300 ms on a loaded machine: checked with room to start.
        Limit(60000, 60, 16ull << 30);
        ExpectTheCompilerWorks();
    }
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST_F(d3dx11Isolation, AnOrdinaryCompileFitsTheMemoryLimit) {
    Limit(60000, 60, 256ull << 20);
    ExpectTheCompilerWorks();
}

#ifdef KORVEX_ASAN
// AddressSanitizer's child cannot take RLIMIT_AS; its RSS limit ends it.
TEST_F(d3dx11Isolation, ACompileThatExhaustsMemoryFails) {
    Limit(60000, 60, 256ull << 20);
    Compiled out;
    Compile(&out, kBomb, "PS", "ps_4_0");
    EXPECT_TRUE(FAILED(out.hr));
    EXPECT_NE(out.Errors().find("the shader compiler"), std::string::npos) << out.Errors();
    EXPECT_EQ(out.shader, nullptr);
    ExpectTheCompilerWorks();
}
#endif

// The program's own process out of memory in the call (the buffer for a
// 900 KB file cannot be had): E_OUTOFMEMORY, not an exception through the
// entry point.
TEST_F(d3dx11Isolation, TheCallOutOfMemoryAnswersEOutOfMemory) {
#ifdef KORVEX_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space; RLIMIT_AS cannot "
                    "be set under it";
#else
    d3dx11test::TempDir dir;
    dir.Write("large.hlsl",
              std::string(900u << 10, ' ') + "\nfloat4 PS() : SV_Target { return 1; }\n");
    const std::wstring path = d3dx11test::Wide(dir.WindowsPath("large.hlsl"));
    const d3dx11test::ChildCompile run =
        d3dx11test::CompileInChild(path, "PS", "ps_4_0", 0, false, [] {
            // What is mapped now and 256 KiB more: no room for the file's buffer.
            std::ifstream statm("/proc/self/statm");
            unsigned long long pages = 0;
            statm >> pages;
            const rlim_t bytes = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (256u << 10);
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        });
    const int status = run.status;
    ASSERT_TRUE(WIFEXITED(status))
        << "the call ended the process by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(run.answered);
    EXPECT_EQ(run.hr, E_OUTOFMEMORY);
#endif
}

TEST_F(d3dx11Isolation, TheChildInheritsOnlyItsOwnDescriptors) {
    const int leaky = open("/dev/null", O_RDONLY); // without O_CLOEXEC
    ASSERT_GE(leaky, 0);
    d3dx11::StopCompiler();
    ExpectTheCompilerWorks();
    const std::string fds = "/proc/" + std::to_string(probe::CompilerPid()) + "/fd";
    std::set<std::string> open;
    DIR* dir = opendir(fds.c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            open.insert(entry->d_name);
    }
    closedir(dir);
    close(leaky);
    // stdin, stdout and stderr on /dev/null, and the socket.
    EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2", "3"}));
    for (const char* standard : {"0", "1", "2"}) {
        char path[256] = {};
        ASSERT_GT(readlink((fds + "/" + standard).c_str(), path, sizeof path - 1), 0);
        EXPECT_STREQ(path, "/dev/null") << "descriptor " << standard;
    }
    char target[256] = {};
    ASSERT_GT(readlink((fds + "/3").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target).compare(0, 8, "socket:["), 0) << target;
}

// Compiles in a forked copy of this process, which then ends by `end`;
// returns the pid of the compiler child that the copy started.
int CompilerOfAForkedProgram(void (*end)()) {
    int pipe[2];
    EXPECT_EQ(::pipe(pipe), 0);
    std::fflush(nullptr);
    const pid_t program = fork();
    if (program == 0) {
        close(pipe[0]);
        Compiled out;
        Compile(&out, kStages, "VS", "vs_4_0");
        const int compiler = out.hr == S_OK ? probe::CompilerPid() : 0;
        (void)!write(pipe[1], &compiler, sizeof compiler);
        end();
    }
    close(pipe[1]);
    int compiler = 0;
    EXPECT_EQ(read(pipe[0], &compiler, sizeof compiler), static_cast<ssize_t>(sizeof compiler));
    close(pipe[0]);
    int status = 0;
    EXPECT_EQ(waitpid(program, &status, 0), program);
    return compiler;
}

TEST_F(d3dx11Isolation, TheChildEndsWithTheProgram) {
    // The parent's own child is not the forked program's to stop.
    ExpectTheCompilerWorks();
    const int ours = probe::CompilerPid();

    // A program that exits normally stops and reaps its child itself.
    const int reaped = CompilerOfAForkedProgram([] { std::exit(0); });
    ASSERT_NE(reaped, 0);
    EXPECT_NE(reaped, ours);
    EXPECT_EQ(ProcessState(reaped), 0);

    // One that ends abruptly leaves an orphan, which must not outlive it.
    // Orphans come to this process to be reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const int orphan = CompilerOfAForkedProgram([] { _exit(0); });
    ASSERT_NE(orphan, 0);
    int status = 0;
    pid_t ended = 0;
    for (int ms = 0; ms < 10000 && ended == 0; ++ms) {
        ended = waitpid(orphan, &status, WNOHANG);
        usleep(1000);
    }
    EXPECT_EQ(ended, orphan) << "the orphaned compiler lives on";
    prctl(PR_SET_CHILD_SUBREAPER, 0);

    EXPECT_EQ(probe::CompilerPid(), ours);
    EXPECT_NE(ProcessState(ours), 0);
    ExpectTheCompilerWorks();
}

TEST_F(d3dx11Isolation, KorvexShadercNamesAnotherCompiler) {
    const std::string real = d3dx11::CompilerPath();
    d3dx11::StopCompiler();
    setenv("KORVEX_SHADERC", "/nonexistent/korvex-shaderc", 1);
    Compiled missing;
    Compile(&missing, kStages, "VS", "vs_4_0");
    EXPECT_EQ(missing.hr, E_FAIL);
    EXPECT_EQ(missing.Errors(),
              kStages + ": error: the shader compiler /nonexistent/korvex-shaderc cannot be run: "
                        "No such file or directory while compiling 'VS' as vs_4_0\n");

    setenv("KORVEX_SHADERC", real.c_str(), 1);
    ExpectTheCompilerWorks();
    d3dx11::StopCompiler();
    unsetenv("KORVEX_SHADERC");
}

TEST_F(d3dx11Isolation, CompilesFromManyThreadsShareOneChild) {
    ExpectTheCompilerWorks();
    const int pid = probe::CompilerPid();
    std::vector<std::thread> threads;
    HRESULT results[8];
    for (HRESULT& result : results) {
        threads.emplace_back([&result] {
            Compiled out;
            Compile(&out, kStages, "GS", "gs_4_0");
            result = out.hr;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (HRESULT result : results)
        EXPECT_EQ(result, S_OK);
    EXPECT_EQ(probe::CompilerPid(), pid);
}

} // namespace
