// The fields of a frame as they go on the wire: native-endian 32-bit numbers
// and length-prefixed strings. Internal to the protocol's files.
#pragma once

#include "platform/linux/d3dx11/shaderc/protocol.h"

#include <cstring>
#include <string>

namespace shaderc::wire {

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

} // namespace shaderc::wire
