#include "platform/linux/d3dx11/shaderc/compile.h"
#include "platform/linux/d3dx11/shaderc/spirv_registers.h"

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/optimizer.hpp>
#include <spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace shaderc {
namespace {

// D3D10_SHADER_* bits that change the compile.
constexpr uint32_t kPackRowMajor = 1u << 3;
constexpr uint32_t kPackColumnMajor = 1u << 4;
constexpr uint32_t kWarningsAreErrors = 1u << 18;

// Shader model 4 and 5 have 32 input and output registers between stages.
constexpr uint32_t kMaxVaryingLocations = 32;

// D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT: a pixel shader writes SV_Target0-7.
constexpr unsigned kRenderTargets = 8;

// A geometry shader's declared vertex count times the scalars of one output
// vertex may not exceed this on the platform.
constexpr uint64_t kMaxGeometryOutputScalars = 1024;
// The GL driver's compiler recurses once per level of a single-use chain
// (spirv_registers.h): 4096 levels take under 3 MiB of stack on llvmpipe and
// zink, and under a second there; the cost of time grows with the square of
// the length.
constexpr uint64_t kMaxSingleUseChain = 4096;

const EShMessages kMessages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgReadHlsl |
                                                       EShMsgHlslOffsets | EShMsgVulkanRules);

EShLanguage Language(shaderblob::Stage stage) {
    switch (stage) {
    case shaderblob::kGeometry:
        return EShLangGeometry;
    case shaderblob::kPixel:
        return EShLangFragment;
    case shaderblob::kVertex:
        break;
    }
    return EShLangVertex;
}

const char* StageName(shaderblob::Stage stage) {
    switch (stage) {
    case shaderblob::kGeometry:
        return "geometry";
    case shaderblob::kPixel:
        return "pixel";
    case shaderblob::kVertex:
        break;
    }
    return "vertex";
}

// Diagnostics in the D3D compiler's form, "file(line,column): error: text",
// naming the file as the caller gave it.
class Diagnostics {
  public:
    explicit Diagnostics(const Request& request) : request_(request) {}

    void Add(const char* kind, const std::string& name, int line, int column,
             const std::string& text) {
        if (std::strcmp(kind, "error") == 0)
            ++errors_;
        else if (std::strcmp(kind, "warning") == 0)
            ++warnings_;
        text_ += name.empty() ? request_.fileName : name;
        if (line > 0)
            text_ += "(" + std::to_string(line) + "," + std::to_string(std::max(column, 1)) + ")";
        text_ += ": ";
        text_ += kind;
        text_ += ": ";
        text_ += text;
        text_ += "\n";
    }
    void Error(const std::string& text, const glslang::TSourceLoc* loc = nullptr) {
        Add("error", "", loc ? loc->line : 0, loc ? loc->column : 0, text);
    }

    // Takes over glslang's info log ("ERROR: name:line: 'token' : text").
    // glslang 12 prints no columns, except on the last line of a failed HLSL
    // parse; elsewhere the column is where the quoted token sits on the line.
    void AddGlslangLog(const char* log) {
        std::vector<std::string> lines = Split(log);
        std::map<int, int> parseFailedColumns;
        for (const std::string& line : lines) {
            int at, column;
            if (ParseFailedLine(line, &at, &column))
                parseFailedColumns[at] = column;
        }
        for (const std::string& line : lines) {
            int at, column;
            if (ParseFailedLine(line, &at, &column)) {
                Add("error", "", at, column, "HLSL parsing failed");
                continue;
            }
            const char* kind = nullptr;
            size_t prefix = 0;
            for (const auto& known : kPrefixes) {
                if (line.compare(0, std::strlen(known.first), known.first) == 0) {
                    kind = known.second;
                    prefix = std::strlen(known.first);
                    break;
                }
            }
            if (kind == nullptr) {
                if (!line.empty())
                    Add("note", "", 0, 0, line);
                continue;
            }
            std::string rest = line.substr(prefix);
            // "N compilation errors.  No code generated." only counts the above.
            if (rest.find("compilation errors.") != std::string::npos &&
                std::isdigit(static_cast<unsigned char>(rest[0])))
                continue;
            std::string name;
            int lineNo = 0;
            std::string text = rest;
            if (SplitLocation(rest, &name, &lineNo, &text)) {
                if (name == request_.fileName)
                    name.clear();
                int column = name.empty() ? TokenColumn(lineNo, text) : 0;
                if (column == 0 && name.empty() && parseFailedColumns.count(lineNo))
                    column = parseFailedColumns[lineNo];
                if (lineNo == 0 && (name == "0" || name.empty()))
                    name.clear();
                Add(kind, name, lineNo, column, Tidy(text));
            } else {
                Add(kind, "", 0, 0, Trim(rest));
            }
        }
    }

