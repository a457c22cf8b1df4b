#!/usr/bin/env bash
# Pictures of the wizard for the documentation: builds the wizard, runs it once on a virtual X
# display through its main states against a simulated receiver, and saves a PNG of each state into
# docs/wizard/. scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${1:-build}
bash scripts/build.sh "$dir" -- stbflash-wizard
mkdir -p docs/wizard
# -a: a free display number; the screen is deep enough for the pictures' colours.
xvfb-run -a -s "-screen 0 1024x768x24" "$dir/wizard/stbflash-wizard" --screenshot-dir docs/wizard
ls docs/wizard/*.png
