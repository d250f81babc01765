/*
 * Pins the vector and matrix functions down to the bits of their results, so that a change of
 * rounding, summing order, zero sign or NaN shows as a failure. Inputs mostly pass through the
 * Runtime helpers, which force the arithmetic to run, and results are printed as hex and compared
 * as text. Tables of named cases feed one checking loop. Looser checks, by value or within a
 * tolerance, stand where the exact bits are not the point. The last test compares constant inputs
 * with run-time ones.
 */
#include "tests/support/bits.h"
#include "math/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr float pi = 3.1415927f;

constexpr uint32_t one = 0x3F800000;
constexpr uint32_t negZero = 0x80000000;
// The quiet NaN with its sign bit clear. An invalid SSE operation yields FFC00000 by itself, so
// the cases that expect this constant also check the sign.
constexpr uint32_t qnan = 0x7FC00000;
constexpr uint32_t halfSqrt2 = 0x3F3504F3; // 0.7071068
constexpr uint32_t negHalfSqrt2 = 0xBF3504F3;

const Mat4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Lanes as hex, so that a failure shows -0 and NaN payloads.
std::string Hex(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    // Four lanes of 8 digits, three spaces and the terminator take 36 bytes.
    char text[48];
    std::snprintf(text, sizeof text, "%08X %08X %08X %08X", static_cast<unsigned>(x),
                  static_cast<unsigned>(y), static_cast<unsigned>(z), static_cast<unsigned>(w));
    return text;
}

// Comparing these strings is stricter than == on floats in one way and looser in another: 0 and -0
// differ, while two NaNs with the same bits are equal.
std::string Hex(const Vec4& v) {
    return Hex(Bits(v.x), Bits(v.y), Bits(v.z), Bits(v.w));
}

// Inputs go through volatile storage so that the operations run on the SSE path; with literal
// arguments the compiler would fold them at compile time.
float Runtime(float f) {
    volatile float v = f;
    return v;
}

Vec4 Runtime(const Vec4& v) {
    // Each lane is written to and read back from volatile storage, which the compiler may not
    // skip, so it cannot treat the values as known constants.
    volatile float lanes[4] = {v.x, v.y, v.z, v.w};
    return {lanes[0], lanes[1], lanes[2], lanes[3]};
}

Mat4 RuntimeMat(const Mat4& m) {
    return {{Runtime(m.r[0]), Runtime(m.r[1]), Runtime(m.r[2]), Runtime(m.r[3])}};
}

struct BitsCase {
    // Shown when a case fails; all cases share one EXPECT_EQ, whose line number would not tell
    // them apart.
    const char* name;
    Vec4 actual;
    uint32_t expected[4];
};

// The array arrives as a pointer, so the caller must pass its length. EXPECT_EQ does not stop the
// loop: one run reports each case that differs.
void ExpectBits(const BitsCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const BitsCase& c = cases[i];
        const uint32_t* e = c.expected;
        EXPECT_EQ(Hex(c.actual), Hex(e[0], e[1], e[2], e[3])) << c.name;
    }
}

// Float equality takes -0 for 0 and never matches a NaN, so this suits ordinary numbers whose zero
// signs do not matter.
void ExpectEqualByValue(const Mat4& actual, const Mat4& expected) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actual.r[i].x, expected.r[i].x) << "row " << i;
        EXPECT_EQ(actual.r[i].y, expected.r[i].y) << "row " << i;
        EXPECT_EQ(actual.r[i].z, expected.r[i].z) << "row " << i;
        EXPECT_EQ(actual.r[i].w, expected.r[i].w) << "row " << i;
    }
}