    bool HasErrors() const { return errors_ > 0; }
    bool HasWarnings() const { return warnings_ > 0; }
    const std::string& Text() const { return text_; }

  private:
    static constexpr std::pair<const char*, const char*> kPrefixes[] = {
        {"ERROR: ", "error"},          {"WARNING: ", "warning"},     {"NOTE: ", "note"},
        {"INTERNAL ERROR: ", "error"}, {"UNIMPLEMENTED: ", "error"}, {"UNKNOWN ERROR: ", "error"},
    };

    static std::vector<std::string> Split(const char* text) {
        std::vector<std::string> lines;
        std::string line;
        for (const char* c = text; *c != '\0'; ++c) {
            if (*c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += *c;
            }
        }
        if (!line.empty())
            lines.push_back(line);
        return lines;
    }

    static std::string Trim(const std::string& text) {
        size_t end = text.find_last_not_of(" \t\r");
        return end == std::string::npos ? std::string() : text.substr(0, end + 1);
    }

    // "name(12): error at column 5, HLSL parsing failed."
    bool ParseFailedLine(const std::string& line, int* lineNo, int* column) const {
        static const char kTail[] = ", HLSL parsing failed.";
        static const char kMiddle[] = "): error at column ";
        if (line.size() < sizeof kTail ||
            line.compare(line.size() - (sizeof kTail - 1), sizeof kTail - 1, kTail) != 0)
            return false;
        size_t middle = line.rfind(kMiddle);
        size_t open = middle == std::string::npos ? middle : line.rfind('(', middle);
        if (open == std::string::npos)
            return false;
        *lineNo = std::atoi(line.c_str() + open + 1);
        *column = std::atoi(line.c_str() + middle + sizeof kMiddle - 1);
        return true;
    }

    // "name:12: text", where the name is ours or one that a #line gave.
    bool SplitLocation(const std::string& rest, std::string* name, int* lineNo,
                       std::string* text) const {
        size_t colon = std::string::npos;
        const std::string& ours = request_.fileName;
        if (rest.compare(0, ours.size(), ours) == 0 && rest.size() > ours.size() &&
            rest[ours.size()] == ':')
            colon = ours.size();
        for (size_t i = 0; colon == std::string::npos && i < rest.size(); ++i) {
            if (rest[i] == ':' && i + 1 < rest.size() &&
                std::isdigit(static_cast<unsigned char>(rest[i + 1])))
                colon = i;
        }
        if (colon == std::string::npos)
            return false;
        size_t digits = colon + 1;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        if (digits == colon + 1 || rest.compare(digits, 2, ": ") != 0)
            return false;
        *name = rest.substr(0, colon);
        *lineNo = std::atoi(rest.c_str() + colon + 1);
        *text = rest.substr(digits + 2);
        return true;
    }

    // glslang's "'token' : text" in the D3D compiler's form, "'token': text".
    static std::string Tidy(const std::string& text) {
        std::string tidy = Trim(text);
        if (tidy.compare(0, 5, "'' : ") == 0)
            return tidy.substr(5);
        size_t close =
            tidy.size() > 1 && tidy[0] == '\'' ? tidy.find("' : ", 1) : std::string::npos;
        if (close != std::string::npos)
            tidy.erase(close + 1, 1);
        return tidy;
    }

