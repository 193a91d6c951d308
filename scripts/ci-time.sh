#!/usr/bin/env bash
# Measures a cold build: clones the committed tree into a temporary folder and runs
# `bash scripts/run.sh` and `bash .ci/run` there, each with an empty compiler cache of its
# own, and prints the time of every part (the "time:" lines of scripts/timing.sh) and of the
# whole, wall and CPU, and the most disk that .ci/run's builds took. Nothing of the
# machine's compiler cache or build folders is read.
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
sampler_pid=""
cleanup() {
  if [ -n "$sampler_pid" ]; then kill "$sampler_pid" 2>/dev/null || true; fi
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
  # CI=true as on a CI machine: each build's objects and test programs go once its tests
  # have passed (scripts/disk.sh).
  if ! (cd "$work/zelm" && CI=true CCACHE_DIR="$work/ccache-$name" CCACHE_CONFIGPATH="$work/ccache-$name/ccache.conf" \
        timed "$name total" "${pin[@]}" "$@") >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "ci-time: $name failed (log: $log)" >&2
    keep=1
    return 1
  fi
}

# The disk that .ci/run's build folders and its compiler cache take, looked at every ten
# seconds; the largest is printed at the end (a CI machine needs that much free, besides
# the clone and the tests' own files).
sampler() {
  local mb peak=0
  while :; do
    mb=$(du -smc "$work/zelm/build-test" "$work/zelm/build-tsan" "$work/zelm/build-win" \
      "$work/ccache-.ci/run" 2>/dev/null | awk 'END { print $1 }' || true)
    if [ -n "$mb" ] && [ "$mb" -gt "$peak" ]; then peak=$mb; echo "$peak" >"$work/disk-peak"; fi
    sleep 10
  done
}
sampler &
sampler_pid=$!
echo "ci-time: commit $commit"
for w in "${what[@]}"; do
  case "$w" in
    run) measure run.sh "$work/run.log" bash scripts/run.sh ;;
    ci) measure .ci/run "$work/ci.log" bash .ci/run ;;
  esac
done
echo "ci-time: load afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
kill "$sampler_pid" 2>/dev/null || true
sampler_pid=""
echo "ci-time: disk peak $(awk '{ printf "%.1f GB", $1 / 1024 }' "$work/disk-peak" 2>/dev/null)" \
  "(.ci/run's build folders and compiler cache)"
for w in "${what[@]}"; do
  case "$w" in
    run) log="$work/run.log" ;;
    ci) log="$work/ci.log" ;;
  esac
  grep -E '^time: |^disk: |^windows: set-up and sources' "$log" | sed 's/^/  /'
done
