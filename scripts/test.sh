#!/usr/bin/env bash
# Sets up, builds and runs every test with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-test/), then builds with ThreadSanitizer (build-tsan/) the test folders where threads
# meet (those holding a threads.txt) and runs them again, so their races are tried too.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Each part prints the time it took (scripts/timing.sh).
source "$top/scripts/timing.sh"
# The disk the builds take: a warning at the start when it is short, a line after each part,
# and under CI each build's objects and test programs removed once its tests have passed
# (scripts/disk.sh).
source "$top/scripts/disk.sh"
timed "set-up" bash "$top/scripts/setup.sh"
jobs=$(nproc)
disk_check "$top"

# The rooms of core/src include only downwards (the layer order is in check_layers.py); the
# check's own tests try it on small trees with includes against the order.
timed "layer check" python3 "$top/scripts/check_layers.py"
timed "layer check tests" python3 "$top/scripts/check_layers_test.py"

cmake -S "$top" -B "$top/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELM_SANITIZE=ON -DZELM_BENCH=OFF >/dev/null
timed "ASan+UBSan build" cmake --build "$top/build-test" --parallel "$jobs"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  timed "ASan+UBSan tests" ctest --test-dir "$top/build-test" --output-on-failure --parallel "$jobs" --timeout 600
disk_report "$top/build-test"
disk_shed "$top/build-test"

cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELM_TSAN=ON -DZELM_BENCH=OFF >/dev/null
timed "TSan build" cmake --build "$top/build-tsan" --parallel "$jobs"
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$top/scripts/tsan-suppressions.txt} \
  timed "TSan tests" ctest --test-dir "$top/build-tsan" --output-on-failure --parallel "$jobs" --timeout 600
disk_report "$top/build-tsan"
disk_shed "$top/build-tsan"

# The Windows build: cross-compiled with mingw-w64 into build-win/, its tests run under wine,
# and the stores of both builds compared in both (scripts/windows.sh).
timed "Windows build, tests and checks" bash "$top/scripts/windows.sh"
disk_report "$top/build-win"
disk_shed "$top/build-win"
