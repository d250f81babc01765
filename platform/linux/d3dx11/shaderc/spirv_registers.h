// Counts the temporary registers a shader model 4 shader would need for its
// local and private variables, from glslang's SPIR-V: one four-component
// register per scalar, vector or matrix column, times array lengths. Shader
// model 4 allows 4096 (dcl_temps and dcl_indexableTemp together), so the
// platform's compiler refuses a shader over that; without the check a huge
// local array would compile here and exhaust memory in the GL driver instead.
// Also counts a geometry shader's output vertex in scalars, for the platform's
// limit of 1024 output scalars over all the vertices an invocation declares.
#pragma once

#define SPV_ENABLE_UTILITY_CODE
#include <spirv_cross/spirv.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>

namespace spirvregisters {

constexpr uint64_t kShaderModel4Limit = 4096;

// Saturates instead of overflowing, so absurd sizes still compare as too many.
inline uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
    if (a != 0 && b > UINT64_MAX / a)
        return UINT64_MAX;
    return a * b;
}

inline uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// Calls visit(opcode, instruction, length) for each instruction after the
// module's five-word header, and stops at the first that runs past the end.
template <class Visit>
void ForEachInstruction(const uint32_t* words, size_t count, const Visit& visit) {
    for (size_t at = 5; at < count;) {
        const uint32_t length = words[at] >> 16;
        if (length == 0 || at + length > count)
            return;
        visit(words[at] & 0xFFFF, words + at, length);
        at += length;
    }
}

// What the variables of the given storage classes hold, in shader model 4
// registers (a scalar, vector or matrix column each) or in scalars.
enum class Unit { kRegisters, kScalars };

inline uint64_t VariableSize(const uint32_t* words, size_t count, Unit unit,
                             std::initializer_list<uint32_t> storageClasses) {
    std::unordered_map<uint32_t, uint64_t> registersOfType;
    std::unordered_map<uint32_t, uint64_t> constants;
    std::unordered_map<uint32_t, uint32_t> pointee;
    uint64_t total = 0;
    auto registersOf = [&](uint32_t type) {
        const auto it = registersOfType.find(type);
        return it == registersOfType.end() ? 0 : it->second;
    };
    ForEachInstruction(words, count, [&](uint32_t opcode, const uint32_t* op, uint32_t length) {
        switch (opcode) {
        case spv::OpTypeBool:
        case spv::OpTypeInt:
        case spv::OpTypeFloat:
            registersOfType[op[1]] = 1;
            break;
        case spv::OpTypeVector:
            if (length >= 4)
                registersOfType[op[1]] = unit == Unit::kScalars ? op[3] : 1;
            break;
        case spv::OpTypeMatrix:
            if (length >= 4)
                registersOfType[op[1]] =
                    SaturatingMultiply(op[3], unit == Unit::kScalars ? registersOf(op[2]) : 1);
            break;
        case spv::OpTypeArray:
            if (length >= 4)
                registersOfType[op[1]] = SaturatingMultiply(registersOf(op[2]), constants[op[3]]);
            break;
        case spv::OpTypeStruct: {
            uint64_t sum = 0;
            for (uint32_t i = 2; i < length; ++i)
                sum = SaturatingAdd(sum, registersOf(op[i]));
            registersOfType[op[1]] = sum;
            break;
        }
        case spv::OpTypePointer:
            if (length >= 4)
                pointee[op[1]] = op[3];
            break;
        case spv::OpConstant:
            if (length >= 4)
                constants[op[2]] = op[3];
            break;
        case spv::OpVariable:
            if (length >= 4 && std::find(storageClasses.begin(), storageClasses.end(), op[3]) !=
                                   storageClasses.end())
                total = SaturatingAdd(total, registersOf(pointee[op[1]]));
            break;
        default:
            break;
        }
    });
    return total;
}

inline uint64_t TemporaryRegisters(const uint32_t* words, size_t count) {
    return VariableSize(words, count, Unit::kRegisters,
                        {spv::StorageClassPrivate, spv::StorageClassFunction});
}

// The scalars one vertex of the stage's output holds, built-ins included.
inline uint64_t OutputScalars(const uint32_t* words, size_t count) {
    return VariableSize(words, count, Unit::kScalars, {spv::StorageClassOutput});
}

// The longest chain of values inside one function where each value is used
// once, by the next: the depth of the one expression that the GL driver's
// compiler grafts such a chain into. Mesa's GLSL compiler recurses once per
// level of it (about 700 bytes of stack a level on llvmpipe, 530 on zink),
// and a chain of 20,000 overflowed an 8 MiB stack inside glCompileShader.
// Every word after an instruction's result that names an earlier value of
// the function counts as a use, so a literal that happens to equal an id can
// only lengthen a chain.
inline uint64_t LongestSingleUseChain(const uint32_t* words, size_t count) {
    // A value of a function: an instruction with a result and its type, the
    // result's id in its second word after the opcode.
    auto isValue = [](uint32_t opcode) {
        bool result = false, type = false;
        spv::HasResultAndType(spv::Op(opcode), &result, &type);
        return result && type && opcode != spv::OpFunction;
    };
    if (count < 5)
        return 0;
    const uint32_t bound = words[3];
    // Per id: its uses in all, and its depth (0: not a value of a function).
    std::unordered_map<uint32_t, uint32_t> uses, depth;
    auto valid = [&](uint32_t id) { return id != 0 && id < bound; };
    for (int pass = 0; pass < 2; ++pass) {
        bool inFunction = false;
        ForEachInstruction(words, count, [&](uint32_t opcode, const uint32_t* op, uint32_t length) {
            if (opcode == spv::OpFunction)
                inFunction = true;
            else if (opcode == spv::OpFunctionEnd)
                inFunction = false;
            const bool value = inFunction && isValue(opcode);
            const uint32_t first = value ? 3 : 1;
            if (pass == 0) {
                for (uint32_t i = first; i < length; ++i)
                    if (valid(op[i]))
                        ++uses[op[i]];
            } else if (value && length >= 3 && valid(op[2])) {
                uint32_t deepest = 0;
                for (uint32_t i = 3; i < length; ++i) {
                    const auto found = depth.find(op[i]);
                    if (found != depth.end() && uses[op[i]] == 1)
                        deepest = std::max(deepest, found->second);
                }
                depth[op[2]] = deepest + 1;
            }
        });
    }
    uint64_t longest = 0;
    for (const auto& entry : depth)
        longest = std::max<uint64_t>(longest, entry.second);
    return longest;
}

} // namespace spirvregisters
