#!/usr/bin/env bash
# The main job, shown end to end on a fresh Debian 12: set up, build, make the sample firmware
# image and let stbflash check it and list what it would offer to upgrade.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTB_BUILD_WIZARD=OFF >/dev/null
cmake --build build -j "$(nproc)" --target stbflash stbmkimage
build/image/tools/stbmkimage build/sample.bin
build/cli/stbflash info build/sample.bin
