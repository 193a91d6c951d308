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
