# Cross-compiling for 64-bit Windows with MinGW-w64 on Debian
# (g++-mingw-w64-x86-64-posix: the posix threads variant, for std::thread).
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The programs are linked statically (C++ runtime, winpthreads), so each
# .exe runs on its own on a Windows machine.  When Wine is installed, the
# tests run under it through cmake/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELVANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVANE_MINGW_PREFIX}-windres)

# Libraries and packages only from the target's tree; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and build steps that run a target program go through Wine.
find_program(KELVANE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KELVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
endif()

# pkg-config looks only at the target's packages (a MinGW build of hidapi
# installed there is found; the build machine's Linux hidapi never is).
set(ENV{PKG_CONFIG_LIBDIR} /usr/${KELVANE_MINGW_PREFIX}/lib/pkgconfig:/usr/${KELVANE_MINGW_PREFIX}/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
