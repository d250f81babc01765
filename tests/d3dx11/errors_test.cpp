// How D3DX11CompileFromFileW fails: the code, *pHResult, cleared outputs and
// the error blob's text, which names the file as given and the line.
#include "tests/d3dx11/support.h"

#include "platform/linux/probe/probe.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using d3dx11test::Compile;
using d3dx11test::Compiled;
using d3dx11test::Fixture;
using d3dx11test::TempDir;

const std::string kStages = Fixture("stages.hlsl");

// A real folder in absolute form, as the system resolves it: a message names
// the path tried and where from.
std::string RealFolder(const std::string& folder) {
    // realpath writes up to PATH_MAX bytes into a buffer given by the caller. If the folder cannot
    // be resolved the result is empty, so the expected message then lacks its folder and the
    // comparison fails.
    char buffer[PATH_MAX];
    return realpath(folder.c_str(), buffer) ? buffer : "";
}

// Builds the expected line from the path as the caller gave it and the absolute path tried on
// disk, which differ in slashes and in being relative. It has no closing newline: a prefix match
// needs none, and a comparison of the whole text must add one.
std::string CannotOpen(const std::string& shown, const std::string& tried, const char* why) {
    return shown + ": error: cannot open the file '" + tried + "': " + why +
           " (the working directory is '" + d3dx11test::Cwd() + "')";
}

// One call and the result it must give. The code in hr is expected twice, as the return value and
// through *pHResult. The const char* members only point at their text, so that text must live
// until ExpectFailure returns.
struct FailureCase {
    const char* what;
    std::string file;
    const char* entry;
    const char* profile;
    HRESULT hr;
    std::vector<std::string> messages; // each must start a line of the error text
};

// Makes the call and checks all its outputs. A failed ASSERT returns from this function only, so a
// loop over cases goes on to the next one.
void ExpectFailure(const FailureCase& c) {
    SCOPED_TRACE(c.what);
    // Outputs the call must clear before it does anything else.
    ID3D10Blob* const stale = reinterpret_cast<ID3D10Blob*>(1);
    // Starting from an address that is not null tells a call that stores null from one that leaves
    // the output alone.
    ID3D10Blob* shader = stale;
    ID3D10Blob* errors = stale;
    // 1 is S_FALSE, a success code that no case expects, so a call that does not write *pHResult
    // is noticed.
    HRESULT reported = 1;
    const std::wstring path = d3dx11test::Wide(c.file);
    const HRESULT hr =
        D3DX11CompileFromFileW(path.c_str(), nullptr, nullptr, c.entry, c.profile,
                               d3dx11test::kProgramFlags, 0, nullptr, &shader, &errors, &reported);
    EXPECT_EQ(hr, c.hr);
    EXPECT_EQ(reported, c.hr);
    EXPECT_EQ(shader, nullptr);
    // Both checks must come before the blob is used: a call that left the output alone would
    // otherwise have its errors read through address 1.
    ASSERT_NE(errors, stale);
    ASSERT_NE(errors, nullptr);
    // Copied with the blob's own size rather than up to the first NUL, so that the checks below
    // can see the NUL and anything after it.
    const std::string text(static_cast<const char*>(errors->GetBufferPointer()),
                           errors->GetBufferSize());
    // Release answers the references left, so 0 shows that the call handed over the only one. The
    // text was copied above because the blob ends here.
    EXPECT_EQ(errors->Release(), 0u);
    // NUL-terminated, the NUL counted in the size.
    ASSERT_GT(text.size(), 1u);
    EXPECT_EQ(text.back(), '\0');
    // The first NUL is also the last byte, so no other NUL cuts the text short for a caller that
    // reads it as a C string.
    EXPECT_EQ(std::strlen(text.c_str()), text.size() - 1);
    // With a newline in front, the first line can be searched for like the others: "\n" + message
    // matches only where a line starts. What follows the message on its line is free, unless the
    // message itself ends in "\n".
    const std::string lines = "\n" + text;
    for (const std::string& message : c.messages)
        EXPECT_NE(lines.find("\n" + message), std::string::npos) << message << "\nin:" << lines;
}

