#!/usr/bin/env bash
# How the tool and the editor grow from 1,000,000 to 10,000,000 players, in one run.
#
#   bash bench/ten_times.sh BUILD-DIR WORK-FOLDER [SMALL] [LARGE]
#
# BUILD-DIR is a Release build with the benchmarks (cmake --preset bench: build/bench).
# For each size (default 1,000,000 and 10,000,000) it runs bench/tool_ratios.sh (RUNS times,
# default 3) in WORK-FOLDER/SIZE, deletes that size's files (about 9 GB at ten million), then
# golvara-bench-memory, golvara-bench-gaps and golvara-bench-ui's million-player cases at that
# size (the editor offscreen). Last it prints the table of the tool's commands: CPU time at
# each size, their ratio (goal: at most 11) and the peak against the limit at the large size.
# Every program's output is kept in WORK-FOLDER/*.txt.

set -uo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 BUILD-DIR WORK-FOLDER [SMALL] [LARGE]" >&2
  exit 2
fi
build=$(realpath "$1")
mkdir -p "$2"
work=$(realpath "$2")
small=${3:-1000000}
large=${4:-10000000}
here=$(dirname "$(realpath "$0")")
export RUNS=${RUNS:-3}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for n in "$small" "$large"; do
  echo "== $n players (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  bash "$here/tool_ratios.sh" "$build/src/cli/golvara-cli" "$build/tools/gen/golvara-gen" "$n" \
    "$work/$n" | tee "$work/tool-$n.txt"
  cp "$work/$n/results.tsv" "$work/results-$n.tsv"
  db="$work/$n.fdi"
  mv "$work/$n/players.fdi" "$db"
  rm -rf "${work:?}/$n"
  TMPDIR=$work "$build/bench/golvara-bench-memory" --file "$db" --document-only 2>&1 |
    tee "$work/memory-$n.txt"
  TMPDIR=$work "$build/bench/ui/golvara-bench-gaps" --file "$db" 2>&1 |
    grep -v 'propagateSizeHints\|Bottoni\|File caricato' | tee "$work/gaps-$n.txt"
  rm -f "$db"
  TMPDIR=$work "$build/bench/ui/golvara-bench-ui" --players "$n" \
    --benchmark_filter='Million' 2>&1 | grep -v 'propagateSizeHints\|Bottoni\|File caricato' |
    tee "$work/ui-$n.txt"
done

echo "== the tool, $small and $large players (CPU s, user + system; peak MB)"
paste "$work/results-$small.tsv" "$work/results-$large.tsv" |
  awk -F'\t' 'BEGIN {
      printf "%-22s %9s %9s %7s %13s\n", "command", "CPU small", "CPU large", "ratio", "peak MB large"
    } {
      ratio = $2 > 0 ? $7 / $2 : 0
      printf "%-22s %9.2f %9.2f %6.1fx %13.1f %s\n", $1, $2, $7, ratio, $9 * 1024 / 1e6,
        ratio <= 11 ? "" : "(over 11x)"
    }'
