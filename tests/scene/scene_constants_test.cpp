#include "tests/support/bits.h"
#include "scene/scene_constants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// staging has no dynamic initialiser, so this copy sees it as the program starts.
const SceneConstants stagingAtStart = staging;

constexpr uint32_t one = 0x3F800000;
constexpr uint32_t negZero = 0x80000000;
constexpr uint32_t halfSqrt2 = 0x3F3504F3; // 0.7071068
constexpr uint32_t negHalfSqrt2 = 0xBF3504F3;
constexpr uint32_t poison = 0xDEADBEEF;

std::string Hex(const uint32_t* bits, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char word[12];
        std::snprintf(word, sizeof word, "%08X ", static_cast<unsigned>(bits[i]));
        text += word;
    }
    return text;
}

std::string Hex(const float* values, int count) {
    uint32_t bits[16];
    std::memcpy(bits, values, count * sizeof(float));
    return Hex(bits, count);
}

void Fill(void* p, size_t bytes, uint32_t pattern) {
    auto* words = static_cast<uint32_t*>(p);
    for (size_t i = 0; i < bytes / 4; ++i) {
        words[i] = pattern;
    }
}

bool SameBytes(const void* a, const void* b, size_t bytes) {
    return std::memcmp(a, b, bytes) == 0;
}

class sceneConstants : public ::testing::Test {
  protected:
    void SetUp() override { staging = SceneConstants{}; }
};

TEST_F(sceneConstants, StagingIsZeroAtStart) {
    const SceneConstants zero{};
    EXPECT_TRUE(SameBytes(&stagingAtStart, &zero, sizeof zero));
}

TEST_F(sceneConstants, ProjectionStoredBytes) {
    struct Case {
        uint32_t width, height;
        uint32_t xScale;
    };
    const Case cases[] = {
        {640, 480, 0x40332370},  // 2.799038
        {800, 600, 0x40332370},  // same 4:3 ratio, same values
        {1024, 400, 0x3FBA9A40}, // 1.457832
        // Sizes where yScale * h / w, or the quotient in double, would end one unit away.
        {528, 200, 0x3FB4F2AA},
        {1360, 768, 0x4006E175},
    };
    for (const Case& c : cases) {
        SetProjection(c.width, c.height);
        const uint32_t expected[4][4] = {
            {c.xScale, 0, 0, 0},
            {0, 0x406ED9EB, 0, 0},          // 3.732051
            {0, 0, 0x3F86BCA2, 0xBF86BCA2}, // 1.0526316, -1.0526316
            {0, 0, one, 0},
        };
        EXPECT_EQ(Hex(&staging.Projection[0][0], 16), Hex(&expected[0][0], 16))
            << c.width << " x " << c.height;
    }
}

TEST_F(sceneConstants, ViewAndLightStoredBytes) {
    staging.LightPosView[3] = FromBits(poison);
    UpdateSceneConstants([] { return 0u; });
    // Stored rows are the columns of the view matrix.
    const uint32_t view[4][4] = {
        {one, 0, negZero, negZero},
        {0, halfSqrt2, halfSqrt2, 0},
        {0, negHalfSqrt2, halfSqrt2, 0x40E24630}, // 7.071068
        {0, 0, 0, one},
    };
    EXPECT_EQ(Hex(&staging.View[0][0], 16), Hex(&view[0][0], 16));
    // (3, 0, 2.828427): one unit above the float nearest 2*sqrt(2). w is never written.
    const uint32_t light[4] = {0x40400000, 0, 0x403504F4, poison};
    EXPECT_EQ(Hex(staging.LightPosView, 4), Hex(light, 4));
}

TEST_F(sceneConstants, LightWStaysZeroOverFrames) {
    SetProjection(640, 480);
    for (uint32_t t = 0; t < 3; ++t) {
        UpdateSceneConstants([t] { return t * 1000; });
    }
    EXPECT_EQ(Bits(staging.LightPosView[3]), 0u);
}

