#!/bin/sh
# Builds everything a second time into build-asan/ with AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs every test there: a memory fault, a
# leak or undefined behaviour fails the test it happens in.
set -eu
cd "$(dirname "$0")/.."
generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
# shellcheck disable=SC2086
[ -f build-asan/CMakeCache.txt ] || cmake -S . -B build-asan $generator -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMORA_SANITIZE=ON -DLUMORA_WERROR="${LUMORA_WERROR:-OFF}"
cmake --build build-asan -j "${JOBS:-2}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1}"
# fontconfig keeps its caches until the process ends; only those are let go.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir build-asan -j "${JOBS:-2}" --output-on-failure --timeout 600
