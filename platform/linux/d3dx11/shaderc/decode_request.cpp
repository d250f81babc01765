// The compiler process's half of the protocol: only korvex-shaderc reads
// requests and says goodbye. A file of its own, so that the program, which links the same
// library for the other half, holds none of it.
#include "platform/linux/d3dx11/shaderc/protocol.h"

#include "platform/linux/d3dx11/shaderc/wire.h"

namespace shaderc {

std::string EncodeGoodbye() {
    return wire::Writer(kGoodbyeMagic).Finish();
}

bool DecodeRequest(const std::string& body, Request* request) {
    wire::Reader r(body);
    uint32_t version, stage, defines;
    if (!r.U32(&version) || version != kProtocolVersion || !r.U32(&stage))
        return false;
    if (stage != shaderblob::kVertex && stage != shaderblob::kGeometry &&
        stage != shaderblob::kPixel)
        return false;
    request->stage = static_cast<shaderblob::Stage>(stage);
    if (!r.U32(&request->flags) || !r.Str(&request->profile) || !r.Str(&request->entryPoint) ||
        !r.Str(&request->fileName) || !r.Str(&request->source) || !r.U32(&defines))
        return false;
    if (defines > body.size() / 8)
        return false;
    request->defines.resize(defines);
    for (auto& define : request->defines) {
        if (!r.Str(&define.first) || !r.Str(&define.second))
            return false;
    }
    return r.AtEnd();
}

} // namespace shaderc
