#!/usr/bin/env bash
# Sets up, builds (Release) and runs the main job.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" --parallel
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