// The positions in the messages are lines and columns of the fixtures, so an edit to a fixture may
// need new numbers here. The last cases give a valid entry point of one stage to another stage's
// profile: some are refused for the kind of shader, others for a semantic that the profile does
// not take.
TEST(d3dx11Errors, CompileFailuresNameTheFileAndLine) {
    const std::string syntax = Fixture("syntax_error.hlsl");
    const std::string undeclared = Fixture("undeclared.hlsl");
    // Some cases sit just past a limit. With 16 scalars a vertex, 64 vertices make exactly 1024
    // and 65 make 1040. Render targets are numbered 0 to 7, so SV_TARGET8 is one too far, and an
    // array that starts at SV_TARGET7 has room for one element only.
    const FailureCase cases[] = {
        {"syntax error",
         syntax,
         "PS",
         "ps_4_0",
         E_FAIL,
         {syntax + "(6,10): error: ';': Expected", syntax + "(6,10): error: HLSL parsing failed"}},
        {"undeclared name",
         undeclared,
         "PS",
         "ps_4_0",
         E_FAIL,
         // The entry point and profile close each error line.
         {undeclared +
          "(5,21): error: 'brightness': unknown variable while compiling 'PS' as ps_4_0\n"}},
        // The platform's limit on a geometry shader's output: the declared
        // count times the scalars of one vertex.
        {"geometry output past 1024 scalars",
         Fixture("geometry_limits.hlsl"),
         "PastLimit",
         "gs_4_0",
         E_FAIL,
         {Fixture("geometry_limits.hlsl") +
          "(39,1): error: 'PastLimit': maxvertexcount(65) times 16 output scalars a vertex is "
          "1040, more than the 1024 that gs_4_0 allows while compiling 'PastLimit' as gs_4_0\n"}},
        // dcl_maxOutputVertexCount takes "a 32-bit unsigned integer between 1
        // and n": learn.microsoft.com/windows/win32/direct3dhlsl/dcl-maxoutputvertexcount
        {"geometry shader of no vertex",
         Fixture("geometry_limits.hlsl"),
         "NoVertex",
         "gs_4_0",
         E_FAIL,
         {Fixture("geometry_limits.hlsl") +
          "(47,1): error: 'NoVertex': maxvertexcount(0) declares no vertex; the count must be at "
          "least 1"}},
        // "Pixel shaders can only write to parameters with the SV_Depth and
        // SV_Target system-value semantics", and COLOR is Direct3D 9's, valid
        // in the compatibility mode only (the program compiles without it):
        // learn.microsoft.com/windows/win32/direct3dhlsl/dx-graphics-hlsl-semantics
        {"pixel output of a misspelt semantic",
         Fixture("pixel_outputs.hlsl"),
         "Misspelt",
         "ps_4_0",
         E_FAIL,
         {Fixture("pixel_outputs.hlsl") +
          "(33,1): error: 'Misspelt': invalid ps_4_0 output semantic 'SV_TARGT'"}},
        {"pixel output of Direct3D 9's COLOR",
         Fixture("pixel_outputs.hlsl"),
         "Colour",
         "ps_4_0",
         E_FAIL,
         {Fixture("pixel_outputs.hlsl") +
          "(39,1): error: 'Colour': invalid ps_4_0 output semantic 'COLOR7'"}},
        // Eight render targets, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT.
        {"pixel output past the last render target",
         Fixture("pixel_outputs.hlsl"),
         "PastLast",
         "ps_5_0",
         E_FAIL,
         {Fixture("pixel_outputs.hlsl") +
          "(44,1): error: 'PastLast': invalid ps_5_0 output semantic 'SV_TARGET8'"}},
        {"pixel output array past the last render target",
         Fixture("pixel_outputs.hlsl"),
         "ArrayPastLast",
         "ps_4_0",
         E_FAIL,
         {Fixture("pixel_outputs.hlsl") + "(49,1): error: 'ArrayPastLast': output semantic "
                                          "'SV_TARGET7' does not fit the 8 render targets"}},
        {"two pixel outputs for one render target",
         Fixture("pixel_outputs.hlsl"),
         "TakenTwice",
         "ps_4_0",
         E_FAIL,
         {Fixture("pixel_outputs.hlsl") +
          "(61,1): error: 'TakenTwice': output semantic 'SV_TARGET0' takes a render target that "
          "another output takes"}},
        {"#include without a handler",
         Fixture("include.hlsl"),
         "PS",
         "ps_4_0",
         E_FAIL,
         {Fixture("include.hlsl") + "(2,1): error: '#include': Could not process include "
                                    "directive for header name: common.hlsl"}},
        {"missing entry point",
         kStages,
         "Main",
         "vs_4_0",
         E_FAIL,
         {kStages + ": error: 'Main': entry point not found"}},
        {"geometry entry as vs_4_0",
         kStages,
         "GS",
         "vs_4_0",
         E_FAIL,
         {kStages + "(43,1): error: 'GS' is a geometry shader entry point"}},
        {"geometry entry as ps_5_0",
         kStages,
         "GS",
         "ps_5_0",
         E_FAIL,
         {kStages + "(43,1): error: 'GS' is a geometry shader entry point"}},
        {"vertex entry as gs_4_0",
         kStages,
         "VS",
         "gs_4_0",
         E_FAIL,
         {kStages + "(23,1): error: 'VS' is not a geometry shader: a gs_4_0 entry point needs "
                    "[maxvertexcount(n)]"}},
        // glslang alone crashes on this one (SIGSEGV in handleAssign).
        {"pixel entry as gs_4_0",
         kStages,
         "PS",
         "gs_4_0",
         E_FAIL,
         {kStages + "(63,1): error: 'PS' is not a geometry shader"}},
        {"vertex entry as ps_4_0",
         kStages,
         "VS",
         "ps_4_0",
         E_FAIL,
         {kStages + "(23,1): error: 'VS': invalid ps_4_0 input semantic 'SV_VERTEXID'"}},
        {"pixel entry as vs_4_0",
         kStages,
         "PS",
         "vs_4_0",
         E_FAIL,
         {kStages + "(63,1): error: 'PS': invalid vs_4_0 output semantic 'SV_TARGET'"}},
    };
    for (const FailureCase& c : cases)
        ExpectFailure(c);
}

