#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine: scripts/wine-run.sh PROGRAM.exe [ARGS...]
# The cross build uses it as CMAKE_CROSSCOMPILING_EMULATOR, so `ctest --test-dir build-win` runs
# the Windows test programs with it.
#   WINEPREFIX      the wine prefix (default: build-win/wine of this checkout; made on first use)
#   STB_WINE_PTYS   pseudo-terminals mapped to COM ports, set up again before the program starts:
#                   wine asks a pseudo-terminal for even parity, which it can not keep, and from
#                   the second opening on glibc reports that as EINVAL and SetCommState fails with
#                   error 87, unless some other setting changes too. Clearing CLOCAL (which wine
#                   sets) makes wine's setting a change again. Under wine a program can therefore
#                   configure each such port once.
#   STB_WINE_REOPEN=1  the program opens its ports more than once (the wizard, run after run): CLOCAL
#                   is cleared again every 20 ms while it runs, so that every opening finds it clear.
#                   A pseudo-terminal has no carrier to lose: the setting changes nothing else.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$repo/build-win/wine}
export WINEDEBUG=${WINEDEBUG:--all}
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1  # no .NET or HTML engine: none is used
fi
for pty in ${STB_WINE_PTYS:-}; do
  stty -F "$pty" -clocal
done
watcher=""
if [[ ${STB_WINE_REOPEN:-} == 1 && -n ${STB_WINE_PTYS:-} ]]; then
  (while sleep 0.02; do for pty in $STB_WINE_PTYS; do stty -F "$pty" -clocal 2>/dev/null || true; done; done) &
  watcher=$!
fi
# Wine's background processes inherit the program's output and hold it open for seconds after the
# program ends; a caller that reads to the end of a pipe (ctest) would wait for them. The output
# goes through files instead, passed on when the program has ended.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"; [[ -z $watcher ]] || kill "$watcher" 2>/dev/null || true' EXIT
status=0
wine "$@" >"$out" 2>"$err" || status=$?
# The wine server went away under the program ("wine client error: ... Connection reset by peer"):
# it was shutting down, its last client just ended, as this one connected. Nothing of the program
# is to blame; once that server has gone, the program runs again, once.
if [[ $status -ne 0 ]] && grep -q '^wine client error' "$err"; then
  echo "wine-run: the wine server went away under $1; running it again" >&2
  wineserver -w 2>/dev/null || true
  status=0
  wine "$@" >"$out" 2>"$err" || status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
