#!/usr/bin/env bash
# Fails when a C++ source of the repository is not as clang-format (the repository's
# .clang-format) would write it; names every such file and shows its first differences.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || bash scripts/install-deps.sh
unformatted=()
while IFS= read -r -d '' file; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
  for file in "${unformatted[@]}"; do
    echo "not formatted: $file"
    clang-format "$file" | diff "$file" - | head -n 10 || true
  done
  echo "Run: clang-format -i ${unformatted[*]}" >&2
  exit 1
fi
echo "every C++ source is formatted"
