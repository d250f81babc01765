// The layer's compiled shader: a small header of our own in front of the GLSL
// 4.50 source that SPIRV-Cross produced. The header lets Create*Shader refuse a
// blob for the wrong stage, a truncated blob or a damaged one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace shaderblob {

constexpr uint32_t kMagic = 0x4258534B; // "KSXB" little-endian
constexpr uint32_t kVersion = 1;

enum Stage : uint32_t { kVertex = 1, kGeometry = 2, kPixel = 3 };

// A geometry shader's GLSL declares max_vertices as this name, and the line
// before that declaration gives the count that the source declares, the count
// wanted in GL (more, for llvmpipe's sake) and the components of one output
// vertex: "// korvex geometry output 3 5 13". The device defines the name
// within the driver's limits, never below the declared count.
constexpr char kGeometryOutputLine[] = "// korvex geometry output";
constexpr char kGeometryOutputDefine[] = "KORVEX_MAX_VERTICES";

// The GLSL's last line gives the longest chain of single-use values in the
// shader, which the GL driver's compiler recurses through once a level:
// "// korvex longest chain 12".
constexpr char kLongestChainLine[] = "// korvex longest chain";

struct Header {
    uint32_t magic;
    uint32_t version;
    uint32_t stage;
    char entryPoint[64];  // NUL-terminated
    uint32_t payloadSize; // bytes of GLSL text after the header, no NUL
    uint32_t checksum;    // FNV-1a over the payload
};
static_assert(sizeof(Header) == 84, "the header has no padding");

inline uint32_t Checksum(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

// The GLSL payload of a well-formed blob for `stage`, or null.
inline const char* Payload(const void* blob, size_t size, Stage stage, size_t* payloadSize) {
    if (blob == nullptr || size < sizeof(Header))
        return nullptr;
    Header header;
    std::memcpy(&header, blob, sizeof header);
    if (header.magic != kMagic || header.version != kVersion || header.stage != stage)
        return nullptr;
    if (header.payloadSize != size - sizeof(Header))
        return nullptr;
    if (std::memchr(header.entryPoint, '\0', sizeof header.entryPoint) == nullptr)
        return nullptr;
    const char* payload = static_cast<const char*>(blob) + sizeof(Header);
    if (Checksum(payload, header.payloadSize) != header.checksum)
        return nullptr;
    *payloadSize = header.payloadSize;
    return payload;
}

} // namespace shaderblob
