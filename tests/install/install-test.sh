#!/bin/sh
# The install as a user meets it: `cmake --install` into a fresh prefix,
# the installed program converts the sample from another directory, and a
# C program built against the installed library with pkg-config writes an
# HTML page with its picture, finding the engine's files in share/lumora.
#
#   install-test.sh <build dir> <source dir>
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "install-test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/lumora include/lumora_engine.h lib/pkgconfig/lumora-engine.pc share/man/man1/lumora.1 \
            share/applications/lumora.desktop share/icons/hicolor/64x64/apps/lumora.png \
            share/lumora/pg_nav.htm; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
soname=$(objdump -p "$prefix/lib/liblumora_engine.so" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "liblumora_engine.so.1" ] || fail "the library's soname is '$soname'"
[ -e "$prefix/lib/$soname" ] || fail "$soname is not installed"

# Every option the program knows is in its manual page.
for option in $("$prefix/bin/lumora" --help | sed -n 's/^\(-[a-z?]\).*/\1/p; s/^\(--[a-z]*\).*/\1/p'); do
  grep -q -- "$(printf '%s' "$option" | sed 's/-/\\\\-/g')" "$prefix/share/man/man1/lumora.1" ||
    fail "the manual page does not name $option"
done

# Nothing of the build tree may help: a directory of its own, a profile of
# its own, no display.
mkdir -p "$work/elsewhere" "$work/config"
cd "$work/elsewhere"
cp "$source/resources/sample.pdf" .
env -u DISPLAY -u WAYLAND_DISPLAY -u LUMORA_MODULE_DIR XDG_CONFIG_HOME="$work/config" \
  "$prefix/bin/lumora" -q -m -r -i sample.pdf -o site/sample.htm 2>"$work/stderr" ||
  fail "the installed program failed: $(cat "$work/stderr")"
[ ! -s "$work/stderr" ] || fail "the installed program wrote on standard error: $(cat "$work/stderr")"
for file in index.htm pg_nav.htm pg_0001.htm pg_0001.jpg; do
  [ -s "site/sample/$file" ] || fail "the installed program did not write $file"
done

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# A library built with the sanitizers needs their run-time in the program.
sanitize=""
if grep -q '^LUMORA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  sanitize="-fsanitize=address,undefined"
fi
# shellcheck disable=SC2046,SC2086
cc -Wall -Werror $sanitize -o "$work/example" "$source/engine/example/page_files_example.c" \
  $(pkg-config --cflags --libs lumora-engine) -Wl,-rpath,"$(pkg-config --variable=libdir lumora-engine)"
mkdir -p "$work/example-output"
env -u LUMORA_MODULE_DIR "$work/example" sample.pdf "$work/example-output" >/dev/null ||
  fail "the C program against the installed library failed"
for file in page1.htm page1.jpg page1.bmp page1.svg; do
  [ -s "$work/example-output/$file" ] || fail "the C program did not write $file"
done
echo "install-test: the installed program and library work from $work/elsewhere"
