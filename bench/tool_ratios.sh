#!/usr/bin/env bash
# Whole-process cost of golvara-cli's reading commands against md5sum of the same input.
#
#   bash bench/tool_ratios.sh GOLVARA-CLI GOLVARA-GEN [PLAYERS] [WORK-FOLDER]
#
# Generates a database of PLAYERS players (default 1,000,000; seed 2026), its export, the
# export with one rating changed in every row, and a working copy with one field changed in
# every player, and the patch of that working copy's changes without its "# player" lines (a
# million lines); then runs each command (the five reading commands, the patch's and the bulk
# edit's dry runs) and md5sum of what that command reads, one after the
# other, RUNS times (environment, default 5), and prints for each command its least CPU time
# (user + system), the wall time of that run, its largest peak resident set, md5sum's least CPU
# time, their ratio against the goal, and the memory limit (what the command reads plus 64 MB).
# The exit status is 1 when a command misses a goal. The same figures go to WORK-FOLDER/results.tsv
# (command, CPU s, wall s, peak KB, md5sum CPU s), which bench/ten_times.sh reads.
#
# Build both programs in Release first (cmake --preset bench). CPU time is the measure: the
# machine is shared, so wall times vary with the load.

set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 GOLVARA-CLI GOLVARA-GEN [PLAYERS] [WORK-FOLDER]" >&2
  exit 2
fi
cli=$(realpath "$1")
gen=$(realpath "$2")
players=${3:-1000000}
work=${4:-$(mktemp -d)}
runs=${RUNS:-5}
mkdir -p "$work"
work=$(realpath "$work")

db="$work/players.fdi"
csv="$work/players.csv"
edited="$work/edited.csv"
diffdb="$work/diff/players.fdi"
patch="$work/speed.patch"

if [[ ! -f "$db" ]]; then
  "$gen" --seed 2026 --players "$players" -o "$db" >/dev/null
fi
if [[ ! -f "$csv" ]]; then
  "$cli" export-csv "$db" -o "$csv"
fi
if [[ ! -f "$edited" ]]; then
  # Speed (column 25) one up in every row, wrapping at 99; the generator's names hold no comma
  # or quote, so the rows split on commas.
  awk -F, 'BEGIN { OFS = "," } NR == 1 { print; next } { $25 = ($25 + 1) % 100; print }' \
    "$csv" >"$edited"
fi
if [[ ! -f "$work/diff/players_updated.fdi" ]]; then
  mkdir -p "$work/diff"
  # A second name for the same file where the filesystem allows it: nothing writes the chosen
  # file (the working copy is replaced by renaming), and at ten million players the copy
  # would cost 1.3 GB of disk.
  ln -f "$db" "$diffdb" 2>/dev/null || cp "$db" "$diffdb"
  "$cli" import-csv "$diffdb" "$edited" >/dev/null 2>&1
fi

if [[ ! -f "$patch" ]]; then
  "$cli" diff "$diffdb" --patch | grep -v '^# player ' >"$patch"
fi

size() { stat -c %s "$1"; }

# name|goal ratio|files md5sum reads (and the limit counts)|files the command reads|command
commands=(
  "export-csv|2.5|$db|$db|$cli export-csv $db -o $work/out.csv"
  "check|1.5|$db|$db|$cli check $db"
  "diff|2.0|$diffdb $work/diff/players_updated.fdi|$diffdb $work/diff/players_updated.fdi|$cli diff $diffdb"
  "import-csv unchanged|2.5|$csv|$db $csv|$cli import-csv $db $csv --dry-run"
  "import-csv changed|4.0|$edited|$db $edited|$cli import-csv $db $edited --dry-run"
  "apply --dry-run|4.0|$db $patch|$db $patch|$cli apply $db $patch --dry-run"
  "bulk Speed+=1|2.0|$db|$db|$cli bulk $db Speed+=1 --dry-run"
)

declare -A cpu wall peak md5
timed() {  # OUTPUT-FILE COMMAND...: "user sys elapsed maxrss-KB" of the command into the file
  local out=$1
  shift
  /usr/bin/time -f "%U %S %e %M" -o "$out" "$@" >/dev/null 2>"$work/stderr" || true
}

for ((r = 0; r < runs; ++r)); do
  for entry in "${commands[@]}"; do
    IFS='|' read -r name goal md5files reads command <<<"$entry"
    # shellcheck disable=SC2086
    timed "$work/time" md5sum $md5files
    read -r u s _ _ <"$work/time"
    m=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
    if [[ -z "${md5[$name]:-}" ]] || awk -v a="$m" -v b="${md5[$name]}" 'BEGIN { exit !(a < b) }'; then
      md5[$name]=$m
    fi
    # shellcheck disable=SC2086
    timed "$work/time" $command
    read -r u s e k <"$work/time"
    c=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
    if [[ -z "${cpu[$name]:-}" ]] || awk -v a="$c" -v b="${cpu[$name]}" 'BEGIN { exit !(a < b) }'; then
      cpu[$name]=$c
      wall[$name]=$e
    fi
    if [[ -z "${peak[$name]:-}" ]] || ((k > ${peak[$name]})); then peak[$name]=$k; fi
    rm -f "$work/out.csv"
  done
done

failed=0
: >"$work/results.tsv"
printf "%s players, %s runs, least CPU time of each (user + system)\n" "$players" "$runs"
printf "%-22s %7s %7s %9s %9s %11s %9s %s\n" command "CPU s" "wall s" "peak MB" "md5 CPU s" \
  "ratio/goal" "limit MB" result
for entry in "${commands[@]}"; do
  IFS='|' read -r name goal md5files reads command <<<"$entry"
  bytes=0
  for f in $reads; do bytes=$((bytes + $(size "$f"))); done
  line=$(awk -v c="${cpu[$name]}" -v w="${wall[$name]}" -v k="${peak[$name]}" \
    -v m="${md5[$name]}" -v g="$goal" -v b="$bytes" -v n="$name" 'BEGIN {
      mb = k * 1024 / 1e6; limit = b / 1e6 + 64; ratio = m > 0 ? c / m : 0
      ok = ratio <= g && mb <= limit
      printf "%-22s %7.2f %7.2f %9.1f %9.2f %5.2f/%-5.1f %9.1f %s", n, c, w, mb, m, ratio, g,
        limit, ok ? "pass" : "FAIL"
    }')
  echo "$line"
  printf "%s\t%s\t%s\t%s\t%s\n" "$name" "${cpu[$name]}" "${wall[$name]}" "${peak[$name]}" \
    "${md5[$name]}" >>"$work/results.tsv"
  [[ $line == *FAIL ]] && failed=1
done
exit $failed
