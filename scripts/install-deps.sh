#!/bin/sh
# Installs the Debian packages of Lumora. Without arguments: everything that
# running, building and testing need. With --runtime: only what running an
# installed lumora (or a program using its engine library) needs.
# Needs root: as root it runs as it is, otherwise through sudo. Running it
# again changes nothing.
set -eu

# What the program and the engine library need at run time.
runtime_packages="
  libpoppler126 poppler-data
  libcairo2 libfontconfig1 libfreetype6 libjpeg62-turbo
  fonts-dejavu-core fonts-liberation fonts-lmodern fonts-crosextra-carlito fonts-crosextra-caladea
  libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins
"

# What building the program and running its tests need on top.
build_packages="
  build-essential cmake pkg-config ninja-build
  clang-14 libclang-rt-14-dev
  libpoppler-private-dev libpoppler-dev poppler-utils
  libcairo2-dev libpixman-1-dev libfontconfig-dev libfreetype-dev
  libjpeg62-turbo-dev
  qt6-base-dev qt6-base-dev-tools
  libgtest-dev libgmock-dev googletest
  qpdf python3
  chromium
  appstream desktop-file-utils file
"
# For bench/run.sh only: pdftohtml (poppler-utils, above) as the program to
# compare with, a real multi-page text manual to convert (the DocBook XSL
# reference), and /usr/bin/time for peak memory.
build_packages="$build_packages
  docbook-xsl-doc-pdf
  time
"

case "${1:-}" in
  "") packages="$runtime_packages $build_packages" ;;
  --runtime) packages="$runtime_packages" ;;
  *) echo "usage: $0 [--runtime]" >&2; exit 2 ;;
esac

if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "$0: needs root to install packages, and sudo is missing: run it as root." >&2
    exit 1
  fi
  exec sudo "$0" "$@"
fi

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
fi

# The accessibility rules the site audit test runs in Chromium, from the npm
# registry into tools/a11y/node_modules (the version is pinned there). Without
# npm the audit test skips and says why.
if [ "${1:-}" != "--runtime" ]; then
  a11y="$(cd "$(dirname "$0")/.." && pwd)/tools/a11y"
  if command -v npm >/dev/null 2>&1; then
    [ -f "$a11y/node_modules/axe-core/axe.min.js" ] || npm ci --prefix "$a11y" --no-audit --no-fund ||
      echo "$0: the accessibility rules could not be installed: the site audit test will skip" >&2
  else
    echo "$0: npm is missing: the site audit test will skip" >&2
  fi
fi
