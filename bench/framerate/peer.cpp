// The peers: Korvex's scene drawn by plain SDL2 + OpenGL 4.5 programs, to
// measure the layer against. Same work as the program on the layer: the same
// 208-byte constants (from scene/), the same GLSL (taken from our
// D3DX11CompileFromFileW, or from files it wrote), the same clock, the same
// clear colour and 36-vertex draw with no vertex buffers, depth test on, one
// swap a frame without vsync. The window starts at 640x480 and is then
// resized, as the program's is. Three of them (--peer):
//   direct  the program a Linux programmer would write: it draws straight
//           into the window's default framebuffer, which has a depth buffer
//           (the default)
//   copy    draws into an RGBA8 + D32F framebuffer object and blits it,
//           flipped, to the window: the shape of the layer's copy path
//   floor   only clears the window and swaps: the stack's limit
// Offscreen (SDL's offscreen driver) each frame is finished (glFinish) after
// its swap, which there does not wait for the drawing.
//
//   framerate_peer [--peer direct|copy|floor] [--width W] [--height H]
//                  [--warmup S] [--seconds S] [--pacing 0|1] [--picture FILE.ppm]
//                  [--glsl DIR] [--write-glsl DIR]
//
// Prints one line: "peer-NAME WxH frames N seconds S fps F median-frame fps M"
// (M: the frame rate at the median frame time); with --pacing 1,
// "peer-NAME WxH frames N median-ms A p99-ms B max-ms C" (the times between
// presents, each taken as the swap returns, through a link-time wrap as in
// korvex_framerate, so that both programs are timed at the same point). Esc ends it early,
// silently.
// --write-glsl writes DIR/vs.glsl, gs.glsl and ps.glsl and stops; --glsl
// reads them instead of compiling, as a plain program ships its GLSL. Run
// from the build folder, so that ..\misc\D3D11Korvex.sh resolves.
#include "bench/framerate/options.h"
#include "platform/linux/base/blob_format.h"
#include "platform/linux/include/d3dx11.h"
#include "scene/scene_constants.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" void __real_SDL_GL_SwapWindow(SDL_Window* window);

