# Cross-compiles the 32-bit Windows build with mingw-w64 (Debian: g++-mingw-w64-i686-posix).
#   cmake --preset mingw && cmake --build --preset mingw
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KORVEX_MINGW_PREFIX i686-w64-mingw32 CACHE STRING "Target triple of the mingw-w64 tools")
# The posix thread model (Debian: g++-mingw-w64-i686-posix): GoogleTest needs
# std::mutex, which the win32 model lacks. korvex.exe uses no threads, and its
# code is the same with either.
set(CMAKE_C_COMPILER ${KORVEX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVEX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVEX_MINGW_PREFIX}-windres)

# Libraries and headers come from the mingw sysroot only, never from the host;
# programs (windres, wine) still come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# With Wine on the machine, ctest runs the cross-built test programs through
# it, each in a Wine prefix of its own (scripts/with-wine).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(KORVEX_WINE NAMES wine)
  if(KORVEX_WINE)
    get_filename_component(KORVEX_WITH_WINE ${CMAKE_CURRENT_LIST_DIR}/../scripts/with-wine ABSOLUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVEX_WITH_WINE} ${KORVEX_WINE})
  endif()
endif()
