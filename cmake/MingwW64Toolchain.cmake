# Cross-builds for 64-bit Windows with Debian's MinGW-w64 GCC:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/MingwW64Toolchain.cmake ...
# The posix-threads compilers, since JUCE needs std::thread. Everything is linked statically,
# so no MinGW runtime DLL has to sit beside the plug-in or a test. Programs built here run
# under Wine (tools/wine-run.sh) when CMake or CTest runs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SIBREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SIBREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SIBREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SIBREL_MINGW_TRIPLE}-windres)

# Headers and libraries from the MinGW sysroot only; build tools from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${SIBREL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
# The released plug-in (a module) without its symbol tables: half the size.
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")

# CTest runs the test programs under Wine, in a headless prefix kept in the build tree.
get_filename_component(SIBREL_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${SIBREL_WINE_RUN};--prefix;${CMAKE_BINARY_DIR}/wine")
