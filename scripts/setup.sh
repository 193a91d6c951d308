#!/usr/bin/env bash
# Installs every Debian package listed in scripts/packages.txt (or in the lists given as
# arguments, e.g. scripts/packages-windows.txt) that is not yet installed.
# Safe to run again: it does nothing when everything is present.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lists=("$@")
if [ ${#lists[@]} -eq 0 ]; then lists=("$here/packages.txt"); fi
mapfile -t wanted < <(cat "${lists[@]}" | grep -v '^\s*#' | sed 's/\s*$//' | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
