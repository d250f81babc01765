// The conformance suite's shape: each row is one call with its arguments, the
// answer the platform gives for it (an HRESULT or a value) and where that
// answer is written down: a documentation page, or the public conformance
// test that checked it on Windows. Where the
// layer answers otherwise on purpose, the row names its entry in
// kDeviations, the one list of what the layer does differently and why
// (docs/deviations.md says the same for readers).
#pragma once

#include "tests/d3d11/fixture.h"

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace conformance {

class Suite;

struct Row {
    const char* call;
    const char* arguments;
    int64_t platform;                   // what the platform answers
    const char* source;                 // where that answer comes from
    std::function<int64_t(Suite&)> run; // makes the call, answers what it gave
    const char* deviation = nullptr;    // a key of kDeviations, or none
};

inline void PrintTo(const Row& row, std::ostream* out) {
    *out << row.call << "(" << row.arguments << ")";
}

struct Deviation {
    const char* key;
    int64_t ours; // what the layer answers instead
    const char* reason;
};

// Every deliberate difference from the platform, with its reason.
inline const Deviation kDeviations[] = {
    {"vertex-buffers", E_INVALIDARG,
     "No vertex buffers or input layouts are built: the program's vertex shaders read "
     "SV_VertexID only. Refused at creation."},
    {"shader-resources", E_INVALIDARG,
     "Textures are render targets or depth buffers only; nothing samples them. Refused at "
     "creation."},
    {"srgb-textures", E_INVALIDARG,
     "sRGB textures are not built (GL would need sRGB encoding on every write and clear). "
     "Refused at creation."},
    {"float-textures", E_INVALIDARG,
     "Float colour formats are not built: the program draws into RGBA8 only. Refused at "
     "creation."},
    {"typeless-textures", E_INVALIDARG,
     "Typeless textures are not built: every texture here is drawn into in the one format it "
     "was made with, and views of another format are refused. Refused at creation."},
    {"texture-arrays", E_INVALIDARG,
     "Texture arrays are not built: the program uses single textures. Refused at creation."},
    {"multisampled-textures", E_INVALIDARG,
     "Multisampled textures are not built: the program draws without multisampling. Refused "
     "at creation."},
    {"multisample-views", E_INVALIDARG,
     "TEXTURE2DMS views are not built, as multisampled textures are not: a single-sampled "
     "texture takes TEXTURE2D views, which draw the same. Refused at creation."},
    {"other-buffers", E_INVALIDARG,
     "Buffers are constant buffers only, as the program binds nothing else: buffers bound to "
     "nothing, shared, structured and indirect-argument buffers are not built. Refused at "
     "creation."},
    {"staging-resources", E_INVALIDARG,
     "Staging buffers are not built: no copy between resources is declared, so nothing could "
     "fill or read one. Refused at creation."},
    {"depth-initial-data", E_INVALIDARG,
     "Depth textures start from a clear, never from data: the program clears its depth "
     "buffer before every frame. Refused at creation."},
    {"read-only-depth-views", E_INVALIDARG,
     "Read-only depth-stencil views are not built: the program never samples its depth "
     "buffer. Refused at creation."},
    {"sequential-swap-effects", DXGI_ERROR_UNSUPPORTED,
     "SEQUENTIAL with two or more buffers and FLIP_SEQUENTIAL would hand out the earlier, "
     "read-only buffers through GetBuffer; only the discard effects and SEQUENTIAL with one "
     "buffer are built. Refused at creation as unsupported."},
    {"srgb-swap-chain", DXGI_ERROR_UNSUPPORTED,
     "sRGB back buffers are not built (see srgb-textures). Refused at creation as "
     "unsupported."},
    {"swap-chain-usages", DXGI_ERROR_UNSUPPORTED,
     "Back buffers are render targets only: nothing samples, shares or writes unordered into "
     "them (see shader-resources), and read-only buffers are the earlier buffers that are not "
     "built (see sequential-swap-effects). DXGI_USAGE_SHADER_INPUT, SHARED, READ_ONLY and "
     "UNORDERED_ACCESS are refused at creation as unsupported."},
    {"multisampled-swap-chain", DXGI_ERROR_UNSUPPORTED,
     "Multisampled back buffers are not built (see multisampled-textures). Refused at "
     "creation as unsupported."},
    {"device-needs-a-window", E_INVALIDARG,
     "The device's GL context lives on the output window, so D3D11CreateDeviceAndSwapChain "
     "needs a swap-chain description even when no swap chain is asked for."},
};

inline const Deviation* FindDeviation(const char* key) {
    for (const Deviation& deviation : kDeviations) {
        if (std::string(deviation.key) == key)
            return &deviation;
    }
    return nullptr;
}

inline std::string Show(int64_t value) {
    char text[32];
    if (value < 0 || value > 0xFFFF)
        std::snprintf(text, sizeof text, "0x%08" PRIX32, uint32_t(value));
    else
        std::snprintf(text, sizeof text, "%" PRId64, value);
    return text;
}

// A window and the program's device triple for each row; what a row makes
// besides goes into Keep and is released after it, newest first.
class Suite : public gfxtest::GfxTest, public ::testing::WithParamInterface<Row> {
  protected:
    void TearDown() override {
        ReleaseKept();
        GfxTest::TearDown();
    }

  public:
    // What the rows reach.
    using GfxTest::context;
    using GfxTest::CreateDevice;
    using GfxTest::device;
    using GfxTest::swapChain;
    using GfxTest::window;
    // What the picture rows reach.
    using GfxTest::BackBuffer;
    using GfxTest::CreateDepth;
    using GfxTest::CreateDeviceAndTarget;
    using GfxTest::CreatePipeline;
    using GfxTest::depthView;
    using GfxTest::DrawTriangle;
    using GfxTest::renderTarget;
    using GfxTest::Triangle;

    template <class T> T* Keep(T* object) {
        if (object != nullptr)
            kept_.push_back(object);
        return object;
    }
    void ReleaseKept() {
        while (!kept_.empty()) {
            kept_.back()->Release();
            kept_.pop_back();
        }
    }

    void RunRow(const Row& row) {
        SCOPED_TRACE(std::string(row.call) + "(" + row.arguments + "), as " + row.source);
        const int64_t answer = row.run(*this);
        if (row.deviation == nullptr) {
            EXPECT_EQ(Show(answer), Show(row.platform));
            return;
        }
        const Deviation* deviation = FindDeviation(row.deviation);
        ASSERT_NE(deviation, nullptr) << "no such deviation: " << row.deviation;
        // A deviation that no longer holds must leave the list.
        EXPECT_NE(Show(deviation->ours), Show(row.platform)) << row.deviation;
        EXPECT_EQ(Show(answer), Show(deviation->ours)) << row.deviation;
    }

  private:
    std::vector<IUnknown*> kept_;
};

// The row's test name: its call and its place in the table.
inline std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return std::string(info.param.call) + "_" + std::to_string(info.index);
}

} // namespace conformance
