#!/usr/bin/env bash
# Builds golvara-editor-windows.zip: the editor for 64-bit Windows with the Qt libraries and the
# platform plugin it needs, and golvara-cli.exe, ready to unzip and run.
#
# Qt for Windows is not among Debian's binary packages: the first run cross-builds Qt base
# (Core, Gui, Widgets, Concurrent, Test, the windows and offscreen platforms) from Debian's own
# qt6-base source package with MinGW-w64 and Debian's Qt host tools, about 30 minutes on two
# cores, and keeps it in the cache folder ($GOLVARA_WINDOWS_CACHE, ~/.cache/golvara-windows by
# default), outside the tree; later runs reuse it. Then it cross-builds the editor, runs the
# window's tests under wine on the offscreen platform, and packs the zip in the repository's root.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
cache=${GOLVARA_WINDOWS_CACHE:-$HOME/.cache/golvara-windows}
qt=$cache/qt6-mingw
build=$repo/build/windows-release
jobs=$(nproc)
start=$SECONDS

bash scripts/deps.sh
mkdir -p "$cache"

# --- Qt base for MinGW, from Debian's source package of the Qt the host tools come from.
# Each step is skipped when an earlier run finished it, so a stopped build goes on where it was.
fetch_qt_source() {
  local version upstream lists=$cache/apt-lists sources=$cache/sources.list
  version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
  upstream=${version%-*}
  if [[ ! -f $cache/qt6-base_${upstream}.orig.tar.xz ]]; then
    # deb-src lines for Debian's mirror, in a list of our own.
    printf 'deb-src http://deb.debian.org/debian %s main\n' bookworm bookworm-updates >"$sources"
    echo "deb-src http://deb.debian.org/debian-security bookworm-security main" >>"$sources"
    mkdir -p "$lists/partial"
    local apt_opts=(-o "Dir::Etc::SourceList=$sources" -o Dir::Etc::SourceParts=/dev/null
                    -o "Dir::State::Lists=$lists")
    apt-get "${apt_opts[@]}" update -qq
    (cd "$cache" && apt-get "${apt_opts[@]}" source --download-only "qt6-base=$version")
  fi
  qt_src=$cache/qtbase-everywhere-src-${upstream%+*}
  [[ -d $qt_src ]] || tar -C "$cache" -xf "$cache/qt6-base_${upstream}.orig.tar.xz"
}
# Only what the editor and its tests use; the third-party libraries Qt carries are built in.
# Debian's source package leaves out the Wintab header the windows plugin's tablet support
# needs, so tablet events are off; the editor has no use for them.
qt_options=(
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DCMAKE_INSTALL_PREFIX="$qt"
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=ON -DFEATURE_xml=OFF -DFEATURE_icu=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_doubleconversion=OFF)
build_qt() {
  fetch_qt_source
  # Configured again only when the options changed since the last run.
  if [[ ! -f $cache/qt-build/build.ninja ||
        "$(cat "$cache/qt-options" 2>/dev/null)" != "${qt_options[*]}" ]]; then
    nice -n 19 cmake -S "$qt_src" -B "$cache/qt-build" -G Ninja "${qt_options[@]}" \
      >"$cache/qt-configure.log"
    printf '%s' "${qt_options[*]}" >"$cache/qt-options"
  fi
  nice -n 19 cmake --build "$cache/qt-build" -j "$jobs"
  cmake --install "$cache/qt-build" >/dev/null
  printf '%s' "${qt_options[*]}" >"$qt/build-options"
}
# Built again when the installed one was built with other options (a module the editor came to
# need); only what the change touches is compiled again.
if [[ "$(cat "$qt/build-options" 2>/dev/null)" != "${qt_options[*]}" ]]; then
  echo "Building Qt for Windows in $cache (once; about 30 minutes)"
  build_qt
fi
echo "Qt for Windows: $qt"
# Qt's own texts in Italian (standard buttons, the file dialog) come from Debian's translations,
# which serve every platform; Qt looks for them in its prefix.
mkdir -p "$qt/translations"
cp /usr/share/qt6/translations/qtbase_it.qm "$qt/translations/"

# The workbook's libraries (static, linked into the programs), from Debian's sources too.
sheets_pc=$(GOLVARA_WINDOWS_CACHE=$cache bash scripts/build-sheets-windows.sh)

# --- The editor, the command-line tool and the window's tests.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DGOLVARA_QT_PREFIX="$qt" -DGOLVARA_SHARED_RUNTIME=ON \
  -DGOLVARA_BUILD_SHEETS=ON -DGOLVARA_SHEETS_PREFIX="${sheets_pc%/lib/pkgconfig}" \
  -DGOLVARA_GTEST_SOURCE=/usr/src/googletest >/dev/null
nice -n 10 cmake --build "$build" -j "$jobs" \
  --target golvara-editor golvara-cli golvara-ui-tests golvara-ui-screenshot

# The GCC runtime DLLs that Qt and the editor share.
runtime_dlls=()
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  runtime_dlls+=("$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")")
done
for dll in "${runtime_dlls[@]}"; do
  [[ -f $dll ]] || { echo "missing runtime DLL: $dll" >&2; exit 1; }
done

# --- The window's tests under wine, headless.
export WINEPREFIX="$build/wine-prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
stop_wine() { wineserver -k >/dev/null 2>&1 && wineserver -w >/dev/null 2>&1 || true; }
trap stop_wine EXIT
# A running server and wine's own services started away from our output (see test-windows.sh).
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd /c exit >/dev/null 2>&1 </dev/null
runtime_dir=$(dirname "${runtime_dlls[0]}")
pthread_dir=$(dirname "${runtime_dlls[2]}")
export WINEPATH="$qt/bin;$runtime_dir;$pthread_dir"
(cd "$build" && QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$qt/plugins" \
  wine tests/ui/golvara-ui-tests.exe --gtest_brief=1)

# --- The zip: the programs, the Qt libraries, the platform plugin and the runtime.
stage=$build/golvara-editor
rm -rf "$stage"
mkdir -p "$stage/platforms" "$stage/styles"
cp "$build/src/app/golvara-editor.exe" "$build/src/cli/golvara-cli.exe" "$stage/"
cp "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Widgets.dll" "$qt/bin/Qt6Concurrent.dll" \
  "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp "${runtime_dlls[@]}" "$stage/"
cp examples/sample.fdi "$stage/"
# Qt takes the folder of the programs as its prefix, and finds its Italian texts there.
mkdir -p "$stage/translations"
cp "$qt/translations/qtbase_it.qm" "$stage/translations/"
printf '[Paths]\r\nPrefix = .\r\n' >"$stage/qt.conf"
x86_64-w64-mingw32-strip "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
rm -f "$repo/golvara-editor-windows.zip"
(cd "$build" && cmake -E tar cf "$repo/golvara-editor-windows.zip" --format=zip golvara-editor)
echo "golvara-editor-windows.zip: $(du -h "$repo/golvara-editor-windows.zip" | cut -f1)," \
  "built in $((SECONDS - start)) s"
