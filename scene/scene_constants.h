#pragma once

#include <cstddef>
#include <cstdint>

#include "math/vector_math.h"

// The constant block that all three shader stages read. Its layout is the contract with the
// shader file: the matrices are stored transposed so that column-major packing reads them back
// as the row-vector matrices they were built as.
struct SceneConstants {
    float World[4][4];
    float View[4][4];
    float Projection[4][4];
    float LightPosView[4]; // w is never written
};

static_assert(sizeof(SceneConstants) == 208, "the shader's cbuffer is 208 bytes");
static_assert(alignof(SceneConstants) == alignof(float), "rows are stored unaligned");
static_assert(offsetof(SceneConstants, World) == 0, "World at byte 0");
static_assert(offsetof(SceneConstants, View) == 64, "View at byte 64");
static_assert(offsetof(SceneConstants, Projection) == 128, "Projection at byte 128");
static_assert(offsetof(SceneConstants, LightPosView) == 192, "LightPosView at byte 192");

// Copied whole into the constant buffer before every draw; all zero at program start.
extern SceneConstants staging;

// Fixed scene. The light is a variable, but nothing changes it while running.
inline constexpr Vec4 cameraEye = {0.0f, 5.0f, -5.0f, 1.0f};
inline constexpr Vec4 cameraFocus = {0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Vec4 cameraDirection = {0.0f, -5.0f, 5.0f, 0.0f}; // focus - eye, ready-made
inline constexpr Vec4 cameraUp = {0.0f, 1.0f, 0.0f, 0.0f};
extern Vec4 lightPosition; // world space

inline constexpr float scenePi = 3.1415927f;
inline constexpr float fieldOfViewY = scenePi / 6.0f;
inline constexpr float nearPlane = 1.0f;
inline constexpr float farPlane = 20.0f;
inline constexpr uint32_t yRotationPeriodMs = 3000;
inline constexpr uint32_t xRotationPeriodMs = 1500;

// Writes staging.Projection for a back buffer of width x height pixels.
void SetProjection(uint32_t width, uint32_t height);

// The halves of UpdateSceneConstants that do not read the clock.
void UpdateViewAndLight();
void UpdateWorld(float angleY, float angleX);

// Angle in radians of a turn that repeats every periodMs. Only the remainder is used, so a wrap
// of the 32-bit clock makes at most one jump; the product is rounded before the division.
inline float TurnAngle(uint32_t timeMs, uint32_t periodMs) {
    const float phase = static_cast<float>(timeMs % periodMs) * scenePi;
    return phase / static_cast<float>(periodMs / 2);
}

// Writes staging.View, staging.LightPosView (x, y, z) and staging.World. clock is any callable
// returning the millisecond count (timeGetTime in the program, fakes in tests); it is read twice,
// after the view is written: first for the y angle, then for the x angle.
template <typename Clock> void UpdateSceneConstants(Clock&& clock) {
    UpdateViewAndLight();
    const float angleY = TurnAngle(static_cast<uint32_t>(clock()), yRotationPeriodMs);
    const float angleX = TurnAngle(static_cast<uint32_t>(clock()), xRotationPeriodMs);
    UpdateWorld(angleY, angleX);
}
