#!/usr/bin/env bash
# Regenerates the committed seed corpus with the project's generator: small synthetic databases
# (1 to 8 players), plain and with every awkward feature, plus a header-only file.
#   fuzz/make_corpus.sh [GOLVARA_GEN [GOLVARA_CLI]]
#   (default: build/fuzz/tools/golvara-gen and build/fuzz/src/cli/golvara-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
gen=${1:-build/fuzz/tools/golvara-gen}
out=fuzz/corpus
rm -f "$out"/*.fdi
mkdir -p "$out"
for seed in 1 2 3 4 5 6 7 8 9 10 11 12; do
  players=$(( (seed - 1) % 8 + 1 ))
  "$gen" --seed "$seed" --players "$players" -o "$out/plain-$seed.fdi"
  "$gen" --seed "$seed" --players "$players" --awkward -o "$out/awkward-$seed.fdi"
done
for feature in unknown-codes zero-fullname borderline padded-names overlapping duplicate-ids \
               marker-inside no-alternate; do
  "$gen" --seed 7 --players 4 "--$feature" -o "$out/$feature.fdi"
done
printf 'DMFIv1.0' > "$out/header-only.fdi"

# CSV files for the import target, made from the export of the database it imports into
# (seed 3, 6 players): unchanged, in other dialects, edited, and sorted and cut.
cli=${2:-build/fuzz/src/cli/golvara-cli}
db=$(mktemp --suffix=.fdi)
trap 'rm -f "$db"' EXIT
"$gen" --seed 3 --players 6 -o "$db"
rm -f "$out"/import-*.csv
"$cli" export-csv "$db" > "$out/import-export.csv"
{ printf '\xEF\xBB\xBF'; sed 's/,/;/g; s/$/\r/' "$out/import-export.csv"; } > "$out/import-bom-semicolons.csv"
sed '2s/,[0-9]*,\([0-9]*\)$/,7,\1/; 3s/,\([A-Z][A-Za-z ]*\),/,"Rossi, ""il Bello""",/; 4s/,[0-9]*$/,120/' \
  "$out/import-export.csv" > "$out/import-edited.csv"
{ head -n 1 "$out/import-export.csv"; tail -n +2 "$out/import-export.csv" | sort | head -n 4; } \
  > "$out/import-sorted-partial.csv"
printf 'Id;Speed;SurName;Shoe size\r\n%s;99;Mo\xe8;44\r\n' \
  "$(sed -n 2p "$out/import-export.csv" | cut -d, -f1)" > "$out/import-windows-1252.csv"
# Ids as spreadsheets write them (a number, E-notation, a date, zero) and a name in UTF-8 read
# as Windows-1252.
sed '2s/^[^,]*,/829,/; 3s/^[^,]*,/4.20E+03,/; 4s/^[^,]*,/2026\/12\/04,/; 5s/^[^,]*,/0,/
     6s/,\([A-Z][a-z]*\),/,Jo\xc3\x83\xc2\xabl,/' "$out/import-export.csv" > "$out/import-spreadsheet-ids.csv"

# Patches for the patch target, against the same database: made by diff --patch after a few
# edits (a date on several fields, a name, a code), one with a byte no field shows (RawData),
# and one edited by hand (CRLF, a conflict, a quoted value, a line that cannot be read).
rm -f "$out"/patch-*.patch
work=$(mktemp -d)
trap 'rm -f "$db"; rm -rf "$work"' EXIT
cp "$db" "$work/a.fdi"
"$cli" set "$work/a.fdi" '#0' Speed=12 DayOfBirth=28 MonthOfBirth=2 SurName=Zé >/dev/null
"$cli" set "$work/a.fdi" '#2' Nationality=ITALIA Role1=Portiere >/dev/null
"$cli" diff "$work/a.fdi" --patch > "$out/patch-edits.patch"
cp "$db" "$work/b.fdi"
cp "$db" "$work/b_updated.fdi"
printf '\x55' | dd of="$work/b_updated.fdi" bs=1 seek=120 conv=notrunc status=none
"$cli" diff "$work/b.fdi" --patch > "$out/patch-rawdata.patch"
{ sed 's/$/\r/; s/Speed: [0-9]* ->/Speed: 1 ->/' "$out/patch-edits.patch"
  printf '#1 BC0200:0000 SurName: "a ""b"" " -> x\r\n#3 not a change\r\n'; } \
  > "$out/patch-hand-edited.patch"

# Workbooks for the workbook target, of the same database: the tool's own (inline texts), and,
# where the spreadsheet programs are installed, Gnumeric's and LibreOffice's saves of it (shared
# texts, other prefixes and attributes).
rm -f "$out"/workbook-*.xlsx
"$cli" export-xlsx "$db" -o "$out/workbook-export.xlsx" 2>/dev/null
if command -v ssconvert >/dev/null; then
  ssconvert "$out/workbook-export.xlsx" "$out/workbook-gnumeric.xlsx" 2>/dev/null
fi
if command -v soffice >/dev/null; then
  mkdir -p "$work/lo" "$work/home"
  HOME=$work/home soffice --headless --convert-to xlsx --outdir "$work/lo" \
    "$out/workbook-export.xlsx" >/dev/null 2>&1
  cp "$work/lo/workbook-export.xlsx" "$out/workbook-libreoffice.xlsx"
fi
