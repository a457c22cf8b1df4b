# Cross build for 64-bit Windows with Debian's mingw-w64 (packages g++-mingw-w64-x86-64-posix and
# gcc-mingw-w64-x86-64-posix; scripts/setup.sh windows installs them):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix-threads variant of the compiler is the one with std::thread and std::mutex. Everything
# is linked statically (libstdc++, libgcc, winpthread), so the programs import only the DLLs that
# come with Windows and run from any folder without installation.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STB_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STB_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STB_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${STB_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${STB_MINGW_PREFIX})
# Programs run on the build machine; libraries, headers and packages come from the target's tree.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
