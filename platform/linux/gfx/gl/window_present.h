// The present of a back buffer that was not drawn straight into the window
// (see DeviceContext): a draw of its texture over the window's framebuffer,
// as one rectangle. A draw rather than a blit because the driver keeps a
// draw's compiled shaders in its disk cache across starts, while the shaders
// behind a blit are compiled again in every process, which made the first
// frame several times slower than the rest.
//
// NOTE: llvmpipe runs this draw as a row copy when the window has no depth or
// stencil buffer, the texture is stored BGRA (see Texture2D), the rectangle
// is a fan of four corners, and the texture coordinate is read from one
// input's components. Windows now have a depth buffer (and no stencil) for
// the frames drawn straight into them, so this copy, taken only for a buffer
// of another size than the window's or a frame the window cannot stand in
// for, runs as an ordinary draw.
#pragma once

#include <epoxy/gl.h>

namespace gfx {

class GlState;

// The window framebuffer's bits per pixel, as the driver reports them: the
// window system picks the format when the window is made.
struct WindowFormat {
    GLint alphaBits = 0;
    GLint depthBits = 0;
    GLint stencilBits = 0;
};
// Needs the GL context current.
WindowFormat ReadWindowFormat();

class WindowPresenter {
  public:
    // Draws `texture` (`width` x `height`) over the whole window framebuffer
    // (`windowWidth` x `windowHeight`), its top row at the top, stretched
    // with linear filtering if the sizes differ, with the device's empty
    // vertex array. Changes GL only through `gl`, and answers the groups of
    // the context's state that it changed. Needs the GL context current.
    // Without depth and stencil buffers in the window
    // (`windowHasDepthOrStencil` false) GL's depth and stencil tests pass,
    // so the present need not switch them off.
    unsigned Draw(GlState& gl, GLuint texture, GLint width, GLint height, GLint windowWidth,
                  GLint windowHeight, bool windowHasDepthOrStencil);

  private:
    void Create();

    // Made at the first present; the GL context's deletion frees them.
    GLuint pipeline_ = 0;
    GLuint sampler_ = 0;
};

} // namespace gfx
