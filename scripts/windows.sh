#!/usr/bin/env bash
# The Windows build: cross-compiles with mingw-w64 into build-win/, runs the Windows test
# programs under wine, and checks that the Windows zelm-query answers a lookup in the store
# that the Windows zelm-build-store built exactly as the Linux build does.
#
#   bash scripts/windows.sh            build, test, compare
#
# LMDB is compiled from Debian's own source package, fetched with an apt configuration of
# its own in build-win/deps/ (a deb-src copy of the system's sources); the system's apt
# sources are never changed.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-win"
deps="$build/deps"
# The build runs as many compiles at once as there are cores, and the tests, which share one
# wineserver, as many programs. A test program under wine mostly waits (for the processes it
# starts, for pipes, servers and time-outs), so more programs at once would fill the idle
# processors, but at twice as many the candidate window's tests, which wait on a separate
# wine process, missed their replies on a quiet eight-core machine: ZELM_WINDOWS_TEST_JOBS
# sets another count.
jobs=${ZELM_WINDOWS_JOBS:-$(nproc)}
test_jobs=${ZELM_WINDOWS_TEST_JOBS:-$jobs}
started=$(date +%s)

source "$top/scripts/timing.sh"
timed "Windows set-up" bash "$top/scripts/setup.sh" "$top/scripts/packages.txt" "$top/scripts/packages-windows.txt"

# --- Sources of the libraries that are compiled here for Windows, from the source packages
# of the very versions the system ships: LMDB, and cpp-httplib (whose Debian header leaves
# its body to a Linux library).
source "$top/scripts/source-packages.sh"
lmdb_dir=$(find "$deps/lmdb-src" -maxdepth 3 -type d -path '*/libraries/liblmdb' 2>/dev/null | head -n 1 || true)
if [ -z "$lmdb_dir" ] || [ ! -f "$lmdb_dir/mdb.c" ]; then
  echo "windows: fetching LMDB's source package" >&2
  fetch_source lmdb liblmdb-dev "$deps/lmdb-src"
  lmdb_dir=$(find "$deps/lmdb-src" -maxdepth 3 -type d -path '*/libraries/liblmdb' | head -n 1)
fi
httplib_dir=$(find "$deps/httplib-src" -mindepth 2 -maxdepth 2 -name httplib.h -printf '%h\n' 2>/dev/null | head -n 1 || true)
if [ -z "$httplib_dir" ]; then
  echo "windows: fetching cpp-httplib's source package" >&2
  fetch_source cpp-httplib libcpp-httplib-dev "$deps/httplib-src"
  httplib_dir=$(find "$deps/httplib-src" -mindepth 2 -maxdepth 2 -name httplib.h -printf '%h\n' | head -n 1)
fi
rm -rf "$apt_private"
sources_done=$(date +%s)

# --- Wine: a prefix of our own, and one wineserver kept up for every program started from
# here on (a cold start costs about a second each); it is stopped whatever happens. The
# build runs the Windows zelm-build-store through it for the shipped store.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# The server of the pipe check below keeps its store in the prefix's data folder; a Windows
# store's data file is as large as its map (a gigabyte), so it goes when this script ends.
pipe_appdata=""
swap=""
stop_wineserver() {
  wineserver -k 2>/dev/null || true
  case "$pipe_appdata" in "$WINEPREFIX"/?*) rm -rf "$pipe_appdata/Zelm" ;; esac
  [ -z "$swap" ] || rm -rf "$swap"
}
trap stop_wineserver EXIT
wineserver -p >/dev/null 2>&1 || true  # one may be up already for this prefix
# The first program sets the prefix up and starts wine's own service processes, which live
# as long as the wineserver and hold the standard error they were started with: started
# here, they hold this script's, not that of a build step or a test program (ninja and
# ctest wait until nobody holds a step's output any more).
wine cmd /c exit 0 >/dev/null 2>&1 || true
# Wine's display driver that needs no X server: programs can make windows (zelm-server's
# hidden one that hears of the session's end), none of which is ever shown. Without it,
# where no display is set, every window creation fails.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
# A Chinese interface font in the Windows font folder under the first name zelm-prefs looks
# for (msyh.ttc, here Noto Sans CJK), as on every Chinese Windows: the window's tests measure
# Chinese labels, and a fresh prefix has no font with Chinese glyphs.
cjk_font=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
wine_fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$wine_fonts"
[ -f "$wine_fonts/msyh.ttc" ] || cp "$cjk_font" "$wine_fonts/msyh.ttc"
# Likewise the symbol and monospace fonts of every Windows (Segoe UI Symbol, Consolas),
# which wine lacks: DejaVu Sans and DejaVu Sans Mono under their file names.
[ -f "$wine_fonts/seguisym.ttf" ] || cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$wine_fonts/seguisym.ttf"
[ -f "$wine_fonts/consola.ttf" ] || cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$wine_fonts/consola.ttf"
wine_done=$(date +%s)

