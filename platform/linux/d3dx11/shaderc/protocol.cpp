/*
 * Builds request and result frames, and checks incoming headers and result bodies. A reader passes
 * the eight header bytes to DecodeFrameHeader first, then reads and decodes a body of the size it
 * reports. Encoders and decoders must keep the same field order.
 */
#include "platform/linux/d3dx11/shaderc/protocol.h"

#include "platform/linux/d3dx11/shaderc/wire.h"

#include <cstring>

namespace shaderc {

using wire::Reader;
using wire::Writer;

std::string EncodeRequest(const Request& request) {
    Writer w(kRequestMagic);
    w.U32(kProtocolVersion);
    w.U32(request.stage);
    w.U32(request.flags);
    w.Str(request.profile);
    w.Str(request.entryPoint);
    w.Str(request.fileName);
    w.Str(request.source);
    // The count goes ahead of the pairs because DecodeRequest sizes its vector from it.
    w.U32(static_cast<uint32_t>(request.defines.size()));
    for (const auto& define : request.defines) {
        w.Str(define.first);
        w.Str(define.second);
    }
    return w.Finish();
}

std::string EncodeResult(const Result& result) {
    Writer w(kResultMagic);
    w.U32(kProtocolVersion);
    w.U32(static_cast<uint32_t>(result.status));
    w.Str(result.glsl);
    w.Str(result.messages);
    return w.Finish();
}

bool IsGoodbye(const void* header) {
    uint32_t size = 0;
    // A limit of 0 accepts only a frame without a body.
    return DecodeFrameHeader(header, kGoodbyeMagic, 0, &size);
}

bool DecodeFrameHeader(const void* header, uint32_t magic, uint32_t maxBody, uint32_t* bodySize) {
    uint32_t fields[2];
    // Copied because a char buffer need not be aligned for uint32_t.
    std::memcpy(fields, header, sizeof fields);
    if (fields[0] != magic || fields[1] > maxBody)
        return false;
    *bodySize = fields[1];
    return true;
}

bool DecodeResult(const std::string& body, Result* result) {
    Reader r(body);
    uint32_t version, status;
    if (!r.U32(&version) || version != kProtocolVersion || !r.U32(&status))
        return false;
    // Refuses 3 and up before the cast; a status added after kOutOfMemory must move this bound.
    if (status > static_cast<uint32_t>(Status::kOutOfMemory))
        return false;
    result->status = static_cast<Status>(status);
    // Leftover bytes fail too, with `result` already filled in.
    return r.Str(&result->glsl) && r.Str(&result->messages) && r.AtEnd();
}

} // namespace shaderc
