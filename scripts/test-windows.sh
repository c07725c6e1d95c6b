#!/usr/bin/env bash
# Cross-builds the core, the command-line tool (with the workbook) and their tests for 64-bit
# Windows (the `windows` preset, MinGW-w64), runs the tests under wine, and checks that golvara-cli.exe
# gives the same bytes as the Linux golvara-cli given as the first argument (the Linux
# golvara-gen, the second argument, makes the large database). Part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_cli=$(realpath "${1:?usage: test-windows.sh LINUX_GOLVARA_CLI LINUX_GOLVARA_GEN}")
linux_gen=$(realpath "${2:?usage: test-windows.sh LINUX_GOLVARA_CLI LINUX_GOLVARA_GEN}")
jobs=$(nproc)
start=$SECONDS
export LC_ALL=C.UTF-8
build=build/windows

# A prefix of its own in the build folder, nothing from the home folder; no display, no
# Mono or Gecko prompts.
export WINEPREFIX="$PWD/$build/wine-prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
# Without a running wineserver every wine call starts one that inherits its output, and
# whatever reads that output (ctest) waits about 3 s per test for it to go. A persistent server,
# and a first call that starts wine's own services away from our output, avoid that; the
# server is stopped however this script ends.
stop_wine() { wineserver -k >/dev/null 2>&1 && wineserver -w >/dev/null 2>&1 || true; }
trap stop_wine EXIT
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd /c exit >/dev/null 2>&1 </dev/null

# The workbook's libraries for MinGW, from Debian's source packages (once; about 15 s).
sheets_pc=$(bash scripts/build-sheets-windows.sh)
cmake --preset windows -DGOLVARA_BUILD_SHEETS=ON -DGOLVARA_SHEETS_PREFIX="${sheets_pc%/lib/pkgconfig}" >/dev/null
nice -n 10 cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
echo "windows: built and tested in $((SECONDS - start)) s"

# golvara-cli.exe against the Linux tool, byte for byte: export-csv to standard output and to
# a file, and a set (its output and the working copy it writes), that set as a patch applied to
# a copy, on the sample and on a
# generated database of several thousand players; names beyond ASCII in a path and a value.
win_cli="$PWD/$build/src/cli/golvara-cli.exe"
work="$PWD/$build/compare"
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
"$linux_gen" --seed 41 --players 6000 --awkward -o "$work/large.fdi" >/dev/null
failed=0
same() {  # what, file from Linux, file from Windows
  if [[ ! -e $2 && ! -e $3 ]]; then
    echo "same: $1 (neither made one)"
  elif cmp -s "$2" "$3"; then
    echo "same bytes: $1"
  else
    echo "DIFFERENT BYTES: $1 ($2 $3)"
    cmp "$2" "$3" | head -3 || true
    failed=1
  fi
}
run_both() {  # name, command and arguments after the tool (DB paths relative to the side's folder)
  local name=$1
  shift
  for side in linux windows; do
    local tool=$linux_cli
    [[ $side == windows ]] && tool="wine $win_cli"
    (cd "$work/$side" && $tool "$@" >"$name.out" 2>"$name.err"; echo "$?" >"$name.code") || true
    tr -d '\r' <"$work/$side/$name.code" >"$work/$side/$name.code.txt"
  done
  same "$name: exit code" "$work/linux/$name.code.txt" "$work/windows/$name.code.txt"
  same "$name: output" "$work/linux/$name.out" "$work/windows/$name.out"
  if [[ $name == *refused* ]]; then
    same "$name: message" "$work/linux/$name.err" "$work/windows/$name.err"
  fi
}
for db in sample large; do
  for side in linux windows; do
    if [[ $db == sample ]]; then
      cp examples/sample.fdi "$work/$side/Città ß.fdi"
    else
      cp "$work/large.fdi" "$work/$side/Città ß.fdi"
    fi
  done
  key=$("$linux_cli" export-csv "$work/linux/Città ß.fdi" | sed -n '3p' | cut -d, -f1)
  run_both "$db-export-stdout" export-csv "Città ß.fdi"
  run_both "$db-export-file" export-csv "Città ß.fdi" -o "players €.csv"
  same "$db-export-file: the CSV file" "$work/linux/players €.csv" "$work/windows/players €.csv"
  run_both "$db-show" show "Città ß.fdi" "$key"
  # A new full name of the stored length: its last letter becomes an "è".
  full=$("$linux_cli" show "$work/linux/Città ß.fdi" "$key" | sed -n 's/^FullName: //p')
  run_both "$db-set" set "Città ß.fdi" "$key" Speed=95 Nationality=FRANCIA "FullName=${full%?}è"
  same "$db-set: the working copy" "$work/linux/Città ß_updated.fdi" "$work/windows/Città ß_updated.fdi"
  # The set as a patch, applied to another copy: the same patch and the same working copy.
  run_both "$db-patch" diff "Città ß.fdi" --patch
  for side in linux windows; do cp "$work/$side/Città ß.fdi" "$work/$side/copia €.fdi"; done
  run_both "$db-apply" apply "copia €.fdi" "$db-patch.out"
  same "$db-apply: the working copy" "$work/linux/copia €_updated.fdi" "$work/windows/copia €_updated.fdi"
  # The workbook: the same bytes from both, and an import of the set's workbook into another
  # copy gives the same output and working copy.
  run_both "$db-export-xlsx" export-xlsx "Città ß.fdi" -o "players €.xlsx"
  same "$db-export-xlsx: the workbook" "$work/linux/players €.xlsx" "$work/windows/players €.xlsx"
  run_both "$db-export-xlsx-edited" export-xlsx "Città ß_updated.fdi" -o "edited €.xlsx"
  same "$db-export-xlsx-edited: the workbook" "$work/linux/edited €.xlsx" "$work/windows/edited €.xlsx"
  for side in linux windows; do cp "$work/$side/Città ß.fdi" "$work/$side/altra €.fdi"; done
  run_both "$db-import-xlsx" import "altra €.fdi" "edited €.xlsx"
  same "$db-import-xlsx: the working copy" "$work/linux/altra €_updated.fdi" "$work/windows/altra €_updated.fdi"
  run_both "$db-set-refused" set "Città ß.fdi" "$key" Speed=150
  same "$db-set-refused: the working copy" "$work/linux/Città ß_updated.fdi" "$work/windows/Città ß_updated.fdi"
  run_both "$db-export-refused" export-csv "Città ß.fdi" -o "./Città ß.fdi"
  rm -f "$work"/*/"Città ß_updated.fdi" "$work"/*/"players €.csv" "$work"/*/"copia €"*.fdi \
    "$work"/*/*.xlsx "$work"/*/"altra €"*.fdi
done
echo "windows: $((SECONDS - start)) s in all"
exit "$failed"
