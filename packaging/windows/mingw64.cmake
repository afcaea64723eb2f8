# Cross-compiling for Windows x86-64 with Debian's MinGW-w64 (posix threads). The libraries come
# from the MinGW sysroot and from the toolchain that `scripts/windows toolchain` built into
# MORVANE_WINDOWS_SDK; test programs run through Wine, so ctest works from the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_AR /usr/bin/${triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${triplet}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT MORVANE_WINDOWS_SDK)
    set(MORVANE_WINDOWS_SDK $ENV{MORVANE_WINDOWS_SDK})
endif()
# try_compile projects see only what is listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVANE_WINDOWS_SDK)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
if(MORVANE_WINDOWS_SDK)
    list(APPEND CMAKE_FIND_ROOT_PATH ${MORVANE_WINDOWS_SDK}/prefix ${MORVANE_WINDOWS_SDK}/qt)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Through scripts/wine-run: the toolchain's DLLs, a Wine prefix of our own, Qt's variables.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run)
