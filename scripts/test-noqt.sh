#!/usr/bin/env bash
# The build without the windows: configures a separate build folder with the user
# interface off and Qt hidden from CMake, builds quillmark-check, the core libraries and
# their tests, and runs those tests. Shows that nothing but the windows needs Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-noqt -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQM_BUILD_UI=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
cmake --build build-noqt -j"$(nproc)"
for program in build-noqt/ui/quillmark-check build-noqt/tests/*_tests; do
  if ldd "$program" | grep -qi 'libQt'; then
    echo "$program links Qt" >&2
    exit 1
  fi
done
ctest --test-dir build-noqt --output-on-failure -j"$(nproc)"