TEST_F(sceneConstants, EachUpdateWritesOnlyItsOwnFields) {
    Fill(&staging, sizeof staging, poison);
    UpdateSceneConstants([] { return 0u; });
    const SceneConstants afterFrame = staging;
    for (int i = 0; i < 16; ++i) {
        EXPECT_NE(Bits(afterFrame.World[i / 4][i % 4]), poison) << "World " << i;
        EXPECT_NE(Bits(afterFrame.View[i / 4][i % 4]), poison) << "View " << i;
        EXPECT_EQ(Bits(afterFrame.Projection[i / 4][i % 4]), poison) << "Projection " << i;
    }

    SetProjection(640, 480);
    EXPECT_TRUE(SameBytes(staging.World, afterFrame.World, sizeof staging.World));
    EXPECT_TRUE(SameBytes(staging.View, afterFrame.View, sizeof staging.View));
    EXPECT_TRUE(SameBytes(staging.LightPosView, afterFrame.LightPosView, 16));
}

// A plain function, as the program passes the platform's clock: each read takes the next value.
std::vector<uint32_t> queuedReadings;
size_t readsTaken = 0;
uint32_t QueuedClock() {
    return queuedReadings.at(readsTaken++);
}

TEST_F(sceneConstants, WorldFromClockReadings) {
    const float c750 = FromBits(0xB33BBD2E); // cos of the float nearest pi/2
    // Readings of 9 ms: rounding the product before the division gives a different angle, and
    // so different sine bits, than multiplying by a ready-made pi / 1500.
    const float cY9 = FromBits(0x3F7FF45C), sY9 = FromBits(0x3C9A680B);
    const float cX9 = FromBits(0x3F7FD16F), sX9 = FromBits(0x3D1A6105);
    // 0xFFFFFFFF mod 3000 = 2295 and mod 1500 = 795.
    const float cY2295 = FromBits(0x3DC0BBE3), sY2295 = FromBits(0xBF7EDD26);
    const float cX795 = FromBits(0xBF7B772E), sX795 = FromBits(0xBE3FE0DE);
    struct Case {
        const char* name;
        uint32_t first, second;
        float world[4][4]; // stored rows: columns of the world matrix
    };
    const Case cases[] = {
        {"0, 0", 0, 0, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"750, 0: quarter turn about y",
         750,
         0,
         {{c750, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, c750, 0}, {0, 0, 0, 1}}},
        {"3000, 1500: full turns",
         3000,
         1500,
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"9, 0", 9, 0, {{cY9, 0, sY9, 0}, {0, 1, 0, 0}, {-sY9, 0, cY9, 0}, {0, 0, 0, 1}}},
        {"0, 9", 0, 9, {{1, 0, 0, 0}, {0, cX9, -sX9, 0}, {0, sX9, cX9, 0}, {0, 0, 0, 1}}},
        {"wrap in the y reading",
         0xFFFFFFFF,
         0,
         {{cY2295, 0, sY2295, 0}, {0, 1, 0, 0}, {-sY2295, 0, cY2295, 0}, {0, 0, 0, 1}}},
        {"wrap in the x reading",
         0,
         0xFFFFFFFF,
         {{1, 0, 0, 0}, {0, cX795, -sX795, 0}, {0, sX795, cX795, 0}, {0, 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        queuedReadings = {c.first, c.second};
        readsTaken = 0;
        UpdateSceneConstants(QueuedClock);
        EXPECT_EQ(readsTaken, 2u) << c.name;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(staging.World[i][j], c.world[i][j])
                    << c.name << ", row " << i << " " << j;
            }
        }
    }
}

TEST_F(sceneConstants, ClockIsReadTwiceAfterViewAndLight) {
    Fill(&staging, sizeof staging, poison);
    std::vector<SceneConstants> seen;
    const uint32_t readings[] = {750, 375}; // y: a quarter turn; x: a quarter turn
    UpdateSceneConstants([&] {
        seen.push_back(staging);
        return seen.size() <= 2 ? readings[seen.size() - 1] : 0u;
    });
    ASSERT_EQ(seen.size(), 2u);
    // View and light are final before the first read; World is written after the second.
    EXPECT_TRUE(SameBytes(seen[0].View, staging.View, sizeof staging.View));
    EXPECT_TRUE(SameBytes(seen[0].LightPosView, staging.LightPosView, 12));
    EXPECT_EQ(Bits(seen[1].World[0][0]), poison);

    // Turned about y first and x second, W is a permutation of the axes: x->y, y->z, z->x. Read
    // the other way round, or composed in the other order, it would not be.
    const float expected[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(staging.World[i][j], expected[i][j], 1e-6f) << "row " << i << " " << j;
        }
    }
}

} // namespace
