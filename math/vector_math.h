#pragma once

// Single-precision 3D math in the row-vector convention: a point p is transformed as p x M, so a
// matrix's translation sits in r[3] and in MatMul(A, B) the transform A is applied first.
//
// NOTE: everything but PerspectiveFovLH is inline, so that a frame's chain of operations stays in
// registers, and so that the compiler can fold the ones on the fixed camera at compile time. Every
// sum is written in the order its result is defined in; SSE arithmetic is never reassociated, so
// the bits are the same on every x86 target and whether folded or not.

#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <limits>

struct alignas(16) Vec4 {
    float x, y, z, w;
};

struct alignas(16) Mat4 {
    Vec4 r[4];
};

static_assert(sizeof(Vec4) == 16 && alignof(Vec4) == 16, "Vec4 is one SSE register");
static_assert(sizeof(Mat4) == 64 && alignof(Mat4) == 16, "Mat4 is four SSE registers");

namespace vector_math_internal {

inline __m128 Load(const Vec4& v) {
    return _mm_load_ps(&v.x);
}

inline Vec4 ToVec4(__m128 v) {
    Vec4 result;
    _mm_store_ps(&result.x, v);
    return result;
}

inline Mat4 ToMat4(__m128 r0, __m128 r1, __m128 r2, __m128 r3) {
    Mat4 m;
    _mm_store_ps(&m.r[0].x, r0);
    _mm_store_ps(&m.r[1].x, r1);
    _mm_store_ps(&m.r[2].x, r2);
    _mm_store_ps(&m.r[3].x, r3);
    return m;
}

inline __m128 SplatX(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
}
inline __m128 SplatY(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
}
inline __m128 SplatZ(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
}
inline __m128 SplatW(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
}

// NOTE: lane masks use the SSE2 integer logic intrinsics, which the compiler sees as plain vector
// operations; with constant input (the fixed camera) it can then fold whole operations.
inline __m128 And(__m128 v, int x, int y, int z, int w) {
    return _mm_castsi128_ps(_mm_and_si128(_mm_castps_si128(v), _mm_set_epi32(w, z, y, x)));
}

inline __m128 Or(__m128 a, __m128 b) {
    return _mm_castsi128_ps(_mm_or_si128(_mm_castps_si128(a), _mm_castps_si128(b)));
}

inline __m128 Negate(__m128 v) {
    return _mm_castsi128_ps(_mm_xor_si128(_mm_castps_si128(v), _mm_set1_epi32(INT32_MIN)));
}

// Lanes x, y, z of xyz with lane w taken from w.
inline __m128 WithW(__m128 xyz, __m128 w) {
    return Or(And(xyz, -1, -1, -1, 0), And(w, 0, 0, 0, -1));
}

inline __m128 Dot3Splat(__m128 a, __m128 b) {
    const __m128 m = _mm_mul_ps(a, b);
    return _mm_add_ps(_mm_add_ps(SplatX(m), SplatY(m)), SplatZ(m));
}

inline __m128 Cross3(__m128 a, __m128 b) {
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 aZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZXY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
    // The w lane is a.w*b.w - a.w*b.w, which is NaN for infinite w; clear it instead.
    return And(c, -1, -1, -1, 0);
}

inline __m128 Normalize3(__m128 v) {
    // NOTE: branches on the one length rather than lane masks: they predict well, and with
    // constant input (the fixed camera) the compiler folds the whole operation, which it cannot
    // do through sqrtps or the compare instructions.
    const float lengthSq = _mm_cvtss_f32(Dot3Splat(v, v));
    if (lengthSq == std::numeric_limits<float>::infinity()) {
        return _mm_castsi128_ps(_mm_set1_epi32(0x7FC00000));
    }
    const float length = std::sqrt(lengthSq); // NaN passes through to every lane
    if (length == 0.0f) {
        return _mm_setzero_ps();
    }
    return _mm_div_ps(v, _mm_set1_ps(length));
}

// shufps only, which the compiler can fold for constant rows.
inline void Transpose4(__m128& r0, __m128& r1, __m128& r2, __m128& r3) {
    const __m128 t0 = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(1, 0, 1, 0)); // r0.x r0.y r1.x r1.y
    const __m128 t1 = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 2, 3, 2)); // r0.z r0.w r1.z r1.w
    const __m128 t2 = _mm_shuffle_ps(r2, r3, _MM_SHUFFLE(1, 0, 1, 0)); // r2.x r2.y r3.x r3.y
    const __m128 t3 = _mm_shuffle_ps(r2, r3, _MM_SHUFFLE(3, 2, 3, 2)); // r2.z r2.w r3.z r3.w
    r0 = _mm_shuffle_ps(t0, t2, _MM_SHUFFLE(2, 0, 2, 0));
    r1 = _mm_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 1, 3, 1));
    r2 = _mm_shuffle_ps(t1, t3, _MM_SHUFFLE(2, 0, 2, 0));
    r3 = _mm_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 1, 3, 1));
}

// Double precision on the float argument, rounded to float.
inline float Sin(float angle) {
    return static_cast<float>(std::sin(static_cast<double>(angle)));
}
inline float Cos(float angle) {
    return static_cast<float>(std::cos(static_cast<double>(angle)));
}

} // namespace vector_math_internal

