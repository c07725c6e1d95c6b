#!/usr/bin/env bash
# A fuzzing session on one target: fuzz/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   TARGET   reader, writer, csv, import or patch
#   SECONDS  how long to fuzz (-max_total_time)
# Builds the `fuzz` preset, starts from the committed seed corpus plus the inputs earlier
# sessions found (build/fuzz/work/TARGET), and saves any crashing input into fuzz/crashers/,
# where the test command replays it. FUZZ_WORKERS=2 runs two processes (the default is one).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/fuzz.sh reader|writer|csv|import|patch SECONDS [libFuzzer options...]}
seconds=${2:?usage: fuzz/fuzz.sh reader|writer|csv|import|patch SECONDS [libFuzzer options...]}
shift 2
case "$target" in reader | writer | csv | import | patch) ;; *) echo "unknown target: $target" >&2; exit 2 ;; esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 --target "golvara-fuzz-$target" >/dev/null

work=build/fuzz/work/$target
mkdir -p "$work" fuzz/crashers
workers=${FUZZ_WORKERS:-1}
parallel=()
if ((workers > 1)); then parallel=(-jobs="$workers" -workers="$workers"); fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# -close_fd_mask=2 drops the core's diagnostic log (name-length warnings); sanitizer reports
# and broken invariants still reach the output.
exec "build/fuzz/fuzz/golvara-fuzz-$target" \
  -dict=fuzz/golvara.dict -max_len=4096 -close_fd_mask=2 -print_final_stats=1 \
  -max_total_time="$seconds" -artifact_prefix="fuzz/crashers/$target-" "${parallel[@]}" "$@" \
  "$work" fuzz/corpus