TEST(mathEdgeCases, ResultsMatchBitPatterns) {
    // The view direction is (0, -5, 5), which normalises to (0, -0.7071, 0.7071) and fills column
    // z. The eye is 5 * sqrt(2) = 7.0711 from the origin, the 40E24630 of row 3.
    const Mat4 view =
        LookAtLH(Runtime({0, 5, -5, 1}), Runtime({0, 0, 0, 1}), Runtime({0, 1, 0, 0}));
    // Row 1 holds 1 / tan(15 degrees) = 3.7321, and row 0 that value divided by 4/3, 2.7990. With
    // near 1 and far 20, the depth scale is 20 / 19 = 1.0526, and row 3 holds its negative.
    const Mat4 projection = PerspectiveFovLH(Runtime(pi / 6.0f), Runtime(640.0f / 480.0f),
                                             Runtime(1.0f), Runtime(20.0f));
    // At angle zero the negated sine is -0, and the table expects that sign: in lane z of row 0
    // for RotationY, in lane y of row 2 for RotationX.
    const Mat4 rotationY = RotationY(Runtime(0.0f));
    const Mat4 rotationX = RotationX(Runtime(0.0f));
    const Mat4 product = MatMul(RuntimeMat(identity), RuntimeMat(identity));
    // Its square, 1e40, is past the largest float (about 3.4e38), so the squared length becomes
    // infinite although the input is finite.
    const float huge = 1e20f;
    const float inf = std::numeric_limits<float>::infinity();
    // For (3, 4, 0, 7) the length is 5, taken from xyz alone, yet w is divided too: 7 / 5 = 1.4.
    // The square of 1e-23 is 1e-46, below the smallest subnormal float, so that length is zero and
    // all four lanes are cleared, w included. The light's z is one unit above the rounded 2 *
    // sqrt(2), because the rounded view rows and sums are part of what is pinned.
    const BitsCase cases[] = {
        {"Normalize3 zero", Normalize3(Runtime({0, 0, 0, 0})), {0, 0, 0, 0}},
        {"Normalize3 -0 length clears w",
         Normalize3(Runtime({-0.0f, -0.0f, -0.0f, 5})),
         {0, 0, 0, 0}},
        {"Normalize3 squared length underflows",
         Normalize3(Runtime({1e-23f, 0, 0, 2})),
         {0, 0, 0, 0}},
        {"Normalize3 (0,-5,5,0)",
         Normalize3(Runtime({0, -5, 5, 0})),
         {0, negHalfSqrt2, halfSqrt2, 0}},
        {"Normalize3 divides w",
         Normalize3(Runtime({3, 4, 0, 7})),
         {0x3F19999A, 0x3F4CCCCD, 0, 0x3FB33333}},
        {"Normalize3 overflow", Normalize3(Runtime({huge, 0, 0, 0})), {qnan, qnan, qnan, qnan}},
        {"Normalize3 infinite lane",
         Normalize3(Runtime({0, -inf, 1, 1})),
         {qnan, qnan, qnan, qnan}},
        {"LookAtLH row 0", view.r[0], {one, 0, 0, 0}},
        {"LookAtLH row 1", view.r[1], {0, halfSqrt2, negHalfSqrt2, 0}},
        {"LookAtLH row 2", view.r[2], {negZero, halfSqrt2, halfSqrt2, 0}},
        {"LookAtLH row 3", view.r[3], {negZero, 0, 0x40E24630, one}},
        {"TransformCoord light",
         TransformCoord(Runtime({3, 3, -3, 1}), view),
         {0x40400000, 0, 0x403504F4, one}},
        {"PerspectiveFovLH row 0", projection.r[0], {0x40332370, 0, 0, 0}},
        {"PerspectiveFovLH row 1", projection.r[1], {0, 0x406ED9EB, 0, 0}},
        {"PerspectiveFovLH row 2", projection.r[2], {0, 0, 0x3F86BCA2, one}},
        {"PerspectiveFovLH row 3", projection.r[3], {0, 0, 0xBF86BCA2, 0}},
        {"RotationY(0) row 0", rotationY.r[0], {one, 0, negZero, 0}},
        {"RotationY(0) row 1", rotationY.r[1], {0, one, 0, 0}},
        {"RotationY(0) row 2", rotationY.r[2], {0, 0, one, 0}},
        {"RotationY(0) row 3", rotationY.r[3], {0, 0, 0, one}},
        {"RotationX(0) row 0", rotationX.r[0], {one, 0, 0, 0}},
        {"RotationX(0) row 1", rotationX.r[1], {0, one, 0, 0}},
        {"RotationX(0) row 2", rotationX.r[2], {0, negZero, one, 0}},
        {"RotationX(0) row 3", rotationX.r[3], {0, 0, 0, one}},
        {"MatMul identity row 0", product.r[0], {one, 0, 0, 0}},
        {"MatMul identity row 1", product.r[1], {0, one, 0, 0}},
        {"MatMul identity row 2", product.r[2], {0, 0, one, 0}},
        {"MatMul identity row 3", product.r[3], {0, 0, 0, one}},
    };
    ExpectBits(cases, sizeof cases / sizeof cases[0]);
}

