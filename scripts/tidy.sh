#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy (the member naming rule and the bug-prone checks)
# over every source of the programs in the Linux build, with the headers of the checkout they
# include. The tests', benchmarks' and fuzzers' own sources are left out, which halves the time
# of the checks stage; scripts/check-names.sh still scans every source for member names, as it
# does the files for Windows alone, which are not compiled here. Every finding fails the run.
#   scripts/tidy.sh [BUILD_DIR (build-tidy)]   the folder is configured, never built
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-tidy}
started=$(date +%s)
STB_CONFIGURE_ONLY=1 bash scripts/build.sh "$dir"
# The programs' own folders, never the build folder with its generated and moc sources.
folders=$(git ls-files '*.cpp' '*.h' | awk -F/ 'NF > 1 { print $1 }' | sort -u |
  grep -vxE 'tests|bench|fuzz' | paste -sd'|')
own="^$PWD/($folders)/"
log=$dir/tidy.txt
if ! run-clang-tidy -p "$dir" -j 2 -quiet -header-filter="$own" "$own" >"$log" 2>&1; then
  grep -E 'warning:|error:' -A 3 "$log" >&2 || cat "$log" >&2
  echo "tidy: clang-tidy found the above (all of it in $log)" >&2
  exit 1
fi
echo "tidy: $(grep -c '^clang-tidy' "$log" || true) sources, no finding ($(($(date +%s) - started)) s)"