TEST(d3dx11Errors, FilesThatCannotBeReadFailBeforeCompiling) {
    d3dx11test::TempDir dir;
    // 2^20 + 1 = 1048577 bytes, one past the limit, and all of them spaces, so that only the size
    // can be at fault.
    dir.Write("large.hlsl", std::string((1u << 20) + 1, ' '));
    // The shader's text is 39 bytes with its two newlines, so the file has 1048576 - 40 + 39 =
    // 1048575 bytes, one below the limit. Changing that text changes the size, and the 40 must
    // follow it.
    dir.Write("limit.hlsl",
              std::string((1u << 20) - 40, ' ') + "\nfloat4 PS() : SV_Target { return 1; }\n");
    const std::string missing = Fixture("missing.hlsl");
    // realpath needs a path that exists, so for a missing file the nearest existing folder is
    // resolved and the rest is appended. The rest is written with forward slashes even where the
    // name given has backslashes. /dev/zero has no end, so it has to be refused by its type and
    // not by reading it until it is too large.
    const FailureCase cases[] = {
        // D3DX11 answers a file it cannot open with D3D11_ERROR_FILE_NOT_FOUND.
        {"missing file",
         missing,
         "VS",
         "vs_4_0",
         D3D11_ERROR_FILE_NOT_FOUND,
         {CannotOpen(missing, RealFolder("../tests/d3dx11/fixtures") + "/missing.hlsl",
                     "No such file or directory")}},
        {"missing folder",
         "..\\no-such-folder\\x.hlsl",
         "VS",
         "vs_4_0",
         D3D11_ERROR_FILE_NOT_FOUND,
         {CannotOpen("..\\no-such-folder\\x.hlsl", RealFolder("..") + "/no-such-folder/x.hlsl",
                     "No such file or directory")}},
        {"a directory",
         dir.Name(),
         "VS",
         "vs_4_0",
         D3D11_ERROR_FILE_NOT_FOUND,
         {CannotOpen(dir.Name(), RealFolder(dir.Name()), "it is a directory")}},
        {"a device",
         "/dev/zero",
         "VS",
         "vs_4_0",
         D3D11_ERROR_FILE_NOT_FOUND,
         {CannotOpen("/dev/zero", "/dev/zero", "it is not a regular file")}},
        {"over 1 MiB",
         dir.WindowsPath("large.hlsl"),
         "VS",
         "vs_4_0",
         E_FAIL,
         {dir.WindowsPath("large.hlsl") +
          ": error: the file is too large (1048577 bytes; the limit is 1048576)"}},
    };
    for (const FailureCase& c : cases)
        ExpectFailure(c);

    Compiled limit;
    Compile(&limit, dir.WindowsPath("limit.hlsl"), "PS", "ps_4_0");
    EXPECT_EQ(limit.hr, S_OK) << "a file just under the limit compiles: " << limit.Errors();
}

