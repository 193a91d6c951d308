#!/usr/bin/env bash
# Sets up, builds the benchmarks in Release and runs them all.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/setup.sh"
# The other input methods that bench/peers.cpp measures beside Zelm: needed here only.
bash "$top/scripts/setup.sh" "$top/scripts/bench-packages.txt"
cmake -S "$top" -B "$top/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELM_BENCH=ON -DZELM_BENCH_PEERS=ON >/dev/null
cmake --build "$top/build-bench" --parallel
for b in "$top"/build-bench/bench/zelm-bench-*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
