#!/bin/sh
# A simulated receiver for a test of the Windows wizard under wine, started by the test itself
# (wine runs a Linux program it is asked to start):
#   wine_receiver.sh DIR STBSIM [STBSIM OPTIONS...]
# Starts STBSIM on a pseudo-terminal of its own and writes the terminal's path to DIR/pty. While
# DIR/running exists (the test removes it when it is done) it keeps CLOCAL clear on the terminal,
# so that each time the wizard opens the port wine's line settings are a change it can make (see
# scripts/wine-run.sh); then it stops the receiver, which saves its flash, and writes DIR/stopped.
# It never outlives a test by long: it stops by itself after an hour. The receiver's and its own
# process ids go to DIR/pids and, when STB_WINE_RECEIVER_PIDS names a file, to that file, so that
# the caller of the tests can end what a crashed test left behind.
dir=$1
shift
"$@" >"$dir/sim.out" 2>"$dir/sim.err" </dev/null &
sim=$!
echo "$$ $sim" >"$dir/pids"
[ -n "${STB_WINE_RECEIVER_PIDS:-}" ] && echo "$$ $sim" >>"$STB_WINE_RECEIVER_PIDS"
i=0
while [ ! -s "$dir/sim.out" ] && [ $i -lt 200 ] && kill -0 "$sim" 2>/dev/null; do
  sleep 0.05
  i=$((i + 1))
done
pty=$(head -n 1 "$dir/sim.out")
if [ -n "$pty" ]; then
  stty -F "$pty" -clocal 2>/dev/null
  echo "$pty" >"$dir/pty.part" && mv "$dir/pty.part" "$dir/pty"
  i=0
  while [ -e "$dir/running" ] && [ $i -lt 180000 ] && kill -0 "$sim" 2>/dev/null; do
    stty -F "$pty" -clocal 2>/dev/null
    sleep 0.02
    i=$((i + 1))
  done
else
  echo "none" >"$dir/pty"
fi
kill "$sim" 2>/dev/null
wait "$sim" 2>/dev/null
touch "$dir/stopped"
