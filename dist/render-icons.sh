#!/usr/bin/env bash
# Renders the icon's PNG sizes for the hicolor theme and the window from the SVG; run it
# after changing org.quillmark.Quillmark.svg and commit the PNG files (rsvg-convert is in
# the Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" org.quillmark.Quillmark.svg -o "icons/$size.png"
done
