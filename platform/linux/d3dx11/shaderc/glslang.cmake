# glslang, as the targets glslang::glslang, glslang::SPIRV and
# glslang::glslang-default-resource-limits, and SPIRV-Cross's C API as the
# static library spirv-cross-c (from libspirv-cross-c-shared-dev too).
#
# NOTE: Debian's glslang-dev installs a CMake config that also imports
# glslangValidator and spirv-remap from glslang-tools, and that fails to load
# when those programs are absent. Without them the same targets are made here
# from the installed static libraries.
find_package(Threads REQUIRED)
find_program(KORVEX_GLSLANG_VALIDATOR glslangValidator)
if(KORVEX_GLSLANG_VALIDATOR)
  find_package(glslang CONFIG REQUIRED)
elseif(NOT TARGET glslang::glslang)
  foreach(lib glslang MachineIndependent OSDependent GenericCodeGen OGLCompiler SPIRV
              glslang-default-resource-limits SPIRV-Tools-opt SPIRV-Tools)
    find_library(KORVEX_LIB_${lib} NAMES ${lib} REQUIRED)
  endforeach()
  find_path(KORVEX_GLSLANG_INCLUDE glslang/Public/ShaderLang.h REQUIRED)
  add_library(glslang::glslang STATIC IMPORTED)
  set_target_properties(glslang::glslang PROPERTIES
    IMPORTED_LOCATION ${KORVEX_LIB_glslang}
    INTERFACE_INCLUDE_DIRECTORIES ${KORVEX_GLSLANG_INCLUDE}
    INTERFACE_LINK_LIBRARIES "${KORVEX_LIB_MachineIndependent};${KORVEX_LIB_OSDependent};${KORVEX_LIB_GenericCodeGen};${KORVEX_LIB_OGLCompiler};${KORVEX_LIB_MachineIndependent};Threads::Threads")
  add_library(glslang::SPIRV STATIC IMPORTED)
  set_target_properties(glslang::SPIRV PROPERTIES
    IMPORTED_LOCATION ${KORVEX_LIB_SPIRV}
    INTERFACE_LINK_LIBRARIES "${KORVEX_LIB_SPIRV-Tools-opt};${KORVEX_LIB_SPIRV-Tools};glslang::glslang")
  add_library(glslang::glslang-default-resource-limits STATIC IMPORTED)
  set_target_properties(glslang::glslang-default-resource-limits PROPERTIES
    IMPORTED_LOCATION ${KORVEX_LIB_glslang-default-resource-limits}
    INTERFACE_LINK_LIBRARIES glslang::glslang)
endif()
# NOTE: static, so that korvex-shaderc's build ID stands for the SPIRV-Cross
# it runs. Each backend's package config needs its own find_package.
foreach(part core glsl hlsl msl cpp reflect c)
  find_package(spirv_cross_${part} CONFIG REQUIRED)
endforeach()
