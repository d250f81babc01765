// What a successful D3DX11CompileFromFileW gives: a blob for its own stage
// only, with GLSL 4.50 for separable programs that the graphics half links.
#include "tests/d3dx11/support.h"

#include "platform/linux/d3dx11/compiler_process.h"
#include "platform/linux/probe/probe.h"

#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using d3dx11test::Compile;
using d3dx11test::Compiled;
using d3dx11test::Fixture;

// Compiles HLSL through the Compile helper and checks the GLSL, the stage and the messages that
// come back. Locations turns the varying declarations of one stage into a map from field name to
// location, so that the outputs of one stage can be compared with the inputs of the next.
// GlslInAProcessOfItsOwn gets a stage's GLSL from a forked child, as the yardstick for what a
// compile gives without earlier ones in the same process. Each test does its own compiles and
// needs no other test to have run before it.
const std::string kStages = Fixture("stages.hlsl");

struct StageCase {
    const char* entry;
    const char* profile;
    shaderblob::Stage stage;
    std::vector<const char*> glsl; // text the stage's GLSL must hold
};

const std::vector<const char*> kVertexGlsl = {"out gl_PerVertex", "gl_VertexID", "gl_Position ="};
const std::vector<const char*> kGeometryGlsl = {
    "layout(triangles) in;",
    // Declared 3, wanted 5 in GL (two more for a triangle strip), 10 scalars a vertex.
    "// korvex geometry output 3 5 10\nlayout(max_vertices = KORVEX_MAX_VERTICES, triangle_strip) "
    "out;",
    "in gl_PerVertex", "gl_in[", "out gl_PerVertex", "EmitVertex();", "EndPrimitive();"};
const std::vector<const char*> kPixelGlsl = {"layout(location = 0) out vec4"};

TEST(d3dx11Compile, EveryProfileGivesABlobForItsStageOnly) {
    // Three stages by three profile versions. The expected text depends on the stage alone, so a
    // newer profile has to give the same constructs as 4_0.
    const StageCase cases[] = {
        {"VS", "vs_4_0", shaderblob::kVertex, kVertexGlsl},
        {"VS", "vs_4_1", shaderblob::kVertex, kVertexGlsl},
        {"VS", "vs_5_0", shaderblob::kVertex, kVertexGlsl},
        {"GS", "gs_4_0", shaderblob::kGeometry, kGeometryGlsl},
        {"GS", "gs_4_1", shaderblob::kGeometry, kGeometryGlsl},
        {"GS", "gs_5_0", shaderblob::kGeometry, kGeometryGlsl},
        {"PS", "ps_4_0", shaderblob::kPixel, kPixelGlsl},
        {"PS", "ps_4_1", shaderblob::kPixel, kPixelGlsl},
        {"PS", "ps_5_0", shaderblob::kPixel, kPixelGlsl},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.profile);
        Compiled out;
        Compile(&out, kStages, c.entry, c.profile);
        ASSERT_EQ(out.hr, S_OK) << out.Errors();
        // The result is reported twice, as the return value and through the call's result pointer,
        // and the two have to agree.
        EXPECT_EQ(out.reported, S_OK);
        EXPECT_EQ(out.errors, nullptr) << out.Errors();
        ASSERT_NE(out.shader, nullptr);

        const std::string glsl = out.Glsl(c.stage);
        ASSERT_FALSE(glsl.empty()) << "the blob does not pass as its own stage";
        // The 13 characters are the whole version line with its newline. Comparing from position 0
        // also rules out anything in front of it, which GLSL allows only for comments and white
        // space.
        EXPECT_EQ(glsl.compare(0, 13, "#version 450\n"), 0) << glsl;
        EXPECT_NE(glsl.find("void main()"), std::string::npos);
        for (const char* text : c.glsl)
            EXPECT_NE(glsl.find(text), std::string::npos) << text << "\n" << glsl;
        // The cbuffer at register(b0), 208 bytes in HLSL's packing.
        EXPECT_NE(glsl.find("layout(binding = 0, std140) uniform SceneConstants"),
                  std::string::npos)
            << glsl;
        // Asking for the blob as each of the other two stages has to give nothing, so a blob
        // cannot be taken for a shader of the wrong stage.
        for (shaderblob::Stage other :
             {shaderblob::kVertex, shaderblob::kGeometry, shaderblob::kPixel}) {
            if (other != c.stage) {
                EXPECT_EQ(out.Glsl(other), "") << "passes as stage " << other;
            }
        }
        shaderblob::Header header;
        // Copied out instead of read in place, so that the check does not depend on how the buffer
        // is aligned.
        std::memcpy(&header, out.shader->GetBufferPointer(), sizeof header);
        EXPECT_STREQ(header.entryPoint, c.entry);
    }
}

