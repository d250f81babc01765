// The program's one line of last words: whatever bytes an outside text (a
// compiler message quoting the shader file, a system message) brings, the
// line on stderr is one line that a terminal shows as it is.
#include "app/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Reported(const char* detail) {
    testing::internal::CaptureStderr();
    ReportFailure("the renderer could not be created", "D3DX11CompileFromFileW", 0x80004005L,
                  detail);
    return testing::internal::GetCapturedStderr();
}

TEST(Diagnostics, ControlBytesOfADetailAreWrittenAsHexEscapes) {
    const std::string head =
        "korvex: the renderer could not be created: D3DX11CompileFromFileW failed with 0x80004005";
    const struct {
        const char* detail;
        const char* shown;
    } cases[] = {
        // A colour change from a token of the shader file, as glslang quotes it.
        {"x.sh(9,5): error: '\x1b[31mred' : undeclared",
         ": x.sh(9,5): error: '\\x1b[31mred' : undeclared"},
        // A carriage return would let the rest overwrite the line; a bell rings.
        {"a\rb\ac", ": a\\x0db\\x07c"},
        {"tab\there", ": tab\\x09here"},
        {"del\x7f", ": del\\x7f"},
        // Only bytes under 0x20 and DEL are control bytes; the rest of the
        // line is left as it was.
        {"..\\misc\\D3D11Korvex.sh", ": ..\\misc\\D3D11Korvex.sh"},
        {"caf\xc3\xa9", ": caf??"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(Reported(c.detail), head + c.shown + "\n");
    }
}

// A detail that fills the line still ends it with one line end, and the last
// escape is whole or absent.
TEST(Diagnostics, ALineOutOfRoomEndsBeforeAnEscapeWithItsLineEnd) {
    const std::string detail(2000, '\x1b');
    const std::string said = Reported(detail.c_str());
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), '\n');
    EXPECT_EQ(said.find('\n'), said.size() - 1);
    EXPECT_EQ(said.find('\x1b'), std::string::npos);
    const size_t escapes = said.find("\\x1b");
    ASSERT_NE(escapes, std::string::npos);
    EXPECT_EQ((said.size() - 1 - escapes) % 4, 0u) << said.substr(said.size() - 8);
    EXPECT_LT(said.size(), 1024u);
}

} // namespace
