#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in the Debug build
# (where package_deb also makes and checks the Debian package), once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of every fuzz target
# and the link soak; last the Windows build of the core and the tools, tested under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
# Paths in the compiler cache are taken relative to the checkout, so another clone of the
# project finds what this machine compiled before.
export CCACHE_BASEDIR="$PWD"
jobs=$(nproc)

# Each stage's wall time, printed at the end of the run, whether it passed or not.
stage_names=()
stage_seconds=()
stage_name=
stage_start=$SECONDS
stage() {
  if [ -n "$stage_name" ]; then
    stage_names+=("$stage_name")
    stage_seconds+=($((SECONDS - stage_start)))
  fi
  stage_name=$1
  stage_start=$SECONDS
}
print_stages() {
  local status=$?
  stage ""
  echo
  echo "Time of each stage (wall clock, $jobs jobs):"
  local i
  for i in "${!stage_names[@]}"; do
    printf '  %-32s %4d min %02d s\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60))
  done
  printf '  %-32s %4d min %02d s\n' "whole run" $((SECONDS / 60)) $((SECONDS % 60))
  return $status
}
trap print_stages EXIT

stage "Debug build"
cmake --preset debug
cmake --build --preset debug -j "$jobs"
stage "Debug tests"
ctest --preset debug -j "$jobs"

stage "Sanitizer build"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
# Leak detection is on: a leak in our code fails its test. Qt's own start-up allocations
# are still reachable at exit and are not reported, so no suppression file is needed.
stage "Sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j "$jobs"

# The fuzz targets (clang, libFuzzer) for a few seconds each from their committed seeds, so
# an input that once made one fail fails the test run again. Leak detection on here too.
stage "Fuzz build"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
stage "Fuzz runs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset fuzz -j "$jobs"

# The link soak once, in the Debug build and much shorter than its full 10000 exchanges
# (scripts/soak.sh alone runs those): at about 0.2 s an exchange, 600 take about two
# minutes, enough for a stop, a reconnect and writes kept over the lost link.
stage "Link soak"
SOAK_EXCHANGES=600 scripts/soak.sh

# The Qt-free core, md4, cp4 and the core's tests cross-built for Windows (MinGW-w64, through
# the compiler cache) and run under Wine in a prefix made once for the run; its md4 and cp4
# are checked against the Debug build's above.
stage "Windows build"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
stage "Windows tests (Wine)"
ctest --preset windows
stage ""

# The two programs for Windows need a Qt built for MinGW, which Debian does not package:
# scripts/qt-mingw.sh makes one, once, in hours. Without one the run goes on without them.
qt_mingw=
for dir in "${OX_QT_MINGW_PREFIX:-}" ../shared/qt6-mingw ../qt6-mingw; do
  if [ -n "$dir" ] && [ -f "$dir/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    qt_mingw=$(cd "$dir" && pwd)
    break
  fi
done
if [ -z "$qt_mingw" ]; then
  echo "No Qt for MinGW found (OX_QT_MINGW_PREFIX, ../shared/qt6-mingw, ../qt6-mingw): the"
  echo "Windows programs and their setup program were not built. scripts/qt-mingw.sh makes"
  echo "one (see README.md, The Windows build)."
else
  echo "Qt for MinGW found in $qt_mingw; the Windows programs are not built by this command yet."
fi
