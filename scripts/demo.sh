#!/usr/bin/env bash
# The main job, end to end on a fresh Debian 12: set up, build, start a simulated receiver with a
# flash of its own, upgrade it with the sample image ("allcode"), read its flash back, and check
# that the dump holds every block that was sent, where it belongs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The project's whole configuration (scripts/test.sh builds the rest in the same folder); only the
# programs the job needs are built here.
bash scripts/build.sh build -- stbflash stbmkimage stbsim

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start=$(date +%s)
build/image/tools/stbmkimage "$work/sample.bin"
build/sim/stbsim --flash-type 12 --flash "$work/receiver-flash.bin" >"$work/stbsim.out" &
sim_pid=$!
for _ in $(seq 50); do
  [[ -s "$work/stbsim.out" ]] && break
  sleep 0.1
done
port=$(head -n 1 "$work/stbsim.out")
echo "== simulated receiver on $port"

echo "== stbflash upgrade --port $port --type allcode sample.bin"
build/cli/stbflash upgrade --port "$port" --type allcode "$work/sample.bin"
echo "== stbflash dump --port $port dump.bin"
build/cli/stbflash dump --port "$port" "$work/dump.bin"
echo "== stbflash verify sample.bin dump.bin"
build/cli/stbflash verify "$work/sample.bin" "$work/dump.bin"

echo
echo "summary: upgraded the simulated receiver with $(stat -c %s "$work/sample.bin") bytes of image," \
     "read back $(stat -c %s "$work/dump.bin") bytes of flash, every block in place" \
     "($(( $(date +%s) - start )) s)"
