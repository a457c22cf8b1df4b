#!/usr/bin/env bash
# The Windows wizard's pictures (wizard/win32/res/), drawn by the Qt wizard's own code: builds
# artwork_export and writes the side pictures, page 1's panel and the program's icon. Run it after
# changing wizard/qt/artwork.cpp and commit the files; the Qt tests check that they still match.
#   scripts/win32-artwork.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${1:-build}
bash scripts/build.sh "$dir" -- artwork_export
mkdir -p wizard/win32/res
QT_QPA_PLATFORM=offscreen "$dir/wizard/qt/artwork_export" wizard/win32/res
ls -l wizard/win32/res
