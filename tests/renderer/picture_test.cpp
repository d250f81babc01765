// What the renderer draws, read back from the presented frames at fixed clock
// readings and compared with small reference pictures.
#include "app/main_window.h"
#include "tests/support/image.h"
#include "tests/support/program.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testimage::Image;
using testprogram::ProgramTest;

// The clear colour (0, 0.125, 0.3, 1) in 8-bit UNORM: scaled by 255 in single
// precision and rounded to nearest even, 0.3 gives exactly 76.5, so 76.
constexpr uint8_t kClear[4] = {0, 32, 76, 255};

class PictureTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        StartRenderer();
        probe::KeepPresentedFrames(true);
    }

    Image RenderAt(uint32_t clockMs) {
        probe::SetClock(clockMs);
        EXPECT_EQ(RenderFrame(), S_OK);
        probe::Frame frame;
        EXPECT_TRUE(probe::LastPresentedFrame(&frame));
        Image image;
        image.width = uint32_t(frame.width);
        image.height = uint32_t(frame.height);
        image.rgba = frame.rgba;
        return image;
    }

    void ExpectLikeReference(const Image& image, const char* name) {
        const testimage::Comparison result = testimage::CompareWithReference(
            testimage::Downscale(image, 4), std::string(KORVEX_REFERENCE_DIR "/") + name + ".png",
            KORVEX_ACTUAL_DIR, 8, 160 * 120 / 50);
        EXPECT_TRUE(result.matches) << result.message;
    }
};

void DispatchWaitingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

bool IsClear(const uint8_t* pixel) {
    for (int c = 0; c < 4; ++c) {
        if (pixel[c] != kClear[c])
            return false;
    }
    return true;
}

// Pixels that differ by more than a small amount in any channel.
size_t DifferingPixels(const Image& a, const Image& b) {
    size_t differing = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 8) {
                ++differing;
                break;
            }
        }
    }
    return differing;
}

// Groups the cube's pixels by chromaticity, which the lighting leaves alone
// across a face: pixels whose (r, g, b) / (r + g + b) lie within `radius` of a
// group's first pixel belong to it.
struct Shade {
    float chroma[3];
    size_t pixels;
    double brightness; // mean r + g + b
};

std::vector<Shade> ShadesOf(const Image& image, float radius) {
    std::vector<Shade> shades;
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const uint8_t* p = &image.rgba[i];
        const int sum = p[0] + p[1] + p[2];
        if (IsClear(p) || sum == 0)
            continue;
        const float chroma[3] = {float(p[0]) / sum, float(p[1]) / sum, float(p[2]) / sum};
        Shade* home = nullptr;
        for (Shade& shade : shades) {
            if (std::fabs(shade.chroma[0] - chroma[0]) <= radius &&
                std::fabs(shade.chroma[1] - chroma[1]) <= radius) {
                home = &shade;
                break;
            }
        }
        if (home == nullptr) {
            shades.push_back(Shade{{chroma[0], chroma[1], chroma[2]}, 0, 0.0});
            home = &shades.back();
        }
        home->brightness =
            (home->brightness * double(home->pixels) + sum) / double(home->pixels + 1);
        ++home->pixels;
    }
    return shades;
}

TEST_F(PictureTest, CornersShowTheExactClearColour) {
    const Image image = RenderAt(0);
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    const uint32_t corners[4][2] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}};
    for (const auto& corner : corners) {
        const uint8_t* p = image.Pixel(corner[0], corner[1]);
        EXPECT_TRUE(IsClear(p)) << "at (" << corner[0] << ", " << corner[1] << "): " << int(p[0])
                                << ", " << int(p[1]) << ", " << int(p[2]) << ", " << int(p[3]);
    }
    ExpectLikeReference(image, "clock-0");
}

// Turned about both axes, the cube shows three faces, each in its own shade.
TEST_F(PictureTest, ALitCubeWithThreeDistinctFaces) {
    const Image image = RenderAt(325);
    ExpectLikeReference(image, "clock-325");
    EXPECT_FALSE(IsClear(image.Pixel(320, 240))) << "the middle shows the cube";
    std::vector<Shade> faces;
    for (const Shade& shade : ShadesOf(image, 0.03f)) {
        if (shade.pixels > 2000) // a face, not an antialiased edge
            faces.push_back(shade);
    }
    ASSERT_EQ(faces.size(), 3u);
    for (size_t a = 0; a < faces.size(); ++a) {
        for (size_t b = a + 1; b < faces.size(); ++b) {
            const float apart = std::fabs(faces[a].chroma[0] - faces[b].chroma[0]) +
                                std::fabs(faces[a].chroma[1] - faces[b].chroma[1]) +
                                std::fabs(faces[a].brightness - faces[b].brightness) / 765.0f;
            EXPECT_GT(apart, 0.1f) << "faces " << a << " and " << b << " look alike";
        }
    }
}

TEST_F(PictureTest, ThePictureTurnsWithTheClock) {
    const Image still = RenderAt(0);
    const Image turned = RenderAt(750);
    EXPECT_GT(DifferingPixels(still, turned), 5000u);
    ExpectLikeReference(turned, "clock-750");
    // A whole turn about both axes brings back the first picture.
    EXPECT_EQ(DifferingPixels(still, RenderAt(3000)), 0u);
}