TEST(d3dx11Compile, DamagedOrTruncatedBlobsFailValidation) {
    Compiled out;
    Compile(&out, kStages, "PS", "ps_4_0");
    ASSERT_EQ(out.hr, S_OK) << out.Errors();
    const auto* bytes = static_cast<const char*>(out.shader->GetBufferPointer());
    const std::string blob(bytes, out.shader->GetBufferSize());
    size_t size = 0;
    std::string damaged = blob;
    // Hits the middle of the payload, not the header. With a header of 100 bytes and a payload of
    // 900, 1000 / 2 + 100 / 2 is 550, and the payload runs from 100 to 999. The header stays
    // whole, so only a check over the payload's content can notice the change.
    damaged[damaged.size() / 2 + sizeof(shaderblob::Header) / 2] ^= 0x20;
    EXPECT_EQ(shaderblob::Payload(damaged.data(), damaged.size(), shaderblob::kPixel, &size),
              nullptr);
    // One byte short, with the header still promising the full payload.
    EXPECT_EQ(shaderblob::Payload(blob.data(), blob.size() - 1, shaderblob::kPixel, &size),
              nullptr);
    // The same copy passes when whole, which shows that the two refusals above come from the
    // damage and not from copying the blob.
    EXPECT_NE(shaderblob::Payload(blob.data(), blob.size(), shaderblob::kPixel, &size), nullptr);
}

// The register each "layout(location = KORVEX_LOCATION_<register>) in|out TYPE
// NAME" line names, which the device turns into one location for its every
// stage, keyed by the field the varying came from ("normal" of "input_normal").
std::map<std::string, std::string> Locations(const std::string& glsl,
                                             const std::string& direction) {
    std::map<std::string, std::string> found;
    const std::regex line("layout\\(location = KORVEX_LOCATION_(\\w+)\\) (?:flat )?(in|out) \\w+ "
                          "\\w*_(\\w+?)(?:\\[\\d*\\])?;");
    for (auto it = std::sregex_iterator(glsl.begin(), glsl.end(), line);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[2] == direction)
            found[(*it)[3]] = (*it)[1];
    }
    return found;
}

TEST(d3dx11Compile, VaryingsLineUpByTheirSemantics) {
    // The pixel shader reads NORMAL and TEXCOORD1 but not the geometry
    // shader's position, and declares them in the other order.
    Compiled vs, gs, ps;
    // The pixel shader goes first, against the order of the pipeline, so its inputs get their
    // locations before this test has compiled the stage that writes them.
    Compile(&ps, kStages, "PS", "ps_4_0");
    Compile(&vs, kStages, "VS", "vs_4_0");
    Compile(&gs, kStages, "GS", "gs_4_0");
    ASSERT_EQ(vs.hr, S_OK) << vs.Errors();
    ASSERT_EQ(gs.hr, S_OK) << gs.Errors();
    ASSERT_EQ(ps.hr, S_OK) << ps.Errors();

    const auto vsOut = Locations(vs.Glsl(shaderblob::kVertex), "out");
    const auto gsIn = Locations(gs.Glsl(shaderblob::kGeometry), "in");
    const auto gsOut = Locations(gs.Glsl(shaderblob::kGeometry), "out");
    const auto psIn = Locations(ps.Glsl(shaderblob::kPixel), "in");
    // Two varyings on each side of each interface. The sizes are checked before the lookups below,
    // since at() throws on a missing name, and a position that was given a location would make
    // three.
    ASSERT_EQ(vsOut.size(), 2u) << vs.Glsl(shaderblob::kVertex);
    ASSERT_EQ(gsIn.size(), 2u) << gs.Glsl(shaderblob::kGeometry);
    ASSERT_EQ(gsOut.size(), 2u) << gs.Glsl(shaderblob::kGeometry);
    ASSERT_EQ(psIn.size(), 2u) << ps.Glsl(shaderblob::kPixel);

    EXPECT_EQ(vsOut.at("normal"), gsIn.at("normal"));
    EXPECT_EQ(vsOut.at("color"), gsIn.at("color"));
    EXPECT_EQ(gsOut.at("normal"), psIn.at("normal"));
    EXPECT_EQ(gsOut.at("toLight"), psIn.at("toLight"));
    // One semantic, one location, in every stage.
    EXPECT_EQ(vsOut.at("normal"), gsOut.at("normal"));
    EXPECT_NE(vsOut.at("normal"), vsOut.at("color"));
    // These two never meet on one interface: color goes from vertex to geometry shader, toLight
    // from geometry to pixel shader. They still have to differ, because a location belongs to a
    // semantic and not to an interface.
    EXPECT_NE(gsOut.at("toLight"), vsOut.at("color"));
    EXPECT_NE(gsOut.at("toLight"), gsOut.at("normal"));
    // SV_Position stays a built-in.
    EXPECT_EQ(vsOut.count("pos"), 0u);
    EXPECT_EQ(gsOut.count("pos"), 0u);
}

