# Fetches Debian source packages of the very versions this system has installed, through a
# private apt configuration (the system's own sources with "deb-src" in place of "deb"),
# never by changing the system's sources. Sourced by the scripts that compile libraries for
# Windows; they set `deps` (their dependency folder) first and remove "$apt_private" when
# done.
# One private apt configuration serves every source package fetched: its lists are read
# once (an "apt-get update" of deb-src lists costs more than the fetches themselves).
apt_private="$deps/apt"
apt_opts=(-o "Dir::Etc::sourcelist=$apt_private/sources.list" -o "Dir::Etc::sourceparts=$apt_private/sources.list.d"
  -o "Dir::State::Lists=$apt_private/lists" -o "Dir::Cache=$apt_private/cache" -o "APT::Sandbox::User=root")
apt_ready=no
prepare_apt() {
  [ "$apt_ready" = yes ] && return 0
  rm -rf "$apt_private"
  mkdir -p "$apt_private/lists/partial" "$apt_private/cache/archives/partial" "$apt_private/sources.list.d"
  # The system's own sources with "deb-src" in place of "deb", in both file forms.
  : > "$apt_private/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >> "$apt_private/sources.list"
  fi
  local f
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$apt_private/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$f" > "$apt_private/sources.list.d/$(basename "$f")"
  done
  apt-get "${apt_opts[@]}" -qq update
  apt_ready=yes
}
fetch_source() {  # source package, installed package that gives the version, folder
  prepare_apt
  local version
  version=$(dpkg-query -W -f='${source:Version}' "$2")
  rm -rf "$3"
  mkdir -p "$3"
  (cd "$3" && apt-get "${apt_opts[@]}" -qq source "$1=$version" >/dev/null)
}