# --- Cross-build.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DZELM_LMDB_SOURCE_DIR="$lmdb_dir" \
  -DZELM_HTTPLIB_SOURCE_DIR="$httplib_dir" \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s \
  -DZELM_BENCH=OFF >/dev/null
timed "Windows build" cmake --build "$build" --parallel "$jobs"
built=$(date +%s)

# --- Tests. Every test program of the Windows build runs here. Test folders that need what
# the Windows build does not have are left out of the build itself (the
# ZELM_TEST_FOLDERS_SKIPPED lists in the CMake files, each with its reason), and a few cases
# that stand on Linux alone are left out of their programs, each with its reason
# (zelm_skip_test_cases): a POSIX signal's fault line, a zelm-prefs that is a shell script,
# LMDB's data-file size, POSIX permission bits, an environment variable set to the empty
# text, a token key kept in a file, the socket files a killed server or recorder leaves
# behind, and where wine falls short of Windows (IPv6 literal addresses in WinHTTP, appends
# of several processes at once, a 204, 205 or 304 reply that carries a body), and the
# preferences window's cases listed in prefs/CMakeLists.txt. The window tests of zelm-prefs
# drive it through the X server and are left out; its window is checked below instead.
# The prefix's temporary folder starts empty: what a killed run left there would only
# take disk (a Windows store's data file is as large as its map).
# It is emptied again after the tests, whatever their outcome.
wine_temp=$(winepath -u "$(wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')" 2>/dev/null || true)
empty_wine_temp() {
  case "$wine_temp" in
    "$WINEPREFIX"/dosdevices/c:/users/*/Temp | "$WINEPREFIX"/drive_c/users/*/Temp) find "$wine_temp" -mindepth 1 -maxdepth 1 -exec rm -rf {} + ;;
    *) echo "windows: the prefix's temporary folder is not where it should be: '$wine_temp'" >&2 ;;
  esac
}
empty_wine_temp
tests_status=0
# Under wine a test program now and then meets wine's own timing rather than Windows' (a pipe
# read completed late, a service process slow to start), so a program that fails is run
# once more; its first failure stays in the log above its second run. One that fails twice
# fails the run.
timed "Windows tests" ctest --test-dir "$build" --output-on-failure --parallel "$test_jobs" --timeout 600 --repeat until-pass:2 || tests_status=$?
empty_wine_temp
[ "$tests_status" -eq 0 ] || exit "$tests_status"

# --- The store built by the Windows tool answers as the Linux build does. Every query below
# reads a copy: LMDB on Windows sets a store's file to its whole map size when it opens it,
# and the shipped store in the build folder must stay the compact file the build wrote (its
# tests compare its size and bytes on the next run).
swap=$(mktemp -d)
mkdir -p "$swap/windows-own.lmdb"
cp "$build/data/zelm.lmdb/data.mdb" "$swap/windows-own.lmdb/"
expected=$'wqvb\t你好\t您好\t𠛈'
got=$(wine "$build/tools/query/zelm-query.exe" --store "$swap/windows-own.lmdb" lookup-code-86 wqvb | tr -d '\r')
if [ "$got" != "$expected" ]; then
  echo "windows: zelm-query.exe lookup-code-86 wqvb printed: $got" >&2
  exit 1
