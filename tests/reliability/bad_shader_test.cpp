// Bad shader files through the whole program: the real korvex binary, run from
// a scratch build/ folder with the bad file at ../misc/D3D11Korvex.sh, must end
// by itself with exit code 3 and one line on stderr naming the failure, in
// bounded time, whatever the file holds: nothing, garbage, too much, nesting
// or macros that no compiler can finish, or a compile error of each kind.
// Files that the platform draws must draw here, without a fault, until a
// SIGTERM, sent once the window shows a frame, closes the program with exit
// code 0.
#include "tests/support/run_binary.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A hang guard, not a timing: the slowest case (a compile that the compiler
// helper gives up on) takes about 10 s.
constexpr int kTimeLimitSeconds = 30;

const std::string& GoodShader() {
    static const std::string text = testrun::ReadFile(KORVEX_SHADER_FILE);
    return text;
}

// The good shader file with one piece of it replaced.
std::string Edited(std::initializer_list<std::pair<std::string, std::string>> edits) {
    std::string text = GoodShader();
    for (const auto& [from, to] : edits) {
        const size_t at = text.find(from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "the shader file no longer holds \"" << from << "\"";
            continue;
        }
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string Repeated(const std::string& piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Each macro doubles the one before: the last one expands to 2^40 tokens.
std::string MacroBomb() {
    std::string text = "#define A0 x +\n";
    for (int i = 1; i <= 40; ++i)
        text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" +
                std::to_string(i - 1) + "\n";
    return text + GoodShader() + "\nfloat Bomb(float x) { return A40 x; }\n";
}

// Each function calls the one before twice; glslang's legalisation inlines
// every call, 2^30 copies of the first.
std::string InliningBomb() {
    std::string functions = "float F0(float x) { return sin(x) * 1.5f + 0.25f; }\n";
    for (int i = 1; i <= 30; ++i)
        functions += "float F" + std::to_string(i) + "(float x) { return F" +
                     std::to_string(i - 1) + "(x) * F" + std::to_string(i - 1) + "(x + " +
                     std::to_string(i) + ".0f); }\n";
    return Edited({{"VertexOut VS(uint", functions + "VertexOut VS(uint"},
                   {"output.colour = kAxisColours[vertexId / 12];",
                    "output.colour = kAxisColours[vertexId / 12] * F30(float(vertexId));"}});
}

// The pixel shader's light passed through `count` statements, each using the
// value before it once (a chain that the GL driver grafts into one expression
// as deep), or, `reused`, twice.
std::string DependentStatements(size_t count, bool reused = false) {
    return Edited(
        {{"    return float4(input.colour * (kAmbient",
          "    float v = input.colour.x;\n" +
              Repeated(reused ? "    v = v * v + 0.0001f;\n" : "    v = v * 0.9999f + 0.0001f;\n",
                       count) +
              "    return float4(input.colour * saturate(v) * (kAmbient"}});
}

std::string Garbage(size_t size) {
    std::mt19937 random(12345);
    std::string text(size, '\0');
    for (char& c : text)
        c = static_cast<char>(random() & 0xFF);
    return text;
}

// Writes the bad file (or makes whatever stands in its place) at `path`.
using Maker = std::function<void(const std::string& path)>;

Maker Text(std::function<std::string()> make) {
    return [make](const std::string& path) {
        std::ofstream out(path, std::ios::binary);
        out << make();
    };
}

// 100 MB of shader-looking lines, written in pieces.
void Huge(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const std::string block =
        Repeated("float4 PS() : SV_Target { return 1.0f; } // padding\n", 20000);
    for (size_t written = 0; written < 100u << 20; written += block.size())
        out << block;
}

struct Case {
    const char* name;
    Maker make;
    // A piece of the one line on stderr that shows the failure was understood;
    // "{root}" stands for the scratch folder. Null: the file draws.
    const char* says;
    // The program's stack limit in KiB, as `ulimit -s`; 0 keeps the test's.
    unsigned stackKiB = 0;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // The message names the absolute path tried and the folder it was
        // resolved from.
        {"Missing", [](const std::string&) {},
         "cannot open the file '{root}/misc/D3D11Korvex.sh': No such file or directory (the "
         "working directory is '{root}/build')"},
        {"Directory", [](const std::string& path) { mkdir(path.c_str(), 0755); },
         "D3DX11CompileFromFileW failed"},
        // A reader that waits for a writer would never return.
        {"Fifo", [](const std::string& path) { mkfifo(path.c_str(), 0644); },
         "D3DX11CompileFromFileW failed"},
        {"Empty", Text([] { return std::string(); }), "'VS'"},
        {"BinaryGarbage", Text([] { return Garbage(64 << 10); }), "D3DX11CompileFromFileW failed"},
        {"NulBytes", Text([] { return std::string(4096, '\0'); }), "D3DX11CompileFromFileW failed"},
        {"HundredMegabytes", Huge, "D3DX11CompileFromFileW failed"},
        {"NestedParentheses", Text([] {
             return "float4 PS() : SV_Target { return " + Repeated("(", 100000) + "1" +
                    Repeated(")", 100000) + "; }\n";
         }),
         "D3DX11CompileFromFileW failed"},
        {"NestedBraces", Text([] {
             return "float4 PS() : SV_Target { " + Repeated("{", 100000) + Repeated("}", 100000) +
                    " return 1.0f; }\n";
         }),
         "D3DX11CompileFromFileW failed"},
        {"LongIdentifier", Text([] { return "float " + Repeated("x", 900000) + ";\n"; }),
         "D3DX11CompileFromFileW failed"},
        {"MacroBomb", Text(MacroBomb), "D3DX11CompileFromFileW failed"},
        {"InliningBomb", Text(InliningBomb), "D3DX11CompileFromFileW failed"},
        // Compile errors name the file and the line.
        {"SyntaxError", Text([] {
             return Edited({{"saturate(dot(normalize(input.normal), toLight));",
                             "saturate(dot(normalize(input.normal), toLight))"}});
         }),
         "D3D11Korvex.sh(9"},
        {"UndeclaredName", Text([] {
             return Edited({{"(kAmbient + (1.0f", "(kAmbience + (1.0f"}});
         }),
         "D3D11Korvex.sh(9"},
        {"ErrorDirective", Text([] { return "#error no shaders here\n" + GoodShader(); }),
         "D3D11Korvex.sh(1"},
        {"IncludeWithoutHandler", Text([] { return "#include \"common.hlsl\"\n" + GoodShader(); }),
         "D3DX11CompileFromFileW failed"},
        // The first two stages compile; the third entry is missing.
        {"MissingEntryPoint", Text([] {
             return Edited({{"float4 PS(GeometryOut", "float4 PixelMain(GeometryOut"}});
         }),
         "'PS'"},
        // "VS" is the geometry shader: glslang compiles it as vs_4_0 without
        // complaint, so the stage must be checked.
        {"GeometryShaderAsVertexShader", Text([] {
             return Edited({{"VertexOut VS(uint", "VertexOut VertexMain(uint"},
                            {"void GS(triangle", "void VS(triangle"}});
         }),
         "'VS'"},
        // A declaration that ends after its first word kills glslang in every
        // stage (found by tests/fuzz/run-fuzz).
        {"DeclarationCutShort", Text([] { return std::string("in\n"); }),
         "D3DX11CompileFromFileW failed"},
        // "GS" is a pixel shader: compiled as gs_4_0 it crashes glslang.
        {"PixelShaderAsGeometryShader", Text([] {
             return Edited({{"void GS(triangle", "void GeometryMain(triangle"},
                            {"float4 PS(GeometryOut", "float4 GS(GeometryOut"}});
         }),
         "'GS'"},
        // The platform ends a geometry shader at its declared count; llvmpipe
        // corrupted its heap (SIGSEGV, SIGABRT) on a triangle strip declared
        // with fewer than 3 vertices.
        {"GeometryShaderDeclaresTwoVertices", Text([] {
             return Edited({{"[maxvertexcount(3)]", "[maxvertexcount(2)]"}});
         }),
         nullptr},
        {"GeometryShaderDeclaresOneVertex", Text([] {
             return Edited({{"[maxvertexcount(3)]", "[maxvertexcount(1)]"}});
         }),
         nullptr},
        // Valid files, on which llvmpipe corrupted its heap (SIGABRT, SIGSEGV)
        // when one invocation ended more strips than max_vertices - 2.
        {"GeometryShaderEndsAStripAtEachVertex", Text([] {
             return Edited(
                 {{"        stream.Append(output);\n    }\n    stream.RestartStrip();",
                   "        stream.Append(output);\n        stream.RestartStrip();\n    }"}});
         }),
         nullptr},
        {"GeometryShaderEndsTwelveStrips", Text([] {
             return Edited(
                 {{"[maxvertexcount(3)]", "[maxvertexcount(12)]"},
                  {"        stream.Append(output);\n    }\n    stream.RestartStrip();",
                   Repeated("        stream.Append(output);\n        stream.RestartStrip();\n", 4) +
                       "    }"}});
         }),
         nullptr},
        {"GeometryShaderEndsLineStrips", Text([] {
             return Edited(
                 {{"[maxvertexcount(3)]", "[maxvertexcount(2)]"},
                  {"TriangleStream<GeometryOut>", "LineStream<GeometryOut>"},
                  {"        stream.Append(output);\n    }\n    stream.RestartStrip();",
                   "        stream.Append(output);\n        stream.RestartStrip();\n    }"}});
         }),
         nullptr},
        // 78 vertices of 13 scalars are 1014, inside the platform's 1024; what
        // the layer adds for llvmpipe must stay inside the driver's room.
        {"GeometryShaderAtOutputLimit", Text([] {
             return Edited({{"[maxvertexcount(3)]", "[maxvertexcount(78)]"}});
         }),
         nullptr},
        // 79 vertices of 13 scalars are 1027, past the platform's 1024.
        {"GeometryShaderPastOutputLimit", Text([] {
             return Edited({{"[maxvertexcount(3)]", "[maxvertexcount(79)]"}});
         }),
         "D3D11Korvex.sh(69,1): error: 'GS': maxvertexcount(79) times 13 output scalars"},
        // dcl_maxOutputVertexCount takes 1 to the limit:
        // learn.microsoft.com/windows/win32/direct3dhlsl/dcl-maxoutputvertexcount
        {"GeometryShaderDeclaresNoVertex", Text([] {
             return Edited({{"[maxvertexcount(3)]", "[maxvertexcount(0)]"}});
         }),
         "'GS': maxvertexcount(0) declares no vertex"},
        // "Pixel shaders can only write to parameters with the SV_Depth and
        // SV_Target system-value semantics"; COLOR is valid in the compiler's
        // compatibility mode alone, and the program compiles without it:
        // learn.microsoft.com/windows/win32/direct3dhlsl/dx-graphics-hlsl-semantics
        {"PixelShaderOutputMisspelt", Text([] {
             return Edited({{"float4 PS(GeometryOut input) : SV_Target",
                             "float4 PS(GeometryOut input) : SV_Targt"}});
         }),
         "'PS': invalid ps_4_0 output semantic 'SV_TARGT'"},
        {"PixelShaderOutputOfDirect3D9", Text([] {
             return Edited({{"float4 PS(GeometryOut input) : SV_Target",
                             "float4 PS(GeometryOut input) : COLOR7"}});
         }),
         "'PS': invalid ps_4_0 output semantic 'COLOR7'"},
        // A token with a terminal's control sequences in it: the compile
        // error quotes it, and the line shows each control byte escaped.
        {"ControlBytesInAToken", Text([] {
             return Edited({{"(kAmbient + (1.0f", "(kAmbient\x1b]2;owned\x07\x1b[2J + (1.0f"}});
         }),
         "D3D11Korvex.sh(95,43): error: '\\x1b': unexpected token"},
        // 20,000 statements, 1.4 MB of GLSL, overflowed the stack inside the
        // GL driver's compile (SIGSEGV); a chain within the layer's limit
        // draws, and so do more statements than that whose values are used
        // twice.
        {"DependentStatementsPastTheLimit", Text([] { return DependentStatements(20000); }),
         "operations, each used only by the next, is longer than the 4096 that this layer hands "
         "to the GL driver's compiler"},
        {"DependentStatementsWithinTheLimit", Text([] { return DependentStatements(4000); }),
         nullptr},
        // The same under a 1 MiB stack limit: the GL compile stands on a
        // stack of its own (SIGSEGV in the driver's compile before).
        {"DependentStatementsWithinTheLimitOnASmallStack",
         Text([] { return DependentStatements(4000); }), nullptr, 1024},
        {"StatementsOfValuesUsedTwice", Text([] { return DependentStatements(10000, true); }),
         nullptr},
        // Several Windows editors write a UTF-8 byte-order mark.
        {"ByteOrderMark", Text([] { return "\xEF\xBB\xBF" + GoodShader(); }), nullptr},
        // Only the pixel shader fails: the line says which entry and profile.
        {"PixelShaderOutputWithoutSemantic", Text([] {
             return Edited(
                 {{"float4 PS(GeometryOut input) : SV_Target", "float4 PS(GeometryOut input)"}});
         }),
         "while compiling 'PS' as ps_4_0"},
        // Shader model 4 allows 4096 temporary registers in all, indexable
        // ones included, and the platform's compiler refuses more. (Ten
        // million cost llvmpipe 1.7 GB in the program's own process.)
        {"IndexableArrayPastShaderModelLimit", Text([] {
             return Edited({{"float3 toLight = normalize(",
                             "float4 big[5000];\n"
                             "    big[uint(input.position.x) % 5000u] = input.position;\n"
                             "    float3 toLight = big[uint(input.position.y) % 5000u].xyz + "
                             "normalize("}});
         }),
         "D3DX11CompileFromFileW failed"},
    };
    return cases;
}

struct Ended : testrun::Ended {
    bool ranUntilClosed = false; // still running when SIGTERM came
    bool drew = false;           // its window showed a frame before that
};

// Runs korvex in `workDir`, killing it at the limit: offscreen, or, to be
// closed once it draws, on an X server of its own, where its window shows
// when it has presented a frame; then it is sent SIGTERM, as by a session.
Ended RunKorvex(const std::string& workDir, const std::string& stderrPath,
                bool closeOnceDrawn = false, unsigned stackKiB = 0) {
    Ended ended;
    testrun::Options options;
    options.workDir = workDir;
    options.stackKiB = stackKiB;
    // Mesa's own shader cache would skip the driver's compile of a file
    // that an earlier run drew: every run compiles, as a first start does.
    options.set = {"SDL_VIDEODRIVER=offscreen", "LIBGL_ALWAYS_SOFTWARE=1",
                   "MESA_SHADER_CACHE_DISABLE=true"};
    options.limit = std::chrono::seconds(kTimeLimitSeconds);
    std::unique_ptr<testrun::XServer> server;
    if (closeOnceDrawn) {
        server = std::make_unique<testrun::XServer>();
        if (!server->ok()) {
            ADD_FAILURE() << "Xvfb did not start";
            return ended;
        }
        // A sanitizer build lists the leak suppressions it used (SDL's X11
        // driver and D-Bus) at exit; that list is not a line of the program's.
        options.set = {"SDL_VIDEODRIVER=x11", "LIBGL_ALWAYS_SOFTWARE=1",
                       "MESA_SHADER_CACHE_DISABLE=true", "DISPLAY=" + server->display(),
                       "LSAN_OPTIONS=print_suppressions=0"};
        // Room for a slow start on a loaded machine, and for the close.
        options.limit = std::chrono::seconds(3 * kTimeLimitSeconds);
        options.whileRunning = [&](pid_t pid, double) {
            if (ended.ranUntilClosed)
                return;
            ended.ranUntilClosed = true;
            ended.drew = testrun::WaitForWindowShowing(testrun::WindowShows::kFrame, pid,
                                                       server->display(), workDir);
            kill(pid, SIGTERM);
        };
    }
    static_cast<testrun::Ended&>(ended) = testrun::Run(KORVEX_BINARY, options, stderrPath);
    if (!ended.started)
        ADD_FAILURE() << "cannot start " << KORVEX_BINARY;
    return ended;
}

// A scratch folder: build/ to run in, misc/ for the shader file.
class Scratch {
  public:
    Scratch() : dir_("korvex-bad-shader") {
        mkdir(build().c_str(), 0755);
        mkdir((root() + "/misc").c_str(), 0755);
    }
    bool ok() const { return dir_.ok(); }
    const std::string& root() const { return dir_.root(); }
    std::string build() const { return root() + "/build"; }
    std::string shader() const { return root() + "/misc/D3D11Korvex.sh"; }
    std::string stderrFile() const { return root() + "/stderr.txt"; }

  private:
    testrun::ScratchDir dir_;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// What a terminal acts on instead of showing; the line's own end aside.
const std::string& ControlBytesButLineEnd() {
    static const std::string bytes = [] {
        std::string all;
        for (char c = 1; c < 0x20; ++c)
            if (c != '\n')
                all += c;
        return all + '\x7f' + std::string(1, '\0');
    }();
    return bytes;
}

class BadShader : public ::testing::TestWithParam<Case> {};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_P(BadShader, FailsWithExitCodeThreeAndOneLineOrDraws) {
    const Case& c = GetParam();
    Scratch scratch;
    ASSERT_TRUE(scratch.ok());
    c.make(scratch.shader());

    if (c.says == nullptr) {
        const Ended ended =
            RunKorvex(scratch.build(), scratch.stderrFile(), /*closeOnceDrawn=*/true, c.stackKiB);
        std::printf("%s: exit %d in %.2f s: %s", c.name, ended.code, ended.seconds,
                    ended.said.empty() ? "(nothing said)\n" : ended.said.c_str());
        EXPECT_TRUE(ended.ranUntilClosed) << ended.said;
        EXPECT_TRUE(ended.drew) << "no frame in its window before it was closed";
        ASSERT_TRUE(ended.exited) << "killed by signal " << ended.signal << "\n" << ended.said;
        EXPECT_EQ(ended.code, 0) << ended.said;
        EXPECT_EQ(ended.said, "");
        return;
    }
    const Ended ended = RunKorvex(scratch.build(), scratch.stderrFile(), false, c.stackKiB);
    std::printf("%s: exit %d in %.2f s: %s", c.name, ended.code, ended.seconds,
                ended.said.empty() ? "(nothing said)\n" : ended.said.c_str());
    EXPECT_FALSE(ended.timedOut) << "still running after " << kTimeLimitSeconds << " s";
    ASSERT_TRUE(ended.exited) << "killed by signal " << ended.signal << "\n" << ended.said;
    EXPECT_EQ(ended.code, 3) << ended.said;
    EXPECT_EQ(std::count(ended.said.begin(), ended.said.end(), '\n'), 1) << ended.said;
    EXPECT_EQ(ended.said.find_first_of(ControlBytesButLineEnd()), std::string::npos)
        << "a control byte reaches the terminal: " << ended.said;
    EXPECT_EQ(ended.said.rfind("korvex: the renderer could not be created: ", 0), 0u) << ended.said;
    EXPECT_NE(ended.said.find(Replaced(c.says, "{root}", scratch.root())), std::string::npos)
        << ended.said;
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadShader, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
