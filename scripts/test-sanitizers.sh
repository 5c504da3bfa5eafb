#!/usr/bin/env bash
# Builds with clang and sanitizers in build dirs of their own and runs the tests there:
#   asan  AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/): every ctest test,
#         the offscreen window tests and the end-to-end run included
#   tsan  ThreadSanitizer (build-tsan/): the engine and http suites
# Usage: scripts/test-sanitizers.sh [asan] [tsan]   (both when none is named)
# Any report fails the run: undefined behaviour halts, leaks fail the process at exit
# (only leaks inside system libraries are suppressed, see tests/sanitizers/).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(asan tsan)
bash scripts/install-deps.sh

LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
configure() {  # build dir, sanitizers, more cmake arguments
  local dir="$1" sanitizers="$2"
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    "${LAUNCHER[@]}" -DQM_SANITIZE="$sanitizers" "$@" >/dev/null
}

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export QT_QPA_PLATFORM=offscreen

for stage in "${stages[@]}"; do
  case "$stage" in
    asan)
      echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every suite"
      configure build-asan address,undefined
      cmake --build build-asan -j"$(nproc)"
      ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
      ;;
    tsan)
      echo "== ThreadSanitizer: engine and http suites"
      configure build-tsan thread -DQM_BUILD_UI=OFF
      cmake --build build-tsan -j"$(nproc)" --target engine_tests http_tests
      # Both suites at once, each in one process (threads of every test under one watch).
      build-tsan/tests/engine_tests >build-tsan/engine_tests.log 2>&1 & engine=$!
      build-tsan/tests/http_tests >build-tsan/http_tests.log 2>&1 & http=$!
      status=0
      for suite in engine:$engine http:$http; do
        if ! wait "${suite#*:}"; then
          status=1
          cat "build-tsan/${suite%%:*}_tests.log"
        fi
        tail -n 3 "build-tsan/${suite%%:*}_tests.log"
      done
      [ $status -eq 0 ]
      ;;
    *)
      echo "unknown stage $stage (asan or tsan)" >&2
      exit 2
      ;;
  esac
done
