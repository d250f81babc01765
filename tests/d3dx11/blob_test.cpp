// ID3D10Blob: real reference counts, QueryInterface as COM defines it, and
// every blob counted among the layer's live objects until its last Release.
#include "tests/d3dx11/support.h"

#include "platform/linux/include/d3d11.h"
#include "platform/linux/probe/probe.h"

namespace {

using d3dx11test::Fixture;

// Makes two blobs, one holding a compiled shader and one holding compile errors, and checks their
// reference counts, their QueryInterface answers and their buffer sizes. Each test gets the pair
// from CompileBoth, which hands over one reference on each blob. A test has to give both
// references back, because the live-object count goes on from test to test and the first test
// starts by expecting zero.
struct Blobs {
    ID3D10Blob* shader = nullptr;
    ID3D10Blob* errors = nullptr;
};

Blobs CompileBoth() {
    // A geometry shader compiled as a vertex shader fails; then a pixel
    // shader succeeds: one blob of each kind.
    Blobs blobs;
    const std::wstring file = d3dx11test::Wide(Fixture("stages.hlsl"));
    ID3D10Blob* unused = nullptr;
    EXPECT_EQ(D3DX11CompileFromFileW(file.c_str(), nullptr, nullptr, "GS", "vs_4_0", 0x810, 0,
                                     nullptr, &unused, &blobs.errors, nullptr),
              E_FAIL);
    EXPECT_EQ(D3DX11CompileFromFileW(file.c_str(), nullptr, nullptr, "PS", "ps_4_0", 0x810, 0,
                                     nullptr, &blobs.shader, nullptr, nullptr),
              S_OK);
    return blobs;
}

TEST(d3dx11Blob, ReferenceCountsAreRealAndEveryBlobIsALiveObject) {
    ASSERT_EQ(probe::LiveObjects(), 0);
    Blobs blobs = CompileBoth();
    ASSERT_NE(blobs.shader, nullptr);
    ASSERT_NE(blobs.errors, nullptr);
    // Exactly two, so the failed compile left no shader blob behind in its unused output; that
    // would count as a third.
    EXPECT_EQ(probe::LiveObjects(), 2);

    for (ID3D10Blob* blob : {blobs.shader, blobs.errors}) {
        EXPECT_EQ(blob->AddRef(), 2u);
        EXPECT_EQ(blob->AddRef(), 3u);
        EXPECT_EQ(blob->Release(), 2u);
        EXPECT_EQ(blob->Release(), 1u);
    }
    EXPECT_EQ(blobs.shader->Release(), 0u);
    EXPECT_EQ(probe::LiveObjects(), 1);
    EXPECT_EQ(blobs.errors->Release(), 0u);
    EXPECT_EQ(probe::LiveObjects(), 0);
}

TEST(d3dx11Blob, QueryInterfaceGivesTheBlobForItsOwnInterfacesOnly) {
    Blobs blobs = CompileBoth();
    ASSERT_NE(blobs.shader, nullptr);
    ID3D10Blob* blob = blobs.shader;

    void* out = nullptr;
    EXPECT_EQ(blob->QueryInterface(IID_ID3D10Blob, &out), S_OK);
    EXPECT_EQ(out, blob);
    out = nullptr;
    EXPECT_EQ(blob->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(blob));
    // One reference from the compile and two from the queries make three, so this Release leaves
    // two.
    EXPECT_EQ(blob->Release(), 2u) << "each successful QueryInterface adds a reference";

    // Starts out non-null, so that the null below can only come from the failed query clearing it.
    out = blob;
    EXPECT_EQ(blob->QueryInterface(IID_ID3D11Device, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(blob->QueryInterface(IID_ID3D10Blob, nullptr), E_POINTER);
    EXPECT_EQ(blob->Release(), 1u) << "failed queries add none";
    EXPECT_EQ(blob->Release(), 0u);
    EXPECT_EQ(blobs.errors->Release(), 0u);
    EXPECT_EQ(probe::LiveObjects(), 0);
}

TEST(d3dx11Blob, BuffersHoldTheBytesTheirSizeSays) {
    Blobs blobs = CompileBoth();
    ASSERT_NE(blobs.shader, nullptr);
    ASSERT_NE(blobs.errors, nullptr);
    const auto* header = static_cast<const shaderblob::Header*>(blobs.shader->GetBufferPointer());
    EXPECT_EQ(blobs.shader->GetBufferSize(), sizeof(shaderblob::Header) + header->payloadSize);
    // Asking again gives the same address, so a caller may fetch the pointer anew instead of
    // keeping it.
    EXPECT_EQ(blobs.shader->GetBufferPointer(), blobs.shader->GetBufferPointer());
    const auto* text = static_cast<const char*>(blobs.errors->GetBufferPointer());
    // The size counts the terminating zero, so the messages can be read as a C string.
    EXPECT_EQ(blobs.errors->GetBufferSize(), std::strlen(text) + 1);
    blobs.shader->Release();
    blobs.errors->Release();
}

} // namespace
