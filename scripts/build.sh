#!/usr/bin/env bash
# Configures and builds into a folder:
#   scripts/build.sh [BUILD_DIR] [CMake arguments...] [-- TARGET...]
# Every project option is given here, so a folder that another script (or a hand) configured before
# never decides what is built: the project's whole build, with warnings as errors. CMake arguments
# after the folder change it (a later -D wins). Without targets everything is built; with
# STB_CONFIGURE_ONLY=1 nothing is, the folder is only configured (its compile_commands.json for
# scripts/tidy.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
configure=()
targets=()
while (($# > 0)); do
  if [[ $1 == -- ]]; then
    shift
    targets=("$@")
    break
  fi
  configure+=("$1")
  shift
done

options=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DSTB_BUILD_TESTS=ON
  -DSTB_BUILD_BENCH=ON
  -DSTB_BUILD_WIZARD=ON
  -DSTB_BUILD_FUZZ=OFF
  -DSTB_SANITIZE=
  -DSTB_WERROR=ON
)
# ccache, where installed, makes rebuilding unchanged sources cheap; none is named otherwise.
launcher=$(command -v ccache || true)
options+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")

cmake -S . -B "$dir" -G Ninja "${options[@]}" "${configure[@]}" >/dev/null
if [[ ${STB_CONFIGURE_ONLY:-0} == 1 ]]; then exit 0; fi
build=(cmake --build "$dir" -j "$(nproc)")
if ((${#targets[@]} > 0)); then build+=(--target "${targets[@]}"); fi
"${build[@]}"
