#!/bin/sh
# The install as a user meets it: `cmake --install` into a fresh prefix,
# the installed program converts the sample from another directory, without
# a window (never loading Qt nor the window module) and with one (its
# window module found in lib/lumora), and a C program built against the
# installed library with pkg-config writes an HTML page with its picture,
# finding the engine's files in share/lumora.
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

for file in bin/lumora lib/lumora/liblumora_window.so include/lumora_engine.h lib/pkgconfig/lumora-engine.pc share/man/man1/lumora.1 \
            share/applications/lumora.desktop share/metainfo/com.example.lumora.metainfo.xml \
            share/icons/hicolor/64x64/apps/lumora.png \
            share/lumora/pg_nav.htm share/lumora/pg_icon.png; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
# File managers offer the program for PDF files, and the metadata that
# software centres read is valid.
entry="$prefix/share/applications/lumora.desktop"
grep -qx 'Exec=lumora %F' "$entry" || fail "the desktop entry does not take files"
grep -qx 'MimeType=application/pdf;' "$entry" || fail "the desktop entry names no PDF type"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
appstreamcli validate --no-net "$prefix/share/metainfo/com.example.lumora.metainfo.xml" >"$work/appstream" 2>&1 ||
  fail "the AppStream metadata is not valid: $(cat "$work/appstream")"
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
# The dynamic loader names every library it loads in $work/loader/<run>.<pid>.
mkdir -p "$work/loader"
loaded() { cat "$work/loader/$1".*; }
env -u DISPLAY -u WAYLAND_DISPLAY -u LUMORA_MODULE_DIR XDG_CONFIG_HOME="$work/config" \
  LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader/unattended" \
  "$prefix/bin/lumora" -q -m -r -b 7 -i sample.pdf -o site/sample.htm 2>"$work/stderr" ||
  fail "the installed program failed: $(cat "$work/stderr")"
[ ! -s "$work/stderr" ] || fail "the installed program wrote on standard error: $(cat "$work/stderr")"
for file in index.htm pg_nav.htm pg_icon.png pg_0001.htm pg_0001.jpg; do
  [ -s "site/sample/$file" ] || fail "the installed program did not write $file"
done
loaded unattended | grep -q 'libpoppler\.so' || fail "the loader named no library of the unattended run"
# What a user changes goes into the user's own config.ini, never into the
# installed one, which a user cannot write.
grep -qx 'CharSpaces=7' "$work/config/Vellumrobot/config.ini" || fail "-b was not kept in the user's config.ini"
cmp -s "$prefix/share/lumora/config.ini" "$source/resources/config.ini" || fail "the installed config.ini was changed"
if loaded unattended | grep -E 'libQt6|liblumora_window\.so'; then
  fail "the unattended run loaded Qt or the window module"
fi

# With a display (a Wayland socket path that exists, drawn offscreen) the
# window module is loaded from the install, and -q ends the run after the
# conversion.
: >"$work/wayland-0"
env -u DISPLAY -u LUMORA_MODULE_DIR XDG_CONFIG_HOME="$work/config" WAYLAND_DISPLAY="$work/wayland-0" \
  QT_QPA_PLATFORM=offscreen LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader/window" \
  timeout 60 "$prefix/bin/lumora" -q -r -i sample.pdf -o windowed/sample.htm 2>"$work/stderr" ||
  fail "the installed program failed with its window: $(cat "$work/stderr")"
[ -s windowed/sample/pg_0001.htm ] || fail "the installed program did not convert with its window"
loaded window | grep -q "file=$prefix/lib/lumora/liblumora_window\.so " ||
  fail "the window module was not loaded from $prefix/lib/lumora"

# Without its module the program says why it cannot show the window and
# fails; it does not crash. (An install under the configured prefix would
# still be found there.)
configured=$(awk -F= '/^CMAKE_INSTALL_PREFIX:/ { print $2 }' "$build/CMakeCache.txt")
if [ ! -e "$configured/lib/lumora/liblumora_window.so" ]; then
  mkdir -p "$work/lonely"
  cp "$prefix/bin/lumora" "$work/lonely/lumora"
  status=0
  env -u DISPLAY WAYLAND_DISPLAY="$work/wayland-0" "$work/lonely/lumora" -i sample.pdf 2>"$work/stderr" || status=$?
  [ "$status" -eq 1 ] || fail "the program without its window module ended with $status"
  grep -q 'liblumora_window\.so' "$work/stderr" || fail "the program did not name its missing module: $(cat "$work/stderr")"
fi

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# A library built with the sanitizers needs their run-time in the program.
case "$(awk -F= '/^LUMORA_SANITIZE:/ { print $2 }' "$build/CMakeCache.txt")" in
  address | ON) sanitize="-fsanitize=address,undefined" ;;
  thread) sanitize="-fsanitize=thread" ;;
  *) sanitize="" ;;
esac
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
