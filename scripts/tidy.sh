#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy (the member naming rule and the bug-prone checks)
# over every source of the Linux build, the programs', the benchmarks' and the tests' own, with
# the headers of the checkout they include. Files for Windows alone are not compiled here, so not
# checked (scripts/check-names.sh covers their member names). tests/serial is left out until its
# fixtures name their members by the rule. Every finding fails the run.
#   scripts/tidy.sh [BUILD_DIR (build-tidy)]   the folder is configured, never built
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-tidy}
started=$(date +%s)
STB_CONFIGURE_ONLY=1 bash scripts/build.sh "$dir"
# The checkout's own folders (tests/ by its parts), never the build folder with its generated and
# moc sources.
folders=$(git ls-files '*.cpp' '*.h' | awk -F/ 'NF > 1 { print ($1 == "tests" ? $1 "/" $2 : $1) }' |
  sort -u | grep -vx 'tests/serial' | paste -sd'|')
own="^$PWD/($folders)/"
log=$dir/tidy.txt
if ! run-clang-tidy -p "$dir" -j 2 -quiet -header-filter="$own" "$own" >"$log" 2>&1; then
  grep -E 'warning:|error:' -A 3 "$log" >&2 || cat "$log" >&2
  echo "tidy: clang-tidy found the above (all of it in $log)" >&2
  exit 1
fi
echo "tidy: $(grep -c '^clang-tidy' "$log" || true) sources, no finding ($(($(date +%s) - started)) s)"
