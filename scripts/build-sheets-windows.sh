#!/usr/bin/env bash
# Cross-builds the workbook's libraries for 64-bit Windows with MinGW-w64, from Debian's own
# source packages (zlib, with the minizip it carries; expat; libxlsxwriter), as static
# libraries with pkg-config files, into a prefix outside the tree:
#   scripts/build-sheets-windows.sh     prints the prefix's pkg-config folder
# ($GOLVARA_WINDOWS_CACHE, by default ~/.cache/golvara-windows). Each library is built once.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${GOLVARA_WINDOWS_CACHE:-$HOME/.cache/golvara-windows}
prefix=$cache/sheets-mingw
src=$cache/sheets-src
cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar
jobs=$(nproc)
mkdir -p "$src" "$prefix/lib/pkgconfig" "$prefix/include/minizip"
log=$cache/sheets-build.log
: >"$log"

fetch() {  # package: its Debian source unpacked in $src/package
  local package=$1 lists=$cache/apt-lists sources=$cache/sources.list
  [[ -d $src/$package ]] && return
  if [[ ! -f $sources ]]; then
    printf 'deb-src http://deb.debian.org/debian %s main\n' bookworm bookworm-updates >"$sources"
    echo "deb-src http://deb.debian.org/debian-security bookworm-security main" >>"$sources"
  fi
  mkdir -p "$lists/partial" "$src/download-$package"
  local apt_opts=(-o "Dir::Etc::SourceList=$sources" -o Dir::Etc::SourceParts=/dev/null
                  -o "Dir::State::Lists=$lists")
  [[ -n $(ls "$lists" 2>/dev/null | grep -v partial) ]] || apt-get "${apt_opts[@]}" update -qq
  # The version Debian installs here, so that Windows reads and writes as Linux does.
  local version
  version=$(apt-cache "${apt_opts[@]}" showsrc "$package" | awk '/^Version:/ {print $2; exit}')
  (cd "$src/download-$package" && apt-get "${apt_opts[@]}" source --download-only "$package=$version" >>"$log" 2>&1)
  local orig
  orig=$(ls "$src/download-$package"/*.orig.tar.* | head -1)
  mkdir -p "$src/$package"
  tar -C "$src/$package" --strip-components=1 -xf "$orig"
}

if [[ ! -f $prefix/lib/libz.a ]]; then
  fetch zlib
  rm -rf "$src/zlib-build" && mkdir -p "$src/zlib-build"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    $cc -O2 -c "$src/zlib/$f.c" -o "$src/zlib-build/$f.o" >>"$log" 2>&1
  done
  $ar rcs "$prefix/lib/libz.a" "$src/zlib-build"/*.o
  cp "$src/zlib/zlib.h" "$src/zlib/zconf.h" "$prefix/include/"
fi
if [[ ! -f $prefix/lib/libminizip.a ]]; then
  fetch zlib
  m=$src/zlib/contrib/minizip
  rm -rf "$src/minizip-build" && mkdir -p "$src/minizip-build"
  for f in ioapi unzip zip; do
    $cc -O2 -I"$prefix/include" -c "$m/$f.c" -o "$src/minizip-build/$f.o" >>"$log" 2>&1
  done
  $ar rcs "$prefix/lib/libminizip.a" "$src/minizip-build"/*.o
  cp "$m/ioapi.h" "$m/unzip.h" "$m/zip.h" "$prefix/include/minizip/"
fi
if [[ ! -f $prefix/lib/libexpat.a ]]; then
  fetch expat
  # The release tarball is the project's tree: the library is in its expat folder.
  expat=$src/expat
  [[ -f $expat/CMakeLists.txt ]] || expat=$src/expat/expat
  cmake -S "$expat" -B "$src/expat-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_PKGCONFIG=OFF >>"$log" 2>&1
  cmake --build "$src/expat-build" -j "$jobs" >>"$log" 2>&1
  cmake --install "$src/expat-build" >>"$log" 2>&1
  # The library's name carries its build options ("libexpatMD.a" and the like).
  built=$(ls "$prefix"/lib/libexpat*.a | head -1)
  [[ $built == "$prefix/lib/libexpat.a" ]] || cp "$built" "$prefix/lib/libexpat.a"
fi
if [[ ! -f $prefix/lib/libxlsxwriter.a ]]; then
  fetch libxlsxwriter
  cmake -S "$src/libxlsxwriter" -B "$src/xlsxwriter-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="/usr/x86_64-w64-mingw32;$prefix" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DUSE_SYSTEM_MINIZIP=ON -DMINIZIP_INCLUDE_DIR="$prefix/include" \
    -DMINIZIP_LIBRARY="$prefix/lib/libminizip.a" -DMINIZIP_INCLUDE_DIRS="$prefix/include" \
    -DMINIZIP_LIBRARIES="$prefix/lib/libminizip.a" >>"$log" 2>&1
  cmake --build "$src/xlsxwriter-build" -j "$jobs" --target xlsxwriter >>"$log" 2>&1
  cp "$src/xlsxwriter-build"/libxlsxwriter.a "$prefix/lib/"
  cp -r "$src/libxlsxwriter/include/"* "$prefix/include/"
fi

pc() {  # name, cflags, libs
  printf 'Name: %s\nDescription: %s for Windows\nVersion: 0\nCflags: %s\nLibs: %s\n' \
    "$1" "$1" "$2" "$3" >"$prefix/lib/pkgconfig/$1.pc"
}
pc zlib "-I$prefix/include" "-L$prefix/lib -lz"
pc minizip "-I$prefix/include/minizip -I$prefix/include" "-L$prefix/lib -lminizip -lz"
pc expat "-I$prefix/include -DXML_STATIC" "-L$prefix/lib -lexpat"
pc xlsxwriter "-I$prefix/include -DUSE_SYSTEM_MINIZIP" "-L$prefix/lib -lxlsxwriter -lminizip -lz"
echo "$prefix/lib/pkgconfig"
