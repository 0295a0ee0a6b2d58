#!/bin/sh
# Builds everything a second time with a sanitizer and runs the tests there:
#
#   scripts/run-sanitized-tests.sh [address|thread]
#
# address (the default) builds into build-asan/ with AddressSanitizer and
# UndefinedBehaviorSanitizer: a memory fault, a leak or undefined behaviour
# fails the test it happens in. thread builds into build-tsan/ with
# ThreadSanitizer: a data race fails the test it happens in.
set -eu
cd "$(dirname "$0")/.."
kind="${1:-address}"
case "$kind" in
  address) build="build-asan" ;;
  thread) build="build-tsan" ;;
  *) echo "usage: $0 [address|thread]" >&2; exit 2 ;;
esac
generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
# shellcheck disable=SC2086
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" $generator -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMORA_SANITIZE="$kind" -DLUMORA_WERROR="${LUMORA_WERROR:-OFF}"
cmake --build "$build" -j "${JOBS:-2}"
export QT_QPA_PLATFORM=offscreen
if [ "$kind" = address ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1}"
  # fontconfig keeps its caches until the process ends; only those are let go.
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
else
  # A race report ends the process, so that it fails the test it happens in.
  # Races inside cairo and Qt, which are built without it, are let go.
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}"
fi
ctest --test-dir "$build" -j "${JOBS:-2}" --output-on-failure --timeout 600
