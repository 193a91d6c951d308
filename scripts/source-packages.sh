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

# Debian's unstable suite, for the source packages that bookworm has too old: a private apt
# configuration of its own (deb-src of unstable alone, signed by Debian's archive key), so
# neither the system's sources nor the configuration above change. Unstable keeps only its
# newest upload of each package.
apt_unstable="$deps/apt-unstable"
apt_unstable_opts=(-o "Dir::Etc::sourcelist=$apt_unstable/sources.list" -o "Dir::Etc::sourceparts=$apt_unstable/sources.list.d"
  -o "Dir::State::Lists=$apt_unstable/lists" -o "Dir::Cache=$apt_unstable/cache" -o "APT::Sandbox::User=root")
apt_unstable_ready=no
debian_mirror() {  # the Debian mirror the system's own sources name, else Debian's own
  local uri=""
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    uri=$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources | grep -v -e security -e nodesource -e google | awk '{print $2}' | grep '/debian/\?$' | head -n 1 || true)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ {print $2; exit}' /etc/apt/sources.list || true)
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}
prepare_apt_unstable() {
  [ "$apt_unstable_ready" = yes ] && return 0
  rm -rf "$apt_unstable"
  mkdir -p "$apt_unstable/lists/partial" "$apt_unstable/cache/archives/partial" "$apt_unstable/sources.list.d"
  : > "$apt_unstable/sources.list"
  printf 'Types: deb-src\nURIs: %s\nSuites: unstable\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$(debian_mirror)" > "$apt_unstable/sources.list.d/unstable.sources"
  apt-get "${apt_unstable_opts[@]}" -qq update
  apt_unstable_ready=yes
}
# Fetches a source package from unstable: the pinned version when unstable still has it, else
# the newest there whose version starts with the given prefix (said on standard error), never
# one older than the lowest version given. Prints the version fetched.
fetch_unstable_source() {  # source package, pinned version, version prefix, lowest version, folder
  local package=$1 pinned=$2 prefix=$3 lowest=$4 folder=$5 versions version
  prepare_apt_unstable
  versions=$(apt-cache "${apt_unstable_opts[@]}" showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -uV)
  if grep -qxF "$pinned" <<<"$versions"; then
    version=$pinned
  else
    version=$(grep -F "$prefix" <<<"$versions" | grep "^${prefix//./\\.}" | tail -n 1 || true)
    if [ -z "$version" ]; then
      echo "source-packages: unstable has no $package $prefix* (it has: ${versions:-nothing})" >&2
      return 1
    fi
    if ! dpkg --compare-versions "$version" ge "$lowest"; then
      echo "source-packages: $package $version is older than $lowest; refused" >&2
      return 1
    fi
    echo "source-packages: $package $pinned is gone from unstable; taking $version, its newest $prefix* there" >&2
  fi
  rm -rf "$folder"
  mkdir -p "$folder"
  (cd "$folder" && apt-get "${apt_unstable_opts[@]}" -qq source "$package=$version" >/dev/null)
  echo "$version"
}
