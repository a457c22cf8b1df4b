#!/usr/bin/env bash
# The Windows build, tested from Linux under wine (the `windows` stage of scripts/test.sh):
#  1. the core's unit tests as .exe programs, the serial port's contract suite on the Win32
#     backend over two COM ports joined by a null-modem cable (the two pseudo-terminals of
#     tests/serial/null_modem, mapped to COM5 and COM6), and the wizard's renderer and its own
#     simulated receiver (an upgrade and a dump, no COM port); then, each a check of its own, the
#     Win32 backend on a COM device inside the test program that damages bytes, hangs up and
#     vanishes (com_device_tests), and the console's Ctrl-Break and close handlers
#     (console_win32_tests); the wizard's windows again at 144 and 192 DPI;
#  2. end to end: stbflash.exe upgrades a simulated receiver (the native stbsim, its
#     pseudo-terminal mapped to COM7), dumps its flash, and the dump is checked against the image
#     and against the receiver's own flash file; the bytes on the wire are compared with those of
#     the Linux stbflash doing the same; then the same against its own simulated receiver
#     (--port sim, its flash kept in a file);
#  3. Ctrl-C stops an upgrade while its blocks are being loaded (a receiver on COM8);
#  4. bench_serial_win32 prints the CPU spent waiting for a silent receiver;
#  5. the wizard, stbflash-wizard.exe: every scenario of the wizard's tests (each against a
#     simulated receiver of its own, started by the test), the Cancel scenarios again, and its
#     screenshot mode against a simulated receiver on COM12.
# Ends with "windows: N passed, N failed" and fails when anything did. The wizard needs a display:
# without one, the stage runs on a virtual display (Xvfb).
# Usage: scripts/test-windows.sh [WINDOWS_BUILD_DIR (build-win)] [LINUX_BUILD_DIR (build)]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
repo=$PWD
win=${1:-build-win}
native=${2:-build}

bash scripts/build-windows.sh "$win" -DSTB_BUILD_BENCH=ON
bash scripts/build.sh "$native" -- stbsim stbflash stbmkimage null_modem

export WINEPREFIX=$repo/$win/wine
export WINEDEBUG=-all
work=$repo/$win/test-windows  # traces, dumps and outputs of the last run, kept for a look
rm -rf "$work"
mkdir -p "$work"
pids=()
receiver_pids=$work/wizard-receivers.pids  # the wizard scenarios' receivers, by process id
# set_dpi N: the DPI of this prefix's screen, from the next wine server on.
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
    </dev/null >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w
}
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # Receivers a crashed scenario left behind (each line: the launcher's id and the receiver's).
  if [[ -f $receiver_pids ]]; then
    for pid in $(cat "$receiver_pids"); do kill "$pid" 2>/dev/null || true; done
  fi
  [[ ${dpi_changed:-} != 1 ]] || set_dpi 96  # the prefix as it was
  wineserver -k 2>/dev/null || true  # the wine server of this prefix only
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

# map_ports COMn=/dev/pts/N...: wine's device manager reads the port map when the wine server
# starts, so the server of this prefix is restarted afterwards; the map is then checked.
map_ports() {
  local pair
  for pair in "$@"; do
    wine reg add 'HKLM\Software\Wine\Ports' /v "${pair%%=*}" /t REG_SZ /d "${pair#*=}" /f \
      </dev/null >/dev/null 2>&1
  done
  # Windows of their own, not left to a window manager: there is none on the virtual display, and
  # wine would wait two seconds for it each time a window (a message box) closes.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w
  wine cmd /c exit 0 </dev/null >/dev/null 2>&1  # starts the server and its device manager again
  for pair in "$@"; do
    local link=$WINEPREFIX/dosdevices/$(tr '[:upper:]' '[:lower:]' <<<"${pair%%=*}")
    if [[ $(readlink "$link") != "${pair#*=}" ]]; then
      echo "windows: ${pair%%=*} is not mapped to ${pair#*=} ($link -> $(readlink "$link"))" >&2
      exit 1
    fi
  done
}

# A new prefix takes about 13 s; its registry keeps the port map between the steps below. It is
# made without the .NET and HTML engines, which wine would offer to download (there is no
# network) and which no program of ours uses.
[[ -f $WINEPREFIX/system.reg ]] || WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
# run_exe PROGRAM.exe ARGS...: under wine with the mapped ptys set up again. The time limit keeps
# a run that never meets its receiver (the handshake is retried until Ctrl-C) from holding CI.
run_exe() {
  timeout 300 bash scripts/wine-run.sh "$@" </dev/null
}

