#!/usr/bin/env bash
# Installs the Debian 12 packages a build needs, only those that are missing.
#   deps.sh           everything scripts/test.sh builds: the editor, the command-line tool,
#                     every test, the fuzz targets (clang) and the Windows cross-build
#   deps.sh --gui     the same and what pictures of the window under Xvfb need
#   deps.sh --editor  only what building and running the editor needs (scripts/run.sh)
set -euo pipefail
# The editor alone: CMake with Ninja, GCC, and Qt base, whose development package brings the
# headers, moc and the platform plugins the window runs on; Qt's own Italian texts.
# The workbook: libxlsxwriter writes it, minizip and expat read it (editor and tool alike).
workbook=(pkg-config libxlsxwriter-dev libminizip-dev libexpat1-dev)
editor=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
        "${workbook[@]}")
everything=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
            libbenchmark-dev qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
            # the windows preset: MinGW-w64, GoogleTest's sources, wine to run the tests
            g++-mingw-w64-x86-64-posix googletest wine64 wine "${workbook[@]}"
            # the trips of the export and the workbook through real spreadsheets (tests/sheets),
            # and a library that edits a workbook's cells for them
            libreoffice-calc-nogui gnumeric python3-openpyxl
            # the real file browser launcher, whose failure on a machine without a desktop the
            # tests meet
            xdg-utils)
case "${1:-}" in
  "") want=("${everything[@]}") ;;
  --gui) want=("${everything[@]}" xvfb xauth imagemagick) ;;
  --editor) want=("${editor[@]}") ;;
  *)
    echo "usage: $0 [--gui | --editor]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