    // 1-based column of the name that glslang quotes first in `text`, on
    // line `lineNo` of the source; 0 when it is not there as a whole word.
    // What glslang says it expected is not in the source, nor is punctuation
    // where the parser noticed it missing.
    int TokenColumn(int lineNo, const std::string& text) const {
        if (text.size() < 2 || text[0] != '\'')
            return 0;
        size_t close = text.find('\'', 1);
        if (close == std::string::npos || close == 1)
            return 0;
        std::string token = text.substr(1, close - 1);
        if (Trim(text.substr(close + 1)) == ": Expected")
            return 0;
        for (char c : token) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                return 0;
        }
        const std::string& source = request_.source;
        size_t begin = 0;
        for (int i = 1; i < lineNo && begin != std::string::npos; ++i) {
            begin = source.find('\n', begin);
            if (begin != std::string::npos)
                ++begin;
        }
        if (begin == std::string::npos)
            return 0;
        size_t end = source.find('\n', begin);
        std::string sourceLine = source.substr(begin, end == std::string::npos ? end : end - begin);
        auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        for (size_t at = sourceLine.find(token); at != std::string::npos;
             at = sourceLine.find(token, at + 1)) {
            const size_t after = at + token.size();
            if ((at == 0 || !word(sourceLine[at - 1])) &&
                (after >= sourceLine.size() || !word(sourceLine[after])))
                return static_cast<int>(at) + 1;
        }
        return 0;
    }

    const Request& request_;
    std::string text_;
    int errors_ = 0;
    int warnings_ = 0;
};

std::string Preamble(const Request& request) {
    std::string preamble;
    if (request.flags & kPackColumnMajor)
        preamble += "#pragma pack_matrix(column_major)\n";
    else if (request.flags & kPackRowMajor)
        preamble += "#pragma pack_matrix(row_major)\n";
    for (const auto& define : request.defines) {
        std::string value = define.second;
        std::replace(value.begin(), value.end(), '\n', ' ');
        std::replace(value.begin(), value.end(), '\r', ' ');
        preamble += "#define " + define.first + " " + value + "\n";
    }
    return preamble;
}

struct Parsed {
    std::unique_ptr<glslang::TShader> shader;
    bool ok = false;
};

Parsed Parse(const Request& request, EShLanguage language, const std::string& preamble) {
    Parsed parsed;
    parsed.shader = std::make_unique<glslang::TShader>(language);
    glslang::TShader& shader = *parsed.shader;
    const char* text = request.source.data();
    const int length = static_cast<int>(request.source.size());
    const char* name = request.fileName.c_str();
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(request.entryPoint.c_str());
    shader.setSourceEntryPoint(request.entryPoint.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Keeps each varying's HLSL semantic in the SPIR-V (UserSemantic), which
    // the varying locations below follow from.
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    parsed.ok = shader.parse(GetDefaultResources(), 100, false, kMessages);
    return parsed;
}

// Where the entry point's definition starts, for messages about it.
glslang::TSourceLoc EntryLocation(const glslang::TIntermediate& intermediate) {
    glslang::TSourceLoc loc;
    loc.init();
    TIntermNode* root = intermediate.getTreeRoot();
    glslang::TIntermAggregate* sequence = root ? root->getAsAggregate() : nullptr;
    if (sequence == nullptr)
        return loc;
    for (TIntermNode* node : sequence->getSequence()) {
        glslang::TIntermAggregate* function = node ? node->getAsAggregate() : nullptr;
        if (function && function->getOp() == glslang::EOpFunction &&
            function->getName() == intermediate.getEntryPointMangledName().c_str())
            return function->getLoc();
    }
    return loc;
}

bool HasGeometryAttributes(const glslang::TIntermediate& intermediate) {
    return intermediate.getVertices() != glslang::TQualifier::layoutNotSet ||
           intermediate.getInputPrimitive() != glslang::ElgNone;
}

std::string Upper(const char* text) {
    std::string upper = text ? text : "";
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// D3D semantics name a register by name and index: "NORMAL" is "NORMAL0".
void SplitSemantic(const std::string& semantic, std::string* base, unsigned* index) {
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1])))
        --digits;
    *base = semantic.substr(0, digits);
    *index = 0;
    // An index too long for a register number is part of the name.
    if (digits < semantic.size() && semantic.size() - digits <= 4)
        *index = static_cast<unsigned>(std::atoi(semantic.c_str() + digits));
    else
        *base = semantic;
}

