#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, seeded from fuzz/corpus.
# Usage: scripts/fuzz.sh [TOTAL_SECONDS]   (the time is shared among the targets)
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-60}
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=Debug -DSTB_BUILD_FUZZ=ON \
  -DSTB_BUILD_TESTS=OFF -DSTB_BUILD_BENCH=OFF -DSTB_BUILD_WIZARD=OFF
mapfile -t targets < <(find build-fuzz/fuzz -maxdepth 1 -type f -name 'fuzz_*' -executable | sort)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets built" >&2
  exit 1
fi
per=$(( total / ${#targets[@]} ))
(( per < 10 )) && per=10
for t in "${targets[@]}"; do
  name=$(basename "$t")
  seeds="fuzz/corpus/${name#fuzz_}"
  work="build-fuzz/corpus-${name}"
  mkdir -p "$work"
  [[ -d "$seeds" ]] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  # A target may ask for options of its own (fuzz/<name without fuzz_>.options, one line of
  # libFuzzer flags), such as a shorter -max_len for a reader whose inputs need not be long.
  options=()
  [[ -f "fuzz/${name#fuzz_}.options" ]] && read -r -a options < "fuzz/${name#fuzz_}.options"
  echo "fuzz: $name for ${per}s"
  "$t" -max_total_time="$per" -print_final_stats=1 "${options[@]}" "$work" 2>&1 | tail -n 12
done
