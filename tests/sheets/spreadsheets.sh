# Converting files with the real spreadsheet programs, for the trips through them. Sourced by
# the trip scripts:
#   need_spreadsheets              exits 77 (CTest's skip) when a program is missing
#   lo_convert IN OUT FILTER [INFILTER]
#                                  LibreOffice Calc reads IN (with INFILTER, such as
#                                  "CSV:44,34,76,1") and saves OUT with the export FILTER
#                                  (such as "csv:Text - txt - csv (StarCalc):44,34,76,1")
#   gnumeric_convert IN OUT        Gnumeric's ssconvert, the formats told by the extensions
# Each LibreOffice call gets a profile of its own (a new folder), so that trips can run side by
# side, and every call a time limit.

SHEETS_TIMEOUT=${SHEETS_TIMEOUT:-180}

need_spreadsheets() {
  local missing=()
  command -v soffice >/dev/null || missing+=(libreoffice-calc-nogui)
  command -v ssconvert >/dev/null || missing+=(gnumeric)
  if ((${#missing[@]})); then
    echo "skipped: ${missing[*]} not installed (bash scripts/deps.sh installs them)"
    exit 77
  fi
}

# A folder of its own for this trip's files and LibreOffice profile: $SHEETS_WORK.
sheets_workdir() {
  SHEETS_WORK=$(mktemp -d "${TMPDIR:-/tmp}/golvara-sheets.XXXXXX")
  trap 'rm -rf "$SHEETS_WORK"' EXIT
}

lo_convert() {
  local in=$1 out=$2 filter=$3 infilter=${4:-}
  local outdir profile
  outdir=$(mktemp -d "$SHEETS_WORK/lo-out.XXXXXX")
  profile=$(mktemp -d "$SHEETS_WORK/lo-profile.XXXXXX")
  local args=(-env:UserInstallation="file://$profile" --headless --norestore --nolockcheck
              --convert-to "$filter" --outdir "$outdir")
  [[ -n $infilter ]] && args+=(--infilter="$infilter")
  # LibreOffice names its output after the input, with the filter's extension.
  local base
  base=$(basename "${in%.*}")
  if ! timeout "$SHEETS_TIMEOUT" soffice "${args[@]}" "$in" >"$outdir/log" 2>&1; then
    echo "LibreOffice failed or timed out converting $in:" >&2
    cat "$outdir/log" >&2
    return 1
  fi
  local made
  made=$(ls "$outdir" | grep -v '^log$' | grep "^$base\." | head -1)
  if [[ -z $made ]]; then
    echo "LibreOffice wrote nothing for $in:" >&2
    cat "$outdir/log" >&2
    return 1
  fi
  mv "$outdir/$made" "$out"
  rm -rf "$outdir" "$profile"
}

gnumeric_convert() {
  local in=$1 out=$2
  if ! timeout "$SHEETS_TIMEOUT" ssconvert "$in" "$out" >"$SHEETS_WORK/ssconvert.log" 2>&1; then
    echo "ssconvert failed or timed out converting $in:" >&2
    cat "$SHEETS_WORK/ssconvert.log" >&2
    return 1
  fi
}

# LibreOffice's CSV export: comma, double quotes, UTF-8; options after those as given.
lo_csv_filter() {
  echo "csv:Text - txt - csv (StarCalc):${1:-44,34,76,1}"
}