// At these angles the single-precision sinf and cosf of glibc differ by one unit from the
// double-precision functions rounded to float, so the rows tell the two apart.
TEST(mathRotation, SineAndCosineAreRoundedFromDouble) {
    // The angle is given by its bits, because a neighbouring float might not separate the two ways
    // of rounding. It is about 0.8294 radians.
    const Mat4 y = RotationY(Runtime(FromBits(0x3F545247)));
    const Mat4 x = RotationX(Runtime(FromBits(0x3E2FDCB7)));
    const BitsCase cases[] = {
        {"RotationY row 0", y.r[0], {0x3F2CE29C, 0, 0xBF3CCDA9, 0}},
        {"RotationY row 2", y.r[2], {0x3F3CCDA9, 0, 0x3F2CE29C, 0}},
        {"RotationX row 1", x.r[1], {0, 0x3F7C3BE4, 0x3E2EFFBA, 0}},
        {"RotationX row 2", x.r[2], {0, 0xBE2EFFBA, 0x3F7C3BE4, 0}},
    };
    ExpectBits(cases, sizeof cases / sizeof cases[0]);
}

TEST(mathRotation, QuarterTurnsFollowRowVectorConvention) {
    // A point is p x M: a quarter turn about y takes +x to -z, about x takes +y to +z.
    const Vec4 x = TransformCoord({1, 0, 0, 1}, RotationY(pi / 2));
    const Vec4 y = TransformCoord({0, 1, 0, 1}, RotationX(pi / 2));
    // The float pi / 2 is not exactly a quarter turn, so its cosine is about -4.4e-8 and needs a
    // tolerance; the sine still rounds to exactly 1.
    EXPECT_NEAR(x.x, 0.0f, 1e-6f);
    EXPECT_EQ(x.z, -1.0f);
    EXPECT_NEAR(y.y, 0.0f, 1e-6f);
    EXPECT_EQ(y.z, 1.0f);
}

TEST(mathVector, Normalize3PassesNaNThrough) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN in y makes the length NaN, and dividing by it spoils the other lanes as well.
    const Vec4 inXyz = Normalize3(Runtime({3, nan, 0, 7}));
    EXPECT_TRUE(std::isnan(inXyz.x) && std::isnan(inXyz.y) && std::isnan(inXyz.z) &&
                std::isnan(inXyz.w));
    // Here w stays out of the length, which remains 5, so only w itself is NaN.
    const Vec4 inW = Normalize3(Runtime({3, 4, 0, nan}));
    EXPECT_EQ(inW.x, 0.6f);
    EXPECT_EQ(inW.y, 0.8f);
    EXPECT_EQ(inW.z, 0.0f);
    EXPECT_TRUE(std::isnan(inW.w));
}

TEST(mathVector, Dot3AddsXYFirstAndIgnoresW) {
    // 1 + 2^-24 rounds back to 1 (ties to even), so the tiny y term is lost before z cancels
    // the 1. Adding y + z or x + z first would leave 2^-24.
    const float tiny = std::ldexp(1.0f, -24);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN in both w lanes would reach the result if w took part at all.
    EXPECT_EQ(Dot3(Runtime({1, 1, 1, nan}), Runtime({1, tiny, -1, nan})), 0.0f);
    // 4 - 10 + 18 = 12; counting w would add 400.
    EXPECT_EQ(Dot3({1, 2, 3, 4}, {4, -5, 6, 100}), 12.0f);
}

TEST(mathVector, Cross3IsRightOrderedAndClearsW) {
    const float inf = std::numeric_limits<float>::infinity();
    // Infinite w lanes would give inf - inf, a NaN, if w were computed like the others instead of
    // cleared.
    const BitsCase cases[] = {
        {"x cross y", Cross3(Runtime({1, 0, 0, inf}), Runtime({0, 1, 0, inf})), {0, 0, one, 0}},
        {"y cross x", Cross3({0, 1, 0, 7}, {1, 0, 0, 9}), {0, 0, 0xBF800000, 0}},
        // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3)
        {"general", Cross3({1, 2, 3, 0}, {4, 5, 6, 0}), {0xC0400000, 0x40C00000, 0xC0400000, 0}},
    };
    ExpectBits(cases, sizeof cases / sizeof cases[0]);
}

TEST(mathView, LookToLHWithUpAlongDirectionGivesZeroColumns) {
    // Up is parallel to the direction, so their cross product is zero, and normalising it gives
    // zero instead of NaN. The x axis vanishes and the y axis, built from it, follows; only column
    // z survives.
    const Mat4 view =
        LookToLH(Runtime({0, 5, -5, 1}), Runtime({0, -5, 5, 0}), Runtime({0, -1, 1, 0}));
    for (int i = 0; i < 4; ++i) {
        // By value, so either sign of zero passes; the hex checks below fix the signs for rows 1
        // and 2.
        EXPECT_EQ(view.r[i].x, 0.0f) << "row " << i;
        EXPECT_EQ(view.r[i].y, 0.0f) << "row " << i;
    }
    EXPECT_EQ(Hex(view.r[1]), Hex(0, 0, negHalfSqrt2, 0));
    EXPECT_EQ(Hex(view.r[2]), Hex(0, 0, halfSqrt2, 0));
    EXPECT_EQ(view.r[3].z, FromBits(0x40E24630));
    EXPECT_EQ(view.r[3].w, 1.0f);
}