// Without depth buffering the last triangles drawn cover the nearer ones.
TEST_F(PictureTest, TurningOffDepthBufferingShowsHiddenFaces) {
    const Image withDepth = RenderAt(325);
    renderer.depthEnabled = false;
    const Image withoutDepth = RenderAt(325);
    EXPECT_GT(DifferingPixels(withDepth, withoutDepth), 2000u);
    ExpectLikeReference(withoutDepth, "clock-325-no-depth");
}

// The largest difference of one channel between two pictures of one size.
int LargestChannelDifference(const Image& a, const Image& b) {
    int largest = 0;
    for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
        largest = std::max(largest, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return largest;
}

// How far the window's picture may differ from the back buffer's: exact on
// llvmpipe, whose window depth (24 bits) and D32_FLOAT round alike; up to 8
// a channel elsewhere (softpipe differs by that much on a cube edge), as
// docs/deviations.md says.
int WindowPictureTolerance() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer != nullptr && std::strncmp(renderer, "llvmpipe", 8) == 0 ? 0 : 8;
}

// The layer draws a frame straight into the window when the back buffer has
// the window's size, and into the back buffer, copied at the present, when
// it has not: the two must give the same bytes, with and without depth, on
// llvmpipe, and the same within a few steps a channel on other drivers.
TEST_F(PictureTest, TheWindowAndTheBackBufferDrawTheSameBytes) {
    struct Case {
        const char* name;
        int width, height;
        bool depth;
    };
    const Case cases[] = {
        {"640x480 with depth", 640, 480, true},
        {"640x480 without depth", 640, 480, false},
        {"320x240 with depth", 320, 240, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.depthEnabled = c.depth;
        // In the window: the program's resize path gives the buffers its size.
        ASSERT_TRUE(probe::ResizeWindow(app.window, c.width, c.height));
        DispatchWaitingMessages();
        const Image inWindow = RenderAt(325);
        probe::Frame shown;
        ASSERT_TRUE(probe::LastWindowPicture(&shown));
        EXPECT_EQ(shown.width, c.width);
        // Copied: the same buffer size, the window another one.
        ASSERT_TRUE(probe::ResizeWindow(app.window, c.width + 100, c.height + 60));
        DispatchWaitingMessages();
        WindowProc(app.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.width, c.height));
        const Image copied = RenderAt(325);
        ASSERT_TRUE(probe::LastWindowPicture(&shown));
        EXPECT_EQ(shown.width, c.width + 100) << "the copy is stretched over the window";

        ASSERT_EQ(inWindow.width, uint32_t(c.width));
        ASSERT_EQ(copied.width, uint32_t(c.width));
        ASSERT_EQ(inWindow.height, copied.height);
        EXPECT_FALSE(IsClear(inWindow.Pixel(uint32_t(c.width / 2), uint32_t(c.height / 2))));
        EXPECT_LE(LargestChannelDifference(inWindow, copied), WindowPictureTolerance())
            << DifferingPixels(inWindow, copied) << " pixels differ by more than 8";
    }
}

// The program's scratch folder, build/ to run in beside misc/, whose shader
// file has the pixel shader's output at `semantic`.
class EditedShaderPictureTest : public PictureTest {
  protected:
    void SetUp() override {
        std::ifstream in("../misc/D3D11Korvex.sh", std::ios::binary);
        std::string shader((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string from = "float4 PS(GeometryOut input) : SV_Target";
        const size_t at = shader.find(from);
        ASSERT_NE(at, std::string::npos) << "the shader file no longer holds \"" << from << "\"";
        shader.replace(at, from.size(), from + "3");
        char root[] = "/tmp/korvex-picture-XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        root_ = root;
        ASSERT_EQ(mkdir((root_ + "/build").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/misc").c_str(), 0755), 0);
        std::ofstream(root_ + "/misc/D3D11Korvex.sh", std::ios::binary) << shader;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        cwd_ = cwd;
        ASSERT_EQ(chdir((root_ + "/build").c_str()), 0);
        PictureTest::SetUp();
    }

    void TearDown() override {
        PictureTest::TearDown();
        if (!cwd_.empty()) {
            EXPECT_EQ(chdir(cwd_.c_str()), 0);
        }
        if (!root_.empty()) {
            std::remove((root_ + "/misc/D3D11Korvex.sh").c_str());
            rmdir((root_ + "/misc").c_str());
            rmdir((root_ + "/build").c_str());
            rmdir(root_.c_str());
        }
    }

    std::string root_, cwd_;
};

size_t PixelsNotClear(const Image& image) {
    size_t count = 0;
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        count += IsClear(&image.rgba[i]) ? 0 : 1;
    return count;
}

// The program's pixel shader writing SV_Target3, with a view bound at slot 0
// alone: the platform drops the write (its debug layer warns, "This is OK, as
// writes of an unbound Render Target View are discarded"), and target 0 keeps
// its clear colour (docs/deviations.md), drawn in the window as copied. It
// used to fill the cube with garbage that differed from run to run.
TEST_F(EditedShaderPictureTest, AnOutputToAnUnboundTargetLeavesTheClearColour) {
    EXPECT_EQ(PixelsNotClear(RenderAt(325)), 0u) << "in the window";
    ASSERT_TRUE(probe::ResizeWindow(app.window, 740, 540));
    DispatchWaitingMessages();
    WindowProc(app.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
    EXPECT_EQ(PixelsNotClear(RenderAt(325)), 0u) << "copied to the window";
    probe::Frame shown;
    ASSERT_TRUE(probe::LastWindowPicture(&shown));
    EXPECT_EQ(shown.width, 740) << "the frame was not copied";
}

} // namespace
