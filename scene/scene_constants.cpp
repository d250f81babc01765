#include "scene/scene_constants.h"

#include <emmintrin.h>

SceneConstants staging;
Vec4 lightPosition = {3.0f, 3.0f, -3.0f, 1.0f};

namespace {

// farPlane / (farPlane - nearPlane) = 20 / 19 and -zScale * nearPlane, held ready-made so that
// the projection divides only by the aspect.
constexpr float zScale = 0x1.0d7944p+0f;   // bits 0x3F86BCA2
constexpr float zOffset = -0x1.0d7944p+0f; // bits 0xBF86BCA2

// staging has only float alignment, so every row goes out through an unaligned store.
void StoreRows(float (&dst)[4][4], const Mat4& m) {
    for (int i = 0; i < 4; ++i) {
        _mm_storeu_ps(dst[i], _mm_load_ps(&m.r[i].x));
    }
}

} // namespace

void SetProjection(uint32_t width, uint32_t height) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // As PerspectiveFovLH has it, on the half angle 0.2617994; folded at compile time.
    const float theta = 0.5f * fieldOfViewY;
    const float yScale = vector_math_internal::Cos(theta) / vector_math_internal::Sin(theta);
    const float xScale = yScale / aspect;
    // Rows built in registers: a Mat4 initialiser goes through memory as single floats, and
    // reading those back as rows stalls.
    const Mat4 projection = vector_math_internal::ToMat4(
        _mm_set_ps(0.0f, 0.0f, 0.0f, xScale), _mm_set_ps(0.0f, 0.0f, yScale, 0.0f),
        _mm_set_ps(1.0f, zScale, 0.0f, 0.0f), _mm_set_ps(0.0f, zOffset, 0.0f, 0.0f));
    StoreRows(staging.Projection, Transpose(projection));
}

void UpdateViewAndLight() {
    const Mat4 view = LookToLH(cameraEye, cameraDirection, cameraUp);
    StoreRows(staging.View, Transpose(view));
    const Vec4 light = TransformCoord(lightPosition, view);
    staging.LightPosView[0] = light.x;
    staging.LightPosView[1] = light.y;
    staging.LightPosView[2] = light.z;
}

void UpdateWorld(float angleY, float angleX) {
    const Mat4 world = MatMul(RotationY(angleY), RotationX(angleX));
    StoreRows(staging.World, Transpose(world));
}
