// The peer: Korvex's scene drawn by a plain SDL2 + OpenGL 4.5 program, as a
// Linux programmer would write it, to measure the layer's frame rate against.
// Same work as the program on the layer: the same 208-byte constants (from
// scene/), the same GLSL (taken at run time from our D3DX11CompileFromFileW),
// the same clear colour and 36-vertex draw with no vertex buffers, depth test
// on, rendered into an RGBA8 + D32F framebuffer object and blitted, flipped,
// to the window, one swap a frame without vsync. The window starts at 640x480
// and is then resized, as the program's is.
//
//   framerate_peer [--width W] [--height H] [--warmup S] [--seconds S]
//                  [--picture FILE.ppm]
//
// Prints one line: "peer WxH frames N seconds S fps F median-frame fps M"
// (M: the frame rate at the median frame time). Run from the build
// folder, so that ..\misc\D3D11Korvex.sh resolves.
#include "bench/framerate/options.h"
#include "platform/linux/d3dx11/blob_format.h"
#include "platform/linux/include/d3dx11.h"
#include "scene/scene_constants.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using framerate::kStartHeight;
using framerate::kStartWidth;
using framerate::Now;
using framerate::Options;
using framerate::ParseOptions;

const wchar_t kShaderPath[] = L"..\\misc\\D3D11Korvex.sh";
constexpr UINT kShaderFlags = 0x810; // strictness | column-major, as the program compiles
const GLfloat kClearColor[4] = {0.0f, 0.125f, 0.3f, 1.0f};

bool fixedClock = false; // --picture: every frame at the same moment

