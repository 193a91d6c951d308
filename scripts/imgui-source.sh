#!/usr/bin/env bash
# Dear ImGui for zelm-prefs, from Debian's own source package: 1.92 has the dynamic font
# atlas (every size and glyph made when first drawn) and a 32-bit ImWchar, which bookworm's
# 1.86 lacks. Fetched once into deps/imgui of this checkout (shared by its build folders),
# through a private apt configuration of the unstable suite (scripts/source-packages.sh).
#
#   bash scripts/imgui-source.sh     prints the folder that holds imgui.h
#
# CMake runs it when deps/imgui is missing; it does nothing when the sources are there.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$top/deps"
dest="$deps/imgui"
pinned=1.92.2b+ds-1
mkdir -p "$deps"
exec 9>"$deps/.imgui.lock"
flock 9
if [ -f "$dest/imgui.h" ] && [ -f "$dest/.debian-version" ]; then
  echo "$dest"
  exit 0
fi
source "$top/scripts/source-packages.sh"
work="$deps/imgui-fetch"
version=$(fetch_unstable_source imgui "$pinned" 1.92. 1.92 "$work")
rm -rf "$apt_unstable"
unpacked=$(find "$work" -mindepth 2 -maxdepth 2 -name imgui.h -printf '%h\n' | head -n 1)
if [ -z "$unpacked" ]; then
  echo "imgui-source: the source package of imgui $version holds no imgui.h" >&2
  exit 1
fi
echo "$version" > "$unpacked/.debian-version"
rm -rf "$dest"
mv "$unpacked" "$dest"
rm -rf "$work"
echo "imgui-source: Dear ImGui $version from Debian's source package in $dest" >&2
echo "$dest"
