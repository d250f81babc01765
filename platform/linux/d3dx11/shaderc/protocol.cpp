#include "platform/linux/d3dx11/shaderc/protocol.h"

#include <cstring>

namespace shaderc {
namespace {

class Writer {
  public:
    explicit Writer(uint32_t magic) {
        U32(magic);
        U32(0); // body size, patched by Finish
    }
    void U32(uint32_t value) { out_.append(reinterpret_cast<const char*>(&value), sizeof value); }
    void Str(const std::string& value) {
        U32(static_cast<uint32_t>(value.size()));
        out_ += value;
    }
    std::string Finish() {
        const uint32_t body = static_cast<uint32_t>(out_.size() - kFrameHeaderSize);
        std::memcpy(&out_[4], &body, sizeof body);
        return std::move(out_);
    }

  private:
    std::string out_;
};

class Reader {
  public:
    explicit Reader(const std::string& in) : in_(in) {}
    bool U32(uint32_t* value) {
        if (in_.size() - pos_ < sizeof *value)
            return false;
        std::memcpy(value, in_.data() + pos_, sizeof *value);
        pos_ += sizeof *value;
        return true;
    }
    bool Str(std::string* value) {
        uint32_t size;
        if (!U32(&size) || in_.size() - pos_ < size)
            return false;
        value->assign(in_, pos_, size);
        pos_ += size;
        return true;
    }
    bool AtEnd() const { return pos_ == in_.size(); }

  private:
    const std::string& in_;
    size_t pos_ = 0;
};

} // namespace

std::string EncodeRequest(const Request& request) {
    Writer w(kRequestMagic);
    w.U32(kProtocolVersion);
    w.U32(request.stage);
    w.U32(request.flags);
    w.Str(request.profile);
    w.Str(request.entryPoint);
    w.Str(request.fileName);
    w.Str(request.source);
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

bool DecodeFrameHeader(const void* header, uint32_t magic, uint32_t maxBody, uint32_t* bodySize) {
    uint32_t fields[2];
    std::memcpy(fields, header, sizeof fields);
    if (fields[0] != magic || fields[1] > maxBody)
        return false;
    *bodySize = fields[1];
    return true;
}

bool DecodeRequest(const std::string& body, Request* request) {
    Reader r(body);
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

bool DecodeResult(const std::string& body, Result* result) {
    Reader r(body);
    uint32_t version, status;
    if (!r.U32(&version) || version != kProtocolVersion || !r.U32(&status))
        return false;
    if (status > static_cast<uint32_t>(Status::kOutOfMemory))
        return false;
    result->status = static_cast<Status>(status);
    return r.Str(&result->glsl) && r.Str(&result->messages) && r.AtEnd();
}

} // namespace shaderc
