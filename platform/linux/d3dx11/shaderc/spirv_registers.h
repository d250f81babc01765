// Counts the temporary registers a shader model 4 shader would need for its
// local and private variables, from glslang's SPIR-V: one four-component
// register per scalar, vector or matrix column, times array lengths. Shader
// model 4 allows 4096 (dcl_temps and dcl_indexableTemp together), so the
// platform's compiler refuses a shader over that; without the check a huge
// local array would compile here and exhaust memory in the GL driver instead.
// Also counts a geometry shader's output vertex in scalars, for the platform's
// limit of 1024 output scalars over all the vertices an invocation declares.
#pragma once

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

// What the variables of the given storage classes hold, in shader model 4
// registers (a scalar, vector or matrix column each) or in scalars.
enum class Unit { kRegisters, kScalars };

inline uint64_t VariableSize(const uint32_t* words, size_t count, Unit unit,
                             std::initializer_list<uint32_t> storageClasses) {
    enum : uint32_t {
        kOpTypeBool = 20,
        kOpTypeInt = 21,
        kOpTypeFloat = 22,
        kOpTypeVector = 23,
        kOpTypeMatrix = 24,
        kOpTypeArray = 28,
        kOpTypeStruct = 30,
        kOpTypePointer = 32,
        kOpConstant = 43,
        kOpVariable = 59,
    };
    std::unordered_map<uint32_t, uint64_t> registersOfType;
    std::unordered_map<uint32_t, uint64_t> constants;
    std::unordered_map<uint32_t, uint32_t> pointee;
    uint64_t total = 0;
    auto registersOf = [&](uint32_t type) {
        const auto it = registersOfType.find(type);
        return it == registersOfType.end() ? 0 : it->second;
    };
    for (size_t at = 5; at < count;) {
        const uint32_t length = words[at] >> 16;
        const uint32_t opcode = words[at] & 0xFFFF;
        if (length == 0 || at + length > count)
            break;
        const uint32_t* op = words + at;
        switch (opcode) {
        case kOpTypeBool:
        case kOpTypeInt:
        case kOpTypeFloat:
            registersOfType[op[1]] = 1;
            break;
        case kOpTypeVector:
            if (length >= 4)
                registersOfType[op[1]] = unit == Unit::kScalars ? op[3] : 1;
            break;
        case kOpTypeMatrix:
            if (length >= 4)
                registersOfType[op[1]] =
                    SaturatingMultiply(op[3], unit == Unit::kScalars ? registersOf(op[2]) : 1);
            break;
        case kOpTypeArray:
            if (length >= 4)
                registersOfType[op[1]] = SaturatingMultiply(registersOf(op[2]), constants[op[3]]);
            break;
        case kOpTypeStruct: {
            uint64_t sum = 0;
            for (uint32_t i = 2; i < length; ++i)
                sum = SaturatingAdd(sum, registersOf(op[i]));
            registersOfType[op[1]] = sum;
            break;
        }
        case kOpTypePointer:
            if (length >= 4)
                pointee[op[1]] = op[3];
            break;
        case kOpConstant:
            if (length >= 4)
                constants[op[2]] = op[3];
            break;
        case kOpVariable:
            if (length >= 4 && std::find(storageClasses.begin(), storageClasses.end(), op[3]) !=
                                   storageClasses.end())
                total = SaturatingAdd(total, registersOf(pointee[op[1]]));
            break;
        default:
            break;
        }
        at += length;
    }
    return total;
}

inline uint64_t TemporaryRegisters(const uint32_t* words, size_t count) {
    constexpr uint32_t kStoragePrivate = 6;
    constexpr uint32_t kStorageFunction = 7;
    return VariableSize(words, count, Unit::kRegisters, {kStoragePrivate, kStorageFunction});
}

// The scalars one vertex of the stage's output holds, built-ins included.
inline uint64_t OutputScalars(const uint32_t* words, size_t count) {
    constexpr uint32_t kStorageOutput = 3;
    return VariableSize(words, count, Unit::kScalars, {kStorageOutput});
}

} // namespace spirvregisters