echo "== the lines: a null-modem pair on COM5 and COM6, simulated receivers on COM7 and COM8"
"$native/tests/serial/null_modem" >"$work/null_modem.out" </dev/null &
pids+=($!)
read -r line_a line_b <<<"$(first_line "$work/null_modem.out")"
"$native/image/tools/stbmkimage" "$work/sample.bin" >/dev/null
# start_receiver NAME [STBSIM OPTIONS]: a fresh simulated receiver with its own flash file; sets
# $receiver.
start_receiver() {
  local name=$1
  shift
  "$native/sim/stbsim" --flash-type 12 --flash "$work/$name-flash.bin" "$@" >"$work/$name-sim.out" \
    2>&1 </dev/null &
  pids+=($!)
  receiver=$(first_line "$work/$name-sim.out")
}
start_receiver windows
windows_receiver=$receiver
start_receiver cancel
cancel_receiver=$receiver
# The wizard's screenshots' (an erased 64 KiB flash, paced); the wizard's scenarios start their own.
# It restarts for 15 s after "reboot" (the tour's kTourRestartMs), so the port hint is pictured.
start_receiver pictures --flash-size 65536 --paced --restart 15000
pictures_receiver=$receiver
map_ports "COM5=$line_a" "COM6=$line_b" "COM7=$windows_receiver" "COM8=$cancel_receiver" \
  "COM12=$pictures_receiver"
echo "COM5 = $line_a, COM6 = $line_b, COM7 = $windows_receiver, COM8 = $cancel_receiver"
echo "COM12 (the wizard's pictures) = $pictures_receiver"

echo "== unit tests and serial backend tests (.exe under wine)"
own_checks='^(com_device_tests|console_win32_tests)$'  # run below, each a line of the summary
check "ctest of $win" env STB_TEST_PORT=COM5 STB_TEST_PEER_PORT=COM6 \
  STB_WINE_PTYS="$line_a $line_b" ctest --test-dir "$win" --output-on-failure -j 1 -E "$own_checks"
check "the Win32 backend on a COM device that damages bytes, hangs up and vanishes" \
  run_exe "$win/tests/serial/com_device_tests.exe"
check "the console's Ctrl-C, Ctrl-Break, close, log-off and shut-down events" \
  run_exe "$win/tests/cli/console_win32_tests.exe"

echo "== the wizard's windows at 144 and 192 DPI"
# The dialog manager scales the windows and the font; the pictures follow the dialog units. Each
# DPI holds from the start of a wine server on.
dpi_changed=1
for dpi in 144 192; do
  set_dpi "$dpi"
  check "wizard windows at $dpi DPI: nothing clipped, pictures scaled, boxes on the wizard" \
    run_exe "$win/tests/wizard/wizard_win32_tests.exe" \
    --gtest_filter='Win32Renderer.NothingIsClipped*:Win32Renderer.EveryControl*:Win32Renderer.BoxesAre*'
done
set_dpi 96
dpi_changed=""

echo "== end to end against the simulated receiver on COM7"
# Every byte of one direction of a wire trace, in order, without times and port names (the
# Windows build writes its text files with CRLF line ends).
wire_bytes() {  # wire_bytes TRACE '>'|'<'
  tr -d '\r' <"$1" |
    awk -v dir="$2" '!/^#/ && $3 == dir { for (i = 4; i <= NF; ++i) printf "%s ", $i } END { print "" }'
}

export STB_WINE_PTYS=$windows_receiver
run_exe "$win/cli/stbflash.exe" ports >"$work/ports.out"
check "stbflash.exe ports lists COM5 to COM8 in order" \
  grep -q 'COM5 COM6 COM7 COM8' <(awk '$2 ~ /^COM/ { printf "%s ", $2 }' "$work/ports.out")
check "stbflash.exe upgrade --port COM7 --type allcode" \
  run_exe "$win/cli/stbflash.exe" upgrade --port COM7 --type allcode --trace "$work/windows-upgrade.trace" "$work/sample.bin"
check "stbflash.exe dump --port com7 (a lower-case name)" \
  run_exe "$win/cli/stbflash.exe" dump --port com7 --trace "$work/windows-dump.trace" "$work/windows-dump.bin"
check "a port typed com7 is named COM7" grep -q ' COM7 < ' "$work/windows-dump.trace"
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

echo "== stbflash.exe against its own simulated receiver (--port sim: no COM port, no stbsim)"
check "stbflash.exe upgrade --port sim --sim-flash FILE" \
  run_exe "$win/cli/stbflash.exe" upgrade --port sim --sim-flash "$work/sim-flash.bin" \
  --type allcode "$work/sample.bin"
check "stbflash.exe dump --port sim --sim-flash FILE (the flash kept from the upgrade)" \
  run_exe "$win/cli/stbflash.exe" dump --port sim --sim-flash "$work/sim-flash.bin" "$work/sim-dump.bin"
check "the dump equals the simulated receiver's flash file" cmp "$work/sim-dump.bin" "$work/sim-flash.bin"
check "stbflash.exe verify: the simulated receiver holds every block sent" \
  run_exe "$win/cli/stbflash.exe" verify "$work/sample.bin" "$work/sim-dump.bin"

echo "== Ctrl-C while the blocks are being loaded"
# Wine turns SIGINT to a console program into its Ctrl-C event.
export STB_WINE_PTYS=$cancel_receiver
rm -f "$work/cancel.trace" "$work/cancel.trace.partial"
bash scripts/wine-run.sh "$win/cli/stbflash.exe" upgrade --port COM8 --type allcode \
  --trace "$work/cancel.trace" "$work/sample.bin" >"$work/cancel.out" 2>&1 </dev/null &
