/*
 * Reads and writes pictures as RGBA PNG files through libpng's simplified API, shrinks them by
 * averaging, and compares them with reference files. Pixels are four bytes each in tightly packed
 * rows. A comparison either rewrites the reference, when the environment asks for it, or loads it
 * and counts the pixels that are too far off. A mismatch leaves the actual picture in a folder for
 * inspection, and a later match removes it again.
 */
#include "tests/support/image.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace testimage {

bool ReadPng(const std::string& path, Image* image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    // libpng expects the structure zeroed and the version set before the first call, and refuses
    // it otherwise.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    // Must be set before PNG_IMAGE_SIZE, which depends on it. libpng then converts whatever the
    // file holds to 8-bit RGBA.
    png.format = PNG_FORMAT_RGBA;
    image->width = png.width;
    image->height = png.height;
    image->rgba.assign(PNG_IMAGE_SIZE(png), 0);
    const bool ok = png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

bool WritePng(const std::string& path, const Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

// `factor` must not be 0. Columns and rows that do not fill a whole block are dropped: a width of
// 643 with factor 4 gives 160.
Image Downscale(const Image& image, uint32_t factor) {
    Image small;
    small.width = image.width / factor;
    small.height = image.height / factor;
    small.rgba.resize(size_t(small.width) * small.height * 4);
    for (uint32_t y = 0; y < small.height; ++y) {
        for (uint32_t x = 0; x < small.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < factor; ++dy)
                    for (uint32_t dx = 0; dx < factor; ++dx)
                        sum += image.Pixel(x * factor + dx, y * factor + dy)[c];
                // Adding half the block's pixel count rounds to nearest: with factor 4, a sum of
                // 40 gives (40 + 8) / 16 = 3. The largest sum, 4080, still gives 255.
                small.rgba[(size_t(y) * small.width + x) * 4 + c] =
                    uint8_t((sum + factor * factor / 2) / (factor * factor));
            }
        }
    }
    return small;
}

namespace {

// `<folder>/<name without .png>.actual.png`; the folder is made if missing.
std::string ActualPath(const std::string& referencePath, const std::string& folder) {
    // The result is ignored because an existing folder also counts as an error. Only the last
    // level of the path is created.
    mkdir(folder.c_str(), 0755);
    // Without a slash, find_last_of returns npos, and adding 1 wraps to 0, which keeps the whole
    // name.
    std::string name = referencePath.substr(referencePath.find_last_of('/') + 1);
    const std::string png = ".png";
    if (name.size() > png.size() && name.compare(name.size() - png.size(), png.size(), png) == 0)
        name.resize(name.size() - png.size());
    return folder + "/" + name + ".actual.png";
}

} // namespace

Comparison CompareWithReference(const Image& actual, const std::string& referencePath,
                                const std::string& actualFolder, int tolerance,
                                size_t maxOutliers) {
    Comparison result;
    const char* update = std::getenv("KORVEX_UPDATE_REFERENCES");
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        result.matches = WritePng(referencePath, actual);
        result.message = "wrote reference " + referencePath;
        return result;
    }

    const std::string actualPath = ActualPath(referencePath, actualFolder);
    Image reference;
    if (!ReadPng(referencePath, &reference)) {
        WritePng(actualPath, actual);
        result.message =
            "no reference at " + referencePath + "; the actual picture is at " + actualPath;
        return result;
    }
    // Checked before the loop, which uses the actual picture's offsets to index the reference too.
    if (reference.width != actual.width || reference.height != actual.height) {
        WritePng(actualPath, actual);
        result.message = "size differs from " + referencePath + "; see " + actualPath;
        return result;
    }

    size_t outliers = 0;
    int worst = 0;
    for (size_t i = 0; i < actual.rgba.size(); i += 4) {
        int pixelWorst = 0;
        for (int c = 0; c < 4; ++c)
            pixelWorst =
                std::max(pixelWorst, std::abs(int(actual.rgba[i + c]) - reference.rgba[i + c]));
        worst = std::max(worst, pixelWorst);
        // A pixel counts once, by its worst channel, alpha included. With a tolerance of 8, a
        // difference of 8 passes and 9 is an outlier.
        if (pixelWorst > tolerance)
            ++outliers;
    }
    result.matches = outliers <= maxOutliers;
    if (!result.matches) {
        WritePng(actualPath, actual);
        result.message = std::to_string(outliers) + " pixels differ from " + referencePath +
                         " by more than " + std::to_string(tolerance) + " (worst " +
                         std::to_string(worst) + "); the actual picture is at " + actualPath;
    } else {
        // Removes the picture an earlier failed run may have left, so it cannot be mistaken for a
        // current one.
        std::remove(actualPath.c_str());
    }
    return result;
}

} // namespace testimage