fi
# --- A store is the same file on both systems: the store each build made is opened by the
# other build's zelm-query (each from a copy, so neither build folder is written to), and
# every answer must be the one the maker's own zelm-query gives.
linux_query="$top/build-test/tools/query/zelm-query"
if [ -x "$linux_query" ] && [ -f "$top/build-test/data/zelm.lmdb/data.mdb" ]; then
  mkdir -p "$swap/from-windows.lmdb" "$swap/from-linux.lmdb" "$swap/linux-own.lmdb"
  cp "$build/data/zelm.lmdb/data.mdb" "$swap/from-windows.lmdb/"
  cp "$top/build-test/data/zelm.lmdb/data.mdb" "$swap/from-linux.lmdb/"
  cp "$top/build-test/data/zelm.lmdb/data.mdb" "$swap/linux-own.lmdb/"
  for query in 'lookup-code-86 wqvb' 'lookup-code-98 wqvf' 'lookup-pinyin nihao' 'jianpin nh' 'lookup-code-86 a'; do
    # shellcheck disable=SC2086  # the query is split into its words on purpose
    {
      win_own=$(wine "$build/tools/query/zelm-query.exe" --store "$swap/windows-own.lmdb" $query | tr -d '\r')
      linux_reads_win=$("$linux_query" --store "$swap/from-windows.lmdb" $query)
      linux_own=$("$linux_query" --store "$swap/linux-own.lmdb" $query)
      win_reads_linux=$(wine "$build/tools/query/zelm-query.exe" --store "$swap/from-linux.lmdb" $query | tr -d '\r')
    }
    if [ "$linux_reads_win" != "$win_own" ] || [ "$win_reads_linux" != "$linux_own" ] || [ "$win_own" != "$linux_own" ]; then
      echo "windows: '$query' differs: Windows store read by Windows '$win_own', by Linux '$linux_reads_win';" \
        "Linux store read by Linux '$linux_own', by Windows '$win_reads_linux'" >&2
      exit 1
    fi
  done
  echo "windows: the stores of both builds give the same answers in both builds"
else
  echo "windows: no Linux build in build-test/: the stores were not compared across systems" >&2
fi
echo "windows: lookup-code-86 wqvb: $got"

# --- zelm-server.exe and zelm-frontend.exe over the named pipe, with zelm-candidate.exe
# as the candidate window: a session, a Wubi code and a pinyin word typed and chosen, a
# second server start that the single-instance mutex turns away, and the shutdown. Pipe
# and mutex names carry a tag of ZELM_RUNTIME_DIR, so these programs meet only each other.
# Wine sets APPDATA itself for programs started from here, so the data folder is the
# prefix's own, emptied first (a data folder with spaces and other scripts in its path is
# tried by the server tests, which hand APPDATA on to the server they start).
pipe_check() {
  local run server code second out
  run=$(mktemp -d)
  pipe_appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
  [ -n "$pipe_appdata" ] && rm -rf "$pipe_appdata/Zelm"
  export ZELM_RUNTIME_DIR
  ZELM_RUNTIME_DIR=$(winepath -w "$run" 2>/dev/null)
  wine "$build/zelm-server.exe" >"$run/server.err" 2>&1 </dev/null &
  server=$!
  for _ in $(seq 120); do
    printf 'status\n' | wine "$build/tools/frontend/zelm-frontend.exe" script 2>/dev/null | grep -q 'value=' && break
    sleep 0.5
  done
  code=0
  second=$(timeout 120 wine "$build/zelm-server.exe" 2>&1 </dev/null) || code=$?
  if [ "$code" -ne 0 ] || [ -n "$second" ]; then
    echo "windows: a second zelm-server.exe was not turned away silently (exit $code): $second" >&2
    return 1
  fi
  out=$(printf '%s\n' start 'type wqvb' 'key space' 'key ctrl+3' 'type nihao' 'select 1' 'type ni' 'key 2' shutdown |
    timeout 120 wine "$build/tools/frontend/zelm-frontend.exe" script 2>&1 | tr -d '\r') || true
  for _ in $(seq 100); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$server" 2>/dev/null; then
    echo "windows: zelm-server.exe did not end on shutdown" >&2
    kill "$server" 2>/dev/null || true
    return 1
  fi
  rm -rf "$run"
  # Every line whole, as the front end printed it: the store, the default settings and the
  # choices made before each line decide it (select 1 takes the second candidate, 你好啊,
  # which the next "type ni" already ranks by). The shutdown line has the window's state
  # only when the recorder was still there to be asked after the server had gone.
  local expected last
  expected=$(printf '%s\n' $'start\tvalue=1\tascii=0\twindow=hidden' \
    $'type wqvb\tvalue=1\tpreedit=wqvb\tascii=0\twindow=>[五笔86] 1.你好 2.您好 3.𠛈' \
    $'key space\tvalue=1\tcommit=你好\tascii=0\twindow=hidden' \
    $'key ctrl+3\tvalue=0\tascii=0\twindow=hidden' \
    $'type nihao\tvalue=1\tpreedit=nihao\tascii=0\twindow=>[拼音] 1.你好 2.你好啊 3.你好吗 | [模糊音] 6.利好 7.理好 8.立好 9.李浩' \
    $'select 1\tvalue=1\tcommit=你好啊\tascii=0\twindow=hidden' \
    $'type ni\tvalue=1\tpreedit=ni\tascii=0\twindow=>[五笔86] 1.悄 2.尿 3.屑 4.氹 5.𡲬 | [拼音] 6.你 7.拟 8.尼 9.呢 0.泥 | [模糊音] 1.里 2.日 3.李 4.离 5.力' \
    $'key 2\tvalue=1\tcommit=尿\tascii=0\twindow=hidden')
  last=$(tail -n 1 <<<"$out")
  if [ "$(sed '$d' <<<"$out")" != "$expected" ] ||
    { [ "$last" != $'shutdown\twindow=hidden\tclosed' ] && [ "$last" != $'shutdown\tclosed' ]; }; then
    echo "windows: zelm-frontend.exe printed other lines than expected:" >&2
    diff <(printf '%s\nshutdown\twindow=hidden\tclosed\n' "$expected") <(printf '%s\n' "$out") >&2 || true
    return 1
  fi
  echo "windows: zelm-server.exe and zelm-frontend.exe typed through the named pipe"
}
pipe_check

