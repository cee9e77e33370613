#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a new user would:
# a C program compiled with `pkg-config --cflags --libs korvanel`, and the same
# program built by a CMake project through find_package(korvanel). Each runs
# (start and end) with KORINSTALL3v0 naming <prefix>/share/korvanel and no
# LD_LIBRARY_PATH; the directories the library names must exist.
#   test_install.sh BUILD_DIR SOURCE_DIR C_COMPILER "C_FLAGS" "LINK_FLAGS"
set -euo pipefail
build=$1 src=$2 cc=$3 cflags=${4:-} ldflags=${5:-}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/korinstall.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
unset LD_LIBRARY_PATH LIBS_LIB3v0
export KORVANEL_TMPDIR=$tmp

cmake --install "$build" --prefix "$prefix" > "$tmp/install.log"
for f in lib/libkorvanel.so.3 include/korvanel.h lib/pkgconfig/korvanel.pc lib/cmake/korvanel/korvanelConfig.cmake \
         share/korvanel/korlib/libs.lib share/korvanel/korlib/messages.lib; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# The installed library's own dependencies: found through its run path where
# they are not in system directories (no RPATH, no LD_LIBRARY_PATH).
if readelf -d "$prefix/lib/libkorvanel.so.3" | grep -q '(RPATH)'; then
  echo "the library carries an RPATH instead of a RUNPATH"; exit 1
fi
if ldd "$prefix/lib/libkorvanel.so.3" | grep -q 'not found'; then
  ldd "$prefix/lib/libkorvanel.so.3"; exit 1
fi

check_run() {  # program, label
  local out=$tmp/$2.out status=0
  KORINSTALL3v0=$prefix/share/korvanel "$1" > "$out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then echo "$2: exit status $status"; cat "$out"; exit 1; fi
  grep -q 'Total CPU time' "$out" || { echo "$2: no closing report"; cat "$out"; exit 1; }
  for key in libdir incdir dynlibdir; do
    dir=$(sed -n "s/^$key=//p" "$out")
    [ -d "$dir" ] || { echo "$2: $key '$dir' is not a directory"; cat "$out"; exit 1; }
  done
  [ -e "$(sed -n 's/^incdir=//p' "$out")/korvanel.h" ] || { echo "$2: no korvanel.h in incdir"; exit 1; }
  [ -e "$(sed -n 's/^dynlibdir=//p' "$out")/libkorvanel.so.3" ] || { echo "$2: no library in dynlibdir"; exit 1; }
  echo "$2: ok"
}

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cc" $cflags "$src/tests/install/use_korvanel.c" -o "$tmp/use_pc" $(pkg-config --cflags --libs korvanel) $ldflags
readelf -d "$tmp/use_pc" | grep -q "RUNPATH.*$prefix/lib" || { echo "pkg-config gives no run path"; exit 1; }
check_run "$tmp/use_pc" pkg-config

cmake -S "$src/tests/install" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" > "$tmp/cmake.log" || { cat "$tmp/cmake.log"; exit 1; }
cmake --build "$tmp/cmake" > "$tmp/build.log" || { cat "$tmp/build.log"; exit 1; }
check_run "$tmp/cmake/use_korvanel" find_package
