#!/usr/bin/env bash
# The Windows build, tested from Linux under wine (the `windows` stage of scripts/test.sh):
#  1. the core's unit tests as .exe programs;
#  2. the Win32 serial backend on two COM ports joined by a null-modem cable (two pseudo-terminals
#     of tests/serial/null_modem, mapped to COM5 and COM6);
#  3. end to end: stbflash.exe upgrades a simulated receiver (the native stbsim, its
#     pseudo-terminal mapped to COM7), dumps its flash, and the dump is checked against the image
#     and against the receiver's own flash file; the bytes on the wire are compared with those of
#     the Linux stbflash doing the same; then Ctrl-C stops a dump under way.
# Usage: scripts/test-windows.sh [WINDOWS_BUILD_DIR (build-win)] [LINUX_BUILD_DIR (build)]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
win=${1:-build-win}
native=${2:-build}

bash scripts/build-windows.sh "$win" -DSTB_BUILD_BENCH=OFF
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$native" -j "$(nproc)" --target stbsim stbflash stbmkimage null_modem

export WINEPREFIX=$repo/$win/wine
export WINEDEBUG=-all
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true  # the wine server of this prefix only
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check NAME COMMAND...: runs the command, counts and prints the outcome
  local name=$1
  shift
  if "$@"; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
  fi
}

# First line of a file, once a program has written it (at most 5 s).
first_line() {
  for _ in $(seq 50); do
    [[ -s $1 ]] && break
    sleep 0.1
  done
  head -n 1 "$1"
}

map_port() {  # map_port COMn /dev/pts/N
  wine reg add 'HKLM\Software\Wine\Ports' /v "$1" /t REG_SZ /d "$2" /f </dev/null >/dev/null 2>&1
}

# A new prefix takes about 13 s; its registry keeps the port map between the steps below.
[[ -f $WINEPREFIX/system.reg ]] || wineboot -i >/dev/null 2>&1
run_exe() { # run_exe PROGRAM.exe ARGS...: under wine with the mapped ptys set up again
  bash scripts/wine-run.sh "$@" </dev/null
}

echo "== null-modem line for the backend tests"
build_null_modem=$native/tests/serial/null_modem
exec {null_modem_in}> >(exec "$build_null_modem" >"$work/null_modem.out")
pids+=($!)
read -r line_a line_b <<<"$(first_line "$work/null_modem.out")"
map_port COM5 "$line_a"
map_port COM6 "$line_b"
echo "COM5 = $line_a, COM6 = $line_b"

echo "== unit tests and serial backend tests (.exe under wine)"
check "ctest of $win" env STB_TEST_PORT=COM5 STB_TEST_PEER_PORT=COM6 \
  STB_WINE_PTYS="$line_a $line_b" ctest --test-dir "$win" --output-on-failure -j 1
exec {null_modem_in}>&-

echo "== end to end against the simulated receiver on COM7"
"$native/image/tools/stbmkimage" "$work/sample.bin" >/dev/null
# start_receiver NAME: a fresh simulated receiver with its own flash file; sets $receiver.
start_receiver() {
  "$native/sim/stbsim" --flash-type 12 --flash "$work/$1-flash.bin" >"$work/$1-sim.out" 2>&1 \
    </dev/null &
  pids+=($!)
  receiver=$(first_line "$work/$1-sim.out")
}
# Every byte of one direction of a wire trace, in order, without times and port names.
wire_bytes() {  # wire_bytes TRACE '>'|'<'
  awk -v dir="$2" '!/^#/ && $3 == dir { for (i = 4; i <= NF; ++i) printf "%s ", $i } END { print "" }' "$1"
}

start_receiver windows
map_port COM7 "$receiver"
export STB_WINE_PTYS=$receiver
check "stbflash.exe upgrade --port COM7 --type allcode" \
  run_exe "$win/cli/stbflash.exe" upgrade --port COM7 --type allcode --trace "$work/windows-upgrade.trace" "$work/sample.bin"
check "stbflash.exe dump --port com7 (a lower-case name)" \
  run_exe "$win/cli/stbflash.exe" dump --port com7 --trace "$work/windows-dump.trace" "$work/windows-dump.bin"
check "the dump equals the receiver's flash" cmp "$work/windows-dump.bin" "$work/windows-flash.bin"
check "stbflash.exe verify: every block sent is in the dump" \
  run_exe "$win/cli/stbflash.exe" verify "$work/sample.bin" "$work/windows-dump.bin"

start_receiver linux
"$native/cli/stbflash" upgrade --port "$receiver" --type allcode --trace "$work/linux-upgrade.trace" \
  "$work/sample.bin" >/dev/null </dev/null
"$native/cli/stbflash" dump --port "$receiver" --trace "$work/linux-dump.trace" "$work/linux-dump.bin" \
  >/dev/null </dev/null
for job in upgrade dump; do
  for dir in '>' '<'; do
    check "$job: the same bytes $dir on the wire as the Linux build" \
      cmp -s <(wire_bytes "$work/windows-$job.trace" "$dir") <(wire_bytes "$work/linux-$job.trace" "$dir")
  done
done
check "both receivers hold the same flash" cmp "$work/windows-flash.bin" "$work/linux-flash.bin"

echo "== Ctrl-C during a dump"
start_receiver cancel
map_port COM8 "$receiver"
export STB_WINE_PTYS=$receiver
bash scripts/wine-run.sh "$win/cli/stbflash.exe" dump --port COM8 --trace "$work/cancel.trace" \
  "$work/cancel-dump.bin" >"$work/cancel.out" 2>&1 </dev/null &
wine_pid=$!
# Interrupt once the flash is coming in.
for _ in $(seq 100); do
  grep -q ' < ' "$work/cancel.trace" 2>/dev/null && [[ $(wc -l <"$work/cancel.trace") -gt 20 ]] && break
  sleep 0.1
done
kill -INT "$(pgrep -P "$wine_pid" -n || echo "$wine_pid")" 2>/dev/null || true
status=0
wait "$wine_pid" || status=$?
check "Ctrl-C: exit code 130 (was $status)" test "$status" -eq 130
check "Ctrl-C: the run says it stopped" grep -q "stopped" "$work/cancel.out"
check "Ctrl-C: no dump file left behind" test ! -e "$work/cancel-dump.bin"

echo
echo "windows: $passed passed, $failed failed"
((failed == 0))
