#!/usr/bin/env bash
# Pictures of the Windows wizard for the documentation: cross-builds stbflash-wizard.exe, starts a
# simulated receiver (an erased 64 KiB flash, paced like a real line) on a pseudo-terminal mapped
# to COM12, and runs the wizard under wine on a virtual X display through its main states, saving a
# PNG of each state into docs/wizard/windows/.
#   scripts/screenshots-windows.sh [WINDOWS_BUILD_DIR (build-win)] [LINUX_BUILD_DIR (build)]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
win=${1:-build-win}
native=${2:-build}
bash scripts/build-windows.sh "$win"
bash scripts/build.sh "$native" -- stbsim

export WINEPREFIX=$PWD/$win/wine
export WINEDEBUG=-all
[[ -f $WINEPREFIX/system.reg ]] || WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
work=$(mktemp -d)
sim=""
cleanup() {
  [[ -z $sim ]] || { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }
  wineserver -k 2>/dev/null || true  # the wine server of this prefix only
  rm -rf "$work"
}
trap cleanup EXIT

# It restarts for 15 s after "reboot" (as the tour's kTourRestartMs), so the port hint is pictured.
"$native/sim/stbsim" --flash-type 12 --flash-size 65536 --paced --restart 15000 \
  --flash "$work/flash.bin" \
  >"$work/sim.out" 2>&1 </dev/null &
sim=$!
for _ in $(seq 50); do [[ -s $work/sim.out ]] && break; sleep 0.1; done
pty=$(head -n 1 "$work/sim.out")
# The port, and windows of their own (no window manager to wait for on the virtual display).
wine reg add 'HKLM\Software\Wine\Ports' /v COM12 /t REG_SZ /d "$pty" /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w

mkdir -p docs/wizard/windows
STB_WINE_PTYS=$pty STB_WINE_REOPEN=1 bash scripts/wine-run.sh "$win/wizard/stbflash-wizard.exe" \
  --screenshot-dir docs/wizard/windows --port COM12 </dev/null
ls docs/wizard/windows/*.png