// Varyings between stages carry no location of their own: each names its
// first register, KORVEX_LOCATION_<semantic><index>, and the device defines
// those names when it builds the stage, one location per register for the
// whole device, packed from 0. A stage compiled alone, cached or in another
// process, so lines up with every other stage of its device, and the
// locations stay inside what the driver reports. The stage's registers, with
// the locations each variable takes, are listed on the line after #version.
constexpr char kLocationPrefix[] = "KORVEX_LOCATION_";
constexpr char kVaryingsLine[] = "// korvex varyings";
// Placeholders that SPIR-V carries until the names replace them.
constexpr unsigned kFirstPlaceholder = 100000;

struct Varying {
    bool input;
    std::string registerName; // "NAME<index>"
    unsigned locations;
};

// The listing line: " in NORMAL0 1 out COLOR0 1 ...".
std::string VaryingsLine(const std::vector<Varying>& varyings) {
    std::string line = kVaryingsLine;
    for (const Varying& v : varyings)
        line += std::string(v.input ? " in " : " out ") + v.registerName + " " +
                std::to_string(v.locations);
    return line + "\n";
}

// Puts the names in place of the placeholders and lists the varyings.
std::string NameLocations(const std::string& glsl, const std::vector<Varying>& varyings) {
    std::string out = glsl;
    for (size_t i = 0; i < varyings.size(); ++i) {
        const std::string placeholder = "location = " + std::to_string(kFirstPlaceholder + i) + ")";
        const size_t at = out.find(placeholder);
        if (at == std::string::npos)
            continue; // SPIRV-Cross left an unused one out
        out.replace(at, placeholder.size(),
                    "location = " + std::string(kLocationPrefix) + varyings[i].registerName + ")");
    }
    const size_t versionEnd = out.find('\n');
    if (versionEnd == std::string::npos)
        return out;
    return out.insert(versionEnd + 1, VaryingsLine(varyings));
}

class CrossCompile {
  public:
    CrossCompile(const Request& request, Diagnostics& diagnostics)
        : request_(request), diagnostics_(diagnostics) {
        spvc_context_create(&context_);
        spvc_context_set_error_callback(context_, &CrossCompile::OnError, this);
    }
    ~CrossCompile() {
        if (context_)
            spvc_context_destroy(context_);
    }
    CrossCompile(const CrossCompile&) = delete;
    CrossCompile& operator=(const CrossCompile&) = delete;

