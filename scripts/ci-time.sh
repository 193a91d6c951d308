#!/usr/bin/env bash
# Measures a cold build: clones the committed tree into a temporary folder and runs
# `bash scripts/run.sh` and `bash .ci/run` there, each with an empty compiler cache of its
# own, and prints the time of every part (the "time:" lines of scripts/timing.sh) and of the
# whole, wall and CPU. Nothing of the machine's compiler cache or build folders is read.
#
#   bash scripts/ci-time.sh                  both, on every core
#   bash scripts/ci-time.sh --cores 2        both, on the first two cores only (taskset)
#   bash scripts/ci-time.sh --cores 2 ci     only .ci/run (or: run, for scripts/run.sh)
#   bash scripts/ci-time.sh --keep ...       keeps the clone and its logs for a look
#
# The packages are installed first (scripts/setup.sh, with the Windows list), outside the
# measurement. A failing part fails the script; its log's end is shown.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cores=""
keep=0
what=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    run | ci) what+=("$1"); shift ;;
    *) echo "usage: $0 [--cores N] [--keep] [run] [ci]" >&2; exit 2 ;;
  esac
done
[ ${#what[@]} -gt 0 ] || what=(run ci)
pin=()
if [ -n "$cores" ]; then
  if ! [[ "$cores" =~ ^[1-9][0-9]*$ ]] || [ "$cores" -gt "$(nproc --all)" ]; then
    echo "ci-time: --cores takes a number from 1 to $(nproc --all)" >&2
    exit 2
  fi
  pin=(taskset -c "0-$((cores - 1))")
fi

bash "$top/scripts/setup.sh" "$top/scripts/packages.txt" "$top/scripts/packages-windows.txt"
source "$top/scripts/timing.sh"

work=$(mktemp -d)
cleanup() {
  if [ "$keep" -eq 1 ]; then echo "ci-time: kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
git clone -q --no-hardlinks "$top" "$work/zelm"
commit=$(git -C "$work/zelm" log -1 --format='%h %s' | cut -c1-72)

# Each measured command runs in the clone with an empty cache; ccache reads its settings
# from that folder alone, so no configuration of this machine's user applies either.
measure() {
  local name=$1 log=$2
  shift 2
  mkdir -p "$work/ccache-$name"
  echo "ci-time: $name ($*) on ${cores:-$(nproc)} of $(nproc --all) cores; load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  if ! (cd "$work/zelm" && CCACHE_DIR="$work/ccache-$name" CCACHE_CONFIGPATH="$work/ccache-$name/ccache.conf" \
        timed "$name total" "${pin[@]}" "$@") >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "ci-time: $name failed (log: $log)" >&2
    keep=1
    return 1
  fi
}

echo "ci-time: commit $commit"
for w in "${what[@]}"; do
  case "$w" in
    run) measure run.sh "$work/run.log" bash scripts/run.sh ;;
    ci) measure .ci/run "$work/ci.log" bash .ci/run ;;
  esac
done
echo "ci-time: load afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
for w in "${what[@]}"; do
  case "$w" in
    run) log="$work/run.log" ;;
    ci) log="$work/ci.log" ;;
  esac
  grep -E '^time: |^windows: set-up and sources' "$log" | sed 's/^/  /'
done
