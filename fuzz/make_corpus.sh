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
