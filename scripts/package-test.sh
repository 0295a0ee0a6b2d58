#!/bin/sh
# The Debian package as a user meets it, after ./scripts/build.sh: `cpack -G
# DEB` in build/ makes lumora_<version>_<arch>.deb, apt-get installs it, the
# installed /usr/bin/lumora converts the sample without a window and shows
# its window (drawn offscreen), and apt-get remove takes every file away
# again. Needs root (apt-get); CI runs it after the tests. A package left
# installed by a failed run is removed on the way out.
set -eu
cd "$(dirname "$0")/.."
source=$(pwd)
fail() { echo "package-test: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root to install the package"
[ -f build/CMakeCache.txt ] || fail "build/ is not configured: run ./scripts/build.sh first"

rm -f build/lumora_*.deb
(cd build && cpack -G DEB >/dev/null)
set -- build/lumora_*_*.deb
[ "$#" -eq 1 ] && [ -f "$1" ] || fail "cpack made no lumora_<version>_<arch>.deb"
deb="$source/$1"
version=$(awk -F'[ )]' '/^project\(lumora VERSION/ { print $3 }' CMakeLists.txt)
[ "$(basename "$deb")" = "lumora_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package is named $(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q 'libpoppler' || fail "the Depends lack what dpkg-shlibdeps finds"
dpkg-deb -f "$deb" Recommends | grep -q 'fonts-liberation' || fail "the fonts are not recommended"

if dpkg-query -W -f='${Status}' lumora 2>/dev/null | grep -q "ok installed"; then
  fail "a lumora package is installed already; remove it first"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-package-XXXXXX")
cleanup() {
  if dpkg-query -W -f='${Status}' lumora 2>/dev/null | grep -q "ok installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq lumora >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
install_package() { apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1; }
# A machine whose package lists are missing or old fetches them first.
install_package || { apt-get update -qq && install_package; } || fail "apt-get install failed: $(cat "$work/apt.log")"
dpkg-query -L lumora >"$work/files"
[ -x /usr/bin/lumora ] || fail "/usr/bin/lumora is not installed"

mkdir -p "$work/home" "$work/run"
cd "$work/run"
cp "$source/resources/sample.pdf" .
user_env() { env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$@"; }
user_env /usr/bin/lumora -q -m -r -i sample.pdf -o site/sample.htm 2>"$work/stderr" ||
  fail "the installed program failed: $(cat "$work/stderr")"
for file in index.htm pg_0001.htm pg_0001.jpg; do
  [ -s "site/sample/$file" ] || fail "the installed program did not write $file"
done
# With a display (a Wayland socket path that exists, drawn offscreen) the
# window module comes from /usr/lib/lumora; -q ends the run.
: >"$work/wayland-0"
user_env WAYLAND_DISPLAY="$work/wayland-0" QT_QPA_PLATFORM=offscreen timeout 60 \
  /usr/bin/lumora -q -r sample.pdf 2>"$work/stderr" || fail "the installed window failed: $(cat "$work/stderr")"
[ -s sample/pg_0001.htm ] || fail "the installed window did not convert sample.pdf"

apt-get remove -y -qq lumora >"$work/apt.log" 2>&1 || fail "apt-get remove failed: $(cat "$work/apt.log")"
status=$(dpkg-query -W -f='${db:Status-Abbrev}' lumora 2>/dev/null || true)
case "$status" in "" | un*) ;; *) fail "dpkg still knows lumora as '$status' after the removal" ;; esac
while read -r path; do
  [ "$path" = "/." ] && continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # Folders the package shares with others stay; its own must go.
    case "$path" in /usr/share/lumora | /usr/lib/lumora) [ ! -e "$path" ] || fail "$path is left" ;; esac
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail "$path is left after apt-get remove"
  fi
done <"$work/files"
echo "package-test: $(basename "$deb") installs, converts with /usr/bin/lumora and removes without leftovers"
