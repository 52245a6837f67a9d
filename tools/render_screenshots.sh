#!/usr/bin/env bash
# Renders the component's windows and kxsorvel-gui's main window to
# docs/screenshots/*.png: generates the tables they show, then runs
# kxsorvel-screens on a virtual X display (Xvfb, 1024x768 at 96 dpi).
# Needs a build with Qt (KX_BIN, default build/test) and xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${KX_BIN:-build/test}
screens="$bin/app/kxsorvel-screens"
if [ ! -x "$screens" ]; then
  echo "render_screenshots: $screens is missing: build with Qt 6 (qt6-base-dev) first" >&2
  exit 1
fi
command -v xvfb-run >/dev/null || { echo "render_screenshots: xvfb-run is missing (apt install xvfb xauth)" >&2; exit 1; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/kxsorvel-screens.XXXXXX")
trap 'rm -rf "$dir"' EXIT
gen="$bin/tools/gentable"
"$gen" "$dir/BIG.DBF" --level 4 --records 600000 --deleted 30 --memo --seed 1 --index NAME:UPPER\(NAME\) >/dev/null
"$gen" "$dir/ORDERS.DBF" --level 4 --records 600000 --deleted 30 --memo --seed 2 \
  --index NAME:UPPER\(NAME\) --index CUSTNO:CUSTNO >/dev/null
"$gen" "$dir/SMALL.DBF" --level 4 --records 200 --deleted 10 --seed 3 >/dev/null
mkdir -p docs/screenshots
XDG_CONFIG_HOME="$dir/config" xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$screens" docs/screenshots "$dir"
