/*
 * Turns the listing line in a stage's GLSL into #define lines that give its varyings their
 * locations. ListedVaryings parses the line, and Place looks each register up in a copy of the
 * device's list, where a register's position is its location, appending those not met before.
 * ReadLimits has to run first: the room is zero until then, and a varying of one location or more
 * would be refused. Keep swaps the copy in, so it belongs once after a successful Place.
 */
#include "platform/linux/gfx/d3d11/varyings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace gfx {

namespace {

constexpr char kVaryingsLine[] = "// korvex varyings";
constexpr char kLocationPrefix[] = "KORVEX_LOCATION_";

// The smaller of the stage's own limit and the general one counts: 128 and 60 components give 15
// locations.
unsigned Locations(GLenum components, GLint varying) {
    GLint stage = 0;
    glGetIntegerv(components, &stage);
    // A location holds four components, whatever a variable uses of them.
    return unsigned(std::max(0, std::min(stage, varying)) / 4);
}

// "TEXCOORD3" as "TEXCOORD" and 3, the way the compiler splits a register.
void SplitRegister(const std::string& name, std::string* base, unsigned* index) {
    // A name without trailing digits gets index 0, since strtoul reads 0 from an empty string.
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    *base = name.substr(0, digits);
    *index = unsigned(std::strtoul(name.c_str() + digits, nullptr, 10));
}

struct Listed {
    bool output;
    std::string name;
    unsigned locations;
};

// The compiler's listing line, after #version; none when the stage has no
// varyings between stages (or is not the compiler's).
std::vector<Listed> ListedVaryings(const char* source, size_t size) {
    std::vector<Listed> listed;
    const char* end = source + size;
    const char* line = static_cast<const char*>(std::memchr(source, '\n', size));
    const size_t prefix = sizeof kVaryingsLine - 1;
    if (line == nullptr || size_t(end - line - 1) < prefix ||
        std::memcmp(line + 1, kVaryingsLine, prefix) != 0)
        return listed;
    const char* lineEnd = static_cast<const char*>(std::memchr(line + 1, '\n', end - line - 1));
    const std::string text(line + 1 + prefix, lineEnd ? lineEnd : end);
    size_t at = 0;
    auto word = [&] {
        while (at < text.size() && text[at] == ' ')
            ++at;
        const size_t from = at;
        while (at < text.size() && text[at] != ' ')
            ++at;
        return text.substr(from, at - from);
    };
    for (std::string direction = word(); !direction.empty(); direction = word()) {
        // The line holds triples such as "out TEXCOORD3 2". Braces evaluate left to right, so the
        // name is taken here and the count by the next statement.
        Listed one{direction == "out", word(), 0};
        one.locations = unsigned(std::strtoul(word().c_str(), nullptr, 10));
        listed.push_back(one);
    }
    return listed;
}

} // namespace

void VaryingRegisters::ReadLimits() {
    GLint varying = 0;
    glGetIntegerv(GL_MAX_VARYING_COMPONENTS, &varying);
    room_[kVertexStage][1] = Locations(GL_MAX_VERTEX_OUTPUT_COMPONENTS, varying);
    room_[kGeometryStage][0] = Locations(GL_MAX_GEOMETRY_INPUT_COMPONENTS, varying);
    room_[kGeometryStage][1] = Locations(GL_MAX_GEOMETRY_OUTPUT_COMPONENTS, varying);
    room_[kPixelStage][0] = Locations(GL_MAX_FRAGMENT_INPUT_COMPONENTS, varying);
    GLint vertices = 0, components = 0;
    glGetIntegerv(GL_MAX_GEOMETRY_OUTPUT_VERTICES, &vertices);
    glGetIntegerv(GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS, &components);
    geometryVertices_ = unsigned(std::max(0, vertices));
    geometryComponents_ = unsigned(std::max(0, components));
}

bool VaryingRegisters::Place(const char* source, size_t size, StageIndex stage,
                             std::string* defines, std::string* why) {
    // Work on a copy, so that a refused placement or a stage that fails to build leaves names_ as
    // it was.
    pending_ = names_;
    defines->clear();
    for (const Listed& varying : ListedVaryings(source, size)) {
        std::string base;
        unsigned index = 0;
        SplitRegister(varying.name, &base, &index);
        // Every register of a matrix or array, in turn: where the first is
        // placed, the others must follow it.
        size_t first = 0;
        for (unsigned i = 0; i < varying.locations; ++i) {
            const std::string name = base + std::to_string(index + i);
            size_t at =
                size_t(std::find(pending_.begin(), pending_.end(), name) - pending_.begin());
            if (at == pending_.size())
                pending_.push_back(name);
            // With POSITION0, TEXCOORD0 and NORMAL0 at 0 to 2, a two-location TEXCOORD0 starts at
            // 1, but TEXCOORD1 is appended at 3 instead of 2, so the stage is refused.
            if (i == 0)
                first = at;
            else if (at != first + i) {
                *why = "register " + name + " does not follow " + varying.name +
                       " as it does in another stage of this device";
                return false;
            }
        }
        const unsigned room = room_[stage][varying.output ? 1 : 0];
        // The sum is one past the last location used: with room for 15, two locations from 14 give
        // 16 and are refused.
        if (first + varying.locations > room) {
            *why = std::string(varying.output ? "output " : "input ") + varying.name +
                   " needs locations up to " + std::to_string(first + varying.locations - 1) +
                   ", and the driver offers 0 to " + std::to_string(int(room) - 1) + " here";
            return false;
        }
        const std::string define = "#define " + std::string(kLocationPrefix) + varying.name + " " +
                                   std::to_string(first) + "\n";
        // A register listed as both input and output gets one line. The newline in the search
        // keeps a location of 1 from matching 12.
        if (defines->find(define) == std::string::npos)
            *defines += define;
    }
    return true;
}

} // namespace gfx
