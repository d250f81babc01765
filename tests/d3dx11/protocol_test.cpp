// The frames between the layer and korvex-shaderc: what one end encodes the
// other decodes, and a cut or inflated frame is refused, never overread.
#include "platform/linux/d3dx11/shaderc/protocol.h"

#include <gtest/gtest.h>

namespace {

// Round-trips a request and a result through the frame codec, then feeds the decoders damaged
// input. The codec works in two steps and the tests follow them: DecodeFrameHeader looks at the
// start of a frame, and DecodeRequest or DecodeResult takes what Body leaves after the header.
std::string Body(const std::string& frame) {
    return frame.substr(shaderc::kFrameHeaderSize);
}

TEST(d3dx11Protocol, RequestsAndResultsSurviveTheTrip) {
    shaderc::Request request;
    request.stage = shaderblob::kGeometry;
    request.profile = "gs_4_0";
    request.entryPoint = "GS";
    request.fileName = "..\\misc\\D3D11Korvex.sh";
    // The explicit length 11 (9 characters, the NUL, then y) keeps the text past the NUL, so a
    // codec that stopped at a terminator would fail here.
    request.source = std::string("float4 x;\0y", 11);
    // B has an empty value, which must come back as a define and not be dropped.
    request.defines = {{"A", "1"}, {"B", ""}};
    request.flags = 0x810;
    const std::string frame = shaderc::EncodeRequest(request);
    uint32_t size = 0;
    ASSERT_TRUE(shaderc::DecodeFrameHeader(frame.data(), shaderc::kRequestMagic,
                                           shaderc::kMaxRequestBody, &size));
    // The size in the header counts the body alone, without the header's own bytes.
    EXPECT_EQ(size, frame.size() - shaderc::kFrameHeaderSize);
    shaderc::Request back;
    ASSERT_TRUE(shaderc::DecodeRequest(Body(frame), &back));
    EXPECT_EQ(back.stage, request.stage);
    EXPECT_EQ(back.profile, request.profile);
    EXPECT_EQ(back.entryPoint, request.entryPoint);
    EXPECT_EQ(back.fileName, request.fileName);
    EXPECT_EQ(back.source, request.source);
    EXPECT_EQ(back.defines, request.defines);
    EXPECT_EQ(back.flags, request.flags);

    shaderc::Result result;
    result.status = shaderc::Status::kOutOfMemory;
    result.glsl = "#version 450\n";
    result.messages = "x: error: y\n";
    shaderc::Result resultBack;
    ASSERT_TRUE(shaderc::DecodeResult(Body(shaderc::EncodeResult(result)), &resultBack));
    EXPECT_EQ(resultBack.status, result.status);
    EXPECT_EQ(resultBack.glsl, result.glsl);
    EXPECT_EQ(resultBack.messages, result.messages);
}

TEST(d3dx11Protocol, CutOrDamagedFramesAreRefused) {
    shaderc::Request request;
    request.entryPoint = "VS";
    request.source = "float4 VS() : SV_Position { return 0; }";
    request.defines = {{"A", "1"}};
    const std::string body = Body(shaderc::EncodeRequest(request));
    // Tries each proper prefix, from the empty body to one byte short, so a cut inside any field
    // is covered.
    for (size_t size = 0; size < body.size(); ++size) {
        shaderc::Request back;
        EXPECT_FALSE(shaderc::DecodeRequest(body.substr(0, size), &back)) << size;
    }
    EXPECT_FALSE(shaderc::DecodeRequest(body + "x", &request)) << "trailing bytes";

    // A string size (the messages', last) that claims more than the body holds.
    shaderc::Result result;
    std::string resultBody = Body(shaderc::EncodeResult(result));
    const uint32_t huge = 0x7FFFFFFF;
    // With empty messages no text follows their size, so it is the last four bytes of the body.
    std::memcpy(&resultBody[resultBody.size() - 4], &huge, 4);
    EXPECT_FALSE(shaderc::DecodeResult(resultBody, &result));

    // Wrong magic, or a body past the limit.
    const std::string frame = shaderc::EncodeRequest(request);
    uint32_t size = 0;
    EXPECT_FALSE(shaderc::DecodeFrameHeader(frame.data(), shaderc::kResultMagic,
                                            shaderc::kMaxResultBody, &size));
    std::string inflated = frame;
    const uint32_t tooBig = shaderc::kMaxRequestBody + 1;
    // The body size sits at offset 4. The magic before it stays right, so only the limit, passed
    // by one, can cause the refusal.
    std::memcpy(&inflated[4], &tooBig, 4);
    EXPECT_FALSE(shaderc::DecodeFrameHeader(inflated.data(), shaderc::kRequestMagic,
                                            shaderc::kMaxRequestBody, &size));
}

} // namespace