// (a.x*b.x + a.y*b.y) + a.z*b.z; w is ignored.
inline float Dot3(const Vec4& a, const Vec4& b) {
    using namespace vector_math_internal;
    return _mm_cvtss_f32(Dot3Splat(Load(a), Load(b)));
}

// The w lane of the result is always 0.
inline Vec4 Cross3(const Vec4& a, const Vec4& b) {
    using namespace vector_math_internal;
    return ToVec4(Cross3(Load(a), Load(b)));
}

// Divides all four lanes by the length of (x, y, z). A zero length gives the zero vector, an
// infinite squared length gives the quiet NaN 0x7FC00000 in every lane.
inline Vec4 Normalize3(const Vec4& v) {
    using namespace vector_math_internal;
    return ToVec4(Normalize3(Load(v)));
}

// Left-handed view matrix looking from eye along direction.
inline Mat4 LookToLH(const Vec4& eye, const Vec4& direction, const Vec4& up) {
    using namespace vector_math_internal;
    const __m128 z = Normalize3(Load(direction));
    const __m128 x = Normalize3(Cross3(Load(up), z));
    const __m128 y = Cross3(z, x);
    // Negating by the sign bit keeps -0 for zero lanes, which the dot products carry through.
    const __m128 n = Negate(Load(eye));
    __m128 r0 = WithW(x, Dot3Splat(x, n));
    __m128 r1 = WithW(y, Dot3Splat(y, n));
    __m128 r2 = WithW(z, Dot3Splat(z, n));
    __m128 r3 = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
    Transpose4(r0, r1, r2, r3);
    return ToMat4(r0, r1, r2, r3);
}

inline Mat4 LookAtLH(const Vec4& eye, const Vec4& focus, const Vec4& up) {
    using namespace vector_math_internal;
    return LookToLH(eye, ToVec4(_mm_sub_ps(Load(focus), Load(eye))), up);
}

// Depth maps nearZ..farZ to 0..1; aspect is width / height.
Mat4 PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ);

// Rows (c, 0, -s, 0), (0, 1, 0, 0), (s, 0, c, 0), (0, 0, 0, 1).
inline Mat4 RotationY(float angle) {
    using vector_math_internal::ToMat4;
    const float s = vector_math_internal::Sin(angle);
    const float c = vector_math_internal::Cos(angle);
    return ToMat4(_mm_set_ps(0.0f, -s, 0.0f, c), _mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f),
                  _mm_set_ps(0.0f, c, 0.0f, s), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
}

// Rows (1, 0, 0, 0), (0, c, s, 0), (0, -s, c, 0), (0, 0, 0, 1).
inline Mat4 RotationX(float angle) {
    using vector_math_internal::ToMat4;
    const float s = vector_math_internal::Sin(angle);
    const float c = vector_math_internal::Cos(angle);
    return ToMat4(_mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f), _mm_set_ps(0.0f, s, c, 0.0f),
                  _mm_set_ps(0.0f, c, -s, 0.0f), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
}

// a applied first, then b. Each row is (x*b0 + z*b2) + (y*b1 + w*b3).
inline Mat4 MatMul(const Mat4& a, const Mat4& b) {
    using namespace vector_math_internal;
    const __m128 b0 = Load(b.r[0]);
    const __m128 b1 = Load(b.r[1]);
    const __m128 b2 = Load(b.r[2]);
    const __m128 b3 = Load(b.r[3]);
    Mat4 result;
    for (int i = 0; i < 4; ++i) {
        const __m128 row = Load(a.r[i]);
        const __m128 xz = _mm_add_ps(_mm_mul_ps(SplatX(row), b0), _mm_mul_ps(SplatZ(row), b2));
        const __m128 yw = _mm_add_ps(_mm_mul_ps(SplatY(row), b1), _mm_mul_ps(SplatW(row), b3));
        _mm_store_ps(&result.r[i].x, _mm_add_ps(xz, yw));
    }
    return result;
}

inline Mat4 Transpose(const Mat4& m) {
    using namespace vector_math_internal;
    __m128 r0 = Load(m.r[0]);
    __m128 r1 = Load(m.r[1]);
    __m128 r2 = Load(m.r[2]);
    __m128 r3 = Load(m.r[3]);
    Transpose4(r0, r1, r2, r3);
    return ToMat4(r0, r1, r2, r3);
}

// Transforms (p.x, p.y, p.z, 1) and divides all four lanes by the resulting w.
inline Vec4 TransformCoord(const Vec4& p, const Mat4& m) {
    using namespace vector_math_internal;
    const __m128 v = Load(p);
    const __m128 xy =
        _mm_add_ps(_mm_mul_ps(SplatX(v), Load(m.r[0])), _mm_mul_ps(SplatY(v), Load(m.r[1])));
    const __m128 q = _mm_add_ps(_mm_add_ps(xy, _mm_mul_ps(SplatZ(v), Load(m.r[2]))), Load(m.r[3]));
    return ToVec4(_mm_div_ps(q, SplatW(q)));
}
