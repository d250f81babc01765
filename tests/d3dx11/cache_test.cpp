// The compiled-shader cache: a compile that was answered before is answered
// from its entry without the compiler; anything that could make the entry
// wrong (a changed file, a damaged entry, another compiler, other limits)
// makes the compile run as if there were no cache; and a folder that cannot
// be used safely is not used at all.
#include "tests/d3dx11/support.h"

#include "platform/linux/d3dx11/compiler_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

namespace {

using d3dx11test::Compile;
using d3dx11test::Compiled;
using d3dx11test::Cwd;
using d3dx11test::Fixture;
using d3dx11test::ReadFile;
using d3dx11test::TempDir;

const std::string kStages = Fixture("stages.hlsl");

const char kColour[] = "float4 PS() : SV_Target { return float4(0.25, 0.5, 0.75, 1.0); }\n";
const char kColourChanged[] = "float4 PS() : SV_Target { return float4(0.75, 0.5, 0.75, 1.0); }\n";
const char kColourBroken[] = "float4 PS() : SV_Target { return float4(0.25, 0.5, 0.75, 1.0) }\n";

// The names of the entries in `folder`, sorted.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    if (dir)
        closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::string& path, const std::string& data) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
    close(fd);
}

// One compile, and whether it needed the compiler process: the child is
// stopped first, so a running child afterwards was started for this compile.
struct Outcome {
    HRESULT hr = E_FAIL;
    std::string glsl;
    std::string errors;
    bool compiled = false; // the compiler ran
};

Outcome CompileOnce(const std::string& file, const char* entry, const char* profile) {
    d3dx11::StopCompiler();
    Compiled out;
    Compile(&out, file, entry, profile);
    Outcome outcome;
    outcome.hr = out.hr;
    outcome.glsl = out.Glsl(profile[0] == 'v'   ? shaderblob::kVertex
                            : profile[0] == 'g' ? shaderblob::kGeometry
                                                : shaderblob::kPixel);
    outcome.errors = out.Errors();
    outcome.compiled = probe::CompilerPid() != 0;
    return outcome;
}

class d3dx11Cache : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = Cwd() + "/" + dir_.Name() + "/cache";
        probe::SetShaderCacheFolder(folder_);
    }
    void TearDown() override {
        probe::SetShaderCacheFolder("");
        unsetenv("KORVEX_SHADERC");
        d3dx11::StopCompiler();
    }

    // The file's compile answered and kept.
    Outcome Keep(const std::string& file, const char* entry, const char* profile) {
        Outcome outcome = CompileOnce(file, entry, profile);
        EXPECT_EQ(outcome.hr, S_OK) << outcome.errors;
        EXPECT_TRUE(outcome.compiled);
        return outcome;
    }

    std::string OnlyEntry() {
        const std::vector<std::string> entries = Entries(folder_);
        EXPECT_EQ(entries.size(), 1u);
        return entries.empty() ? std::string() : folder_ + "/" + entries[0];
    }

    TempDir dir_;
    std::string folder_;
};

TEST_F(d3dx11Cache, AKeptCompileIsAnsweredWithoutTheCompiler) {
    const Outcome first = Keep(kStages, "VS", "vs_4_0");
    ASSERT_FALSE(first.glsl.empty());
    const Outcome again = CompileOnce(kStages, "VS", "vs_4_0");
    EXPECT_EQ(again.hr, S_OK);
    EXPECT_FALSE(again.compiled);
    EXPECT_EQ(again.glsl, first.glsl);
    EXPECT_EQ(again.errors, first.errors);
}

// A compile that succeeds with warnings gives them back from its entry too.
TEST_F(d3dx11Cache, AKeptCompileKeepsItsWarnings) {
    dir_.Write("warns.hlsl",
               "[unknown] float4 VS(float4 p : POSITION) : SV_Position { return p; }\n");
    const Outcome first = Keep(dir_.WindowsPath("warns.hlsl"), "VS", "vs_4_0");
    ASSERT_NE(first.errors.find("warning"), std::string::npos) << first.errors;
    const Outcome again = CompileOnce(dir_.WindowsPath("warns.hlsl"), "VS", "vs_4_0");
    EXPECT_EQ(again.hr, S_OK);
    EXPECT_FALSE(again.compiled);
    EXPECT_EQ(again.errors, first.errors);
}