// The counterpart of the failures above: input that looks unusual or lies right at a limit must
// still be accepted, so a check made too strict fails here.
TEST(d3dx11Errors, WhatThePlatformTakesCompiles) {
    d3dx11test::TempDir dir;
    // A UTF-8 byte-order mark, as several Windows editors write.
    dir.Write("bom.hlsl",
              "\xEF\xBB\xBF" + d3dx11test::ReadFile("../tests/d3dx11/fixtures/stages.hlsl"));
    Compiled bom;
    // The mark's three bytes stand before the first token of the source, so this compile works
    // only if they are not taken for shader text.
    Compile(&bom, dir.WindowsPath("bom.hlsl"), "PS", "ps_4_0");
    EXPECT_EQ(bom.hr, S_OK) << bom.Errors();
    // Exactly at the geometry shader's output limit.
    Compiled atLimit;
    Compile(&atLimit, Fixture("geometry_limits.hlsl"), "AtLimit", "gs_4_0");
    EXPECT_EQ(atLimit.hr, S_OK) << atLimit.Errors();
}

TEST(d3dx11Errors, AFileWithoutReadPermissionFails) {
    d3dx11test::TempDir dir;
    // A copy, because the mode is changed next and the shared fixture must stay readable for the
    // other tests.
    dir.Write("locked.hlsl", d3dx11test::ReadFile("../tests/d3dx11/fixtures/stages.hlsl"));
    // Mode 0 takes the read permission from the owner too, so a test run by an ordinary user needs
    // no change of user.
    ASSERT_EQ(chmod(dir.Path("locked.hlsl").c_str(), 0), 0);
    // Root reads any file: the compile runs in a child that drops to nobody.
    const d3dx11test::ChildCompile run = d3dx11test::CompileInChild(
        d3dx11test::Wide(dir.WindowsPath("locked.hlsl")), "VS", "vs_4_0", 0x810, true, [] {
            // The group goes first: once the user is no longer root, the process may not change
            // its group. If either call fails the child ends with code 1 instead of compiling as
            // root, which could read the file and would test nothing.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(1);
        });
    EXPECT_TRUE(run.answered);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.hr, D3D11_ERROR_FILE_NOT_FOUND);
    // The whole text is compared here, not the start of a line, so this error must be the only
    // one. CannotOpen leaves out the newline, which is added for that reason.
    EXPECT_EQ(run.errors, CannotOpen(dir.WindowsPath("locked.hlsl"),
                                     RealFolder(dir.Name()) + "/locked.hlsl", "Permission denied") +
                              "\n");
}

