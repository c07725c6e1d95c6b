#!/usr/bin/env bash
# Regenerates the committed seed corpus with the project's generator: small synthetic databases
# (1 to 8 players), plain and with every awkward feature, plus a header-only file.
#   fuzz/make_corpus.sh [GOLVARA_GEN]   (default: build/fuzz/tools/golvara-gen)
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