    bool Run(const std::vector<unsigned>& spirv, const glslang::TSourceLoc& entry,
             std::string* glsl) {
        spvc_parsed_ir ir = nullptr;
        if (context_ == nullptr ||
            spvc_context_parse_spirv(context_, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
            spvc_context_create_compiler(context_, SPVC_BACKEND_GLSL, ir,
                                         SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                         &compiler_) != SPVC_SUCCESS)
            return false;
        entry_ = &entry;
        spvc_resources resources = nullptr;
        if (spvc_compiler_create_shader_resources(compiler_, &resources) != SPVC_SUCCESS)
            return false;
        if (!Interface(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, true) ||
            !Interface(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, false))
            return false;

        spvc_compiler_options options = nullptr;
        if (spvc_compiler_create_compiler_options(compiler_, &options) != SPVC_SUCCESS)
            return false;
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS,
                                       SPVC_FALSE);
        // Separable programs need gl_PerVertex redeclared in every stage.
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS,
                                       SPVC_TRUE);
        // NOTE: no FIXUP_DEPTH_CONVENTION or FLIP_VERTEX_Y: they do nothing in
        // a geometry shader; the graphics half sets up D3D's clip space itself.
        if (spvc_compiler_install_compiler_options(compiler_, options) != SPVC_SUCCESS)
            return false;
        const char* source = nullptr;
        if (spvc_compiler_compile(compiler_, &source) != SPVC_SUCCESS || source == nullptr)
            return false;
        *glsl = NameLocations(source, varyings_);
        return true;
    }

  private:
    static void OnError(void* self, const char* error) {
        static_cast<CrossCompile*>(self)->diagnostics_.Error(std::string("SPIR-V to GLSL: ") +
                                                             (error ? error : ""));
    }

    // Locations a varying takes: one per matrix column and array element. A
    // geometry shader's inputs are arrays over the primitive's vertices, and
    // that outermost dimension takes no locations of its own.
    unsigned LocationCount(spvc_type_id typeId, bool perVertexArray) const {
        spvc_type type = spvc_compiler_get_type_handle(compiler_, typeId);
        unsigned count = std::max(spvc_type_get_columns(type), 1u);
        const spvc_basetype base = spvc_type_get_basetype(type);
        if ((base == SPVC_BASETYPE_FP64 || base == SPVC_BASETYPE_INT64 ||
             base == SPVC_BASETYPE_UINT64) &&
            spvc_type_get_vector_size(type) > 2)
            count *= 2;
        unsigned dims = spvc_type_get_num_array_dimensions(type);
        if (perVertexArray && dims > 0)
            --dims; // SPIRV-Cross keeps the outermost dimension last
        for (unsigned d = 0; d < dims; ++d) {
            if (spvc_type_array_dimension_is_literal(type, d))
                count *= std::max(spvc_type_get_array_dimension(type, d), 1u);
            if (count > kMaxVaryingLocations)
                return kMaxVaryingLocations + 1;
        }
        return count;
    }

    bool Interface(spvc_resources resources, spvc_resource_type type, bool input) {
        const spvc_reflected_resource* list = nullptr;
        size_t count = 0;
        if (spvc_resources_get_resource_list_for_type(resources, type, &list, &count) !=
            SPVC_SUCCESS)
            return false;
        const shaderblob::Stage stage = request_.stage;
        // Varyings between stages; a vertex shader's inputs come from the input
        // assembler and a pixel shader's outputs go to render targets.
        const bool interStage = input ? stage != shaderblob::kVertex : stage != shaderblob::kPixel;
        const char* direction = input ? "input" : "output";
        struct Placed {
            std::string base;
            unsigned first; // register indices of the base name
            unsigned last;
            std::string semantic; // as "NAME<index>"
        };
        std::vector<Placed> used;
        unsigned targets = 0; // the render targets that the pixel shader's outputs take
        unsigned total = 0;
        bool ok = true;
        for (size_t i = 0; i < count; ++i) {
            const spvc_reflected_resource& var = list[i];
            const std::string semantic = Upper(
                spvc_compiler_get_decoration_string(compiler_, var.id, SpvDecorationUserSemantic));
            const std::string name = var.name ? var.name : "";
            if (semantic.empty()) {
                diagnostics_.Error("'" + request_.entryPoint + "': " + direction + " '" + name +
                                       "' has no semantic",
                                   entry_);
                ok = false;
                continue;
            }
            if (!input && stage == shaderblob::kPixel) {
                ok = PlaceTarget(var, semantic, &targets) && ok;
                continue;
            }
            // glslang turns the system values that fit the stage into
            // built-ins; any SV_ semantic left here belongs to another stage.
            // A vertex shader's inputs are checked by the input layout.
            if (semantic.compare(0, 3, "SV_") == 0 && interStage) {
                diagnostics_.Error("'" + request_.entryPoint + "': invalid " + request_.profile +
                                       " " + direction + " semantic '" + semantic + "'",
                                   entry_);
                ok = false;
                continue;
            }
            if (!interStage)
                continue;
            const unsigned locations =
                LocationCount(var.type_id, input && stage == shaderblob::kGeometry);
            std::string base;
            unsigned index = 0;
            SplitSemantic(semantic, &base, &index);
            total += locations;
            if (locations > kMaxVaryingLocations || total > kMaxVaryingLocations) {
                diagnostics_.Error("'" + request_.entryPoint + "': " + direction + " semantic '" +
                                       semantic + "' does not fit the " +
                                       std::to_string(kMaxVaryingLocations) +
                                       " registers between stages",
                                   entry_);
                ok = false;
                continue;
            }
            const unsigned last = index + locations - 1;
            const std::string registerName = base + std::to_string(index);
            for (const Placed& other : used) {
                if (other.base != base || index > other.last || other.first > last)
                    continue;
                const std::string shared = base + std::to_string(std::max(index, other.first));
                diagnostics_.Error(
                    "'" + request_.entryPoint + "': " + direction + " semantic '" + semantic +
                        (other.semantic == registerName
                             ? "' is used twice"
                             : "' and '" + other.semantic + "' both take the register " + shared +
                                   "; give one of them another semantic"),
                    entry_);
                ok = false;
            }
            used.push_back(Placed{base, index, last, registerName});
            spvc_compiler_set_decoration(compiler_, var.id, SpvDecorationLocation,
                                         kFirstPlaceholder + unsigned(varyings_.size()));
            varyings_.push_back(Varying{input, registerName, locations});
        }
        return ok;
    }

    // A pixel shader writes render targets and depth alone: glslang makes
    // SV_Depth a built-in, and each output left must be SV_Target0-7, which
    // goes to the target of its index. The Direct3D 9 names (COLOR, DEPTH)
    // are valid only in the compatibility mode, which the layer does not build.
    bool PlaceTarget(const spvc_reflected_resource& var, const std::string& semantic,
                     unsigned* taken) {
        std::string base;
        unsigned index = 0;
        SplitSemantic(semantic, &base, &index);
        const unsigned count = LocationCount(var.type_id, false);
        const std::string where = "'" + request_.entryPoint + "': ";
        if (base != "SV_TARGET" || index >= kRenderTargets) {
            diagnostics_.Error(where + "invalid " + request_.profile + " output semantic '" +
                                   semantic + "'",
                               entry_);
            return false;
        }
        if (count > kRenderTargets - index) {
            diagnostics_.Error(where + "output semantic '" + semantic + "' does not fit the " +
                                   std::to_string(kRenderTargets) + " render targets",
                               entry_);
            return false;
        }
        const unsigned mask = ((1u << count) - 1) << index;
        if ((*taken & mask) != 0) {
            diagnostics_.Error(where + "output semantic '" + semantic +
                                   "' takes a render target that another output takes",
                               entry_);
            return false;
        }
        *taken |= mask;
        spvc_compiler_set_decoration(compiler_, var.id, SpvDecorationLocation, index);
        return true;
    }

    const Request& request_;
    Diagnostics& diagnostics_;
    spvc_context context_ = nullptr;
    spvc_compiler compiler_ = nullptr;
    const glslang::TSourceLoc* entry_ = nullptr;
    std::vector<Varying> varyings_; // in the order of their placeholders
};

