#!/usr/bin/env bash
# Sets up, builds and runs every test: the checks of the sources (layers, format), the unit and
# end-to-end tests, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded tests under ThreadSanitizer, the fuzzers for a bounded time, and the Windows build under
# wine. STB_TEST_STAGES picks stages (default: "checks unit asan tsan fuzz windows").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

stages=${STB_TEST_STAGES:-"checks unit asan tsan fuzz windows"}
jobs=$(nproc)

for stage in $stages; do
  echo "== stage: $stage"
  case $stage in
    checks)
      bash scripts/check-layers.sh
      git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror
      echo "format: every source as .clang-format says"
      ;;
    unit)
      bash scripts/build.sh build
      ctest --test-dir build --output-on-failure -j "$jobs"
      ;;
    asan)
      bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DSTB_SANITIZE=address,undefined \
        -DSTB_BUILD_BENCH=OFF -DSTB_BUILD_WIZARD=OFF
      UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
      ;;
    tsan)
      bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DSTB_SANITIZE=thread \
        -DSTB_BUILD_BENCH=OFF -DSTB_BUILD_WIZARD=OFF
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads
      ;;
    fuzz)
      bash scripts/fuzz.sh "${STB_FUZZ_SECONDS:-60}"
      ;;
    windows)
      # Installs the cross compiler and wine (scripts/setup.sh windows) only for this stage.
      start=$(date +%s)
      bash scripts/test-windows.sh build-win build
      echo "windows stage: $(($(date +%s) - start)) s"
      ;;
    *)
      echo "unknown stage: $stage" >&2
      exit 2
      ;;
  esac
done
