#include "math/vector_math.h"

// Out of line: it runs only when the back buffer is rebuilt.
Mat4 PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ) {
    using namespace vector_math_internal;
    const float theta = 0.5f * fovY;
    const float yScale = Cos(theta) / Sin(theta);
    const float xScale = yScale / aspect;
    const float zScale = farZ / (farZ - nearZ);
    const float zOffset = -zScale * nearZ;
    return ToMat4(_mm_set_ps(0.0f, 0.0f, 0.0f, xScale), _mm_set_ps(0.0f, 0.0f, yScale, 0.0f),
                  _mm_set_ps(1.0f, zScale, 0.0f, 0.0f), _mm_set_ps(0.0f, zOffset, 0.0f, 0.0f));
}
