#!/usr/bin/env bash
# The installed program as an ordinary user meets it. Builds the Debian package (Release,
# with Debian's hardening flags), checks it with lintian and its desktop files with
# desktop-file-validate and appstreamcli, unpacks it with dpkg-deb -x into a root-owned
# temporary folder (nothing is installed on the machine), then runs
# tests/package/installed.py there as the user nobody and as root, each with a temporary
# home: root may write beside the programs, and they must not.
# Prints lintian's and the validators' findings; any error fails the run.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"  # dpkg-buildflags maps the current folder out of the debug paths
bash scripts/install-deps.sh
BUILD="$ROOT/build-package"
# Every hardening flag Debian offers: bindnow (a read-only GOT) is not among its defaults.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all

LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Given as cache values, not through the environment, which only a first configure reads.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF "${LAUNCHER[@]}" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$BUILD" -j"$(nproc)"
rm -f "$BUILD"/quillmark_*.deb
(cd "$BUILD" && cpack -G DEB)
DEB="$(ls "$BUILD"/quillmark_*.deb)"
echo "package: $DEB"
dpkg-deb --info "$DEB"
dpkg-deb --contents "$DEB"

# Errors fail the run; warnings and notes are shown.
echo "--- lintian"
lintian --info --display-info --tag-display-limit 0 "$DEB" | tee "$BUILD/lintian.txt" || true
if grep -q '^E: ' "$BUILD/lintian.txt"; then
  echo "lintian reports errors" >&2
  exit 1
fi

WORK="$(mktemp -d)"
USER_HOME="$(mktemp -d)"
ROOT_HOME="$(mktemp -d)"
trap 'rm -rf "$WORK" "$USER_HOME" "$ROOT_HOME"' EXIT
chmod 755 "$WORK"  # root's, readable by everyone, writable by root alone
dpkg-deb -x "$DEB" "$WORK/root"
echo "--- desktop-file-validate"
desktop-file-validate "$WORK"/root/usr/share/applications/*.desktop
echo "--- appstreamcli validate"
appstreamcli validate --no-net --explain "$WORK"/root/usr/share/metainfo/*.metainfo.xml

cp "$ROOT/tests/package/installed.py" "$WORK/installed.py"
chown nobody:nogroup "$USER_HOME"
echo "--- the installed programs as nobody"
runuser -u nobody -- env -i HOME="$USER_HOME" USER=nobody PATH="$WORK/root/usr/bin:/usr/bin:/bin" \
  LANG=C.UTF-8 xvfb-run -a python3 "$WORK/installed.py" "$WORK/root"
echo "--- the installed programs as root"
runuser -u root -- env -i HOME="$ROOT_HOME" USER=root PATH="$WORK/root/usr/bin:/usr/bin:/bin" \
  LANG=C.UTF-8 xvfb-run -a python3 "$WORK/installed.py" "$WORK/root"
