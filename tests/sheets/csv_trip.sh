#!/usr/bin/env bash
# One trip of the CSV export through a real spreadsheet program and back into import-csv.
#   csv_trip.sh CLI GEN SAMPLE DATABASE TRIP
# DATABASE: sample (the sample), awkward (generated, every awkward record and names that look
# like numbers, dates and formulas), traps (generated, Ids a spreadsheet turns into each other:
# 42E2 and 4200, 1E05, 01E5 and 10E4, ...).
# TRIP: see the case below. An unchanged trip must come back as no change and write nothing;
# the others say what they expect.
set -euo pipefail
cli=$1 gen=$2 sample=$3 database=$4 trip=$5
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=spreadsheets.sh
source "$here/spreadsheets.sh"
need_spreadsheets
sheets_workdir
cd "$SHEETS_WORK"

fail() {
  echo "FAILED ($database, $trip): $*" >&2
  exit 1
}

case $database in
  sample) cp "$sample" db.fdi ;;
  awkward) "$gen" --awkward --sheet-names --players 3000 --seed 21 -o db.fdi >/dev/null ;;
  traps)
    "$gen" --players 300 --seed 4 -o db.fdi \
      --ids 42E2,4200,1E05,01E5,0829,4DEC,00E1,97E4,7E20,1FEB >/dev/null
    ;;
  *) fail "unknown database" ;;
esac

"$cli" export-csv db.fdi -o export.csv >/dev/null 2>&1

# What a user's text-import dialog offers ticked: comma, semicolon and tab.
any_separator="CSV:44/59/9,34,76,1"

# The import of `back.csv`: its exit code in $rc, its output in out.txt and err.txt.
import() {
  rc=0
  "$cli" import-csv db.fdi back.csv "$@" >out.txt 2>err.txt || rc=$?
}

# The trip came back as no change: exit 0, no change line, no refusal, and nothing written by
# the dry run nor by the real import.
expect_no_changes() {
  import --dry-run
  [[ $rc -eq 0 ]] || fail "dry run exit $rc, not 0: $(head -c 2000 err.txt)"
  [[ ! -s out.txt ]] || fail "changes proposed: $(head -c 2000 out.txt)"
  grep -q " 0 players changed, 0 rows refused; nothing was written" err.txt ||
    fail "summary: $(cat err.txt)"
  import
  [[ $rc -eq 0 && ! -s out.txt ]] || fail "import exit $rc: $(head -c 2000 out.txt err.txt)"
  [[ ! -e db_updated.fdi ]] || fail "the import wrote a working copy"
}

# The formula guard: a name such as =1+2 came back as text, never as its result.
expect_formulas_kept() {
  if [[ $database == awkward ]]; then
    grep -q '=1+2' back.csv || fail "the name =1+2 did not come back: $(grep -n '1+2\|,3,' back.csv | head)"
    grep -q '=A1\*2' back.csv || fail "the name =A1*2 did not come back"
  fi
}

# Data rows of back.csv with a new Speed (the 25th column), whatever separator it uses.
edit_speed() {
  awk -v FS="$1" -v OFS="$1" 'NR > 1 { $25 = ($25 == 50 ? 51 : 50) } { print }' back.csv >edited.csv
  mv edited.csv back.csv
}

# After an import of an edited sheet whose rows were matched by Id: every changed player is one
# whose Id the sheet holds exactly (so none whose Id the sheet changed got anything), and got
# the edit made in its own row.
expect_only_own_rows() {
  local exact
  exact=$(awk -F, 'NR > 1 { gsub(/"/, "", $1); print $1 }' back.csv | grep -E '^[0-9A-F]{4}$' | sort -u)
  local changed
  changed=$("$cli" diff db.fdi 2>/dev/null | awk '{ split($2, k, ":"); print k[2] }' | sort -u)
  [[ -n $changed ]] || fail "no edit landed"
  local id
  for id in $changed; do
    grep -qx "$id" <<<"$exact" || fail "player $id changed, but no row holds its Id exactly"
  done
  # 4200's row is refused in every trip: 42E2 may have become 4200 too.
  if grep -qx 4200 <<<"$changed"; then fail "player 4200 changed"; fi
  # Each edit flipped a rating between 50 and anything else, from the row's own old value.
  "$cli" diff db.fdi 2>/dev/null | awk '{
      new = $NF; old = $(NF - 2)
      if (new != (old == 50 ? 51 : 50)) { print "wrong edit: " $0; bad = 1 } }
    END { exit bad }' >&2 || fail "an edit did not land as made"
}

