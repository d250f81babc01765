// Text conversions and the command line of the process entry.
#include "platform/linux/base/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(win32Text, WideToUtf8) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {L"Direct3D 11 Korvex", "Direct3D 11 Korvex"},
        {L"\u00fc\u00df", "\xc3\xbc\xc3\x9f"},
        {L"\u20ac", "\xe2\x82\xac"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xf0\x9f\x98\x80"}, // a UTF-16 pair
        {std::wstring{wchar_t(0xD83D), L'a'}, "\xef\xbf\xbd"
                                              "a"}, // lone surrogate
        {std::wstring{wchar_t(0xDE00)}, "\xef\xbf\xbd"},
        {std::wstring{wchar_t(0x110000)}, "\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        char out[64];
        size_t length = text::Utf8FromWide(c.wide.c_str(), out, sizeof out);
        EXPECT_EQ(std::string(out, length), c.utf8);
        EXPECT_EQ(std::strlen(out), length);
        EXPECT_EQ(text::Utf8FromWide(c.wide.c_str()), c.utf8) << "into a string";
    }
    char out[8] = "x";
    EXPECT_EQ(text::Utf8FromWide(nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(text::Utf8FromWide(nullptr), "");
}

// Into a string, text of any length comes out whole: a path far longer than
// any fixed buffer, with characters of every length, and pairs that straddle
// wherever the conversion may work in pieces.
TEST(win32Text, WideToUtf8StringKeepsLongTextWhole) {
    std::wstring wide;
    std::string utf8;
    for (int i = 0; i < 400; ++i) {
        wide += L"a\u00fc\u20ac";
        wide += {wchar_t(0xD83D), wchar_t(0xDE00)};
        utf8 += "a\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80";
    }
    EXPECT_EQ(text::Utf8FromWide(wide.c_str()), utf8);
}

TEST(win32Text, WideToUtf8NeverCutsACharacter) {
    // "a" then three 3-byte characters: each capacity keeps whole ones only.
    const wchar_t* text = L"a\u20ac\u20ac\u20ac";
    const size_t expected[] = {0, 0, 1, 1, 1, 4, 4, 4, 7, 7, 7, 10, 10};
    for (size_t capacity = 1; capacity < std::size(expected); ++capacity) {
        char out[16];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(text::Utf8FromWide(text, out, capacity), expected[capacity]) << capacity;
        EXPECT_EQ(out[expected[capacity]], '\0');
    }
}

TEST(win32Text, Utf8ToWide) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"misc/D3D11Korvex.sh", L"misc/D3D11Korvex.sh"},
        {"\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80", L"\u00fc\u20ac\U0001F600"},
        {"a\xff"
         "b",
         L"a\ufffdb"},                           // not UTF-8
        {"\xc0\xaf", L"\ufffd\ufffd"},           // overlong
        {"\xe2\x82", L"\ufffd\ufffd"},           // cut short
        {"\xed\xa0\x80", L"\ufffd\ufffd\ufffd"}, // an encoded surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::WideFromUtf8(c.utf8.c_str()), c.wide) << c.utf8;
}

TEST(win32Text, CommandLineQuotesAsCommandLineToArgvWSplits) {
    struct Case {
        std::vector<const char*> argv;
        std::wstring line;
    };
    const Case cases[] = {
        {{"korvex"}, L""},
        {{"korvex", "-a", "b"}, L"-a b"},
        {{"korvex", "two words"}, L"\"two words\""},
        {{"korvex", ""}, L"\"\""},
        {{"korvex", "say \"hi\""}, L"\"say \\\"hi\\\"\""},
        {{"korvex", "C:\\dir\\"}, L"C:\\dir\\"},
        {{"korvex", "C:\\my dir\\"}, L"\"C:\\my dir\\\\\""},
        {{"korvex", "\xc3\xbc"}, L"\u00fc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::CommandLineFromArgs(static_cast<int>(c.argv.size()), c.argv.data()),
                  c.line);
    }
}

// The process entry, linked into a small program whose wWinMain prints what
// it was given and returns a code of its own.
TEST(win32Entry, HandsWWinMainItsArgumentsAndReturnsItsCode) {
    std::string command = "./win32_entry_program 'two words' plain";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512] = {};
    size_t length = fread(buffer, 1, sizeof buffer - 1, pipe);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(std::string(buffer, length),
              "instance set, no previous, show 10, line \"two words\" plain\n");
}

} // namespace
