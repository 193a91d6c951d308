#!/usr/bin/env bash
# Screenshots of zelm-prefs: every page in the light and the dark theme, each taken by the
# program itself (ZELM_PREFS_SCREENSHOT) in a virtual display of its own, with a fresh data
# folder, so nothing of the user's settings shows. The pages that fetch from the update
# server talk to zelm-devserver's demo tree and are pictured once they had time to show it;
# the data folder holds an empty store, as after the first start of zelm-server.
#
#   bash scripts/screenshots.sh      → build/screenshots/TAB-light.png and TAB-dark.png
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" --target zelm-prefs zelm-devserver zelm-query
out="$top/build/screenshots"
mkdir -p "$out"
work=$(mktemp -d)
# The server picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
devserver=
trap 'kill "$xvfb" $devserver 2>/dev/null || true; wait "$xvfb" $devserver 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$work/display" ] || { echo "screenshots: Xvfb reported no display" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
export APPDATA="$work/appdata" LOCALAPPDATA="$work/local"
"$top/build/tools/query/zelm-query" --store "$APPDATA/Zelm/zelm.lmdb" usage-list >/dev/null
# The devserver's first line is its address.
"$top/build/tools/devserver/zelm-devserver" >"$work/devserver.out" 2>"$work/devserver.log" &
devserver=$!
for _ in $(seq 200); do
  [ -s "$work/devserver.out" ] && break
  sleep 0.05
done
ZELM_UPDATE_BASE_URL=$(head -n 1 "$work/devserver.out")
[ -n "$ZELM_UPDATE_BASE_URL" ] || { cat "$work/devserver.log" >&2; exit 1; }
export ZELM_UPDATE_BASE_URL
for tab in scheme keys fuzzy appearance ranking frequency dict fonts sync preheat guide about; do
  for theme in light dark; do
    light=1
    [ "$theme" = dark ] && light=0
    delay=0
    case "$tab" in dict|fonts|sync|about) delay=1500 ;; esac
    ZELM_APPS_USE_LIGHT_THEME=$light ZELM_PREFS_SCREENSHOT="$out/$tab-$theme.png" ZELM_PREFS_SCREENSHOT_DELAY_MS=$delay \
      "$top/build/zelm-prefs" --tab "$tab" 2>>"$work/prefs.log" || { cat "$work/prefs.log" >&2; exit 1; }
  done
done
echo "screenshots: $(ls "$out"/*.png | wc -l) pictures in $out"