// The platform keeps every array, constant-buffer and input index inside its
// resource; GL leaves an access outside undefined, and llvmpipe can corrupt
// its heap on one. SPIRV-Tools' pass clamps each index to the resource.
bool MakeAccessesRobust(std::vector<unsigned>* spirv, Diagnostics& diagnostics) {
    spvtools::Optimizer optimizer(SPV_ENV_UNIVERSAL_1_0);
    std::string log;
    optimizer.SetMessageConsumer([&log](spv_message_level_t, const char*, const spv_position_t&,
                                        const char* message) { log += message ? message : ""; });
    optimizer.RegisterPass(spvtools::CreateGraphicsRobustAccessPass());
    std::vector<unsigned> robust;
    if (!optimizer.Run(spirv->data(), spirv->size(), &robust)) {
        diagnostics.Error("making the accesses safe failed: " + log);
        return false;
    }
    spirv->swap(robust);
    return true;
}

// What the GL declaration gets beyond the declared count. NOTE: llvmpipe
// corrupts its heap when one invocation ends more strips than max_vertices
// minus 2 (triangle strips) or minus 1 (line strips), even with valid GLSL
// (a strip after each vertex, or a triangle strip declared with fewer than
// 3). An invocation emits the declared count at most, and so ends that many
// strips that hold a vertex; the extra room is never used, and the device
// lowers it to what the driver's limits leave.
int PaddingOfPrimitive(glslang::TLayoutGeometry primitive) {
    switch (primitive) {
    case glslang::ElgTriangleStrip:
        return 2;
    case glslang::ElgLineStrip:
        return 1;
    default:
        return 0;
    }
}