struct StageOf {
    const char* entry;
    const char* profile;
    shaderblob::Stage stage;
};
constexpr StageOf kVs = {"VS", "vs_4_0", shaderblob::kVertex};
constexpr StageOf kGs = {"GS", "gs_4_0", shaderblob::kGeometry};
constexpr StageOf kPs = {"PS", "ps_4_0", shaderblob::kPixel};

// The GLSL of one stage of the fixture compiled alone, in a process of its
// own with nothing compiled before, as a program that finds the other stages
// in the shader cache compiles it.
std::string GlslInAProcessOfItsOwn(const StageOf& stage) {
    // The child writes its GLSL to out[1] and the parent reads it from out[0].
    int out[2];
    if (pipe(out) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        Compiled compiled;
        Compile(&compiled, kStages, stage.entry, stage.profile);
        const std::string glsl = compiled.Glsl(stage.stage);
        const bool written = write(out[1], glsl.data(), glsl.size()) == ssize_t(glsl.size());
        // _exit runs no exit handlers or static destructors, so the child has to stop its compiler
        // itself.
        d3dx11::StopCompiler();
        // _exit and not exit or return: the child is a copy of the test program and must neither
        // go on with the remaining tests nor flush output buffered by the parent. The exit status
        // tells the parent whether the text is whole.
        _exit(written && compiled.hr == S_OK ? 0 : 1);
    }
    // The parent has to give up its own copy of the write end; with it open, read would never
    // report the end and the loop below would hang.
    close(out[1]);
    std::string glsl;
    char buffer[4096];
    ssize_t got;
    // Reads to the end before waiting for the child. GLSL larger than the pipe's buffer blocks the
    // child in write until somebody reads, so calling waitpid first could leave both waiting for
    // each other.
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        glsl.append(buffer, size_t(got));
    close(out[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    // A failure comes back as text, not as an assertion. It holds no varying declarations, so
    // Locations finds none in it, and the callers' size checks fail and print it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? glsl : "the compile failed";
}

// Each stage alone in its own process still lines up with the others: a
// location follows from the semantic, not from what the process compiled.
TEST(d3dx11Compile, StagesCompiledInSeparateProcessesLineUp) {
    const std::string vs = GlslInAProcessOfItsOwn(kVs);
    const std::string gs = GlslInAProcessOfItsOwn(kGs);
    const std::string ps = GlslInAProcessOfItsOwn(kPs);
    const auto vsOut = Locations(vs, "out");
    const auto gsIn = Locations(gs, "in");
    const auto gsOut = Locations(gs, "out");
    const auto psIn = Locations(ps, "in");
    ASSERT_EQ(vsOut.size(), 2u) << vs;
    ASSERT_EQ(gsIn.size(), 2u) << gs;
    ASSERT_EQ(gsOut.size(), 2u) << gs;
    ASSERT_EQ(psIn.size(), 2u) << ps;
    // Compares the whole maps, so names as well as locations have to match between these two
    // stages.
    EXPECT_EQ(vsOut, gsIn);
    EXPECT_EQ(gsOut.at("normal"), psIn.at("normal"));
    EXPECT_EQ(gsOut.at("toLight"), psIn.at("toLight"));
}

// Whatever this process compiled before, and in whatever order, a stage's
// GLSL is the one it gets alone in a fresh process.
TEST(d3dx11Compile, AStageIsTheSameWhateverWasCompiledBefore) {
    // Taken first, before this test compiles anything in its own process.
    const std::map<std::string, std::string> alone = {{"VS", GlslInAProcessOfItsOwn(kVs)},
                                                      {"GS", GlslInAProcessOfItsOwn(kGs)},
                                                      {"PS", GlslInAProcessOfItsOwn(kPs)}};
    // The program's own shader file first: other semantics, met first.
    const std::string program = "..\\misc\\D3D11Korvex.sh";
    // Uses the same entry points and profiles as the fixture, so only the file tells these
    // compiles from the ones below.
    for (const StageOf& stage : {kVs, kGs, kPs}) {
        Compiled other;
        Compile(&other, program, stage.entry, stage.profile);
        ASSERT_EQ(other.hr, S_OK) << other.Errors();
    }
    // Each stage comes first in one of the orders.
    const std::vector<std::vector<StageOf>> orders = {
        {kPs, kGs, kVs}, {kGs, kPs, kVs}, {kVs, kGs, kPs}};
    for (const auto& order : orders) {
        for (const StageOf& stage : order) {
            SCOPED_TRACE(stage.entry);
            Compiled out;
            Compile(&out, kStages, stage.entry, stage.profile);
            ASSERT_EQ(out.hr, S_OK) << out.Errors();
            // Compares the complete text, so names, bindings and the order of declarations may not
            // change either, not only the locations.
            EXPECT_EQ(out.Glsl(stage.stage), alone.at(stage.entry));
        }
    }
}

// Two semantics of one shader that take the same register, or more registers
// than the stages have, fail its compile with a message that names them.
TEST(d3dx11Compile, SemanticsThatClashFailTheCompile) {
    struct ClashCase {
        const char* outputs; // members of the vertex shader's output
        const char* message;
    };
    const ClashCase cases[] = {
        {"float4x4 m : TEXCOORD0; float4 t : TEXCOORD2;",
         "'VS': output semantic 'TEXCOORD2' and 'TEXCOORD0' both take the register TEXCOORD2"},
        {"float4 a : NORMAL; float4 b : NORMAL0;", "'VS': output semantic 'NORMAL0' is used twice"},
        {"float4 a[33] : TEXCOORD0;",
         "'VS': output semantic 'TEXCOORD0' does not fit the 32 registers between stages"},
        {"float4x4 a[8] : TEXCOORD0; float4 b : COLOR0;",
         "'VS': output semantic 'COLOR0' does not fit the 32 registers between stages"},
    };
    d3dx11test::TempDir dir;
    for (const ClashCase& c : cases) {
        SCOPED_TRACE(c.outputs);
        dir.Write("clash.hlsl", std::string("struct O { float4 p : SV_Position; ") + c.outputs +
                                    " };\nO VS() { O o = (O)0; return o; }\n");
        Compiled out;
        Compile(&out, dir.WindowsPath("clash.hlsl"), "VS", "vs_4_0");
        EXPECT_EQ(out.hr, E_FAIL);
        EXPECT_NE(out.Errors().find(c.message), std::string::npos) << out.Errors();
    }
}

// Each SV_Target<n> output goes to render target n, whatever order the
// outputs come in; SV_Depth is the fragment's depth.
TEST(d3dx11Compile, PixelOutputsGoToTheTargetOfTheirIndex) {
    struct OutputCase {
        const char* entry;
        std::vector<std::string> glsl;
    };
    const OutputCase cases[] = {
        {"Third", {"layout(location = 3) out vec4 _entryPointOutput;"}},
        {"FirstAndSecond",
         {"layout(location = 1) out vec4 _entryPointOutput_second;",
          "layout(location = 0) out vec4 _entryPointOutput_first;", "gl_FragDepth ="}},
        {"LastTwo", {"layout(location = 6) out vec4 colours[2];"}},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.entry);
        Compiled out;
        Compile(&out, Fixture("pixel_outputs.hlsl"), c.entry, "ps_4_0");
        ASSERT_EQ(out.hr, S_OK) << out.Errors();
        const std::string glsl = out.Glsl(shaderblob::kPixel);
        for (const std::string& text : c.glsl)
            EXPECT_NE(glsl.find(text), std::string::npos) << text << "\n" << glsl;
    }
}

TEST(d3dx11Compile, MatrixPackingFollowsTheFlags) {
    // HLSL's column-major packing is GLSL's row_major as glslang lays it out;
    // column-major is also HLSL's default.
    const struct {
        UINT flags;
        bool rowMajorGlsl;
    } cases[] = {
        {D3D10_SHADER_ENABLE_STRICTNESS | D3D10_SHADER_PACK_MATRIX_COLUMN_MAJOR, true},
        {D3D10_SHADER_PACK_MATRIX_COLUMN_MAJOR, true},
        {0, true},
        {D3D10_SHADER_ENABLE_STRICTNESS | D3D10_SHADER_PACK_MATRIX_ROW_MAJOR, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Compiled out;
        Compile(&out, kStages, "VS", "vs_4_0", c.flags);
        ASSERT_EQ(out.hr, S_OK) << out.Errors();
        const std::string glsl = out.Glsl(shaderblob::kVertex);
        // Tests both ways: the qualifier has to be there for column-major flags and has to be
        // missing for row-major ones.
        EXPECT_EQ(glsl.find("layout(row_major) mat4 World;") != std::string::npos, c.rowMajorGlsl)
            << glsl;
    }
}

TEST(d3dx11Compile, MacrosAreDefinedForTheSource) {
    Compiled without;
    Compile(&without, Fixture("needs_define.hlsl"), "PS", "ps_4_0");
    EXPECT_EQ(without.hr, E_FAIL);
    EXPECT_NE(without.Errors().find("needs_define.hlsl(3,1): error: '#error': TINT is not defined"),
              std::string::npos)
        << without.Errors();

    // The pair of nulls ends the list. The value is three numbers with commas, and all of them
    // have to arrive as the first three components of the vec4, so the text is put in as it
    // stands.
    const D3D10_SHADER_MACRO defines[] = {{"TINT", "0.25, 0.5, 0.75"}, {nullptr, nullptr}};
    Compiled with;
    Compile(&with, Fixture("needs_define.hlsl"), "PS", "ps_4_0", d3dx11test::kProgramFlags,
            defines);
    ASSERT_EQ(with.hr, S_OK) << with.Errors();
    EXPECT_NE(with.Glsl(shaderblob::kPixel).find("vec4(0.25, 0.5, 0.75, 1.0)"), std::string::npos)
        << with.Glsl(shaderblob::kPixel);

    // A space and a semicolon cannot be part of a macro name. This is refused as a bad argument,
    // E_INVALIDARG, and not reported as a failed compile, E_FAIL.
    const D3D10_SHADER_MACRO invalid[] = {{"TINT ;", "1"}, {nullptr, nullptr}};
    Compiled bad;
    Compile(&bad, Fixture("needs_define.hlsl"), "PS", "ps_4_0", d3dx11test::kProgramFlags, invalid);
    EXPECT_EQ(bad.hr, E_INVALIDARG);
    EXPECT_EQ(bad.shader, nullptr);
}

TEST(d3dx11Compile, AFileEditedBetweenCompilesIsCompiledAfresh) {
    d3dx11test::TempDir dir;
    // A printf format, with %s for the red component. Both values put in are four characters long,
    // which keeps the file's size the same, and neither occurs elsewhere in the source, so finding
    // one in the GLSL tells which version was compiled.
    const std::string shader = "float4 PS() : SV_Target { return float4(%s, 0.0, 0.0, 1.0); }\n";
    char text[128];
    std::snprintf(text, sizeof text, shader.c_str(), "0.25");
    dir.Write("edited.hlsl", text);
    Compiled first;
    Compile(&first, dir.WindowsPath("edited.hlsl"), "PS", "ps_4_0");
    ASSERT_EQ(first.hr, S_OK) << first.Errors();
    EXPECT_NE(first.Glsl(shaderblob::kPixel).find("0.25"), std::string::npos);

    // Same size, same second: nothing but the text tells the two apart.
    std::snprintf(text, sizeof text, shader.c_str(), "0.75");
    dir.Write("edited.hlsl", text);
    Compiled second;
    Compile(&second, dir.WindowsPath("edited.hlsl"), "PS", "ps_4_0");
    ASSERT_EQ(second.hr, S_OK) << second.Errors();
    EXPECT_NE(second.Glsl(shaderblob::kPixel).find("0.75"), std::string::npos);
    EXPECT_EQ(second.Glsl(shaderblob::kPixel).find("0.25"), std::string::npos);

    // An edit that breaks the file has to fail too, instead of giving back the result of the last
    // good version.
    dir.Write("edited.hlsl", "float4 PS() : SV_Target { return nothing; }\n");
    Compiled broken;
    Compile(&broken, dir.WindowsPath("edited.hlsl"), "PS", "ps_4_0");
    EXPECT_EQ(broken.hr, E_FAIL);
}

TEST(d3dx11Compile, TheCallIsTraced) {
    probe::Reset();
    probe::StartTrace();
    Compiled out;
    Compile(&out, kStages, "VS", "vs_4_0");
    probe::StopTrace();
    // One compile is one entry: calls made on the way to the result must not show up as entries of
    // their own.
    ASSERT_EQ(probe::Trace().size(), 1u);
    EXPECT_EQ(probe::Trace()[0].name, "D3DX11CompileFromFileW");
    // The path is recorded as the caller wrote it, with backslashes and relative, not as the Linux
    // path that gets opened. The test passes no flags, so 0x810 is what the Compile helper uses by
    // default.
    EXPECT_EQ(probe::Trace()[0].args,
              "..\\tests\\d3dx11\\fixtures\\stages.hlsl, VS, vs_4_0, 0x810, 0x0");
    probe::Reset();
}

} // namespace
