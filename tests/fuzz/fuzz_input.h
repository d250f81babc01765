// How a fuzz input picks the compile: byte 0 the profile, byte 1 the entry
// point and the matrix packing, the rest the shader source. run-fuzz writes
// the seeds in this form from the test fixtures.
#pragma once

#include "platform/linux/base/blob_format.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzinput {

struct Choice {
    const char* profile;
    shaderblob::Stage stage;
};
constexpr Choice kProfiles[] = {
    {"vs_4_0", shaderblob::kVertex},   {"gs_4_0", shaderblob::kGeometry},
    {"ps_4_0", shaderblob::kPixel},    {"vs_5_0", shaderblob::kVertex},
    {"gs_5_0", shaderblob::kGeometry}, {"ps_5_0", shaderblob::kPixel},
};
constexpr const char* kEntries[] = {"VS", "GS", "PS", "main"};
constexpr unsigned kFlags[] = {0x810, 0x808, 0x800, 0x0};

struct Input {
    const Choice* profile;
    const char* entry;
    unsigned flags;
    std::string source;
};

inline bool Decode(const uint8_t* data, size_t size, Input* input) {
    if (size < 2)
        return false;
    input->profile = &kProfiles[data[0] % (sizeof kProfiles / sizeof kProfiles[0])];
    input->entry = kEntries[data[1] % 4];
    input->flags = kFlags[(data[1] / 4) % 4];
    input->source.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
    return true;
}

} // namespace fuzzinput