// The platform ends a geometry shader's invocation once it has emitted the
// declared count; GL leaves emitting past max_vertices undefined (llvmpipe
// corrupts its heap). Every EmitVertex of SPIRV-Cross's output is guarded by a
// count: in main the invocation returns at the limit, elsewhere the emit is
// dropped. The GL declaration is left to the device (see blob_format.h).
// Empty when the output is not in the form SPIRV-Cross writes.
std::string StopAtDeclaredCount(const std::string& glsl, int declared, int padding,
                                uint64_t components) {
    static const char kDeclaration[] = "max_vertices = ";
    static const char kEmit[] = "EmitVertex();";
    static const char kCounter[] = "_korvexEmitted";
    const std::string limit = std::to_string(declared);
    const size_t declaration = glsl.find(kDeclaration);
    const size_t lineEnd = glsl.find('\n', declaration);
    const size_t main = glsl.find("void main()");
    if (declaration == std::string::npos || lineEnd == std::string::npos)
        return std::string();
    const size_t lineStart = glsl.rfind('\n', declaration) + 1;
    const size_t number = declaration + sizeof kDeclaration - 1;
    size_t numberEnd = number;
    while (numberEnd < lineEnd && std::isdigit(static_cast<unsigned char>(glsl[numberEnd])))
        ++numberEnd;
    std::string out =
        glsl.substr(0, lineStart) + shaderblob::kGeometryOutputLine + " " + limit + " " +
        std::to_string(declared + padding) + " " + std::to_string(components) + "\n" +
        glsl.substr(lineStart, number - lineStart) + shaderblob::kGeometryOutputDefine +
        glsl.substr(numberEnd, lineEnd + 1 - numberEnd) + "int " + kCounter + " = 0;\n";
    size_t from = lineEnd + 1;
    for (size_t at = glsl.find(kEmit, from); at != std::string::npos; at = glsl.find(kEmit, from)) {
        out.append(glsl, from, at - from);
        if (main != std::string::npos && at > main)
            out += std::string("{ if (") + kCounter + " >= " + limit +
                   ") return; EmitVertex(); if (++" + kCounter + " >= " + limit + ") return; }";
        else
            out += std::string("if (") + kCounter + " < " + limit + ") { EmitVertex(); ++" +
                   kCounter + "; }";
        from = at + sizeof kEmit - 1;
    }
    out.append(glsl, from, std::string::npos);
    return out;
}

Result Fail(Diagnostics& diagnostics, const std::string& fallback) {
    if (!diagnostics.HasErrors() && !fallback.empty())
        diagnostics.Error(fallback);
    Result result;
    result.status = Status::kCompileError;
    result.messages = diagnostics.Text();
    return result;
}

} // namespace

void InitializeProcess() {
    glslang::InitializeProcess();
}

