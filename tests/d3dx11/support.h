// Helpers of the D3DX11 tests: one compile with its outputs, and files made
// for a test in a folder of its own. Tests run in build/, so the fixtures are
// "..\tests\d3dx11\fixtures\NAME", named the Windows way as the program does.
#pragma once

#include "platform/linux/base/blob_format.h"
#include "platform/linux/d3dx11/shader_cache.h"
#include "platform/linux/probe/probe_d3dx11.h"
#include "platform/linux/include/d3dx11.h"

#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace d3dx11test {

// NOTE: the tests see the compiler itself, never the compiled-shader cache,
// unless a test gives the cache a folder of its own (cache_test.cpp).
inline const bool kCacheOffForTests = [] {
    probe::SetShaderCacheFolder("");
    return true;
}();

constexpr UINT kProgramFlags =
    D3D10_SHADER_ENABLE_STRICTNESS | D3D10_SHADER_PACK_MATRIX_COLUMN_MAJOR;

inline std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

inline std::string Fixture(const std::string& name) {
    return "..\\tests\\d3dx11\\fixtures\\" + name;
}

// One call and all it gave back. Owns the blobs.
struct Compiled {
    HRESULT hr = S_OK;
    HRESULT reported = S_OK; // *pHResult
    ID3D10Blob* shader = nullptr;
    ID3D10Blob* errors = nullptr;

    Compiled() = default;
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled() {
        if (shader)
            shader->Release();
        if (errors)
            errors->Release();
    }

    std::string Errors() const {
        return errors ? static_cast<const char*>(errors->GetBufferPointer()) : std::string();
    }
    // The GLSL of a blob for `stage`, or "" when the blob does not pass as one.
    std::string Glsl(shaderblob::Stage stage) const {
        size_t size = 0;
        const char* payload = shader ? shaderblob::Payload(shader->GetBufferPointer(),
                                                           shader->GetBufferSize(), stage, &size)
                                     : nullptr;
        return payload ? std::string(payload, size) : std::string();
    }
};

inline void Compile(Compiled* out, const std::string& file, const char* entry, const char* profile,
                    UINT flags = kProgramFlags, const D3D10_SHADER_MACRO* defines = nullptr) {
    const std::wstring path = Wide(file);
    out->reported = 1;
    out->hr = D3DX11CompileFromFileW(path.c_str(), defines, nullptr, entry, profile, flags, 0,
                                     nullptr, &out->shader, &out->errors, &out->reported);
}

// A folder in the working directory for a test's own files, named relative
// to it; removed with everything in it at the end.
class TempDir {
  public:
    TempDir() : name_("d3dx11-test-" + std::to_string(getpid())) {
        std::system(("rm -rf " + name_ + " && mkdir " + name_).c_str());
    }
    ~TempDir() {
        std::system(("chmod -R u+rwx " + name_ + " 2>/dev/null; rm -rf " + name_).c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Name() const { return name_; }
    // The Unix path and the Windows-style path of a file in the folder.
    std::string Path(const std::string& file) const { return name_ + "/" + file; }
    std::string WindowsPath(const std::string& file) const { return name_ + "\\" + file; }

    void Write(const std::string& file, const std::string& text) const {
        std::ofstream out(Path(file), std::ios::binary | std::ios::trunc);
        out << text;
    }

  private:
    std::string name_;
};

// The working directory, absolute.
inline std::string Cwd() {
    char path[4096];
    return getcwd(path, sizeof path) != nullptr ? path : "";
}

// Sets an environment variable, or unsets it for nullptr, until the end of
// the scope, which puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// The whole file, or "" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

// One compile in a forked child, after `prepare` has set the child up: what
// the call answered, its error text when asked for, and how the child ended
// (0 when the call made no shader, 1 when it did).
struct ChildCompile {
    int status = -1; // the child's wait status
    bool answered = false;
    HRESULT hr = S_OK;
    std::string errors;
};

template <class Prepare>
ChildCompile CompileInChild(const std::wstring& path, const char* entry, const char* profile,
                            UINT flags, bool wantErrors, Prepare prepare) {
    ChildCompile run;
    int pipe[2];
    if (::pipe(pipe) != 0) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe[0]);
        prepare();
        ID3D10Blob* shader = nullptr;
        ID3D10Blob* errors = nullptr;
        const HRESULT hr =
            D3DX11CompileFromFileW(path.c_str(), nullptr, nullptr, entry, profile, flags, 0,
                                   nullptr, &shader, wantErrors ? &errors : nullptr, nullptr);
        (void)!write(pipe[1], &hr, sizeof hr);
        if (errors != nullptr)
            (void)!write(pipe[1], errors->GetBufferPointer(),
                         std::strlen(static_cast<const char*>(errors->GetBufferPointer())));
        _exit(shader == nullptr ? 0 : 1);
    }
    close(pipe[1]);
    run.answered = read(pipe[0], &run.hr, sizeof run.hr) == static_cast<ssize_t>(sizeof run.hr);
    char buffer[512];
    for (ssize_t got; (got = read(pipe[0], buffer, sizeof buffer)) > 0;)
        run.errors.append(buffer, static_cast<size_t>(got));
    close(pipe[0]);
    EXPECT_EQ(waitpid(child, &run.status, 0), child);
    return run;
}

} // namespace d3dx11test
