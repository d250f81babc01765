// SHA-256 (FIPS 180-4), for the compiled-shader cache's entry names and
// checksums.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace d3dx11 {

class Sha256 {
  public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    void Add(const void* data, size_t size);
    void Add(const std::string& text) { Add(text.data(), text.size()); }
    // The digest of everything added; the object is spent afterwards.
    Digest Finish();

    static Digest Of(const std::string& text);
    static std::string Hex(const Digest& digest);

  private:
    void Block(const uint8_t* block);

    uint32_t state_[8];
    uint8_t buffer_[64];
    size_t buffered_ = 0;
    uint64_t length_ = 0;
};

} // namespace d3dx11