TEST(mathView, LookAtLHMatchesLookToLHOfFocusMinusEye) {
    const Vec4 eye = {1, 2, 3, 1};
    const Vec4 up = {0, 1, 0, 0};
    // Focus minus eye is (4 - 1, -2 - 2, 8 - 3) = (3, -4, 5), exact in floats, so equal bits can
    // be demanded.
    const Mat4 at = LookAtLH(eye, {4, -2, 8, 1}, up);
    const Mat4 to = LookToLH(eye, {3, -4, 5, 0}, up);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Hex(at.r[i]), Hex(to.r[i])) << "row " << i;
    }
    // The eye itself lands on the view-space origin.
    const Vec4 origin = TransformCoord(eye, at);
    EXPECT_NEAR(origin.x, 0.0f, 1e-6f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-6f);
    EXPECT_NEAR(origin.z, 0.0f, 1e-6f);
}

TEST(mathMatrix, MatMulAppliesLeftFirstWithPairwiseSums) {
    const Mat4 translate = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
    const Mat4 scale = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}};
    // Translating first lets the scale double the offset to (2, 4, 6); in the other order it stays
    // (1, 2, 3).
    EXPECT_EQ(Hex(MatMul(translate, scale).r[3]), Hex(0x40000000, 0x40800000, 0x40C00000, one));
    EXPECT_EQ(Hex(MatMul(scale, translate).r[3]), Hex(one, 0x40000000, 0x40400000, one));

    // (x*B0 + z*B2) + (y*B1 + w*B3): 1 and -1 cancel and both small terms survive. Pairing
    // x with y, or summing in row order, rounds one of them away against a 1.
    const float tiny = std::ldexp(1.0f, -24);
    // A row of ones makes each element of the product the plain sum of a column of b, here 2^-24 +
    // 2^-24 = 2^-23.
    const Mat4 ones = {{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}};
    const Mat4 b = {{{1, 0, 0, 0}, {tiny, 0, 0, 0}, {-1, 0, 0, 0}, {tiny, 0, 0, 0}}};
    EXPECT_EQ(MatMul(RuntimeMat(ones), RuntimeMat(b)).r[0].x, 2 * tiny);
}

TEST(mathMatrix, TransposeSwapsRowsAndColumns) {
    // Each entry is different, 4 * row + column, so any misplaced one shows.
    const Mat4 m = {{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}};
    const Mat4 expected = {{{0, 4, 8, 12}, {1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}}};
    ExpectEqualByValue(Transpose(m), expected);
}

TEST(mathMatrix, TransformCoordDividesByWAndIgnoresPointW) {
    // Translation (1, 2, 3) with w doubled: q = (4, 6, 8, 2).
    const Mat4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 2}}};
    // (4, 6, 8, 2) divided by 2 gives (2, 3, 4, 1). Using the point's own w of 100 would scale the
    // translation by 100.
    EXPECT_EQ(Hex(TransformCoord(Runtime({3, 4, 5, 100}), RuntimeMat(m))),
              Hex(0x40000000, 0x40400000, 0x40800000, one));
}

// The fixed camera is folded at compile time in optimised builds; the frame must not change.
TEST(mathView, FoldedAtCompileTimeGivesTheSameBits) {
    const Mat4 folded = LookAtLH({0, 5, -5, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
    const Mat4 run = LookAtLH(Runtime({0, 5, -5, 1}), Runtime({0, 0, 0, 1}), Runtime({0, 1, 0, 0}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Hex(folded.r[i]), Hex(run.r[i])) << "row " << i;
    }
    EXPECT_EQ(Hex(TransformCoord({3, 3, -3, 1}, folded)),
              Hex(TransformCoord(Runtime({3, 3, -3, 1}), run)));
    // Overflow and zero length take special results, which must not depend on whether the compiler
    // or the processor did the arithmetic.
    EXPECT_EQ(Hex(Normalize3({1e20f, 0, 0, 0})), Hex(Normalize3(Runtime({1e20f, 0, 0, 0}))));
    EXPECT_EQ(Hex(Normalize3({0, 0, 0, 5})), Hex(Normalize3(Runtime({0, 0, 0, 5}))));
}

} // namespace