namespace {

double swapReturned = 0; // when the last swap returned

using framerate::kStartHeight;
using framerate::kStartWidth;
using framerate::Now;
using framerate::Options;
using framerate::ParseOptions;
using framerate::Peer;

const wchar_t kShaderPath[] = L"..\\misc\\D3D11Korvex.sh";
constexpr UINT kShaderFlags = 0x810; // strictness | column-major, as the program compiles
const GLfloat kClearColor[4] = {0.0f, 0.125f, 0.3f, 1.0f};

struct Stage {
    const char* entry;
    const char* profile;
    shaderblob::Stage blobStage;
    GLenum type;
    GLbitfield bit;
    const char* file;
};
const Stage kStages[] = {
    {"VS", "vs_4_0", shaderblob::kVertex, GL_VERTEX_SHADER, GL_VERTEX_SHADER_BIT, "vs.glsl"},
    {"GS", "gs_4_0", shaderblob::kGeometry, GL_GEOMETRY_SHADER, GL_GEOMETRY_SHADER_BIT, "gs.glsl"},
    {"PS", "ps_4_0", shaderblob::kPixel, GL_FRAGMENT_SHADER, GL_FRAGMENT_SHADER_BIT, "ps.glsl"},
};

bool fixedClock = false;   // --picture: every frame at the same moment
GLuint constantBuffer = 0; // the scene's constants

// The clock the program reads through timeGetTime.
uint32_t Milliseconds() {
    if (fixedClock)
        return framerate::kPictureClockMs;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

// Our compiler leaves each varying's location as a name that the device
// places (KORVEX_LOCATION_COLOR0), and lists the stage's registers with how
// many locations each takes. A plain program has the numbers in its GLSL:
// here they are written in, given in the order the stages first name the
// registers, VS, GS, PS, as the device gives them.
void WriteInLocations(std::string* glsl) {
    static std::vector<std::string> placed; // location i holds placed[i]
    std::istringstream listing(glsl->substr(0, glsl->find('\n', glsl->find('\n') + 1)));
    std::string word, name;
    unsigned count = 0;
    while (listing >> word) {
        if ((word == "in" || word == "out") && listing >> name >> count &&
            std::find(placed.begin(), placed.end(), name) == placed.end()) {
            placed.push_back(name);
            placed.insert(placed.end(), count > 0 ? count - 1 : 0, std::string());
        }
    }
    const std::string prefix = "KORVEX_LOCATION_";
    for (size_t at = glsl->find(prefix); at != std::string::npos; at = glsl->find(prefix, at)) {
        size_t end = at + prefix.size();
        while (end < glsl->size() &&
               (std::isalnum(static_cast<unsigned char>((*glsl)[end])) || (*glsl)[end] == '_'))
            ++end;
        const std::string reg = glsl->substr(at + prefix.size(), end - at - prefix.size());
        const size_t location =
            size_t(std::find(placed.begin(), placed.end(), reg) - placed.begin());
        glsl->replace(at, end - at, std::to_string(location));
    }
}

// A geometry shader's max_vertices is a name too, which the device defines
// within the driver's limits; a plain program declares the count its source
// does.
void WriteInMaxVertices(std::string* glsl) {
    const size_t line = glsl->find(shaderblob::kGeometryOutputLine);
    const size_t at = glsl->find(shaderblob::kGeometryOutputDefine);
    if (line == std::string::npos || at == std::string::npos)
        return;
    const unsigned long declared =
        std::strtoul(glsl->c_str() + line + sizeof shaderblob::kGeometryOutputLine, nullptr, 10);
    glsl->replace(at, sizeof shaderblob::kGeometryOutputDefine - 1, std::to_string(declared));
}

// The GLSL our compiler makes of one entry of the shader file, with its
// varyings' locations written in.
bool CompileStage(const Stage& stage, std::string* glsl) {
    ID3D10Blob* blob = nullptr;
    ID3D10Blob* errors = nullptr;
    const HRESULT hr =
        D3DX11CompileFromFileW(kShaderPath, nullptr, nullptr, stage.entry, stage.profile,
                               kShaderFlags, 0, nullptr, &blob, &errors, nullptr);
    if (FAILED(hr) || blob == nullptr) {
        std::fprintf(stderr, "peer: %s %s: 0x%08X %s\n", stage.entry, stage.profile, unsigned(hr),
                     errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors)
            errors->Release();
        return false;
    }
    size_t size = 0;
    const char* payload = shaderblob::Payload(blob->GetBufferPointer(), blob->GetBufferSize(),
                                              stage.blobStage, &size);
    if (payload != nullptr) {
        glsl->assign(payload, size);
        WriteInLocations(glsl);
        WriteInMaxVertices(glsl);
    }
    blob->Release();
    if (errors)
        errors->Release();
    return payload != nullptr;
}

std::string StagePath(const char* folder, const Stage& stage) {
    return std::string(folder) + "/" + stage.file;
}

// The GLSL of one stage: from the folder --glsl names, else from our compiler.
bool StageSource(const Options& options, const Stage& stage, std::string* glsl) {
    if (options.glsl == nullptr)
        return CompileStage(stage, glsl);
    std::ifstream file(StagePath(options.glsl, stage), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    *glsl = text.str();
    if (!file || glsl->empty()) {
        std::fprintf(stderr, "peer: cannot read %s\n", StagePath(options.glsl, stage).c_str());
        return false;
    }
    return true;
}

int WriteGlsl(const char* folder) {
    for (const Stage& stage : kStages) {
        std::string glsl;
        if (!CompileStage(stage, &glsl))
            return 1;
        std::ofstream file(StagePath(folder, stage), std::ios::binary);
        file << glsl;
        if (!file.flush()) {
            std::fprintf(stderr, "peer: cannot write %s\n", StagePath(folder, stage).c_str());
            return 1;
        }
    }
    return 0;
}

GLuint SeparableProgram(GLenum type, const std::string& glsl) {
    const char* source = glsl.c_str();
    const GLuint program = glCreateShaderProgramv(type, 1, &source);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "peer: program failed: %s\n", log);
        return 0;
    }
    return program;
}

// The three stages in one pipeline, the constants at binding 0 (register b0,
// which the GLSL keeps in all stages) and an empty vertex array (the 36
// vertices come from gl_VertexID).
bool SetUpScene(const Options& options) {
    GLuint pipeline = 0;
    glCreateProgramPipelines(1, &pipeline);
    for (const Stage& stage : kStages) {
        std::string glsl;
        if (!StageSource(options, stage, &glsl))
            return false;
        const GLuint program = SeparableProgram(stage.type, glsl);
        if (program == 0)
            return false;
        glUseProgramStages(pipeline, stage.bit, program);
    }
    glBindProgramPipeline(pipeline);
    glCreateBuffers(1, &constantBuffer);
    glNamedBufferStorage(constantBuffer, sizeof(SceneConstants), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, constantBuffer);
    GLuint vertexArray = 0;
    glCreateVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The GLSL is written for D3D's clip space: depth 0 to 1, and y up from
    // the bottom of the viewport. With GL's lower-left origin, which the
    // window's framebuffer has, that puts D3D's top row at the window's top.
    // The copy peer's framebuffer object is read top row first as D3D's
    // textures are, so it takes the upper-left origin and flips at the blit.
    glClipControl(options.peer == Peer::kCopy ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    return true;
}

struct Targets {
    GLuint framebuffer = 0; // the copy peer's; 0 (the window's) for the others
    GLuint colour = 0;
    GLuint depth = 0;
    int width = 0;
    int height = 0;
};

// The copy peer's colour and depth textures of the window's size on one
// framebuffer object.
void MakeOffscreenTargets(Targets* targets) {
    if (targets->framebuffer == 0)
        glCreateFramebuffers(1, &targets->framebuffer);
    if (targets->colour != 0) {
        glDeleteTextures(1, &targets->colour);
        glDeleteTextures(1, &targets->depth);
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &targets->colour);
    glTextureStorage2D(targets->colour, 1, GL_RGBA8, targets->width, targets->height);
    glCreateTextures(GL_TEXTURE_2D, 1, &targets->depth);
    glTextureStorage2D(targets->depth, 1, GL_DEPTH_COMPONENT32F, targets->width, targets->height);
    glNamedFramebufferTexture(targets->framebuffer, GL_COLOR_ATTACHMENT0, targets->colour, 0);
    glNamedFramebufferTexture(targets->framebuffer, GL_DEPTH_ATTACHMENT, targets->depth, 0);
    // NOTE: for drawing only. With the object bound for reading too, Mesa
    // draws it upside down after the window has been resized.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targets->framebuffer);
}

void Resize(const Options& options, Targets* targets, int width, int height) {
    targets->width = width;
    targets->height = height;
    if (options.peer == Peer::kCopy)
        MakeOffscreenTargets(targets);
    glViewport(0, 0, width, height);
    SetProjection(uint32_t(width), uint32_t(height));
}

// NOTE: glClear, not glClearNamedFramebuffer*, for the window's framebuffer:
// on an EGL pbuffer (SDL's offscreen driver) Mesa leaves framebuffer 0
// uncleared through the named calls, with no error.
void DrawFrame(const Options& options, const Targets& targets) {
    glClear(options.peer == Peer::kFloor ? GL_COLOR_BUFFER_BIT
                                         : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (options.peer == Peer::kFloor)
        return;
    UpdateSceneConstants(Milliseconds);
    glNamedBufferSubData(constantBuffer, 0, sizeof staging, &staging);
    glDrawArrays(GL_TRIANGLES, 0, 36);
    if (options.peer == Peer::kCopy)
        glBlitNamedFramebuffer(targets.framebuffer, 0, 0, 0, targets.width, targets.height, 0,
                               targets.height, targets.width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// What the frame put in the window's back buffer, top row first.
void ReadPicture(const Targets& targets, std::vector<uint8_t>* rgba) {
    const size_t row = size_t(targets.width) * 4;
    std::vector<uint8_t> bottomFirst(row * size_t(targets.height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadnPixels(0, 0, targets.width, targets.height, GL_RGBA, GL_UNSIGNED_BYTE,
                  GLsizei(bottomFirst.size()), bottomFirst.data());
    rgba->resize(bottomFirst.size());
    for (int y = 0; y < targets.height; ++y)
        std::memcpy(rgba->data() + size_t(y) * row,
                    bottomFirst.data() + size_t(targets.height - 1 - y) * row, row);
}

const char* PeerName(Peer peer) {
    switch (peer) {
    case Peer::kDirect:
        return "peer-direct";
    case Peer::kCopy:
        return "peer-copy";
    case Peer::kFloor:
        return "peer-floor";
    }
    return "peer";
}

// The window's own depth buffer only where the scene is drawn straight into it.
// Offscreen the window is made at its final size: SDL's offscreen driver
// keeps the GL surface at the size it was made with.
SDL_Window* CreateWindow(Peer peer, int width, int height) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, peer == Peer::kDirect ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    return SDL_CreateWindow("Korvex peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                            height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
}

} // namespace

extern "C" void __wrap_SDL_GL_SwapWindow(SDL_Window* window) {
    __real_SDL_GL_SwapWindow(window);
    swapReturned = framerate::Now();
}

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, false, &options)) {
        std::fprintf(stderr, "usage: framerate_peer [--peer direct|copy|floor] [--width W] "
                             "[--height H] [--warmup S] [--seconds S] [--pacing 0|1] "
                             "[--picture FILE.ppm] [--glsl DIR] [--write-glsl DIR]\n");
        return 2;
    }
    if (options.writeGlsl != nullptr)
        return WriteGlsl(options.writeGlsl);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "peer: SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    const bool offscreen = framerate::FinishesEachFrame(SDL_GetCurrentVideoDriver());
    const int startWidth = offscreen ? options.width : kStartWidth;
    const int startHeight = offscreen ? options.height : kStartHeight;
    SDL_Window* window = CreateWindow(options.peer, startWidth, startHeight);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "peer: no GL 4.5 core context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    if (options.peer != Peer::kFloor && !SetUpScene(options))
        return 1;
    glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);

    Targets targets;
    Resize(options, &targets, startWidth, startHeight);
    if (options.width != startWidth || options.height != startHeight)
        SDL_SetWindowSize(window, options.width, options.height);
    SDL_ShowWindow(window);

    const bool picture = options.picture != nullptr;
    std::vector<uint8_t> pixels;
    fixedClock = picture;
    const double start = Now();
    bool measuring = false;
    framerate::TimedFrames timed(options.seconds);
    bool running = true;
    bool ended = false; // by Esc or the window's close
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE))
                ended = true;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                Resize(options, &targets, event.window.data1, event.window.data2);
        }
        if (ended)
            break;

        DrawFrame(options, targets);
        if (picture && Now() - start >= options.warmup) {
            ReadPicture(targets, &pixels);
            running = false;
        }
        SDL_GL_SwapWindow(window);
        if (offscreen)
            glFinish();

        const double now = swapReturned;
        if (picture) {
        } else if (!measuring) {
            measuring = now - start >= options.warmup;
            if (measuring)
                timed.Begin(now);
        } else {
            running = timed.Presented(now);
        }
    }

    int code = 0;
    if (ended) {
    } else if (targets.width != options.width || targets.height != options.height) {
        std::fprintf(stderr, "peer: the window is %dx%d, not %dx%d\n", targets.width,
                     targets.height, options.width, options.height);
        code = 1;
    } else if (picture) {
        if (!framerate::WritePpm(options.picture, targets.width, targets.height, pixels)) {
            std::fprintf(stderr, "peer: cannot write %s\n", options.picture);
            code = 1;
        }
    } else {
        if (options.pacing)
            timed.PrintPacing(PeerName(options.peer), targets.width, targets.height);
        else
            timed.Print(PeerName(options.peer), targets.width, targets.height);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return code;
}