// Two kinds of refusal share one code. Names such as cs_5_0 are real profiles outside the
// supported set, and the message says so; the others are not profiles at all. The match is exact:
// a trailing space, capitals or an unknown minor version make a name invalid.
TEST(d3dx11Errors, ProfilesOtherThanVsGsPsOfModels4And5AreInvalid) {
    const struct {
        const char* profile;
        const char* message;
    } cases[] = {
        {"vs_3_0", "the profile 'vs_3_0' is not one this layer compiles"},
        {"cs_5_0", "the profile 'cs_5_0' is not one this layer compiles"},
        {"ps_4_0_level_9_1", "the profile 'ps_4_0_level_9_1' is not one this layer compiles"},
        {"", "invalid profile ''"},
        {"ps_4_0 ", "invalid profile 'ps_4_0 '"},
        {"VS_4_0", "invalid profile 'VS_4_0'"},
        {"vs_4_2", "invalid profile 'vs_4_2'"},
    };
    // The file and entry point are good ones, so the profile alone can cause the failure. It also
    // serves as the name of the case in the trace.
    for (const auto& c : cases)
        ExpectFailure({c.profile,
                       kStages,
                       "VS",
                       c.profile,
                       E_INVALIDARG,
                       {kStages + ": error: " + c.message}});
}

