#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (address and undefined-behaviour
# sanitizers) in build-fuzz/ and runs each for SECONDS (default 30) from its seed corpus.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   e.g. scripts/fuzz.sh 600 answer
# New inputs go to build-fuzz/corpus/<target>/ (kept between runs, never into the repo);
# a failing input is saved as build-fuzz/artifacts/<target>/crash-* and named in the
# output; replay it with build-fuzz/tests/fuzz/fuzz_<target> FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-30}"
shift || true
bash scripts/install-deps.sh

BUILD=build-fuzz
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  "${LAUNCHER[@]}" -DQM_BUILD_FUZZ=ON -DQM_BUILD_TESTS=OFF -DQM_BUILD_UI=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target qm_fuzz

# Undefined behaviour is a failure, not a line in the log.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# Scratch files of the targets, in memory where possible; removed here since libFuzzer
# may end a target without running its exit handlers.
QM_FUZZ_SCRATCH="$(mktemp -d /dev/shm/qm-fuzz.XXXXXX 2>/dev/null || mktemp -d)"
export QM_FUZZ_SCRATCH
trap 'rm -rf "$QM_FUZZ_SCRATCH"' EXIT

failed=()
for target in "${targets[@]}"; do
  corpus="$BUILD/corpus/$target"
  artifacts="$BUILD/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  log="$BUILD/fuzz-$target.log"
  echo "== fuzz_$target for ${SECONDS_EACH}s"
  # -timeout: one input taking this long is a hang; the answer target's exchanges end
  # in milliseconds, its own limit is 5 s.
  if "$BUILD/tests/fuzz/fuzz_$target" -max_total_time="$SECONDS_EACH" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^Done' "$log"
  else
    failed+=("$target")
    tail -n 60 "$log"
    echo "fuzz_$target FAILED; input: $(ls -t "$artifacts" | head -n 1 | sed "s|^|$artifacts/|")"
  fi
done

echo "fuzz: $(( ${#targets[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