case $trip in
  lo-any-separator)
    lo_convert export.csv back.csv "$(lo_csv_filter)" "$any_separator"
    expect_no_changes
    expect_formulas_kept
    ;;
  lo-comma)
    lo_convert export.csv back.csv "$(lo_csv_filter)" "CSV:44,34,76,1"
    expect_no_changes
    expect_formulas_kept
    ;;
  lo-italian)
    # An Italian LibreOffice reads decimal commas and writes semicolons, as Excel there does.
    lo_convert export.csv back.csv "$(lo_csv_filter 59,34,76,1,,1040)" "$any_separator,,1040"
    head -1 back.csv | grep -q ';' || fail "not saved with semicolons"
    expect_no_changes
    expect_formulas_kept
    ;;
  lo-special-numbers)
    # "Detect special numbers" ticked (dates and times read as such), and the cells saved as
    # stored rather than as shown (970000, 7E+020).
    lo_convert export.csv back.csv "$(lo_csv_filter 44,34,76,1,,0,false,true,false)" \
      "$any_separator,,1033,false,true"
    expect_no_changes
    expect_formulas_kept
    ;;
  lo-italian-special-numbers)
    lo_convert export.csv back.csv "$(lo_csv_filter 59,34,76,1,,1040,false,true,false)" \
      "$any_separator,,1040,false,true"
    expect_no_changes
    expect_formulas_kept
    ;;
  lo-xlsx)
    lo_convert export.csv sheet.xlsx "xlsx:Calc MS Excel 2007 XML" "$any_separator"
    lo_convert sheet.xlsx back.csv "$(lo_csv_filter)"
    expect_no_changes
    expect_formulas_kept
    ;;
  gnumeric-xlsx)
    gnumeric_convert export.csv sheet.xlsx
    gnumeric_convert sheet.xlsx back.csv
    expect_no_changes
    expect_formulas_kept
    ;;
  lo-saved-as-windows-1252)
    # Excel's habit on Windows: the file saved back in the system's code page.
    lo_convert export.csv back.csv "$(lo_csv_filter 44,34,1,1)" "$any_separator"
    expect_no_changes
    grep -q "warning: the file is not valid UTF-8, so it was read as Windows-1252" err.txt ||
      fail "no warning about Windows-1252: $(cat err.txt)"
    ;;
  lo-opened-as-windows-1252)
    # A file without a byte-order mark opened as Windows-1252 and saved as UTF-8: the accented
    # names come back mangled and are refused with the cause and the fix.
    lo_convert export.csv back.csv "$(lo_csv_filter)" "CSV:44,34,1,1"
    import --dry-run
    [[ $rc -eq 2 ]] || fail "exit $rc, not 2: $(head -c 2000 err.txt)"
    grep -q 'in UTF-8 read as Windows-1252: .*export it with --bom, or use the .xlsx workbook' \
      err.txt || fail "no hint: $(head -c 2000 err.txt)"
    [[ ! -e db_updated.fdi ]] || fail "the dry run wrote a working copy"
    ;;
  lo-sorted | gnumeric-sorted)
    # Sorted by Id and edited: rows are matched by Id, and those whose Id the spreadsheet
    # changed are refused; no edit lands on another player.
    if [[ $trip == lo-* ]]; then
      lo_convert export.csv sheet.csv "$(lo_csv_filter 44,34,76,1,,0,false,true,false)" \
        "$any_separator"
    else
      gnumeric_convert export.csv sheet.xlsx
      gnumeric_convert sheet.xlsx sheet.csv
    fi
    { head -1 sheet.csv && tail -n +2 sheet.csv | LC_ALL=C sort -t, -k1,1; } >back.csv
    edit_speed ,
    import
    [[ $rc -eq 2 ]] || fail "exit $rc, not 2: $(head -c 2000 err.txt)"
    grep -q 'the spreadsheet may have changed this Id; open the Id column as text, or use the .xlsx workbook' \
      err.txt || fail "no hint about the Id: $(head -c 2000 err.txt)"
    expect_only_own_rows
    ;;
  lo-id-as-text-sorted)
    # The Id column opened as text, as the README advises for sorting: every Id stays, so every
    # row lands on its player, except 4200, which 42E2 could have become.
    lo_convert export.csv sheet.csv "$(lo_csv_filter)" "CSV:44,34,76,1,1/2"
    { head -1 sheet.csv && tail -n +2 sheet.csv | LC_ALL=C sort -t, -k1,1; } >back.csv
    edit_speed ,
    import
    [[ $rc -eq 2 ]] || fail "exit $rc, not 2: $(head -c 2000 err.txt)"
    refused=$(grep -c '^row ' err.txt || true)
    [[ $refused -eq 1 ]] && grep -q '^row [0-9]* (line [0-9]*): Id "4200": a spreadsheet writes the Id 42E2' err.txt ||
      fail "not only 4200 refused: $(head -c 2000 err.txt)"
    rows=$(($(grep -c '' back.csv) - 1))
    grep -q " $((rows - 1)) players changed, 1 rows refused" err.txt || fail "summary: $(tail -1 err.txt)"
    expect_only_own_rows
    ;;
  lo-trimmed | gnumeric-trimmed)
    # Only some rows and the Id and rating columns kept, every rating edited.
    if [[ $trip == lo-* ]]; then
      lo_convert export.csv sheet.csv "$(lo_csv_filter 44,34,76,1,,0,false,true,false)" \
        "$any_separator"
    else
      gnumeric_convert export.csv sheet.xlsx
      gnumeric_convert sheet.xlsx sheet.csv
    fi
    awk -F, -v OFS=, 'NR == 1 || NR % 3 != 1 {
        line = $1; for (c = 25; c <= 34; ++c) line = line OFS (NR == 1 ? $c : ($c == 50 ? 51 : 50))
        print line }' sheet.csv >back.csv
    import
    [[ $rc -eq 2 ]] || fail "exit $rc, not 2: $(head -c 2000 err.txt)"
    grep -Eq '^row [0-9]+ \(line [0-9]+\): Id "4200": a spreadsheet writes the Id 42E2 of another player this way; the spreadsheet may have changed this Id' \
      err.txt || fail "row 4200 not refused as a changed 42E2: $(head -c 3000 err.txt)"
    expect_only_own_rows
    ;;
  *) fail "unknown trip" ;;
esac
echo "ok: $database $trip"
