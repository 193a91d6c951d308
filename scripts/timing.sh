# Sourced by the build scripts: `timed NAME COMMAND...` runs the command and then prints,
# on standard error, one line with the wall time it took and the CPU time (user and system)
# of every process it ran, so a log shows where a run spent its time:
#
#   time: ASan+UBSan build: 312 s wall, 2210 s CPU
#
# scripts/ci-time.sh collects these lines. The command's exit status is returned.

# Sets timing_cpu to the CPU seconds of all finished children of this shell so far: the
# second line of `times`, which must run in this shell itself (a subshell counts only its own
# children), so through a file.
timing_children_cpu_now() {
  local file
  file=$(mktemp)
  times >"$file"
  timing_cpu=$(awk 'NR == 2 {
    total = 0
    for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); total += p[1] * 60 + p[2] }
    printf "%.1f", total }' "$file")
  rm -f "$file"
}

timed() {
  local name=$1 start cpu status=0
  shift
  start=$(date +%s.%N)
  timing_children_cpu_now
  cpu=$timing_cpu
  "$@" || status=$?
  timing_children_cpu_now
  awk -v name="$name" -v s="$start" -v e="$(date +%s.%N)" -v c0="$cpu" -v c1="$timing_cpu" \
    'BEGIN { printf "time: %s: %.0f s wall, %.0f s CPU\n", name, e - s, c1 - c0 }' >&2
  return "$status"
}
