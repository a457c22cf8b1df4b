#!/usr/bin/env bash
# Cross-builds the Windows programs from Linux into a folder (default build-win): the command line
# build-win/cli/stbflash.exe and the test programs, stand-alone executables that import only
# Windows' own DLLs. Installs the cross compiler first (scripts/setup.sh windows).
#   scripts/build-windows.sh [BUILD_DIR] [extra CMake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh windows
dir=${1:-build-win}
shift || true
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" \
  -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
