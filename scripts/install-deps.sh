#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, test and benchmark Quillmark.
# clang with its runtime libraries (libFuzzer, sanitizers) and llvm (llvm-symbolizer, for
# readable sanitizer reports) serve scripts/fuzz.sh and scripts/test-sanitizers.sh.
# nlohmann-json3-dev writes quillmark-check's JSON records and reads them back in its tests.
# help2man makes the man pages; dpkg-dev (dpkg-shlibdeps), fakeroot and file serve cpack's
# Debian package, which lintian, desktop-file-utils and appstream check
# (scripts/test-package.sh); librsvg2-bin renders the icon sizes (dist/render-icons.sh).
# wrk and wget2 are the benchmark's peers beside curl (bench/run). strace kills
# quillmark-check at each write in the --resume tests. python3-jsonschema validates the
# records against their schema (tests/cli/record_schema.py).
# Idempotent: packages already present are not installed again.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build
  qt6-base-dev libgl-dev qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev libc-ares-dev ca-certificates libmimalloc-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev
  xvfb xauth xdotool imagemagick fonts-dejavu-core
  nginx-light curl openssl python3 python3-jsonschema wrk wget2 strace
  clang libclang-rt-14-dev llvm clang-format
  help2man dpkg-dev fakeroot file lintian desktop-file-utils appstream librsvg2-bin
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
