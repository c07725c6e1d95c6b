#!/usr/bin/env bash
# Checks the core's layering: each sub-library of src/core includes only itself and those
# below it (sys <- format <- document <- patch <- csv), the workbook's library (src/sheets) only
# itself and the core, which never includes it; the window's library includes only itself, the
# workbook's and the core, and no source in the tree
# reaches another file through "..". Prints every offending line; exits 1 when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [sys]="sys"
  [format]="sys format"
  [document]="sys format document"
  [patch]="sys format document patch"
  [csv]="sys format document patch csv"
)
status=0
for lib in "${!allowed[@]}"; do
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$line")
    if [[ -z "${allowed[$target]+x}" ]]; then
      echo "$line: includes \"$target/...\", which is not a sub-library of the core"
      status=1
    elif [[ " ${allowed[$lib]} " != *" $target "* ]]; then
      echo "$line: $lib may include only ${allowed[$lib]}"
      status=1
    fi
  done < <(grep -HnE '#include[[:space:]]*"[^"]*/' "src/core/$lib"/*.h "src/core/$lib"/*.cpp 2>/dev/null)
  # Every core header is reached as "<lib>/name.h": a bare name would find a file of the same
  # folder only by accident of the include order.
  while IFS= read -r line; do
    echo "$line: include a core header as \"$lib/...\""
    status=1
  done < <(grep -HnE '#include[[:space:]]*"[^"/]*"' "src/core/$lib"/*.h "src/core/$lib"/*.cpp 2>/dev/null)
done
# The workbook's library sits on the core; the core never includes it.
while IFS= read -r line; do
  target=$(sed -E 's/.*#include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$line")
  if [[ "$target" != sheets && -z "${allowed[$target]+x}" ]]; then
    echo "$line: the workbook's library may include only sheets and the core"
    status=1
  fi
done < <(grep -rHnE '#include[[:space:]]*"[^"]*/' src/sheets)
while IFS= read -r line; do
  echo "$line: the core may not include the workbook's library"
  status=1
done < <(grep -rHnE '#include[[:space:]]*"sheets/' src/core)
# The window's library sits on the core and the workbook's: it includes those and itself,
# never the application, the command-line tool or the tools.
while IFS= read -r line; do
  target=$(sed -E 's/.*#include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$line")
  if [[ "$target" != ui && "$target" != sheets && -z "${allowed[$target]+x}" ]]; then
    echo "$line: the window's library may include only ui, sheets and the core"
    status=1
  fi
done < <(grep -rHnE '#include[[:space:]]*"[^"]*/' src/ui)
while IFS= read -r line; do
  echo "$line: no include goes through \"..\""
  status=1
done < <(grep -rHnE '#include[[:space:]]*[<"][^">]*\.\.' src tools tests bench fuzz)
exit $status
