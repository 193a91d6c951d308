# Sourced by scripts/test.sh: the disk that the builds take. A run that fills the disk fails
# deep in a compile ("error writing to /tmp/cc….s: No space left on device"), so the run says
# at its start how much is free and how much its builds may still need, and after each part
# what its build folder takes.

# Sizes in MB: the free space of the file system holding a folder, and what a folder takes
# (0 when it does not exist).
disk_free_mb() { df -Pm "$1" | awk 'NR == 2 { print $4 }'; }
disk_used_mb() {
  # A file that goes away while du counts is no reason to stop a run.
  if [ -d "$1" ]; then du -sm "$1" 2>/dev/null | awk '{ print $1 }' || true; else echo 0; fi
}
disk_gb() { awk -v mb="$1" 'BEGIN { printf "%.1f GB", mb / 1024 }'; }

# disk_check TOP: warns, with the df figures, when the free space is less than what the
# build folders may still grow by. Their full sizes (MB) were measured on a cold run of the
# whole: the ASan+UBSan build with its test programs, the ThreadSanitizer build, the
# Windows build with its wine prefix, and what a cold compiler cache takes on top.
disk_check() {
  local top=$1 need=0 folder full used free
  for folder in build-test:7000 build-tsan:1100 build-win:1500; do
    full=${folder#*:}
    used=$(disk_used_mb "$top/${folder%%:*}")
    if [ "$used" -lt "$full" ]; then need=$((need + full - used)); fi
  done
  need=$((need + 1500))  # the compiler cache and the tests' own files
  free=$(disk_free_mb "$top")
  echo "disk: $(disk_gb "$free") free where the builds go; they may still take about $(disk_gb "$need")" >&2
  if [ "$free" -lt "$need" ]; then
    {
      echo "disk: WARNING: too little free space; the build may fail with 'No space left on device'."
      echo "disk: make room first: remove build folders no longer needed, or empty the compiler cache (ccache -C)."
      df -h "$top" "${TMPDIR:-/tmp}" "$(ccache -k cache_dir 2>/dev/null || echo "$HOME")" 2>/dev/null | awk '!seen[$0]++' || true
    } >&2
  fi
}

# disk_report FOLDER: one line with what a build folder takes and what is left free.
disk_report() {
  echo "disk: $(basename "$1") takes $(disk_gb "$(disk_used_mb "$1")"), $(disk_gb "$(disk_free_mb "$1")") free" >&2
}

# disk_shed FOLDER: under CI (CI=true: a fresh clone that is built and tested once), a build
# folder's object files, libraries and test programs go once its tests have passed, so the
# next build has their room; the compiler cache keeps the objects for the next run. The
# programs and the store stay (scripts/windows.sh compares the Linux store with the Windows
# one). A person's build folders are left whole, so their next build stays incremental.
disk_shed() {
  local folder=$1
  [ "${CI:-}" = true ] || return 0
  [ -d "$folder" ] || return 0
  find "$folder" -type f \( -name '*.o' -o -name '*.obj' -o -name '*.a' -o -name '*.gch' -o -name '*.pch' \
    -o \( -name 'zelm-test-*' -perm -u+x \) \) -delete
  disk_report "$folder"
}