TEST_F(d3dx11Cache, TheFolderIsPrivateAndEntriesAreTheUsersOnly) {
    Keep(kStages, "PS", "ps_4_0");
    struct stat info {};
    ASSERT_EQ(stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::vector<std::string> entries = Entries(folder_);
    ASSERT_FALSE(entries.empty());
    for (const std::string& entry : entries) {
        ASSERT_EQ(stat((folder_ + "/" + entry).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << entry;
        EXPECT_EQ(entry.size(), 32u + 7u) << entry; // XXH3-128 in hex, and ".shader"
    }
}

// The whole file is the key: a change that keeps its size and time stamp is
// still seen, and so is a change that makes it fail.
TEST_F(d3dx11Cache, AChangedFileIsCompiledAgain) {
    const std::string file = dir_.Path("colour.hlsl");
    WriteFile(file, kColour);
    struct stat original {};
    ASSERT_EQ(stat(file.c_str(), &original), 0);
    const Outcome kept = Keep(file, "PS", "ps_4_0");
    ASSERT_NE(kept.glsl.find("0.25"), std::string::npos) << kept.glsl;

    WriteFile(file, kColourChanged);
    const timespec times[2] = {original.st_atim, original.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const Outcome changed = CompileOnce(file, "PS", "ps_4_0");
    EXPECT_EQ(changed.hr, S_OK) << changed.errors;
    EXPECT_TRUE(changed.compiled);
    EXPECT_EQ(changed.glsl.find("0.25"), std::string::npos) << changed.glsl;

    WriteFile(file, kColourBroken);
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const Outcome broken = CompileOnce(file, "PS", "ps_4_0");
    EXPECT_EQ(broken.hr, E_FAIL);
    EXPECT_TRUE(broken.compiled);
    EXPECT_TRUE(broken.glsl.empty());
    EXPECT_NE(broken.errors.find("error"), std::string::npos) << broken.errors;

    // And back: the first version's entry is still good.
    WriteFile(file, kColour);
    const Outcome back = CompileOnce(file, "PS", "ps_4_0");
    EXPECT_EQ(back.hr, S_OK);
    EXPECT_FALSE(back.compiled);
    EXPECT_EQ(back.glsl, kept.glsl);
}

TEST_F(d3dx11Cache, TheEntryPointProfileFlagsAndMacrosAreInTheKey) {
    const Outcome kept = Keep(kStages, "VS", "vs_4_0");
    EXPECT_TRUE(CompileOnce(kStages, "VS", "vs_5_0").compiled);

    d3dx11::StopCompiler();
    Compiled rowMajor;
    Compile(&rowMajor, kStages, "VS", "vs_4_0", D3D10_SHADER_PACK_MATRIX_ROW_MAJOR);
    EXPECT_EQ(rowMajor.hr, S_OK) << rowMajor.Errors();
    EXPECT_NE(probe::CompilerPid(), 0);

    d3dx11::StopCompiler();
    const D3D10_SHADER_MACRO defines[] = {{"UNUSED", "1"}, {nullptr, nullptr}};
    Compiled defined;
    Compile(&defined, kStages, "VS", "vs_4_0", d3dx11test::kProgramFlags, defines);
    EXPECT_EQ(defined.hr, S_OK) << defined.Errors();
    EXPECT_NE(probe::CompilerPid(), 0);

    // None of them disturbed the first one's entry.
    const Outcome again = CompileOnce(kStages, "VS", "vs_4_0");
    EXPECT_FALSE(again.compiled);
    EXPECT_EQ(again.glsl, kept.glsl);
}

TEST_F(d3dx11Cache, AFailedCompileIsNeverKept) {
    const std::string broken = Fixture("syntax_error.hlsl");
    for (int i = 0; i < 2; ++i) {
        const Outcome failed = CompileOnce(broken, "main", "vs_4_0");
        EXPECT_EQ(failed.hr, E_FAIL);
        EXPECT_TRUE(failed.compiled);
    }
    EXPECT_TRUE(Entries(folder_).empty());
}

TEST_F(d3dx11Cache, ADamagedEntryIsIgnoredAndReplaced) {
    const Outcome kept = Keep(kStages, "GS", "gs_4_0");
    const std::string entry = OnlyEntry();
    const std::string good = ReadFile(entry);
    ASSERT_FALSE(good.empty());

    struct Damage {
        const char* name;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[flipped.size() - 5] ^= 0x20; // inside the kept GLSL or messages
    std::string wrongMagic = good;
    wrongMagic[0] = 'X';
    const Damage damages[] = {
        {"a flipped byte", flipped},
        {"cut short", good.substr(0, good.size() / 2)},
        {"one byte more", good + "!"},
        {"empty", ""},
        {"garbage", std::string(4096, '\x5a')},
        {"another magic", wrongMagic},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        WriteFile(entry, damage.bytes);
        const Outcome outcome = CompileOnce(kStages, "GS", "gs_4_0");
        EXPECT_EQ(outcome.hr, S_OK) << outcome.errors;
        EXPECT_TRUE(outcome.compiled);
        EXPECT_EQ(outcome.glsl, kept.glsl);
        EXPECT_EQ(ReadFile(entry), good) << "the entry is written anew";
    }
}

// A whole, checksummed entry of another request under this request's name is
// still not this request's.
TEST_F(d3dx11Cache, AnEntryOfAnotherRequestIsNotTaken) {
    const Outcome vs = Keep(kStages, "VS", "vs_4_0");
    const std::string vsEntry = OnlyEntry();
    const std::string vsBytes = ReadFile(vsEntry);
    const Outcome ps = Keep(kStages, "PS", "ps_4_0");
    std::vector<std::string> entries = Entries(folder_);
    ASSERT_EQ(entries.size(), 2u);
    const std::string psEntry =
        folder_ + "/" + (folder_ + "/" + entries[0] == vsEntry ? entries[1] : entries[0]);

    WriteFile(psEntry, vsBytes);
    const Outcome outcome = CompileOnce(kStages, "PS", "ps_4_0");
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_TRUE(outcome.compiled);
    EXPECT_EQ(outcome.glsl, ps.glsl);
    EXPECT_NE(outcome.glsl, vs.glsl);
}

// Another build of the compiler, told by its build ID, has entries of its own.
TEST_F(d3dx11Cache, AnotherCompilerHasEntriesOfItsOwn) {
    Keep(kStages, "VS", "vs_4_0");
    const std::string binary = ReadFile(d3dx11::CompilerPath());
    ASSERT_FALSE(binary.empty());

    // The same compiler copied elsewhere is the same compiler.
    const std::string copy = Cwd() + "/" + dir_.Path("korvex-shaderc");
    WriteFile(copy, binary);
    ASSERT_EQ(chmod(copy.c_str(), 0700), 0);
    setenv("KORVEX_SHADERC", copy.c_str(), 1);
    EXPECT_FALSE(CompileOnce(kStages, "VS", "vs_4_0").compiled);

    // One with another build ID is not. The ID is the descriptor of the
    // note named "GNU" of type 3 (NT_GNU_BUILD_ID), here 20 bytes of SHA-1.
    const std::string note("\x04\0\0\0\x14\0\0\0\x03\0\0\0GNU\0", 16);
    const size_t at = binary.find(note);
    ASSERT_NE(at, std::string::npos);
    std::string other = binary;
    other[at + note.size()] ^= 0x01;
    const std::string otherCopy = Cwd() + "/" + dir_.Path("other-shaderc");
    WriteFile(otherCopy, other);
    ASSERT_EQ(chmod(otherCopy.c_str(), 0700), 0);
    setenv("KORVEX_SHADERC", otherCopy.c_str(), 1);
    const Outcome outcome = CompileOnce(kStages, "VS", "vs_4_0");
    EXPECT_EQ(outcome.hr, S_OK) << outcome.errors;
    EXPECT_TRUE(outcome.compiled);
}

TEST_F(d3dx11Cache, TheCompilersLimitsAreInTheKey) {
    Keep(kStages, "VS", "vs_4_0");
    const d3dx11::CompilerLimits saved = d3dx11::GetCompilerLimits();
    d3dx11::CompilerLimits tighter = saved;
    tighter.memoryBytes /= 2;
    probe::SetCompilerLimits(tighter);
    EXPECT_TRUE(CompileOnce(kStages, "VS", "vs_4_0").compiled);
    probe::SetCompilerLimits(saved);
    EXPECT_FALSE(CompileOnce(kStages, "VS", "vs_4_0").compiled);
}

// A folder that cannot be made, cannot be written, or could be written by
// others or through a link: the compile works as without a cache.
TEST_F(d3dx11Cache, AFolderThatCannotBeUsedIsLeftAlone) {
    const std::string base = Cwd() + "/" + dir_.Name();
    const std::string plainFile = base + "/plain";
    WriteFile(plainFile, "not a folder");
    const std::string shared = base + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    const std::string real = base + "/real";
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    const std::string link = base + "/link";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    const std::string readOnly = base + "/read-only";
    ASSERT_EQ(mkdir(readOnly.c_str(), 0500), 0);

    struct Case {
        const char* name;
        std::string folder;
        std::string watched; // must stay empty
    };
    const Case cases[] = {
        {"under a plain file", plainFile + "/cache", ""},
        {"a plain file", plainFile, ""},
        {"writable by others", shared, shared},
        {"a symbolic link", link, real},
        {"relative", dir_.Name() + "/relative", dir_.Name() + "/relative"},
        {"read-only", readOnly, readOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // NOTE: root writes to read-only folders; the case holds for others.
        if (c.folder == readOnly && geteuid() == 0)
            continue;
        probe::SetShaderCacheFolder(c.folder);
        for (int i = 0; i < 3; ++i) {
            const Outcome outcome = CompileOnce(kStages, "PS", "ps_4_0");
            EXPECT_EQ(outcome.hr, S_OK) << outcome.errors;
            EXPECT_TRUE(outcome.compiled);
        }
        if (!c.watched.empty()) {
            EXPECT_TRUE(Entries(c.watched).empty());
        }
    }
    EXPECT_EQ(ReadFile(plainFile), "not a folder");
}

TEST_F(d3dx11Cache, TheOldestEntriesGoPastTheLimit) {
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
    // Entries of an earlier day, and an unrelated file that is not touched.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (int i = 0; i < d3dx11::kMaxCacheEntries + 20; ++i) {
        char name[80];
        std::snprintf(name, sizeof name, "%064x.shader", i);
        const std::string path = folder_ + "/" + name;
        WriteFile(path, "old");
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    }
    WriteFile(folder_ + "/notes.txt", "mine");
    const Outcome kept = Keep(kStages, "VS", "vs_4_0");
    const std::vector<std::string> entries = Entries(folder_);
    EXPECT_EQ(entries.size(), size_t(d3dx11::kMaxCacheEntries) + 1);
    EXPECT_EQ(ReadFile(folder_ + "/notes.txt"), "mine");
    EXPECT_FALSE(CompileOnce(kStages, "VS", "vs_4_0").compiled) << "the newest entry stays";
    EXPECT_EQ(kept.hr, S_OK);
}

TEST(d3dx11CacheFolder, FollowsXdgCacheHomeElseHome) {
    probe::UseDefaultShaderCacheFolder();
    const char* savedXdg = std::getenv("XDG_CACHE_HOME");
    const std::string xdg = savedXdg ? savedXdg : "";
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";

    setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
    EXPECT_EQ(d3dx11::ShaderCacheFolder(), "/somewhere/cache/korvex");
    // A relative XDG_CACHE_HOME is ignored, as the XDG rules say.
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(d3dx11::ShaderCacheFolder(), "/home/someone/.cache/korvex");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(d3dx11::ShaderCacheFolder(), "/home/someone/.cache/korvex");
    setenv("KORVEX_SHADER_CACHE_DISABLE", "1", 1);
    EXPECT_EQ(d3dx11::ShaderCacheFolder(), "");
    unsetenv("KORVEX_SHADER_CACHE_DISABLE");
    unsetenv("HOME");
    EXPECT_EQ(d3dx11::ShaderCacheFolder(), "");

    if (savedXdg)
        setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
    if (savedHome)
        setenv("HOME", home.c_str(), 1);
    probe::SetShaderCacheFolder("");
}

} // namespace
