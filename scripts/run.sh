#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in the current folder (a
# relative list file name is found from there). Arguments are passed on (for example
# -profile=my.ini). Without a display it starts on a virtual one.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$ROOT/build" -j"$(nproc)" --target quillmark
PROGRAM="$ROOT/build/ui/quillmark"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting on a virtual X display (xvfb-run -a $PROGRAM)."
  echo "The window is not visible there; use a desktop session to work with it."
  exec xvfb-run -a "$PROGRAM" "$@"
fi
exec "$PROGRAM" "$@"
