// RGBA8 pictures for the tests: PNG files, a box downscale, and a comparison
// against a reference that leaves the actual picture in the build tree on a
// mismatch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testimage {

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // rows top first

    const uint8_t* Pixel(uint32_t x, uint32_t y) const {
        return &rgba[(size_t(y) * width + x) * 4];
    }
};

bool ReadPng(const std::string& path, Image* image);
bool WritePng(const std::string& path, const Image& image);

// Averages factor x factor blocks; width and height must be multiples of factor.
Image Downscale(const Image& image, uint32_t factor);

struct Comparison {
    bool matches = false;
    std::string message; // why not, for the test's failure output
};

// Compares with a reference PNG: every channel of every pixel within
// `tolerance`, except for at most `maxOutliers` pixels (rasterizer edges).
// On a mismatch, or when the reference is missing, writes the actual picture
// to `<actualFolder>/<reference's name>.actual.png` (making the folder), and
// the message names it. With KORVEX_UPDATE_REFERENCES=1 in the environment,
// writes the reference itself instead and reports a match.
Comparison CompareWithReference(const Image& actual, const std::string& referencePath,
                                const std::string& actualFolder, int tolerance, size_t maxOutliers);

} // namespace testimage