// Each of the first four calls leaves out one required argument: the file, the entry point, the
// profile, then the place for the shader.
TEST(d3dx11Errors, MissingArgumentsAreInvalidAndReportedThroughPHResult) {
    const std::wstring file = d3dx11test::Wide(kStages);
    ID3D10Blob* shader = reinterpret_cast<ID3D10Blob*>(1);
    ID3D10Blob* errors = reinterpret_cast<ID3D10Blob*>(1);
    HRESULT reported = 1;
    EXPECT_EQ(D3DX11CompileFromFileW(nullptr, nullptr, nullptr, "VS", "vs_4_0", 0, 0, nullptr,
                                     &shader, &errors, &reported),
              E_INVALIDARG);
    EXPECT_EQ(reported, E_INVALIDARG);
    EXPECT_EQ(shader, nullptr);
    // Unlike a bad profile, a missing file name yields no error text, so a caller must test the
    // blob for null before reading it.
    EXPECT_EQ(errors, nullptr);

    // Set again because the call above cleared it; a null left from there would prove nothing
    // about the next call.
    shader = reinterpret_cast<ID3D10Blob*>(1);
    // The error blob and *pHResult are left out as well, which must be allowed: the answer is
    // still E_INVALIDARG and the shader output is still cleared.
    EXPECT_EQ(D3DX11CompileFromFileW(file.c_str(), nullptr, nullptr, nullptr, "vs_4_0", 0, 0,
                                     nullptr, &shader, nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(shader, nullptr);
    EXPECT_EQ(D3DX11CompileFromFileW(file.c_str(), nullptr, nullptr, "VS", nullptr, 0, 0, nullptr,
                                     &shader, nullptr, nullptr),
              E_INVALIDARG);
    reported = 1;
    // Without a place for the shader the call is refused, yet the code still arrives through
    // *pHResult.
    EXPECT_EQ(D3DX11CompileFromFileW(file.c_str(), nullptr, nullptr, "VS", "vs_4_0", 0, 0, nullptr,
                                     nullptr, nullptr, &reported),
              E_INVALIDARG);
    EXPECT_EQ(reported, E_INVALIDARG);

    // Both packings at once.
    Compiled both;
    // The two flags contradict each other, so the call must refuse the pair rather than let one of
    // them win.
    Compile(&both, kStages, "VS", "vs_4_0",
            D3D10_SHADER_PACK_MATRIX_ROW_MAJOR | D3D10_SHADER_PACK_MATRIX_COLUMN_MAJOR);
    EXPECT_EQ(both.hr, E_INVALIDARG);
    EXPECT_EQ(both.shader, nullptr);
}

TEST(d3dx11Errors, IncludeHandlersAndThreadPumpsAreNotImplemented) {
    const std::wstring file = d3dx11test::Wide(kStages);
    // Neither address holds an object. The call has to refuse them on not being null alone, since
    // calling a method through either would crash the test.
    auto* include = reinterpret_cast<ID3D10Include*>(8);
    auto* pump = reinterpret_cast<ID3DX11ThreadPump*>(8);
    ID3D10Blob* shader = nullptr;
    ID3D10Blob* errors = nullptr;
    EXPECT_EQ(D3DX11CompileFromFileW(file.c_str(), nullptr, include, "VS", "vs_4_0", 0, 0, nullptr,
                                     &shader, &errors, nullptr),
              E_NOTIMPL);
    EXPECT_EQ(shader, nullptr);
    // An ASSERT, because the next lines read and release the blob.
    ASSERT_NE(errors, nullptr);
    // The string is built up to the first NUL, so it relies on the text being terminated. The
    // message must name the argument that was refused.
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("pInclude"),
              std::string::npos);
    errors->Release();
    // The pump is refused in the same way when the caller asks for no error text.
    EXPECT_EQ(D3DX11CompileFromFileW(file.c_str(), nullptr, nullptr, "VS", "vs_4_0", 0, 0, pump,
                                     &shader, nullptr, nullptr),
              E_NOTIMPL);
    EXPECT_EQ(shader, nullptr);
}

TEST(d3dx11Errors, AnInjectedFaultFailsTheCallWithItsCode) {
    probe::Reset();
    // The 2 picks the second call counted from the Reset above. The calls on either side must
    // succeed, which shows that the fault hits one call and leaves nothing behind for the next.
    probe::FailCall("D3DX11CompileFromFileW", 2, E_OUTOFMEMORY);
    Compiled first, second, third;
    Compile(&first, kStages, "VS", "vs_4_0");
    Compile(&second, kStages, "VS", "vs_4_0");
    Compile(&third, kStages, "VS", "vs_4_0");
    // The results are already held in the three objects, so the probe is reset before any check
    // and the fault cannot reach a later test.
    probe::Reset();
    EXPECT_EQ(first.hr, S_OK);
    EXPECT_EQ(second.hr, E_OUTOFMEMORY);
    EXPECT_EQ(second.reported, E_OUTOFMEMORY);
    EXPECT_EQ(second.shader, nullptr);
    EXPECT_EQ(third.hr, S_OK);
}

// Shader model 4 has 4096 temporary registers, local arrays included; a shader
// that needs more fails here as it would on the platform, instead of reaching
// the GL driver with an array it may not survive.
TEST(d3dx11Errors, ArraysPastTheTemporaryRegisterLimitFail) {
    struct Case {
        int elements;
        bool compiles;
    };
    // Each float4 element takes one register of four components: 4000 elements leave 96 of the
    // 4096 for the rest of the shader, while 5000 cannot fit.
    const Case cases[] = {{4000, true}, {5000, false}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        const std::string file = "array" + std::to_string(c.elements) + ".hlsl";
        // The loop writes every element and the one returned depends on p.x, known only when the
        // shader runs, so the compiler cannot replace the array with a few plain variables and
        // avoid the limit.
        dir.Write(file, "float4 PS(float4 p : SV_Position) : SV_Target {\n"
                        "    float4 big[" +
                            std::to_string(c.elements) +
                            "];\n"
                            "    for (int i = 0; i < " +
                            std::to_string(c.elements) +
                            "; ++i) big[i] = p * i;\n"
                            "    return big[int(p.x) % " +
                            std::to_string(c.elements) + "];\n}\n");
        Compiled out;
        Compile(&out, dir.WindowsPath(file), "PS", "ps_4_0");
        if (c.compiles) {
            EXPECT_EQ(out.hr, S_OK) << out.Errors();
        } else {
            EXPECT_EQ(out.hr, E_FAIL);
            // E_FAIL alone could come from any mistake in the generated source, so the text must
            // show that the register limit was the cause.
            EXPECT_NE(out.Errors().find("temporary registers"), std::string::npos) << out.Errors();
        }
    }
}

} // namespace