Result Compile(const Request& request) {
    Diagnostics diagnostics(request);
    const EShLanguage language = Language(request.stage);
    const std::string preamble = Preamble(request);
    const std::string quotedEntry = "'" + request.entryPoint + "'";

    // glslang takes any entry as a geometry shader and crashed (SIGSEGV in
    // HlslParseContext::handleAssign) on a pixel shader's. Parsing as a
    // vertex shader first shows a geometry shader's attributes safely.
    if (request.stage == shaderblob::kGeometry) {
        Parsed asVertex = Parse(request, EShLangVertex, preamble);
        const glslang::TIntermediate* intermediate = asVertex.shader->getIntermediate();
        if (asVertex.ok && intermediate->getNumEntryPoints() > 0 &&
            intermediate->getVertices() == glslang::TQualifier::layoutNotSet) {
            glslang::TSourceLoc loc = EntryLocation(*intermediate);
            diagnostics.Error(quotedEntry + " is not a geometry shader: a " + request.profile +
                                  " entry point needs [maxvertexcount(n)] and a stream output "
                                  "parameter",
                              &loc);
            return Fail(diagnostics, "");
        }
    }

    Parsed parsed = Parse(request, language, preamble);
    glslang::TShader& shader = *parsed.shader;
    const glslang::TIntermediate& intermediate = *shader.getIntermediate();
    diagnostics.AddGlslangLog(shader.getInfoLog());
    if (!parsed.ok)
        return Fail(diagnostics, "HLSL parsing failed");
    if (intermediate.getNumEntryPoints() == 0) {
        diagnostics.Error(quotedEntry + ": entry point not found");
        return Fail(diagnostics, "");
    }

    const glslang::TSourceLoc entry = EntryLocation(intermediate);
    if (request.stage == shaderblob::kGeometry) {
        if (intermediate.getInputPrimitive() == glslang::ElgNone ||
            intermediate.getOutputPrimitive() == glslang::ElgNone) {
            diagnostics.Error(quotedEntry + " is not a geometry shader: a " + request.profile +
                                  " entry point needs a point, line or triangle input array "
                                  "and a stream output parameter",
                              &entry);
            return Fail(diagnostics, "");
        }
        // The count becomes dcl_maxOutputVertexCount, which takes 1 to the
        // limit; the upper end is the output scalars' check below.
        if (intermediate.getVertices() < 1) {
            diagnostics.Error(quotedEntry + ": maxvertexcount(" +
                                  std::to_string(intermediate.getVertices()) +
                                  ") declares no vertex; the count must be at least 1",
                              &entry);
            return Fail(diagnostics, "");
        }
    } else if (HasGeometryAttributes(intermediate)) {
        diagnostics.Error(quotedEntry +
                              " is a geometry shader entry point (it has "
                              "[maxvertexcount] or a primitive input), not a " +
                              std::string(StageName(request.stage)) + " shader for " +
                              request.profile,
                          &entry);
        return Fail(diagnostics, "");
    }

    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(kMessages) || !program.mapIO()) {
        diagnostics.AddGlslangLog(program.getInfoLog());
        return Fail(diagnostics,
                    "linking the " + std::string(StageName(request.stage)) + " stage failed");
    }

    std::vector<unsigned> spirv;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    // glslang runs its HLSL legalisation passes only with the optimizer on.
    options.disableOptimizer = false;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &logger, &options);
    const std::string spirvLog = logger.getAllMessages();
    if (spirv.empty()) {
        if (!spirvLog.empty())
            diagnostics.Error("HLSL to SPIR-V: " + spirvLog);
        return Fail(diagnostics, "HLSL to SPIR-V produced no code");
    }
    const uint64_t registers = spirvregisters::TemporaryRegisters(spirv.data(), spirv.size());
    if (registers > spirvregisters::kShaderModel4Limit) {
        diagnostics.Error(quotedEntry + " needs more than the " +
                              std::to_string(spirvregisters::kShaderModel4Limit) +
                              " temporary registers that " + request.profile + " allows",
                          &entry);
        return Fail(diagnostics, "");
    }

    const uint64_t chain = spirvregisters::LongestSingleUseChain(spirv.data(), spirv.size());
    if (chain > kMaxSingleUseChain) {
        diagnostics.Error(quotedEntry + ": a chain of " + std::to_string(chain) +
                              " operations, each used only by the next, is longer than the " +
                              std::to_string(kMaxSingleUseChain) +
                              " that this layer hands to the GL driver's compiler",
                          &entry);
        return Fail(diagnostics, "");
    }
    if (request.stage == shaderblob::kGeometry) {
        const uint64_t vertices = static_cast<uint64_t>(intermediate.getVertices());
        const uint64_t scalars = spirvregisters::OutputScalars(spirv.data(), spirv.size());
        if (vertices * scalars > kMaxGeometryOutputScalars) {
            diagnostics.Error(quotedEntry + ": maxvertexcount(" + std::to_string(vertices) +
                                  ") times " + std::to_string(scalars) +
                                  " output scalars a vertex is " +
                                  std::to_string(vertices * scalars) + ", more than the " +
                                  std::to_string(kMaxGeometryOutputScalars) + " that " +
                                  request.profile + " allows",
                              &entry);
            return Fail(diagnostics, "");
        }
    }
    if (!MakeAccessesRobust(&spirv, diagnostics))
        return Fail(diagnostics, "");

    Result result;
    CrossCompile cross(request, diagnostics);
    if (!cross.Run(spirv, entry, &result.glsl))
        return Fail(diagnostics, "SPIR-V to GLSL failed");
    if (request.stage == shaderblob::kGeometry) {
        result.glsl =
            StopAtDeclaredCount(result.glsl, intermediate.getVertices(),
                                PaddingOfPrimitive(intermediate.getOutputPrimitive()),
                                spirvregisters::OutputScalars(spirv.data(), spirv.size()));
        if (result.glsl.empty())
            return Fail(diagnostics, "the geometry shader's output declaration is missing");
    }
    result.glsl += std::string(shaderblob::kLongestChainLine) + " " + std::to_string(chain) + "\n";
    if ((request.flags & kWarningsAreErrors) && diagnostics.HasWarnings()) {
        diagnostics.Error("warnings are errors (D3D10_SHADER_WARNINGS_ARE_ERRORS)");
        return Fail(diagnostics, "");
    }
    result.status = Status::kOk;
    result.messages = diagnostics.Text();
    return result;
}

} // namespace shaderc