// The clock the program reads through timeGetTime.
uint32_t Milliseconds() {
    if (fixedClock)
        return framerate::kPictureClockMs;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

// The GLSL our compiler makes of one entry of the shader file.
bool CompileStage(const char* entry, const char* profile, shaderblob::Stage stage,
                  std::string* glsl) {
    ID3D10Blob* blob = nullptr;
    ID3D10Blob* errors = nullptr;
    const HRESULT hr = D3DX11CompileFromFileW(kShaderPath, nullptr, nullptr, entry, profile,
                                              kShaderFlags, 0, nullptr, &blob, &errors, nullptr);
    if (FAILED(hr) || blob == nullptr) {
        std::fprintf(stderr, "peer: %s %s: 0x%08X %s\n", entry, profile, unsigned(hr),
                     errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors)
            errors->Release();
        return false;
    }
    size_t size = 0;
    const char* payload =
        shaderblob::Payload(blob->GetBufferPointer(), blob->GetBufferSize(), stage, &size);
    if (payload != nullptr)
        glsl->assign(payload, size);
    blob->Release();
    if (errors)
        errors->Release();
    return payload != nullptr;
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

struct Targets {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    int width = 0;
    int height = 0;
};

// Colour and depth textures of the window's size on one framebuffer object.
void MakeTargets(Targets* targets, int width, int height) {
    if (targets->framebuffer == 0)
        glCreateFramebuffers(1, &targets->framebuffer);
    if (targets->colour != 0) {
        glDeleteTextures(1, &targets->colour);
        glDeleteTextures(1, &targets->depth);
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &targets->colour);
    glTextureStorage2D(targets->colour, 1, GL_RGBA8, width, height);
    glCreateTextures(GL_TEXTURE_2D, 1, &targets->depth);
    glTextureStorage2D(targets->depth, 1, GL_DEPTH_COMPONENT32F, width, height);
    glNamedFramebufferTexture(targets->framebuffer, GL_COLOR_ATTACHMENT0, targets->colour, 0);
    glNamedFramebufferTexture(targets->framebuffer, GL_DEPTH_ATTACHMENT, targets->depth, 0);
    glViewport(0, 0, width, height);
    targets->width = width;
    targets->height = height;
    SetProjection(uint32_t(width), uint32_t(height));
}

bool WritePicture(const char* path, const Targets& targets) {
    std::vector<uint8_t> rgba(size_t(targets.width) * size_t(targets.height) * 4);
    glGetTextureImage(targets.colour, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(rgba.size()),
                      rgba.data());
    // Rows lie top first in the framebuffer object, as D3D's do.
    return framerate::WritePpm(path, targets.width, targets.height, rgba);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, false, &options)) {
        std::fprintf(stderr, "usage: framerate_peer [--width W] [--height H] [--warmup S] "
                             "[--seconds S] [--picture FILE.ppm]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "peer: SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_Window* window =
        SDL_CreateWindow("Korvex peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kStartWidth,
                         kStartHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "peer: no GL 4.5 core context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);

    std::string vsSource, gsSource, psSource;
    if (!CompileStage("VS", "vs_4_0", shaderblob::kVertex, &vsSource) ||
        !CompileStage("GS", "gs_4_0", shaderblob::kGeometry, &gsSource) ||
        !CompileStage("PS", "ps_4_0", shaderblob::kPixel, &psSource))
        return 1;
    const GLuint vs = SeparableProgram(GL_VERTEX_SHADER, vsSource);
    const GLuint gs = SeparableProgram(GL_GEOMETRY_SHADER, gsSource);
    const GLuint ps = SeparableProgram(GL_FRAGMENT_SHADER, psSource);
    if (vs == 0 || gs == 0 || ps == 0)
        return 1;
    GLuint pipeline = 0;
    glCreateProgramPipelines(1, &pipeline);
    glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs);
    glUseProgramStages(pipeline, GL_GEOMETRY_SHADER_BIT, gs);
    glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, ps);
    glBindProgramPipeline(pipeline);

    // The cbuffer is register b0, which the GLSL keeps as binding 0 in all stages.
    GLuint constants = 0;
    glCreateBuffers(1, &constants);
    glNamedBufferStorage(constants, sizeof(SceneConstants), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, constants);

    // The 36 vertices come from gl_VertexID: an empty vertex array.
    GLuint vertexArray = 0;
    glCreateVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);

    // The GLSL is written for D3D's clip space and winding.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    Targets targets;
    MakeTargets(&targets, kStartWidth, kStartHeight);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targets.framebuffer);
    if (options.width != kStartWidth || options.height != kStartHeight)
        SDL_SetWindowSize(window, options.width, options.height);
    SDL_ShowWindow(window);

    const bool picture = options.picture != nullptr;
    fixedClock = picture;
    const double start = Now();
    bool measuring = false;
    framerate::TimedFrames timed(options.seconds);
    bool running = true;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT)
                running = false;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                MakeTargets(&targets, event.window.data1, event.window.data2);
        }

        glClearNamedFramebufferfv(targets.framebuffer, GL_COLOR, 0, kClearColor);
        const GLfloat far = 1.0f;
        glClearNamedFramebufferfv(targets.framebuffer, GL_DEPTH, 0, &far);
        UpdateSceneConstants(Milliseconds);
        glNamedBufferSubData(constants, 0, sizeof staging, &staging);
        glDrawArrays(GL_TRIANGLES, 0, 36);
        int windowWidth = 0;
        int windowHeight = 0;
        SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
        glBlitNamedFramebuffer(targets.framebuffer, 0, 0, 0, targets.width, targets.height, 0,
                               windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);

        const double now = Now();
        if (picture) {
            running = now - start < options.warmup;
        } else if (!measuring) {
            measuring = now - start >= options.warmup;
            if (measuring)
                timed.Begin(now);
        } else {
            running = timed.Presented(now);
        }
    }

    if (targets.width != options.width || targets.height != options.height) {
        std::fprintf(stderr, "peer: the window is %dx%d, not %dx%d\n", targets.width,
                     targets.height, options.width, options.height);
        return 1;
    }
    if (picture && !WritePicture(options.picture, targets)) {
        std::fprintf(stderr, "peer: cannot write %s\n", options.picture);
        return 1;
    }
    if (!picture)
        timed.Print("peer", targets.width, targets.height);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
