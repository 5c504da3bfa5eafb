#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments are passed on
# (for example -profile=my.ini). Without a display it starts on a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target quillmark
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting on a virtual X display (xvfb-run -a build/ui/quillmark)."
  echo "The window is not visible there; use a desktop session to work with it."
  exec xvfb-run -a build/ui/quillmark "$@"
fi
exec build/ui/quillmark "$@"
