#!/usr/bin/env bash
# Sets up, builds (Release) and runs the main job.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$top/scripts/timing.sh"
timed "set-up" bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Only what runs below: the programs and the shipped store (the tests are scripts/test.sh's,
# the benchmarks scripts/bench.sh's).
timed "Release build" cmake --build "$top/build" --parallel --target zelm-query zelm-server zelm-candidate \
  zelm-frontend zelm-shipped-store
q="$top/build/tools/query/zelm-query"
echo "== zelm-query json-check on an example file"
example=$(mktemp)
trap 'rm -f "$example"' EXIT
printf '{\n  "b": [1, 2.50, 1e16],\n  "a": "中文"\n}\n' > "$example"
"$q" json-check "$example"

# Real candidates from the shipped store that the build made (build/data/zelm.lmdb, the
# store a release carries in its program folder's data/ subfolder). Long lists are cut
# to their first ten candidates here.
store="$top/build/data/zelm.lmdb"
first_ten() { cut -f1-11; }
echo "== zelm-query on the shipped store $store"
echo "-- lookup-code-86 (Wubi 86 codes)"
"$q" --store "$store" lookup-code-86 wqvb khlg g | first_ten
echo "-- lookup-code-98 (Wubi 98 codes)"
"$q" --store "$store" lookup-code-98 wqvb | first_ten
echo "-- lookup-pinyin (full pinyin)"
"$q" --store "$store" lookup-pinyin nihao zhongguo | first_ten
echo "-- jianpin (initials of the syllables)"
"$q" --store "$store" jianpin zg | first_ten
echo "-- compose (a whole sentence from its pinyin)"
"$q" --store "$store" compose woaizhongguo jintiantianqihenhao

# Typing end to end: zelm-server on the shipped store in a folder of its own, its
# candidate window, and the console front end typing what a user types.
demo=$(mktemp -d)
trap 'rm -f "$example"; rm -rf "$demo"' EXIT
mkdir -p "$demo/appdata/Zelm" "$demo/local" "$demo/run"
printf '{"input_mode": 0, "enabled_modes": ["wubi86", "pinyin", "mixed"]}\n' > "$demo/appdata/Zelm/config.json"
frontend="$top/build/tools/frontend/zelm-frontend"
echo "== zelm-server on the shipped store, typed into with zelm-frontend script"
(
  export APPDATA="$demo/appdata" LOCALAPPDATA="$demo/local" ZELM_RUNTIME_DIR="$demo/run"
  "$top/build/zelm-server" 2>/dev/null &
  server=$!
  for _ in $(seq 300); do
    [ -S "$demo/run/ZelmIME" ] && printf 'status\n' | "$frontend" script >/dev/null 2>&1 && break
    sleep 0.1
  done
  "$frontend" script <<'SCRIPT' || true
start
# A Wubi code committed with Space
type wqvb
key space
# Control+3 switches to pinyin; a word, then a whole sentence
key ctrl+3
type nihao
key space
type woaizhongguo
key space
# A choice by digit, and one from the next page
type shi
key 3
type shi
page next
key 2
# A Shift tap to English: the letters type through; another tap comes back
key shift
type hello
key shift
type zhongguo
key space
shutdown
SCRIPT
  for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
  kill "$server" 2>/dev/null || true
)
