// What one shader compile asks and answers, and how both travel between the
// layer and its compiler process, korvex-shaderc: length-prefixed frames over
// a stream socket. Both ends are built from this tree, so the wire format is
// native-endian; a version field still catches a stale helper.
#pragma once

#include "platform/linux/base/blob_format.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace shaderc {

struct Request {
    shaderblob::Stage stage = shaderblob::kVertex;
    std::string profile; // "vs_4_0"; only messages use it
    std::string entryPoint;
    std::string fileName; // the path as the caller gave it; messages name it
    std::string source;
    std::vector<std::pair<std::string, std::string>> defines; // #define name value
    uint32_t flags = 0;                                       // D3D10_SHADER_* bits
};

enum class Status : uint32_t {
    kOk = 0,
    kCompileError = 1, // the source does not compile as asked; see messages
    kOutOfMemory = 2,  // the compile ran out of its memory budget
};

struct Result {
    Status status = Status::kCompileError;
    std::string glsl;     // GLSL 4.50 core, on success
    std::string messages; // D3D-style diagnostics, one a line
};

// Frames: magic, body size, body. Bodies stay far below these sizes; a frame
// above them means a broken peer.
constexpr uint32_t kRequestMagic = 0x5152534B; // "KSRQ"
constexpr uint32_t kResultMagic = 0x5352534B;  // "KSRS"
// The child's last frame when it ends by itself, idle: it has read nothing
// since its last answer.
constexpr uint32_t kGoodbyeMagic = 0x5942534B; // "KSBY"
constexpr uint32_t kProtocolVersion = 2;
constexpr uint32_t kMaxRequestBody = 16u << 20; // the source is at most 1 MiB
constexpr uint32_t kMaxResultBody = 64u << 20;
constexpr size_t kFrameHeaderSize = 8;

// Whole frames, header included.
std::string EncodeRequest(const Request& request);
std::string EncodeResult(const Result& result);
std::string EncodeGoodbye();

// Read the 8-byte header: the body size if the magic matches and the size is
// within `maxBody`.
bool DecodeFrameHeader(const void* header, uint32_t magic, uint32_t maxBody, uint32_t* bodySize);
bool IsGoodbye(const void* header);

// Decode a body (without header). False on any malformed field.
bool DecodeRequest(const std::string& body, Request* request);
bool DecodeResult(const std::string& body, Result* result);

} // namespace shaderc
