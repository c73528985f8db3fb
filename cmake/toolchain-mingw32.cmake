# Cross toolchain for 32-bit Windows with Debian's mingw-w64 (posix threads).
# Everything is linked statically so ftengine.dll imports only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(FT_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${FT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${FT_MINGW_PREFIX}-windres)
set(CMAKE_AR ${FT_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${FT_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${FT_MINGW_PREFIX}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${FT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic so that 4-byte and 8-byte reals round as on x86-64 (no x87
# excess precision).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine with a private prefix inside the build tree.
if(NOT FT_WINEPREFIX)
  set(FT_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${FT_WINEPREFIX})