runner=$!
# The trace grows beside its name (cancel.trace.partial) until the run ends.
for _ in $(seq 300); do  # until a few KiB of blocks are out (at most 30 s)
  (($(cat "$work"/cancel.trace* 2>/dev/null | wc -l) > 400)) && break
  sleep 0.1
done
program=$( (ps -o pid=,comm= --ppid "$runner" || true) | awk '$2 == "stbflash.exe" { print $1 }')
[[ -n $program ]] && kill -INT "$program"
status=0
wait "$runner" || status=$?
check "Ctrl-C: exit code 130 (was $status)" test "$status" -eq 130
check "Ctrl-C: the run says it stopped, and where" \
  grep -q "upgrade stopped by Ctrl-C during loading" "$work/cancel.out"
# The abort marker went out after the last block bytes, and nothing after it.
check "Ctrl-C: the transfer ends with the abort marker" \
  grep -q '4E 45 47 53 5F 4D 55 4B $' <(wire_bytes "$work/cancel.trace" '>')

echo "== CPU while waiting for a silent receiver (bench_serial_win32 on COM5, COM6 silent)"
# The wine server does the waiting on the device for the program: its CPU counts too.
server=""
for pid in $(pgrep -x wineserver64 || true); do
  if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then server=$pid; fi
done
server_ticks() { [[ -n $server ]] && awk '{ print $14 + $15 }' "/proc/$server/stat" || echo 0; }
before=$(server_ticks)
start_ns=$(date +%s%N)
check "bench_serial_win32 ran" env STB_WINE_PTYS="$line_a $line_b" \
  timeout 120 bash scripts/wine-run.sh "$win/bench/bench_serial_win32.exe" COM5 COM6 5 20
elapsed_s=$(awk -v ns=$(($(date +%s%N) - start_ns)) 'BEGIN { printf "%.1f", ns / 1e9 }')
awk -v t=$(($(server_ticks) - before)) -v hz="$(getconf CLK_TCK)" -v s="$elapsed_s" -v found="$server" \
  'BEGIN { if (found == "") print "wine server: not found";
           else printf "wine server: %.2f s CPU over the %s s of the benchmark\n", t / hz, s }'

echo "== the wizard: stbflash-wizard.exe"
wizard_start=$(date +%s)
run_exe "$win/wizard/stbflash-wizard.exe" --version >"$work/wizard-version.out" 2>&1 || true
check "stbflash-wizard.exe --version" grep -q '^stbflash-wizard [0-9]' "$work/wizard-version.out"
# Each scenario starts its receiver, stbsim, on a pseudo-terminal of its own and stops it when it
# is done. Each stop hangs the terminal up, and the wine server, which took the first terminal it
# opened as its controlling terminal, answers the hang-up by listing its objects on its error
# stream: the server of these runs is started first, with that stream put aside.
export STB_STBSIM=$native/sim/stbsim
export STB_WINE_RECEIVER_PIDS=$receiver_pids
quiet_server() {
  wineserver -w
  wineserver -p5 2>"$work/wineserver.err"
  for _ in $(seq 50); do  # until it serves (at most 5 s)
    wine cmd /c exit 0 </dev/null >/dev/null 2>&1 && break
    sleep 0.1
  done
}
quiet_server
check "wizard: every scenario (the Qt wizard's, under the same names)" \
  run_exe "$win/tests/wizard/wizard_win32_scenarios.exe"
quiet_server
check "wizard: Cancel, three times more each" \
  run_exe "$win/tests/wizard/wizard_win32_scenarios.exe" --gtest_filter='WizardCancel.*' \
  --gtest_repeat=3
unset STB_STBSIM STB_WINE_RECEIVER_PIDS
# The wizard opens its port run after run, in one process (STB_WINE_REOPEN, scripts/wine-run.sh).
export STB_WINE_REOPEN=1
# The screenshot mode takes its pictures on an erased receiver: the dump, the failed and the
# successful upgrade, the next receiver and its port hint.
STB_WINE_PTYS=$pictures_receiver check "stbflash-wizard.exe --screenshot-dir" \
  run_exe "$win/wizard/stbflash-wizard.exe" --screenshot-dir "$work/wizard-pictures" --port COM12
pictures=(page1-start page1-dump page2-dump-done page1-upgrade box-block-number page2-failed
  page2-transfer page3-done page2-next-receiver page2-port-hint)
missing=()
for picture in "${pictures[@]}"; do
  [[ -s $work/wizard-pictures/$picture.png ]] || missing+=("$picture")
done
check "the wizard's pictures: all ${#pictures[@]} (missing: ${missing[*]:-none})" test ${#missing[@]} -eq 0
echo "the wizard's tests: $(($(date +%s) - wizard_start)) s"
unset STB_WINE_REOPEN

echo
echo "windows: $passed passed, $failed failed"
((failed == 0))
