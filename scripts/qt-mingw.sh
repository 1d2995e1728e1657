#!/usr/bin/env bash
# Builds a static Qt for 64-bit Windows (MinGW-w64, posix threads) from Debian's own sources,
# with only the modules the programs use: Core, Gui, Widgets, PrintSupport, Sql with a bundled
# SQLite, and Test; no D-Bus, no OpenGL. Debian packages no such Qt, and building it takes
# hours, so it is made once into a prefix outside any build folder.
#
#   OX_QT_MINGW_PREFIX  where Qt is installed     (default: qt6-mingw beside the clone; when
#                       unset and ../shared/qt6-mingw holds one, that one is used)
#   OX_QT_MINGW_WORK    sources and build folder  (default: the prefix followed by -work)
#   OX_QT_MINGW_JOBS    parallel compile jobs     (default: 2)
#
# Run it again after an interruption: each step that is done is skipped, the build goes on
# where it stopped. Run it at low priority on a shared machine:  nice -n 19 scripts/qt-mingw.sh
set -euo pipefail

clone=$(cd "$(dirname "$0")/.." && pwd)
prefix=${OX_QT_MINGW_PREFIX:-$(dirname "$clone")/qt6-mingw}
work=${OX_QT_MINGW_WORK:-$prefix-work}
jobs=${OX_QT_MINGW_JOBS:-2}
qt_version=6.4.2

say() { echo "qt-mingw [$(date -u +%H:%M:%S)]: $*"; }

# A build shared beside the project is used as it is, unless another prefix is asked for.
shared=$(dirname "$clone")/shared/qt6-mingw
if [ -z "${OX_QT_MINGW_PREFIX:-}" ] && [ -f "$shared/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  say "Qt for MinGW is already in $shared (see its RECIPE); nothing to do."
  exit 0
fi
if [ -f "$prefix/RECIPE" ] && [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  say "Qt for MinGW is already installed in $prefix (see $prefix/RECIPE); nothing to do."
  exit 0
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
say "installing into $prefix, working in $work, $jobs jobs"

# --- The tools this needs: the cross compiler, Debian's host Qt tools (moc, rcc, uic), the
# Debian source tools and Tcl (SQLite's amalgamation is made by a Tcl script).
needed=(g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools dpkg-dev tcl cmake ninja-build
        make perl)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing the Debian packages ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- Debian's source packages: apt-get source needs a deb-src line.
if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  list=/etc/apt/sources.list.d/ox-qt-mingw-src.sources
  say "no deb-src line: adding $list and updating the package lists"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' \
    'Suites: bookworm bookworm-updates' 'Components: main' \
    'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' | "${sudo_cmd[@]}" tee "$list" >/dev/null
  "${sudo_cmd[@]}" apt-get update -qq
fi

src_dir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | sort | tail -n 1; }

mkdir -p "$work/src"
qtbase=$(src_dir qt6-base || true)
if [ -z "$qtbase" ]; then
  say "fetching Debian's qt6-base source"
  (cd "$work/src" && apt-get source -q qt6-base)
  qtbase=$(src_dir qt6-base)
else
  say "qt6-base source already in $qtbase"
fi
case "$(basename "$qtbase")" in
  qt6-base-$qt_version*) ;;
  *) say "warning: expected qt6-base $qt_version, found $(basename "$qtbase")" ;;
esac

# --- Debian removed the bundled SQLite from qtbase; put the amalgamation made from Debian's
# sqlite3 source where qtbase expects it, so the Sql module's driver is built in.
bundled=$qtbase/src/3rdparty/sqlite
if [ ! -s "$bundled/sqlite3.c" ] || [ ! -s "$bundled/sqlite3.h" ]; then
  sqlite=$(src_dir sqlite3 || true)
  if [ -z "$sqlite" ]; then
    say "fetching Debian's sqlite3 source"
    (cd "$work/src" && apt-get source -q sqlite3)
    sqlite=$(src_dir sqlite3)
  fi
  if [ ! -s "$sqlite/sqlite3.c" ]; then
    say "making the SQLite amalgamation in $sqlite"
    (cd "$sqlite" && { [ -f Makefile ] || ./configure --disable-tcl >configure.log 2>&1; } && make sqlite3.c >make.log 2>&1)
  fi
  mkdir -p "$bundled"
  cp "$sqlite/sqlite3.c" "$sqlite/sqlite3.h" "$bundled/"
  say "SQLite $(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$bundled/sqlite3.h") put in $bundled"
else
  say "bundled SQLite already in $bundled"
fi

# --- Configure: cross build with Debian's host Qt (QT_HOST_PATH=/usr), static, only the
# modules named above, every third-party library bundled (the MinGW sysroot has none).
toolchain=$work/mingw-w64-x86_64.cmake
cat >"$toolchain" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
configure_options=(
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_printsupport=ON -DFEATURE_testlib=ON
  -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=OFF
  -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF
  -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF
  -DFEATURE_dbus=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_network=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_icu=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF
)
build=$work/build
if [ ! -f "$build/build.ninja" ]; then
  say "configuring qtbase for MinGW-w64 in $build (log: $build/configure.log)"
  mkdir -p "$build"
  if ! cmake -S "$qtbase" -B "$build" "${configure_options[@]}" >"$build/configure.log" 2>&1; then
    tail -n 40 "$build/configure.log"
    say "configure failed; see $build/configure.log"
    exit 1
  fi
  say "configure succeeded"
  grep -E '^  (Qt (Gui|Widgets|PrintSupport|Sql|Testlib|D-Bus) |Build shared|    (Desktop OpenGL|Using system provided SQLite) )|^  SQLite ' \
    "$build/config.summary" 2>/dev/null || true
else
  say "already configured in $build"
fi

# --- Build and install. Ninja goes on from where an earlier run stopped.
start=$(date +%s)
say "building with $jobs jobs (log: $build/build.log)"
if ! ninja -C "$build" -j "$jobs" >>"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log"
  say "build failed; see $build/build.log"
  exit 1
fi
say "built in $(( ($(date +%s) - start) / 60 )) min this run; installing into $prefix"
ninja -C "$build" install >"$build/install.log" 2>&1

cat >"$prefix/RECIPE" <<EOF
Static Qt $qt_version for x86_64 Windows (MinGW-w64, posix threads), made by scripts/qt-mingw.sh
on $(date -u +%Y-%m-%d) from Debian's source packages $(basename "$qtbase") and
$(basename "$(src_dir sqlite3 || echo sqlite3-bundled)") (the SQLite amalgamation made with
'make sqlite3.c' and put in src/3rdparty/sqlite), configured with QT_HOST_PATH=/usr and:
$(printf '  %s\n' "${configure_options[@]}")
EOF
say "done: Qt for MinGW installed in $prefix"
