# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers. The POSIX-threads
# flavour is the one with std::thread, which JUCE needs. Test programs run under Wine.
#
#   HALVYN_WINDOWS_PREFIX  the folder holding the third-party libraries built for Windows
#                          (zlib comes from Debian's own MinGW package)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_halvyn_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_halvyn_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_halvyn_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_halvyn_triplet}-windres)

# Every binary imports only Windows system DLLs: the compiler's runtime is linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Try-compiles see the same variables, so the third-party prefix reaches them too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HALVYN_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_halvyn_triplet})
if(HALVYN_WINDOWS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${HALVYN_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives before import libraries, so zlib and the others are linked in.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)

# Debian's JUCE package holds only sources, CMake helpers and the native juceaide, all of
# which serve a Windows target as they are; it lives outside the find root.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "Debian's JUCE CMake package")

# ctest and test discovery run the test programs through Wine, in a Wine prefix of the
# build folder's own and without Wine's debug chatter (see wine-emulator.sh). Debian's
# wine64 sits in Wine's library folder, not on PATH.
find_program(HALVYN_WINE64 wine64 PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine NO_CACHE)
if(HALVYN_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env "WINEPREFIX=${CMAKE_BINARY_DIR}/wine" "HALVYN_WINE64=${HALVYN_WINE64}"
        "${CMAKE_CURRENT_LIST_DIR}/wine-emulator.sh")
endif()