# --- zelm-prefs.exe draws its window through wine's OpenGL under Xvfb, in both themes: the
# about page's screenshot, with the Chinese font placed in the prefix above. Wine's display
# driver is wine's X11 one for this check alone. A picture must be more than its background:
# most of it one colour, but not all, and the two themes' backgrounds differ.
# Prints the share of the commonest colour in per mille, and that colour, of a PNG of 8-bit
# RGB rows with filter 0 (as zelm-prefs writes them).
png_commonest() {
  perl -MCompress::Zlib -e '
    open(my $f, "<:raw", $ARGV[0]) or die "cannot read $ARGV[0]\n"; local $/; my $png = <$f>;
    my ($w, $h) = unpack("NN", substr($png, 16, 8)); my $data = ""; my $at = 8;
    while ($at < length $png) {
      my ($len, $type) = unpack("Na4", substr($png, $at, 8));
      $data .= substr($png, $at + 8, $len) if $type eq "IDAT"; $at += 12 + $len;
    }
    my $raw = uncompress($data) // die "bad picture\n"; my %n;
    for my $y (0 .. $h - 1) {
      my $row = substr($raw, $y * ($w * 3 + 1) + 1, $w * 3);
      $n{substr($row, $_ * 3, 3)}++ for 0 .. $w - 1;
    }
    my ($top) = sort { $n{$b} <=> $n{$a} } keys %n;
    printf "%d %s %d\n", 1000 * $n{$top} / ($w * $h), unpack("H6", $top), scalar keys %n;' "$1"
}
prefs_window_check() {
  local run display xvfb shot light dark
  run=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run/display" >"$run/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$run/display" ] && break; sleep 0.1; done
  display=":$(cat "$run/display")"
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1
  # The desktop wine made under the null driver stays so while its server lives: a new
  # server makes it anew, on this display.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  DISPLAY=$display wine cmd /c exit 0 >/dev/null 2>&1 || true
  local status=0 theme
  for theme in 1 0; do
    shot="$run/about-$theme.png"
    DISPLAY=$display ZELM_APPS_USE_LIGHT_THEME=$theme ZELM_PREFS_SCREENSHOT=$(winepath -w "$shot") \
      timeout 120 wine "$build/zelm-prefs.exe" --tab about >"$run/prefs-$theme.log" 2>&1 </dev/null || true
    if [ ! -s "$shot" ]; then
      echo "windows: zelm-prefs.exe drew no screenshot (theme $theme):" >&2
      cat "$run/prefs-$theme.log" >&2
      status=1
      continue
    fi
    cp "$shot" "$build/zelm-prefs-about-$([ "$theme" = 1 ] && echo light || echo dark).png"
  done
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$run"
  [ "$status" -eq 0 ] || return 1
  light=$(png_commonest "$build/zelm-prefs-about-light.png")
  dark=$(png_commonest "$build/zelm-prefs-about-dark.png")
  for picture in "$light" "$dark"; do
    read -r share _ colours <<<"$picture"
    if [ "$share" -ge 990 ] || [ "$colours" -lt 16 ]; then
      echo "windows: zelm-prefs.exe drew a blank window: commonest colour, its share in per mille, colours: $picture" >&2
      return 1
    fi
  done
  if [ "$(cut -d' ' -f2 <<<"$light")" = "$(cut -d' ' -f2 <<<"$dark")" ]; then
    echo "windows: zelm-prefs.exe drew both themes on one background: $light / $dark" >&2
    return 1
  fi
  echo "windows: zelm-prefs.exe drew its about page in both themes (build-win/zelm-prefs-about-light.png, -dark.png)"
}
prefs_window_check
echo "windows: set-up and sources $((sources_done - started)) s, wine prefix $((wine_done - sources_done)) s," \
  "build $((built - wine_done)) s, tests and checks $(( $(date +%s) - built )) s"
