#!/usr/bin/env bash
# Sets up, builds and runs every test, stage by stage:
#   checks   the checks of the sources (layers, format, member names, clang-tidy)
#   unit     the unit and end-to-end tests, the wizard's included (GCC, build/)
#   release  the build a user makes, GCC Release, everything, warnings as errors (no tests)
#   clang    everything built by Clang (Release, warnings as errors), with the unit tests
#   asan     the tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan     the threaded tests under ThreadSanitizer
#   fuzz     the fuzzers for a bounded time (STB_FUZZ_SECONDS, 60 by default)
#   windows  the Windows build (mingw-w64) under wine: unit tests as .exe, end to end on COM ports
#   package  the Debian package of the Release build, tried in a scratch root (and installed with
#            dpkg -i on CI), and the zip of the Windows programs
# STB_TEST_STAGES picks stages (default: all of them, in this order). Each stage is a function
# stage_NAME below that says what it ran; the summary at the end shows it for every stage.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

stages=${STB_TEST_STAGES:-"checks unit release clang asan tsan fuzz windows package"}
jobs=$(nproc)
logs=""  # the stages' logs, made once the stages are known
summary=()
ran=""  # what the current stage ran, set by the stage

# Runs a build folder's tests (further ctest arguments pick them) and says how many ran.
run_ctest() {
  local dir=$1
  shift
  local log="$logs/ctest-$(basename "$dir").txt"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "$@" 2>&1 | tee "$log"
  local total skipped
  total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9][0-9]*\)$/\1/p' "$log" | tail -n 1)
  skipped=$(grep -c '(Skipped)$' "$log" || true)
  ran="${total:-?} tests passed (${skipped} skipped)"
}

stage_checks() {
  bash scripts/check-layers.sh
  git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror
  echo "format: every source as .clang-format says"
  bash scripts/check-names.sh
  bash scripts/tidy.sh build-tidy
  ran="4 checks passed (layers, format, names, tidy)"
}

stage_unit() {
  bash scripts/build.sh build
  run_ctest build
}

stage_release() {
  bash scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release
  ran="built without a warning, no tests"
}

stage_clang() {
  CC=clang CXX=clang++ bash scripts/build.sh build-clang -DCMAKE_BUILD_TYPE=Release
  run_ctest build-clang
}

stage_asan() {
  bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DSTB_SANITIZE=address,undefined \
    -DSTB_BUILD_BENCH=OFF -DSTB_BUILD_WIZARD=OFF
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 run_ctest build-asan
}

stage_tsan() {
  bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DSTB_SANITIZE=thread \
    -DSTB_BUILD_BENCH=OFF -DSTB_BUILD_WIZARD=OFF
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build-tsan -L threads
}

stage_fuzz() {
  local log="$logs/fuzz.txt"
  bash scripts/fuzz.sh "${STB_FUZZ_SECONDS:-60}" 2>&1 | tee "$log"
  ran="$(grep -c '^fuzz: .* for [0-9]*s$' "$log") fuzzers ran, no crash"
}

stage_windows() {
  # Installs the cross compiler and wine (scripts/setup.sh windows) only for this stage.
  local log="$logs/windows.txt"
  bash scripts/test-windows.sh build-win build 2>&1 | tee "$log"
  ran="$(sed -n 's/^windows: \([0-9]*\) passed, 0 failed$/\1/p' "$log") checks passed under wine"
}

stage_package() {
  bash scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release
  bash scripts/build-windows.sh build-win
  local log="$logs/package.txt"
  bash scripts/package.sh build-release build-win 2>&1 | tee "$log"
  ran="$(sed -n 's/^package: \([0-9]*\) passed, 0 failed$/\1/p' "$log") package checks passed"
}

for stage in $stages; do
  if ! declare -F "stage_$stage" >/dev/null; then
    echo "unknown stage: $stage (stages: $(declare -F | sed -n 's/.* stage_//p' | xargs))" >&2
    exit 2
  fi
done

logs=$(mktemp -d)
print_summary() {
  local status=$?
  echo
  echo "== summary"
  for line in "${summary[@]}"; do echo "$line"; done
  ((status == 0)) || echo "FAILED in stage ${current:-?}"
  rm -rf "$logs"
}
trap print_summary EXIT

for current in $stages; do
  echo "== stage: $current"
  started=$(date +%s)
  ran=""
  "stage_$current"
  summary+=("$(printf '%-8s %-45s %5d s' "$current" "$ran" $(($(date +%s) - started)))")
done
