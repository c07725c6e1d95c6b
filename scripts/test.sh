#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --preset asan -j "$jobs"
# The fuzz targets (clang, libFuzzer) replay the seed corpus and every saved crasher under the
# same sanitizers.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
# The core, the command-line tool and their tests cross-built for Windows and run under wine,
# and golvara-cli.exe checked against the Linux tool byte for byte.
bash scripts/test-windows.sh build/asan/src/cli/golvara-cli build/asan/tools/gen/golvara-gen
