#!/bin/sh
# Installs every Debian package that the build, the tests and the program need.
# Run as root; running it again changes nothing.
set -eu

if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi

packages="
  build-essential cmake pkg-config ninja-build
  clang-14 libclang-rt-14-dev
  libpoppler-private-dev libpoppler-dev poppler-data poppler-utils
  libcairo2-dev libpixman-1-dev libfontconfig-dev libfreetype-dev
  fonts-dejavu-core fonts-liberation
  libjpeg62-turbo-dev
  qt6-base-dev qt6-base-dev-tools
  libgtest-dev libgmock-dev googletest
  qpdf
  chromium
"
# For bench/run.sh only: pdftohtml (poppler-utils, above) as the program to
# compare with, a real multi-page text manual to convert (the DocBook XSL
# reference), and /usr/bin/time for peak memory.
packages="$packages
  docbook-xsl-doc-pdf
  time
"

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
