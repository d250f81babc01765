// Where the varyings between stages go. The compiler names each varying's
// first register (KORVEX_LOCATION_NORMAL0) instead of giving it a location;
// the device gives every register one location for all of its stages, packed
// from 0 in the order the registers are first met, so that stages compiled
// apart, cached or in other processes line up, and a stage takes only as
// many locations as the registers its device has met. Each stage is checked
// against the driver's reported room at its own input and output, so that a
// shader that does not fit fails its Create*Shader and the stages, once
// created, always meet.
#pragma once

#include "platform/linux/gfx/d3d11/shaders.h"

#include <string>
#include <vector>

namespace gfx {

class VaryingRegisters {
  public:
    // Reads the driver's room for varyings; the device's context is current.
    void ReadLimits();

    // The #define lines that place the GLSL's varyings, or false with why
    // they do not fit. Nothing is kept until Keep.
    bool Place(const char* source, size_t size, StageIndex stage, std::string* defines,
               std::string* why);
    // Keeps the registers of the last Place, once the stage is built.
    void Keep() { names_.swap(pending_); }

    // Locations at a stage's input (false) or output (true), as reported.
    unsigned Room(StageIndex stage, bool output) const { return room_[stage][output ? 1 : 0]; }

    // The driver's room for what one geometry shader invocation emits:
    // GL_MAX_GEOMETRY_OUTPUT_VERTICES and GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS.
    unsigned GeometryOutputVertices() const { return geometryVertices_; }
    unsigned GeometryOutputComponents() const { return geometryComponents_; }

  private:
    std::vector<std::string> names_;   // location i holds register names_[i]
    std::vector<std::string> pending_; // names_ and what the last Place added
    unsigned room_[kStageCount][2] = {};
    unsigned geometryVertices_ = 0;
    unsigned geometryComponents_ = 0;
};

} // namespace gfx
