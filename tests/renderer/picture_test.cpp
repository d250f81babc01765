// What the renderer draws, read back from the presented frames at fixed clock
// readings and compared with small reference pictures.
#include "tests/support/image.h"
#include "tests/support/program.h"

#include <cmath>
#include <cstdlib>

namespace {

using testimage::Image;
using testprogram::ProgramTest;

// The clear colour (0, 0.125, 0.3, 1) in 8-bit UNORM, rounded to nearest.
constexpr uint8_t kClear[4] = {0, 32, 77, 255};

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
            8, 160 * 120 / 50);
        EXPECT_TRUE(result.matches) << result.message;
    }
};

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

// Groups the non-background colours of an image into shades: colours within
// `radius` of a shade's first colour belong to it.
struct Shade {
    int rgb[3];
    size_t pixels;
};

std::vector<Shade> ShadesOf(const Image& image, int radius) {
    std::vector<Shade> shades;
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const uint8_t* p = &image.rgba[i];
        if (IsClear(p))
            continue;
        bool placed = false;
        for (Shade& shade : shades) {
            if (std::abs(shade.rgb[0] - p[0]) <= radius &&
                std::abs(shade.rgb[1] - p[1]) <= radius &&
                std::abs(shade.rgb[2] - p[2]) <= radius) {
                ++shade.pixels;
                placed = true;
                break;
            }
        }
        if (!placed)
            shades.push_back(Shade{{p[0], p[1], p[2]}, 1});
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
    const Image image = RenderAt(200);
    EXPECT_FALSE(IsClear(image.Pixel(320, 240))) << "the middle shows the cube";
    std::vector<Shade> shades = ShadesOf(image, 6);
    std::vector<Shade> faces;
    for (const Shade& shade : shades) {
        if (shade.pixels > 2000) // a face, not an antialiased edge
            faces.push_back(shade);
    }
    ASSERT_EQ(faces.size(), 3u);
    for (size_t a = 0; a < faces.size(); ++a) {
        for (size_t b = a + 1; b < faces.size(); ++b) {
            int distance = 0;
            for (int c = 0; c < 3; ++c)
                distance += std::abs(faces[a].rgb[c] - faces[b].rgb[c]);
            EXPECT_GT(distance, 40) << "faces " << a << " and " << b << " look alike";
        }
    }
    ExpectLikeReference(image, "clock-200");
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
    const Image withDepth = RenderAt(200);
    renderer.depthEnabled = false;
    const Image withoutDepth = RenderAt(200);
    EXPECT_GT(DifferingPixels(withDepth, withoutDepth), 2000u);
    ExpectLikeReference(withoutDepth, "clock-200-no-depth");
}

} // namespace
