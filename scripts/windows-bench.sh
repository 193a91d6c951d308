#!/usr/bin/env bash
# The lookup benchmark of the Windows build, run under wine right after the same benchmark
# of a Linux Release build on the same inputs, and the time of each benchmark under wine
# as a multiple of its Linux time. Wine is not Windows: the figures say how the Windows
# build behaves here, not on a user's machine. Not part of CI.
#
#   bash scripts/windows.sh            first: the cross-build and its shipped store
#   bash scripts/windows-bench.sh      then this
#
# Google Benchmark is compiled for Windows from Debian's own source package of the version
# the system has installed, fetched with an apt configuration of its own in
# build-win/deps/ (the system's apt sources are never changed).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-win"
deps="$build/deps"
jobs=${ZELM_WINDOWS_JOBS:-3}
if [ ! -f "$build/data/zelm.lmdb/data.mdb" ]; then
  echo "windows-bench: no Windows build with its shipped store in build-win/: run scripts/windows.sh first" >&2
  exit 1
fi
bash "$top/scripts/setup.sh" "$top/scripts/packages.txt" "$top/scripts/packages-windows.txt"

# --- Google Benchmark for Windows.
prefix="$deps/benchmark"
if [ ! -f "$prefix/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then
  src=$(find "$deps/benchmark-src" -mindepth 1 -maxdepth 1 -type d -name 'benchmark-*' 2>/dev/null | head -n 1 || true)
  if [ -z "$src" ]; then
    echo "windows-bench: fetching Google Benchmark's source package" >&2
    source "$top/scripts/source-packages.sh"
    fetch_source benchmark libbenchmark-dev "$deps/benchmark-src"
    rm -rf "$apt_private"
    src=$(find "$deps/benchmark-src" -mindepth 1 -maxdepth 1 -type d -name 'benchmark-*' | head -n 1)
  fi
  # Its sources use the narrow Windows calls, so the wide-character default of our
  # toolchain file is turned off for it; its version is given, as the tarball has no git.
  rm -rf "$deps/benchmark-build"
  cmake -S "$src" -B "$deps/benchmark-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" "-DCMAKE_CXX_FLAGS=-UUNICODE -U_UNICODE" \
    -DGIT_VERSION="$(basename "$src" | sed 's/^benchmark-//')" -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$deps/benchmark-build" --parallel "$jobs"
  cmake --install "$deps/benchmark-build" >/dev/null
  rm -rf "$deps/benchmark-build"
fi

# --- Both builds of the lookup benchmark.
cmake -S "$top" -B "$build" -DZELM_BENCH=ON -Dbenchmark_DIR="$prefix/lib/cmake/benchmark" >/dev/null
cmake --build "$build" --parallel "$jobs" --target zelm-bench-lookups
# The other benchmarks start programs the POSIX way: the Windows build folder goes back to
# building none, as scripts/windows.sh has it.
cmake -S "$top" -B "$build" -DZELM_BENCH=OFF >/dev/null
cmake -S "$top" -B "$top/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELM_BENCH=ON >/dev/null
cmake --build "$top/build-bench" --parallel "$jobs" --target zelm-bench-lookups zelm-shipped-store

# --- One run each, one after the other, and the ratios.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
out=$(mktemp -d)
stop_wineserver() { wineserver -k 2>/dev/null || true; }
trap 'stop_wineserver; rm -rf "$out"' EXIT
wineserver -p >/dev/null 2>&1 || true
"$top/build-bench/bench/zelm-bench-lookups" --benchmark_format=csv "$@" > "$out/linux.csv"
wine "$build/bench/zelm-bench-lookups.exe" --benchmark_format=csv "$@" | tr -d '\r' > "$out/wine.csv"
python3 - "$out/linux.csv" "$out/wine.csv" <<'EOF'
import csv, statistics, sys

def load(path):
    rows, header = {}, None
    for r in csv.reader(open(path)):
        if r and r[0] == "name":
            header = r
        elif header and r:
            rows[r[0]] = dict(zip(header, r))
    return rows

linux, wine = load(sys.argv[1]), load(sys.argv[2])
ratios = []
print(f"{'benchmark':45} {'linux':>12} {'wine':>12}  wine/linux")
for name, l in linux.items():
    if name not in wine:
        continue
    a, b = float(l["real_time"]), float(wine[name]["real_time"])
    ratios.append(b / a)
    print(f"{name:45} {a:10.1f}{l['time_unit']:>2} {b:10.1f}{wine[name]['time_unit']:>2}  x{b / a:.2f}")
if ratios:
    print(f"median x{statistics.median(ratios):.2f}, geometric mean x{statistics.geometric_mean(ratios):.2f}, "
          f"from x{min(ratios):.2f} to x{max(ratios):.2f} over {len(ratios)} benchmarks")
EOF
