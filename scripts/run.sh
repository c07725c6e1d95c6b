#!/usr/bin/env bash
# Builds the editor and opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [[ -x build/release/src/app/golvara-editor ]]; then
  exec build/release/src/app/golvara-editor
fi
exec build/release/src/cli/golvara-cli --help
